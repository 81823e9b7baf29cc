#pragma once
// The keyboard layout: what a key (a product virtual key code) types on it, and when it changes.

#include <QString>
#include <QtGlobal>
#include <functional>

namespace platform {

class Keyboard
{
public:
    // `current`: the layout in use; `asciiCapable`: the current one when it types Latin
    // letters, else the first layout of the keyboard that does.
    enum class Layout { current, asciiCapable };

    virtual ~Keyboard() = default;
    // The text the key types on that layout with no modifier held, or an empty text when it
    // types nothing (or there is no such layout or key). Main thread only.
    virtual QString translate(quint16 virtualKey, Layout layout) = 0;
    // Called on the main queue after each change of the keyboard layout or its key map.
    // Observers live for the life of the process.
    virtual void observeLayoutChanges(std::function<void()> observer) = 0;
    // The virtual key of a key event's native key code (the X11 key code on Linux), or -1 when
    // the position has none. Used when the user types a shortcut to record.
    virtual int virtualKeyForNativeKey(quint32) { return -1; }
};

} // namespace platform
