#pragma once
// The status item's picture: the symbolic "menubar" image shipped with the application (in the
// hicolor theme, and compiled into the program), drawn in the colour that stands out on the
// desktop's light or dark panel; the theme's own "folder-download" symbol when the image
// cannot be read, and no picture at all when neither exists.

#include <QColor>
#include <QIcon>

namespace StatusIcon {

// The one colour the symbol is drawn in.
QColor tint(bool dark);
// The picture at the tray's usual sizes (16 to 48 pixels).
QIcon make(bool dark);

} // namespace StatusIcon
