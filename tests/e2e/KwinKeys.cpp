// Presses keys on the seat of a kwin session for the end-to-end tests, through kwin's fake input
// protocol (the one remote-control tools use; kwin offers it only to a client it trusts):
//   kestrin_e2e_kwin_keys key COMBO...   presses and releases each combination in turn
//                                        (xkb keysym names joined by "+": Return, ctrl+alt+m)
//   kestrin_e2e_kwin_keys type TEXT      types the text, a key at a time
//   kestrin_e2e_kwin_keys check          only checks that kwin takes keys from this client
// Keys are found on the layout that XKB_DEFAULT_* name (kwin's own default: us); a character
// that layout cannot type without more than Shift ends it with status 2, before any key goes.
// Exit status 3: no fake input for this client (kwin does not trust it, or is not kwin).
#include "fake-input-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Linux input event codes are the XKB key codes less 8.
constexpr uint32_t evdevOffset = 8;
constexpr uint32_t released = 0;
constexpr uint32_t pressed = 1;

struct Globals
{
    org_kde_kwin_fake_input *fakeInput = nullptr;
};

void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
            uint32_t version)
{
    auto *globals = static_cast<Globals *>(data);
    // keyboard_key came in version 4.
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        globals->fakeInput = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void globalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {global, globalRemove};

struct Stroke
{
    xkb_keycode_t code;
    bool down;
};

class Layout
{
public:
    Layout()
    {
        context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (context_)
            keymap_ = xkb_keymap_new_from_names(context_, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    ~Layout()
    {
        xkb_keymap_unref(keymap_);
        xkb_context_unref(context_);
    }
    Layout(const Layout &) = delete;
    Layout &operator=(const Layout &) = delete;

    bool valid() const { return keymap_ != nullptr; }

    // The key and shift level (0 or 1) of the first group that produce the keysym.
    std::optional<std::pair<xkb_keycode_t, int>> find(xkb_keysym_t sym) const
    {
        for (int level = 0; level < 2; ++level) {
            for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_);
                 code <= xkb_keymap_max_keycode(keymap_); ++code) {
                if (static_cast<int>(xkb_keymap_num_levels_for_key(keymap_, code, 0)) <= level)
                    continue;
                const xkb_keysym_t *syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(keymap_, code, 0, level, &syms);
                for (int i = 0; i < n; ++i)
                    if (syms[i] == sym) return std::make_pair(code, level);
            }
        }
        return std::nullopt;
    }

    std::optional<xkb_keycode_t> shift() const
    {
        auto found = find(XKB_KEY_Shift_L);
        if (!found) return std::nullopt;
        return found->first;
    }

private:
    xkb_context *context_ = nullptr;
    xkb_keymap *keymap_ = nullptr;
};

xkb_keysym_t keysymOf(std::string_view word)
{
    if (word == "ctrl")
        word = "Control_L";
    else if (word == "alt")
        word = "Alt_L";
    else if (word == "shift")
        word = "Shift_L";
    else if (word == "super")
        word = "Super_L";
    const std::string name(word);
    xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol)
        sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    // A character stands for its own key: "+", "/".
    if (sym == XKB_KEY_NoSymbol && name.size() == 1)
        sym = xkb_utf32_to_keysym(static_cast<unsigned char>(name[0]));
    return sym;
}

// Strokes for one character or named key: Shift around it when its level needs it.
bool strokesFor(const Layout &layout, xkb_keysym_t sym, std::vector<Stroke> &down,
                std::vector<Stroke> &up)
{
    const auto found = layout.find(sym);
    if (!found) return false;
    if (found->second == 1) {
        const auto shift = layout.shift();
        if (!shift) return false;
        down.push_back({*shift, true});
        up.insert(up.begin(), {*shift, false});
    }
    down.push_back({found->first, true});
    up.insert(up.begin(), {found->first, false});
    return true;
}

// One combination ("ctrl+alt+m"): every key down in order, then up in reverse.
bool combination(const Layout &layout, std::string_view combo, std::vector<Stroke> &out)
{
    std::vector<Stroke> down, up;
    size_t start = 0;
    while (start <= combo.size()) {
        size_t plus = combo.find('+', start);
        // A "+" at the end is the plus key itself.
        if (plus == start && plus + 1 == combo.size()) plus = std::string_view::npos;
        const std::string_view word =
            combo.substr(start, plus == std::string_view::npos ? combo.npos : plus - start);
        const xkb_keysym_t sym = keysymOf(word);
        if (sym == XKB_KEY_NoSymbol || !strokesFor(layout, sym, down, up)) {
            std::fprintf(stderr, "kwin-keys: no key for \"%.*s\" on this layout\n",
                         static_cast<int>(word.size()), word.data());
            return false;
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    out.insert(out.end(), down.begin(), down.end());
    out.insert(out.end(), up.begin(), up.end());
    return true;
}

// The UTF-8 text as code points; false on a malformed sequence.
bool codePoints(std::string_view text, std::vector<char32_t> &out)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= text.size()) return false;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return true;
}

void pause(long ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&t, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb != "key" && verb != "type" && verb != "check") {
        std::fprintf(stderr, "usage: %s key COMBO... | type TEXT | check\n", argv[0]);
        return 2;
    }
    if (verb == "type" && argc != 3) {
        std::fprintf(stderr, "kwin-keys: type takes one text\n");
        return 2;
    }
    Layout layout;
    if (!layout.valid()) {
        std::fprintf(stderr, "kwin-keys: no keymap for the default layout\n");
        return 2;
    }
    // Every stroke is worked out before the first goes, so bad input presses nothing.
    // Groups: one combination or one character each, with a pause between groups.
    std::vector<std::vector<Stroke>> groups;
    if (verb == "key") {
        for (int i = 2; i < argc; ++i) {
            groups.emplace_back();
            if (!combination(layout, argv[i], groups.back())) return 2;
        }
    } else if (verb == "type") {
        std::vector<char32_t> text;
        if (!codePoints(argv[2], text)) {
            std::fprintf(stderr, "kwin-keys: the text is not UTF-8\n");
            return 2;
        }
        for (const char32_t c : text) {
            std::vector<Stroke> down, up;
            const xkb_keysym_t sym = c == '\n'   ? XKB_KEY_Return
                                     : c == '\t' ? XKB_KEY_Tab
                                                 : xkb_utf32_to_keysym(c);
            if (sym == XKB_KEY_NoSymbol || !strokesFor(layout, sym, down, up)) {
                std::fprintf(stderr, "kwin-keys: U+%04X cannot be typed on this layout\n",
                             static_cast<unsigned>(c));
                return 2;
            }
            down.insert(down.end(), up.begin(), up.end());
            groups.push_back(std::move(down));
        }
    }

    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kwin-keys: no Wayland display\n");
        return 3;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.fakeInput) {
        std::fprintf(stderr, "kwin-keys: the compositor offers this client no "
                             "org_kde_kwin_fake_input (version 4)\n");
        wl_display_disconnect(display);
        return 3;
    }
    org_kde_kwin_fake_input_authenticate(globals.fakeInput, "Kestrin end-to-end tests",
                                         "presses test keys");
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) pause(20);
        for (const Stroke &s : groups[g]) {
            org_kde_kwin_fake_input_keyboard_key(globals.fakeInput, s.code - evdevOffset,
                                                 s.down ? pressed : released);
            wl_display_flush(display);
            pause(5);
        }
    }
    // Everything reached kwin once it answers a round trip after the last key.
    const bool ok = wl_display_roundtrip(display) >= 0;
    org_kde_kwin_fake_input_destroy(globals.fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!ok) std::fprintf(stderr, "kwin-keys: the connection to the compositor broke\n");
    return ok ? 0 : 3;
}
