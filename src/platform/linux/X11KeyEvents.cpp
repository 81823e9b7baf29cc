#include "platform/linux/X11KeyEvents.h"

#include "platform/Clock.h"
#include "platform/Services.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11KeyTable.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::x11 {

namespace {

constexpr quint32 keysymShiftL = 0xffe1, keysymControlL = 0xffe3, keysymAltL = 0xffe9,
                  keysymReturn = 0xff0d, keysymTab = 0xff09;

// The key code whose first level types `keysym` on the current layout, 0 when none does.
quint8 keycodeForKeysym(X11Connection &x, quint32 keysym)
{
    quint8 found = 0;
    x.withKeymap([&](xkb_keymap *keymap, quint32 layout) {
        const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap), 255);
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= last && !found; ++code) {
            const xkb_keysym_t *syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(keymap, code, layout, 0, &syms);
            if (n == 1 && syms[0] == keysym) found = quint8(code);
        }
    });
    return found;
}

void fake(xcb_connection_t *c, bool press, quint8 keycode)
{
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
}

// The modifier keys (Shift, Control, Alt, Super, AltGr, ...) down right now, locks left out:
// a key posted while the user still holds the hotkey's Ctrl+Alt would arrive as Ctrl+Alt+key.
std::vector<quint8> heldModifierKeys(X11Connection &x)
{
    xcb_connection_t *c = x.connection();
    std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keymap(
        xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr), &std::free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr), &std::free);
    std::vector<quint8> held;
    if (!keymap || !mapping) return held;
    const ModifierMasks masks = x.modifierMasks();
    const int perModifier = mapping->keycodes_per_modifier;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    for (int modifier = 0; modifier < 8; ++modifier) {
        const quint16 mask = quint16(1u << modifier);
        if (mask == XCB_MOD_MASK_LOCK || mask == masks.numLock || mask == masks.scrollLock)
            continue;
        for (int i = 0; i < perModifier; ++i) {
            const quint8 code = codes[modifier * perModifier + i];
            const bool down = code && (keymap->keys[code / 8] & (1u << (code % 8)));
            if (down && std::find(held.begin(), held.end(), code) == held.end())
                held.push_back(code);
        }
    }
    return held;
}

// Lets go of the modifiers the user holds for the length of the scope and presses them again
// afterwards, so the application sees exactly the combination posted and nothing stays up
// that the user still holds.
class ReleasedModifiers
{
public:
    explicit ReleasedModifiers(X11Connection &x) : m_c(x.connection()), m_held(heldModifierKeys(x))
    {
        for (quint8 code : m_held)
            fake(m_c, false, code);
    }
    ~ReleasedModifiers()
    {
        for (quint8 code : m_held)
            fake(m_c, true, code);
        xcb_flush(m_c);
    }
    ReleasedModifiers(const ReleasedModifiers &) = delete;
    ReleasedModifiers &operator=(const ReleasedModifiers &) = delete;

private:
    xcb_connection_t *m_c;
    std::vector<quint8> m_held;
};

quint32 keysymForCodePoint(char32_t cp)
{
    if (cp == U'\n' || cp == U'\r') return keysymReturn;
    if (cp == U'\t') return keysymTab;
    if ((cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff))
        return quint32(cp); // Latin-1 keysyms equal their code points
    return 0x01000000u | quint32(cp);
}

} // namespace

X11KeyEvents::X11KeyEvents(X11Connection &connection) : m_x(connection) {}

bool X11KeyEvents::postKey(quint16 virtualKey, quint64 flags)
{
    xcb_connection_t *c = m_x.connection();
    const quint8 keycode = keycodeForVirtualKey(virtualKey);
    if (!c || !keycode) return false;
    std::vector<quint8> modifiers;
    auto add = [&](quint32 keysym, quint8 fallback) {
        const quint8 code = keycodeForKeysym(m_x, keysym);
        modifiers.push_back(code ? code : fallback);
    };
    // The shortcut modifier of this desktop is Ctrl, so Command and Control both press it.
    if (flags & (flagCommand | flagControl)) add(keysymControlL, 37);
    if (flags & flagOption) add(keysymAltL, 64);
    if (flags & flagShift) add(keysymShiftL, 50);
    {
        const ReleasedModifiers released(m_x);
        for (quint8 m : modifiers)
            fake(c, true, m);
        fake(c, true, keycode);
        fake(c, false, keycode);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            fake(c, false, *it);
    }
    m_x.sync();
    return !xcb_connection_has_error(c);
}

bool X11KeyEvents::postText(const QString &text)
{
    xcb_connection_t *c = m_x.connection();
    if (!c) return false;
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int minKey = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count),
                                       nullptr),
        &std::free);
    if (!mapping) return false;
    const int perKey = mapping->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    // Key codes that carry no symbol at all can be borrowed.
    std::vector<quint8> spare;
    for (int i = count - 1; i >= 0 && spare.size() < 10; --i) {
        bool empty = true;
        for (int l = 0; l < perKey && empty; ++l)
            empty = syms[i * perKey + l] == 0;
        if (empty) spare.push_back(quint8(minKey + i));
    }

    Clock *clock = services().clock;
    std::map<quint32, quint8> borrowed; // keysym -> spare key code mapped to it
    std::vector<quint8> used;
    auto releaseBorrowed = [&] {
        if (used.empty()) return;
        // Give the receiving client time to handle its keys before their symbols vanish.
        m_x.sync();
        if (clock) clock->sleep(0.05);
        std::vector<xcb_keysym_t> none(std::size_t(perKey), 0);
        for (quint8 code : used)
            xcb_change_keyboard_mapping(c, 1, code, uint8_t(perKey), none.data());
        m_x.sync();
        borrowed.clear();
        used.clear();
    };

    quint8 shiftKey = keycodeForKeysym(m_x, keysymShiftL);
    if (!shiftKey) shiftKey = 50;
    const ReleasedModifiers released(m_x); // a held Ctrl would turn the text into shortcuts
    const QList<uint> codePoints = text.toUcs4();
    for (uint cp : codePoints) {
        const quint32 keysym = keysymForCodePoint(char32_t(cp));
        quint8 keycode = keycodeForKeysym(m_x, keysym);
        if (!keycode) {
            auto it = borrowed.find(keysym);
            if (it != borrowed.end()) {
                keycode = it->second;
            } else {
                if (spare.empty()) return false;
                if (used.size() == spare.size()) releaseBorrowed();
                keycode = spare[used.size()];
                // The server files a letter under its lower case on the first level and its
                // upper case on the second, whatever we send; so send the pair, and type a
                // capital with Shift.
                std::vector<xcb_keysym_t> map(std::size_t(perKey), 0);
                map[0] = xkb_keysym_to_lower(keysym);
                if (perKey > 1) map[1] = xkb_keysym_to_upper(keysym);
                xcb_change_keyboard_mapping(c, 1, keycode, uint8_t(perKey), map.data());
                m_x.sync();
                borrowed[keysym] = keycode;
                used.push_back(keycode);
            }
        }
        const bool shifted = borrowed.count(keysym) && xkb_keysym_to_lower(keysym) != keysym;
        if (shifted) fake(c, true, shiftKey);
        fake(c, true, keycode);
        fake(c, false, keycode);
        if (shifted) fake(c, false, shiftKey);
        m_x.sync();
    }
    releaseBorrowed();
    return !xcb_connection_has_error(c);
}

quint64 X11KeyEvents::heldModifiers()
{
    xcb_connection_t *c = m_x.connection();
    if (!c) return 0;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, m_x.root()), nullptr), &std::free);
    if (!pointer) return 0;
    const ModifierMasks masks = m_x.modifierMasks();
    const quint16 state = pointer->mask;
    quint64 flags = 0;
    if (state & XCB_MOD_MASK_SHIFT) flags |= flagShift;
    if (state & XCB_MOD_MASK_CONTROL) flags |= flagControl;
    if (state & masks.alt) flags |= flagOption;
    if (state & masks.super) flags |= flagCommand;
    return flags;
}

} // namespace platform::x11
