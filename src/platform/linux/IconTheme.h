#pragma once
// The freedesktop.org icon theme look-up, done by us so that it may run on any thread: the
// chosen theme, the themes it inherits, hicolor, and a last theme (Adwaita), each read once
// from its index.theme and its directories listed once, then the files under `pixmaps`.

#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

class IconTheme
{
public:
    // `baseDirs`: where themes live, in order ($XDG_DATA_HOME/icons, ~/.icons,
    // $XDG_DATA_DIRS/icons); `pixmapDirs`: the last places for a bare name.
    IconTheme(QStringList baseDirs, QStringList pixmapDirs,
              QString lastTheme = QStringLiteral("Adwaita"));
    ~IconTheme();

    static QStringList defaultBaseDirs();
    static QStringList defaultPixmapDirs();

    // Thread-safe; an empty name leaves only hicolor and the last theme.
    void setTheme(const QString &name);
    QString theme() const;

    // The file for the first of `names` found, each theme in turn; empty when none is.
    // An exact size wins; otherwise the nearest directory not smaller than `pixelSize`
    // (drawn down stays crisp), else the nearest smaller one.
    QString find(const QStringList &names, int pixelSize) const;

    // The file read at `pixelSize` × `pixelSize` (scalable pictures rendered at that size),
    // keeping its aspect; a null image when it cannot be read.
    static QImage render(const QString &file, int pixelSize);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
