#pragma once
// What a person on this machine reads: the product's texts name the platform it was first made
// for ("Finder", "System Settings", "macOS", the ⌘ ⌃ ⌥ ⇧ glyphs); on screen those words become
// this desktop's own. The activity log, the command-line output and stored values keep the
// product's text; only windows, menus, alerts, bubbles, hints and notices go through here.

#include <QString>

namespace PlatformNames {

// With the desktop's default file manager's name (looked up now).
QString onScreen(const QString &text);
// With the file manager's name given; "Finder" stays when it is empty.
QString onScreen(const QString &text, const QString &fileManagerName);

} // namespace PlatformNames
