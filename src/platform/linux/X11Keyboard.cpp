/*
 * Finds what a key position types without modifiers, by reading the first level of the keymap.
 * translate turns the virtual key into a key code, picks a layout and reads the text inside the
 * withKeymap callback. An ASCII-capable request moves to another layout only if the current one is
 * not Latin.
 */
#include "platform/linux/X11Keyboard.h"

#include "platform/linux/X11Connection.h"
#include "platform/linux/X11KeyTable.h"

#include <xkbcommon/xkbcommon.h>

namespace platform::x11 {

namespace {

QString firstLevelText(xkb_keymap *keymap, xkb_keycode_t code, xkb_layout_index_t layout)
{
    const xkb_keysym_t *syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, code, layout, 0, &syms) < 1)
        return {};
    // Gives 0 for a keysym without a character, such as Shift, which the check below also turns
    // into an empty string.
    const uint32_t cp = xkb_keysym_to_utf32(syms[0]);
    // Control characters (Return, Tab, Escape, ...) are no printable translation.
    if (cp < 0x20 || cp == 0x7f)
        return {};
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
}

// A layout types Latin letters when the keys of Q, A and Z give ASCII letters on it.
bool typesLatin(xkb_keymap *keymap, xkb_layout_index_t layout)
{
    // These are the evdev codes 16, 30 and 44 plus 8. AZERTY passes with a, q and w; a Cyrillic
    // layout fails at the first key.
    for (xkb_keycode_t code : {24u, 38u, 52u}) {
        const QString text = firstLevelText(keymap, code, layout);
        if (text.size() != 1 || text.at(0).unicode() > 0x7f || !text.at(0).isLetter())
            return false;
    }
    return true;
}

} // namespace

X11Keyboard::X11Keyboard(X11Connection &connection) : m_x(connection) {}

int X11Keyboard::virtualKeyForNativeKey(quint32 nativeKey)
{
    // Checked before narrowing, as 294 would wrap to 38, the key of A.
    return nativeKey > 0 && nativeKey <= 255 ? virtualKeyForKeycode(quint8(nativeKey)) : -1;
}

QString X11Keyboard::translate(quint16 virtualKey, Layout layout)
{
    const quint8 code = keycodeForVirtualKey(virtualKey);
    if (!code)
        return {};
    QString text;
    m_x.withKeymap([&](xkb_keymap *keymap, quint32 current) {
        xkb_layout_index_t chosen = current;
        if (layout == Layout::asciiCapable && !typesLatin(keymap, current)) {
            const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap);
            chosen = XKB_LAYOUT_INVALID;
            for (xkb_layout_index_t i = 0; i < count && chosen == XKB_LAYOUT_INVALID; ++i)
                if (typesLatin(keymap, i))
                    chosen = i;
            // With no Latin layout configured, text stays empty.
            if (chosen == XKB_LAYOUT_INVALID)
                return;
        }
        text = firstLevelText(keymap, code, chosen);
    });
    return text;
}

void X11Keyboard::observeLayoutChanges(std::function<void()> observer)
{
    m_x.addKeymapListener(std::move(observer));
}

} // namespace platform::x11
