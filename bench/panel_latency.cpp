// Times the move panel as the user meets it, from outside the application: a hotkey press
// posted through XTest until the window manager names the panel ("Kestrin") as the active
// window, then Escape until it is gone. Prints one line per press: "press N: MS ms".
//   panel_latency PRESSES
// Needs a running Kestrin with its hotkey (Ctrl+Alt+M) on $DISPLAY.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Drives a running X session over one xcb connection, which main opens and every helper shares
// along with the root window. main looks up its keycodes once, then for each press sends fake keys
// and calls waitActive, which asks activeName again whenever a root property changes. The
// connection and root must be set before any helper runs, and property events must be selected on
// the root before the first wait.
xcb_connection_t *c = nullptr;
xcb_window_t root = 0;

xcb_atom_t atom(const char *name)
{
    auto *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    std::free(r);
    return a;
}

std::string activeName()
{
    // The root's property holds the active window's id; exactly 4 bytes means one 32-bit id
    // arrived. Otherwise w stays 0 and the name comes back empty.
    auto *r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t w = 0;
    if (r && xcb_get_property_value_length(r) == 4)
        w = *static_cast<xcb_window_t *>(xcb_get_property_value(r));
    std::free(r);
    if (!w) return {};
    // The length counts 32-bit units, so 64 reads at most 256 bytes of the title.
    auto *n = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 64), nullptr);
    std::string name;
    if (n)
        name.assign(static_cast<const char *>(xcb_get_property_value(n)),
                    size_t(xcb_get_property_value_length(n)));
    std::free(n);
    return name;
}

xcb_keycode_t keycode(xcb_keysym_t sym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    auto *map = xcb_get_keyboard_mapping_reply(
        c,
        xcb_get_keyboard_mapping(c, setup->min_keycode,
                                 uint8_t(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    xcb_keycode_t found = 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    const int per = map->keysyms_per_keycode;
    // The table holds `per` keysyms for each keycode, starting at min_keycode. With min 8 and per
    // 7, keycode 58 starts at index 350. Only the first column, the unshifted symbol, is compared;
    // without a match the result is 0.
    for (int k = setup->min_keycode; k <= setup->max_keycode && !found; ++k)
        if (syms[(k - setup->min_keycode) * per] == sym) found = xcb_keycode_t(k);
    std::free(map);
    return found;
}

void key(xcb_keycode_t k, bool down)
{
    xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, k, XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
}

// Waits for the active window's name to satisfy `done`, reading property changes on the root.
template <typename Done> bool waitActive(Done done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Checked before any event is read, since the wanted state may already hold and then no
    // further change would come.
    if (done(activeName())) return true;
    while (std::chrono::steady_clock::now() < end) {
        xcb_generic_event_t *e = xcb_poll_for_event(c);
        if (!e) {
            // This pause keeps the loop from spinning, and can add a little to the measured time.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        const bool property = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        std::free(e);
        if (property && done(activeName())) return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const int presses = argc > 1 ? std::atoi(argv[1]) : 20;
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 2;
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Without this selection no property events arrive, and waitActive would see nothing after its
    // first check.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_keycode_t ctrl = keycode(0xffe3), alt = keycode(0xffe9), m = keycode('m'),
                        escape = keycode(0xff1b);
    for (int i = 1; i <= presses; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // Modifiers go down before the letter and come up after it, so the letter arrives as the
        // full combination.
        key(ctrl, true), key(alt, true), key(m, true), key(m, false), key(alt, false),
            key(ctrl, false);
        xcb_flush(c);
        if (!waitActive([](const std::string &n) { return n == "Kestrin"; }, 5)) {
            std::printf("press %d: no panel\n", i);
            return 1;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf("press %d: %.1f ms\n", i, ms);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        key(escape, true), key(escape, false);
        xcb_flush(c);
        // An empty name also counts as gone, as when no window is active.
        waitActive([](const std::string &n) { return n != "Kestrin"; }, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    xcb_disconnect(c);
    return 0;
}
