#pragma once
// File pictures on a freedesktop.org desktop: icons from the icon theme by MIME type (folders
// the theme's folder icon, home and the XDG user folders their own), previews from the
// thumbnail cache, asked of the desktop's thumbnailer where one runs, else decoded by Qt for
// image files; the product's system pictures from the theme's symbolic icons. Thread-safe.

#include "platform/FileImageSource.h"

#include <QHash>
#include <QStringList>
#include <memory>

namespace platform {

class FreedesktopFileImages final : public FileImageSource
{
public:
    struct Options
    {
        QStringList iconDirs;   // empty: the XDG defaults
        QStringList pixmapDirs; // empty: the XDG defaults
        QString lastTheme = QStringLiteral("Adwaita");
        QString themeName;          // the desktop's icon theme; empty: none
        QString thumbnailDirectory; // empty: $XDG_CACHE_HOME/thumbnails
        // Standardised folder path → icon name; empty: home and the XDG user folders.
        QHash<QString, QString> specialFolders;
        bool askThumbnailer = true;
        QString busAddress; // empty: the session bus
        double thumbnailerTimeout = 2.0;
        qint64 decodeLimitBytes = qint64(64) << 20; // larger image files get no preview
        qint64 decodeLimitPixels = qint64(60) * 1000 * 1000;
    };

    FreedesktopFileImages(); // the desktop's defaults
    explicit FreedesktopFileImages(Options options);
    ~FreedesktopFileImages() override;

    // Thread-safe; the next look-ups use the new theme.
    void setThemeName(const QString &name);
    // Reads the themes and renders the folder and file icons on a thread of its own, so the
    // first rows drawn find them ready (the first read of a theme lists all its files).
    void warmUp(int pixelSize);

    QImage icon(const QString &path, int pixelSize) override;
    QImage genericIcon(bool folder, int pixelSize) override;
    QImage thumbnail(const QString &path, int pixelSize) override;
    QImage systemImage(const QString &name, int pixelSize) override;

    // The product's picture names and the symbolic theme icons that stand for them, in order.
    static const QHash<QString, QStringList> &systemPictures();
    // Home is "user-home"; the folders of $XDG_CONFIG_HOME/user-dirs.dirs (English defaults
    // where it is absent) get "user-desktop", "folder-documents", ...
    static QHash<QString, QString> defaultSpecialFolders();
    // The theme icon names tried for a path, best first.
    QStringList iconNames(const QString &path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
