#pragma once
// Pictures drawn by hand for when the desktop has no icon to give (no icon theme installed, a
// theme without the name asked for). Safe on any thread: they paint on images only.

#include <QImage>

namespace platform::PlaceholderImages {

// Full-colour pictures of a folder and of a page.
QImage folder(int pixelSize);
QImage page(int pixelSize);

// Alpha masks in black, for tinting like the theme's symbolic icons.
QImage magnifier(int pixelSize);
QImage exclamationDisc(int pixelSize);
QImage checkDisc(int pixelSize);
QImage ring(int pixelSize); // any other picture name

} // namespace platform::PlaceholderImages
