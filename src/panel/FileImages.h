#pragma once
// Pictures of files for the panel's rows and header, loaded off the main thread and cached in
// memory: `FileIcons` (the desktop's icon of a path), `FileThumbnails` (content previews, per
// size) and `SystemImages` (the product's named pictures as alpha masks).
//
// Everything here is called on the main thread; look-ups run on the icon queue (concurrent,
// user-initiated) through the installed `FileImageSource`, and completions come back on the
// main queue. A completion for a cached entry runs at once, before the call returns.

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace FileIcons {

inline constexpr int cacheLimit = 1000;
// One picture per path serves every size the panel draws (18 to 36 points): it is loaded for
// the largest, 36 points, at a scale of at least 2, and drawn scaled down.
inline constexpr int largestPointSize = 36;
int pixelSize();

void image(const QString &path, std::function<void(const QImage &)> completion);
std::optional<QImage> cached(const QString &path);
// The desktop's generic folder and file icons, loaded once; a drawn picture until they are.
QImage folderPlaceholder();
QImage filePlaceholder();
// Forgets every cached icon and the placeholders (a new icon theme; tests).
void clear();

} // namespace FileIcons

namespace FileThumbnails {

inline constexpr int cacheLimit = 100;
// The path, "|", and the size with its fraction dropped: "/a/b.pdf|36".
QString key(const QString &path, qreal size);
// Pixels for a square of `size` points at the screens' scale (2 when there is no screen).
int pixelSize(qreal size);

// Answers nothing when the file has no preview; nothing is cached then.
void image(const QString &path, qreal size,
           std::function<void(const std::optional<QImage> &)> completion);
std::optional<QImage> cached(const QString &path, qreal size);
void clear();

} // namespace FileThumbnails

namespace SystemImages {

inline constexpr int cacheLimit = 200;
// Pixels for a picture of `pointSize` points at the screens' scale.
int pixelSize(qreal pointSize);
void image(const QString &name, int pixelSize, std::function<void(const QImage &)> completion);
std::optional<QImage> cached(const QString &name, int pixelSize);
void clear();

} // namespace SystemImages
