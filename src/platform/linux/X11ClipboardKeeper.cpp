/*
 * Forks a detached background process that opens its own X connection, claims the CLIPBOARD
 * selection and answers conversion requests from the contents passed in. The caller and that
 * process share one pipe: a single byte reports whether the claim succeeded, and an end of file
 * without a byte counts as failure. After that the two are independent, and the background process
 * ends when it loses the selection or its connection breaks.
 */
#include "platform/linux/X11ClipboardKeeper.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

namespace platform::x11 {

namespace {

xcb_atom_t intern(xcb_connection_t *c, const std::string &name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The keeper itself, in the background child: serves until another client takes the clipboard.
[[noreturn]] void serve(const std::vector<std::pair<std::string, std::string>> &types, int ready)
{
    int screen = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    // Exiting closes this process's write end of the pipe, so the waiting caller gets end of file
    // instead of running into its timeout.
    if (!c || xcb_connection_has_error(c))
        _exit(1);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);

    // What each target answers: the MIME types as they are, plain text also under the
    // classic text targets.
    std::vector<std::pair<xcb_atom_t, const std::string *>> offers;
    for (const auto &[type, data] : types) {
        // The pointers refer to strings in `types`, which stay valid because this function never
        // returns to the caller that holds them.
        offers.emplace_back(intern(c, type), &data);
        if (type == "text/plain" || type == "text/plain;charset=utf-8")
            for (const char *alias : {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8", "text/plain"})
                offers.emplace_back(intern(c, alias), &data);
    }
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD"), targets = intern(c, "TARGETS");
    std::vector<xcb_atom_t> targetList{targets};
    for (const auto &o : offers)
        targetList.push_back(o.first);
    // The server states its limit in 4-byte units; 64 bytes are kept back for the request's own
    // fields. A limit of 65535 units gives 65535 * 4 - 64 = 262076 data bytes.
    const std::size_t maxBytes = std::size_t(xcb_get_maximum_request_length(c)) * 4 - 64;

    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    // Setting the owner has no reply, so reading it back confirms the claim; the round trip also
    // sends the buffered requests.
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    const char byte = owns ? 1 : 0;
    (void)!write(ready, &byte, 1);
    close(ready);
    if (!owns)
        _exit(1);

    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR)
            _exit(0);
        if (type == XCB_SELECTION_REQUEST) {
            auto *req = reinterpret_cast<xcb_selection_request_event_t *>(event);
            // Older clients name no property; the ICCCM convention is then to store under the
            // target's name.
            xcb_atom_t property = req->property == XCB_ATOM_NONE ? req->target : req->property;
            bool answered = false;
            if (req->target == targets) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, req->requestor, property, XCB_ATOM_ATOM, 32,
                                    uint32_t(targetList.size()), targetList.data());
                answered = true;
            } else {
                for (const auto &[atom, data] : offers) {
                    // The aliases can put the same atom in the list twice; the first entry that
                    // matches and fits in one request is used.
                    if (atom != req->target || data->size() > maxBytes)
                        continue;
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, req->requestor, property, atom, 8,
                                        uint32_t(data->size()), data->data());
                    answered = true;
                    break;
                }
            }
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = req->time;
            notify.requestor = req->requestor;
            notify.selection = req->selection;
            notify.target = req->target;
            // None as the property tells the requestor that the conversion was refused.
            notify.property = answered ? property : xcb_atom_t(XCB_ATOM_NONE);
            xcb_send_event(c, 0, req->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
            xcb_flush(c);
        }
        std::free(event);
    }
    _exit(0);
}

} // namespace

bool keepClipboard(const std::vector<std::pair<std::string, std::string>> &types)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        // First child: leave the session and let a grandchild serve, so nobody waits for it.
        setsid();
        // A failed second fork returns -1 and also exits here; the caller then sees end of file on
        // the pipe.
        if (fork() != 0)
            _exit(0);
        // Drop every descriptor we inherited (above all the parent's own X connection, which
        // would otherwise keep the parent's grabs and windows alive at the server).
        const int ready = dup2(pipeFds[1], 3);
        // The pipe's write end now sits at 3, so closing starts at 4.
        close_range(4, ~0U, 0);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (null > 3)
                close(null);
        }
        serve(types, ready);
    }
    // While this copy of the write end stayed open, a dead keeper would not produce end of file
    // and the poll would run to its timeout.
    close(pipeFds[1]);
    int status = 0;
    waitpid(child, &status, 0);
    pollfd p{pipeFds[0], POLLIN, 0};
    char byte = 0;
    const bool ok = poll(&p, 1, 2000) == 1 && read(pipeFds[0], &byte, 1) == 1 && byte == 1;
    close(pipeFds[0]);
    return ok;
}

} // namespace platform::x11
