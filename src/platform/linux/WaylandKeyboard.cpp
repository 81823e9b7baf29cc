/*
 * Turns virtual key numbers into characters, keysyms and names through a keymap compiled once at
 * construction. A look-up goes from the virtual key to an XKB key code by the X11 table, then to
 * the first symbol in the keymap's first layout with no modifier. Without a keymap these look-ups
 * come back empty or 0, while virtualKeyForNativeKey() needs only the table.
 */
#include "platform/linux/WaylandKeyboard.h"

#include "platform/linux/X11KeyTable.h"

#include <xkbcommon/xkbcommon.h>

namespace platform::wayland {

struct WaylandKeyboard::Impl
{
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
};

WaylandKeyboard::WaylandKeyboard() : d(std::make_unique<Impl>())
{
    d->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (d->context) d->keymap = xkb_keymap_new_from_names(d->context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

WaylandKeyboard::~WaylandKeyboard()
{
    if (d->keymap) xkb_keymap_unref(d->keymap);
    if (d->context) xkb_context_unref(d->context);
}

QString WaylandKeyboard::translate(quint16 virtualKey, Layout layout)
{
    Q_UNUSED(layout); // one layout: the first
    const quint8 code = x11::keycodeForVirtualKey(virtualKey);
    if (!code || !d->keymap) return {};
    const xkb_keysym_t *syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(d->keymap, code, 0, 0, &syms) < 1) return {};
    const uint32_t cp = xkb_keysym_to_utf32(syms[0]);
    // Keys without a character give 0 (F5), and Return and Escape give the control codes 0x0d and
    // 0x1b; none of them is text.
    if (cp < 0x20 || cp == 0x7f) return {};
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
}

quint32 WaylandKeyboard::keysym(quint16 virtualKey)
{
    const quint8 code = x11::keycodeForVirtualKey(virtualKey);
    if (!code || !d->keymap) return 0;
    const xkb_keysym_t *syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(d->keymap, code, 0, 0, &syms) < 1) return 0;
    return syms[0];
}

QString WaylandKeyboard::keysymName(quint16 virtualKey)
{
    const quint32 sym = keysym(virtualKey);
    char name[64];
    if (sym == XKB_KEY_NoSymbol || xkb_keysym_get_name(sym, name, sizeof name) <= 0) return {};
    return QString::fromLatin1(name);
}

void WaylandKeyboard::observeLayoutChanges(std::function<void()> observer)
{
    Q_UNUSED(observer); // the session's layout names do not change while we run
}

int WaylandKeyboard::virtualKeyForNativeKey(quint32 nativeKey)
{
    // The range is checked before narrowing, since 257 cast to quint8 would pass for key code 1.
    return nativeKey > 0 && nativeKey <= 255 ? x11::virtualKeyForKeycode(quint8(nativeKey)) : -1;
}

} // namespace platform::wayland
