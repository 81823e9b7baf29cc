#pragma once
// A file image source for tests: solid pictures per path (icons, previews) so a test can tell
// which one a view shows, a record of every call, and a hook that runs inside a look-up (to
// change or remove a view while its look-up is under way).

#include "platform/FileImageSource.h"

#include <QColor>
#include <QHash>
#include <QSize>
#include <QStringList>
#include <functional>

namespace fakes {

class FakeFileImageSource final : public platform::FileImageSource
{
public:
    QHash<QString, QColor> icons;                // absent: the generic file colour
    QHash<QString, QColor> thumbnails;           // absent: no preview
    QSize iconShape{1, 1}, thumbnailShape{1, 1}; // aspects of the pictures
    QColor genericFolder = QColor(10, 10, 200), genericFile = QColor(10, 200, 10);
    QStringList calls; // "icon /a 72", "thumbnail /a 64", "generic folder 72", "system x 36"
    std::function<void(const QString &call)> during;

    static QImage solid(const QColor &colour, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        return image;
    }

    QImage icon(const QString &path, int pixelSize) override
    {
        record(QStringLiteral("icon %1 %2").arg(path).arg(pixelSize));
        return solid(icons.value(path, genericFile),
                     iconShape.scaled(pixelSize, pixelSize, Qt::KeepAspectRatio));
    }
    QImage genericIcon(bool folder, int pixelSize) override
    {
        record(QStringLiteral("generic %1 %2").arg(folder ? "folder" : "file").arg(pixelSize));
        return solid(folder ? genericFolder : genericFile, {pixelSize, pixelSize});
    }
    QImage thumbnail(const QString &path, int pixelSize) override
    {
        record(QStringLiteral("thumbnail %1 %2").arg(path).arg(pixelSize));
        if (!thumbnails.contains(path)) return {};
        return solid(thumbnails.value(path),
                     thumbnailShape.scaled(pixelSize, pixelSize, Qt::KeepAspectRatio));
    }
    QImage systemImage(const QString &name, int pixelSize) override
    {
        record(QStringLiteral("system %1 %2").arg(name).arg(pixelSize));
        return solid(Qt::black, {pixelSize, pixelSize});
    }

    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &call : calls)
            n += call.startsWith(prefix);
        return n;
    }

private:
    void record(const QString &call)
    {
        calls << call;
        if (during) during(call);
    }
};

} // namespace fakes
