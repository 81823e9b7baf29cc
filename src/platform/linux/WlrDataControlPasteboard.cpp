/*
 * Reads, offers and hands on the clipboard over a Wayland connection of its own, with one loop
 * thread doing the protocol work from its start until it is joined. Callers on other threads queue
 * tasks through Impl::call, wake the loop by an eventfd and wait for the result, while compositor
 * events update the offers, sources and count on the loop thread. A read gets its pipe from the
 * loop but drains it on the caller's thread, which leaves the loop free to serve. At exit the
 * offered bytes can pass to a forked keeper, which connects anew and runs a similar loop without
 * tasks.
 */
#include "platform/linux/WlrDataControlPasteboard.h"

#include "platform/linux/WlrClipboardData.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"
#include <wayland-client.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform::wayland {

namespace {

const QString secretHint = QStringLiteral("x-kde-passwordManagerHint");

// The globals this client needs, on a connection of its own.
struct Connection
{
    // These stay null until open() or its caller fills them, so the destructor can clean up after
    // a connection that got only part of the way.
    wl_display *display = nullptr;
    wl_seat *seat = nullptr;
    zwlr_data_control_manager_v1 *manager = nullptr;
    zwlr_data_control_device_v1 *device = nullptr;

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                       uint32_t)
    {
        auto *self = static_cast<Connection *>(data);
        // The first seat announced is kept; further seats are ignored, so the clipboard served is
        // that of one seat.
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat)
            self->seat =
                static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 &&
                 !self->manager)
            // Version 1: the clipboard alone; the primary selection is not ours to keep.
            self->manager = static_cast<zwlr_data_control_manager_v1 *>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
    static void globalRemove(void *, wl_registry *, uint32_t) {}

    // Connects and binds; false where the compositor offers no data control.
    bool open()
    {
        display = wl_display_connect(nullptr);
        if (!display) return false;
        // Static because libwayland keeps the pointer to a listener and does not copy the struct.
        static const wl_registry_listener listener = {&Connection::global,
                                                      &Connection::globalRemove};
        wl_registry *registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &listener, this);
        // The registry's announcements arrive as events, so seat and manager can be judged only
        // after this roundtrip has dispatched them. On a false result whatever was bound stays
        // here for the destructor.
        const bool answered = wl_display_roundtrip(display) >= 0;
        wl_registry_destroy(registry);
        return answered && seat && manager;
    }

    ~Connection()
    {
        // Proxies belong to the display's connection, so they go before wl_display_disconnect.
        if (device) zwlr_data_control_device_v1_destroy(device);
        if (manager) zwlr_data_control_manager_v1_destroy(manager);
        if (seat) wl_seat_destroy(seat);
        if (display) wl_display_disconnect(display);
    }
};

// One offer the compositor introduced, with the types it announced.
struct Offer
{
    // Owned by whoever holds the Offer: there is no destructor, so selectionChanged() and ~Impl()
    // destroy the proxy by hand.
    zwlr_data_control_offer_v1 *proxy;
    QStringList types;
};

void offerType(void *data, zwlr_data_control_offer_v1 *, const char *type)
{
    auto *offer = static_cast<Offer *>(data);
    const QString name = QString::fromUtf8(type);
    // A type announced twice is kept once, at its first place, so a read does not ask for it
    // again.
    if (!offer->types.contains(name)) offer->types.append(name);
}
const zwlr_data_control_offer_v1_listener offerListener = {&offerType};

// Gives a pointer into `item`, valid only while that item is left unchanged, or null when the type
// is not among its types.
const QByteArray *bytesFor(const PasteboardItem &item, const char *type)
{
    const QString name = QString::fromUtf8(type);
    for (const auto &[t, bytes] : item.types)
        if (t == name) return &bytes;
    return nullptr;
}

// The one item a Wayland clipboard holds: every type of the snapshot once, the first item's
// bytes winning.
PasteboardItem merged(const PasteboardSnapshot &snapshot)
{
    PasteboardItem item;
    QStringList seen;
    // Two items {text/plain: a} and {text/plain: b, text/html: c} become one item {text/plain: a,
    // text/html: c}. Entries with an empty type name are skipped.
    for (const PasteboardItem &i : snapshot)
        for (const auto &[type, bytes] : i.types)
            if (!type.isEmpty() && !seen.contains(type)) {
                seen.append(type);
                item.types.emplace_back(type, bytes);
            }
    return item;
}

} // namespace

struct WlrDataControlPasteboard::Impl
{
    // Declared first and so destroyed last: the proxies that ~Impl() destroys still have their
    // display.
    Connection c;
    int wake = -1; // an eventfd: tasks are waiting
    std::thread thread;
    std::mutex mutex; // guards the two below
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    // Written when the connection ends and read by call() on other threads, hence atomic. It does
    // not turn true again.
    std::atomic<bool> alive{true};
    // Also serves as the serial number of the selection: receive() compares it to notice that the
    // clipboard changed during a read.
    std::atomic<qint64> count{0};

    // Loop thread only.
    std::vector<std::unique_ptr<Offer>> offers; // announced, the selection among them
    // Points into `offers`, or is null when the clipboard is empty.
    Offer *selection = nullptr;
    struct Source
    {
        zwlr_data_control_source_v1 *proxy;
        PasteboardItem contents;
    };
    // More than one can exist for a while: after a second restore() the earlier source stays until
    // its cancelled event arrives.
    std::vector<std::unique_ptr<Source>> sources; // ours, until the compositor cancels them
    Source *current = nullptr;                    // the one holding the selection, if any
    PendingWrites writes;

    // --- events ---
    static void dataOffer(void *data, zwlr_data_control_device_v1 *,
                          zwlr_data_control_offer_v1 *proxy)
    {
        auto *self = static_cast<Impl *>(data);
        // Held by unique_ptr because the listener keeps the Offer's address, which must not move
        // when the vector grows. The listener is set at once, since the type events follow this
        // one.
        auto offer = std::make_unique<Offer>(Offer{proxy, {}});
        zwlr_data_control_offer_v1_add_listener(proxy, &offerListener, offer.get());
        self->offers.push_back(std::move(offer));
    }
    static void selectionChanged(void *data, zwlr_data_control_device_v1 *,
                                 zwlr_data_control_offer_v1 *proxy)
    {
        auto *self = static_cast<Impl *>(data);
        // Offers other than the new selection are done with (the old selection above all).
        Offer *next = nullptr;
        // With a null proxy, meaning an empty clipboard, no offer matches: all are destroyed and
        // the selection becomes null. The count still grows, as that is a change too.
        for (auto it = self->offers.begin(); it != self->offers.end();) {
            if ((*it)->proxy == proxy) {
                next = it->get();
                ++it;
                continue;
            }
            zwlr_data_control_offer_v1_destroy((*it)->proxy);
            it = self->offers.erase(it);
        }
        self->selection = next;
        ++self->count;
    }
    static void finished(void *data, zwlr_data_control_device_v1 *)
    {
        static_cast<Impl *>(data)->alive = false;
    }
    static void primarySelection(void *, zwlr_data_control_device_v1 *,
                                 zwlr_data_control_offer_v1 *)
    {
    }

    static void send(void *data, zwlr_data_control_source_v1 *proxy, const char *type, int32_t fd)
    {
        // The request names the source it is meant for, which may be an older one than `current`.
        // The descriptor is ours from here on: PendingWrites takes it over, or it is closed so
        // that the reader sees the end of the data.
        auto *self = static_cast<Impl *>(data);
        for (const auto &source : self->sources)
            if (source->proxy == proxy)
                if (const QByteArray *bytes = bytesFor(source->contents, type)) {
                    self->writes.add(fd, *bytes);
                    return;
                }
        ::close(fd);
    }
    static void cancelled(void *data, zwlr_data_control_source_v1 *proxy)
    {
        auto *self = static_cast<Impl *>(data);
        for (auto it = self->sources.begin(); it != self->sources.end(); ++it)
            if ((*it)->proxy == proxy) {
                // Only the current source clears `current`. When restore() has already put a new
                // one in place, the late cancel of the old one must leave it alone. Writes under
                // way go on, as PendingWrites holds its own QByteArray.
                if (self->current == it->get()) self->current = nullptr;
                self->sources.erase(it);
                break;
            }
        zwlr_data_control_source_v1_destroy(proxy);
    }

    // --- the loop thread ---
    void loop()
    {
        wl_display *display = c.display;
        for (;;) {
            std::deque<std::function<void()>> batch;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                // Takes the whole queue and runs it without the lock, so callers can add tasks
                // while a slow one runs. What they add is picked up on the next turn.
                batch.swap(tasks);
            }
            for (auto &task : batch)
                task();
            // wl_display_prepare_read succeeds only while no events are queued, so queued ones are
            // dispatched first. A successful prepare must be followed by either a read or a
            // cancel, which the two branches after the poll provide.
            while (wl_display_prepare_read(display) != 0)
                if (wl_display_dispatch_pending(display) < 0) break;
            // Requests made by the tasks and handlers are only buffered; without the flush the
            // poll could wait for an answer to something not yet sent.
            wl_display_flush(display);
            // The order matters: index 0 is the display and index 1 the eventfd, both looked up
            // below. Descriptors of pending writes follow; their results are not looked at,
            // because pump() goes through the writes itself.
            std::vector<pollfd> fds{{wl_display_get_fd(display), POLLIN, 0}, {wake, POLLIN, 0}};
            for (const int fd : writes.fds())
                fds.push_back({fd, POLLOUT, 0});
            // With no pending writes the wait has no limit, and just a compositor event or the
            // eventfd ends it.
            const int ready = poll(fds.data(), nfds_t(fds.size()), writes.timeoutMs());
            if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)))
                wl_display_read_events(display);
            else
                wl_display_cancel_read(display);
            // Runs the handlers for the events just read; finished() may clear `alive` in the
            // course of it.
            if (wl_display_dispatch_pending(display) < 0 || !alive) {
                alive = false;
                break;
            }
            if (ready > 0 && (fds[1].revents & POLLIN)) {
                // One read resets the eventfd's counter however many callers wrote to it. No task
                // is lost, as each is queued before its wake-up and the queue is emptied at the
                // top of the next turn.
                uint64_t n = 0;
                (void)!::read(wake, &n, sizeof n);
            }
            // Runs on every turn, after a time-out too, since that is how a stalled reader gets
            // dropped.
            writes.pump();
        }
        alive = false;
    }

    // Runs `f` on the loop thread and gives its result; the default when the connection is gone
    // or the loop does not answer within 3 seconds.
    template <typename F> auto call(F f) -> decltype(f())
    {
        using R = decltype(f());
        if (!alive) return R{};
        // On the loop thread itself, queueing and waiting would block the very loop that has to
        // run the task.
        if (std::this_thread::get_id() == thread.get_id()) return f();
        // std::function must be copyable and packaged_task can only be moved, so the task sits
        // behind a shared_ptr.
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
        std::future<R> result = task->get_future();
        {
            std::lock_guard lock(mutex);
            if (stopping) return R{};
            tasks.emplace_back([task] { (*task)(); });
        }
        const uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
        // Giving up does not take the task back: it may still run later. So `f` has to own what it
        // uses and must not refer to the caller's locals.
        if (result.wait_for(std::chrono::seconds(3)) != std::future_status::ready) return R{};
        try {
            return result.get();
        } catch (const std::future_error &) { // the loop ended before it ran the task
            return R{};
        }
    }

    // Loop thread: the read end of a pipe the selection's source writes `type` into, while the
    // selection is still the one numbered `serial`; -1 otherwise.
    int receive(qint64 serial, const QString &type)
    {
        // Example: a read began at serial 7 and someone copies before its third type, making the
        // count 8. The remaining types then give -1, and bytes of two different selections are not
        // mixed.
        if (!selection || count.load() != serial) return -1;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return -1;
        zwlr_data_control_offer_v1_receive(selection->proxy, type.toUtf8().constData(), fds[1]);
        ::close(fds[1]); // the request carries its own copy
        // Sent now, because the caller starts waiting on the pipe as soon as it has the
        // descriptor.
        wl_display_flush(c.display);
        return fds[0];
    }

    // Reads the current selection's types named by `wanted` (all when empty).
    PasteboardItem read(const QStringList &wanted)
    {
        // Serial and types are taken in one task, so they describe the same selection. The default
        // value has no types, which covers an empty clipboard and a failed call alike.
        struct Now
        {
            qint64 serial = 0;
            QStringList types;
        };
        const Now now = call([this] {
            return selection ? Now{count.load(), selection->types} : Now{};
        });
        QStringList types;
        // Goes through the offered types and not through `wanted`, which keeps the source's order.
        for (const QString &type : now.types)
            if (wanted.isEmpty() || wanted.contains(type)) types.append(type);
        if (types.isEmpty()) return {};
        const qint64 serial = now.serial;
        // Each type is its own task, and the pipe is read here on the caller's thread. When the
        // selection is our own, the loop has to be free to run send() and fill that pipe.
        return readTypes(types, [this, serial](const QString &type) {
            return call([this, serial, type] { return receive(serial, type); });
        });
    }

    ~Impl()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        // The thread is joined before anything is destroyed, since the loop uses the offers,
        // sources and `wake` without a lock. It was never started when create() gave up early.
        if (thread.joinable()) {
            const uint64_t one = 1;
            (void)!::write(wake, &one, sizeof one);
            thread.join();
        }
        for (const auto &offer : offers)
            zwlr_data_control_offer_v1_destroy(offer->proxy);
        for (const auto &source : sources)
            zwlr_data_control_source_v1_destroy(source->proxy);
        if (wake >= 0) ::close(wake);
    }
};

namespace {

// The handlers stand in the order of the protocol's events; libwayland calls them by position.
const zwlr_data_control_device_v1_listener deviceListener = {
    &WlrDataControlPasteboard::Impl::dataOffer, &WlrDataControlPasteboard::Impl::selectionChanged,
    &WlrDataControlPasteboard::Impl::finished, &WlrDataControlPasteboard::Impl::primarySelection};
const zwlr_data_control_source_v1_listener sourceListener = {
    &WlrDataControlPasteboard::Impl::send, &WlrDataControlPasteboard::Impl::cancelled};

} // namespace

std::unique_ptr<WlrDataControlPasteboard> WlrDataControlPasteboard::create()
{
    auto d = std::make_unique<Impl>();
    if (!d->c.open()) return nullptr;
    d->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->wake < 0) return nullptr;
    d->c.device = zwlr_data_control_manager_v1_get_data_device(d->c.manager, d->c.seat);
    // The listener keeps this raw pointer. It stays valid when ownership moves to the
    // WlrDataControlPasteboard, because the Impl itself does not move.
    zwlr_data_control_device_v1_add_listener(d->c.device, &deviceListener, d.get());
    // The current selection arrives with the device.
    if (wl_display_roundtrip(d->c.display) < 0) return nullptr;
    Impl *impl = d.get();
    // Started last: until here events were dispatched on this thread, and from now on only the
    // loop may dispatch them.
    d->thread = std::thread([impl] { impl->loop(); });
    return std::unique_ptr<WlrDataControlPasteboard>(new WlrDataControlPasteboard(std::move(d)));
}

WlrDataControlPasteboard::WlrDataControlPasteboard(std::unique_ptr<Impl> impl) : d(std::move(impl))
{
}

// Defined here, where Impl is a complete type, as unique_ptr needs that to delete it.
WlrDataControlPasteboard::~WlrDataControlPasteboard() = default;

qint64 WlrDataControlPasteboard::changeCount()
{
    return d->count.load();
}

PasteboardSnapshot WlrDataControlPasteboard::snapshot()
{
    PasteboardItem item = d->read({});
    if (item.types.empty()) return {};
    return {std::move(item)};
}

void WlrDataControlPasteboard::restore(const PasteboardSnapshot &snapshot)
{
    // The merged item is moved into the task, so the task does not depend on the caller's snapshot
    // if it runs after call() stopped waiting.
    d->call([impl = d.get(), item = merged(snapshot)]() mutable {
        Connection &c = impl->c;
        if (item.types.empty()) {
            zwlr_data_control_device_v1_set_selection(c.device, nullptr);
        } else {
            auto source = std::make_unique<Impl::Source>(Impl::Source{
                zwlr_data_control_manager_v1_create_data_source(c.manager), std::move(item)});
            zwlr_data_control_source_v1_add_listener(source->proxy, &sourceListener, impl);
            // The protocol wants all types offered before the source is made the selection; a
            // later offer is an error.
            for (const auto &entry : source->contents.types)
                zwlr_data_control_source_v1_offer(source->proxy, entry.first.toUtf8().constData());
            zwlr_data_control_device_v1_set_selection(c.device, source->proxy);
            // Set before the roundtrip below, which can already dispatch send() for this source
            // and cancelled() for the one it replaces.
            impl->current = source.get();
            impl->sources.push_back(std::move(source));
        }
        // Back once the compositor has made it the selection (and announced it: the count grew).
        wl_display_roundtrip(c.display);
        return true;
    });
}

QList<QUrl> WlrDataControlPasteboard::fileURLs()
{
    // The first and last names are markers, not file lists. They are asked for because
    // fileURLsOf() gives nothing for a secret, and readTypes() must see the cut marker to spare
    // the list of a pending cut.
    return fileURLsOf(d->read({secretHint, QStringLiteral("text/uri-list"),
                               QStringLiteral("x-special/gnome-copied-files"),
                               QStringLiteral("x-special/mate-copied-files"),
                               QStringLiteral("application/x-kde-cutselection")}));
}

// --- the keeper: a background process that goes on offering what this one offered ---

namespace {

using Types = std::vector<std::pair<std::string, std::string>>;

// The keeper's state, used by its single thread. `types` points to the child's own copy of the
// parent's memory, and `cancelled` ends the main loop in keep().
struct Keeper
{
    Connection c;
    const Types *types = nullptr;
    zwlr_data_control_source_v1 *source = nullptr;
    bool cancelled = false;
    PendingWrites writes;

    static void dataOffer(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *) {}
    static void selection(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
    {
        if (offer) zwlr_data_control_offer_v1_destroy(offer); // nothing to read here
    }
    static void finished(void *data, zwlr_data_control_device_v1 *)
    {
        static_cast<Keeper *>(data)->cancelled = true;
    }
    static void primary(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *) {}
    static void send(void *data, zwlr_data_control_source_v1 *, const char *type, int32_t fd)
    {
        auto *self = static_cast<Keeper *>(data);
        for (const auto &[t, bytes] : *self->types)
            if (t == type) {
                // Built with an explicit size, so bytes containing zeros go out whole.
                self->writes.add(fd, QByteArray(bytes.data(), qsizetype(bytes.size())));
                return;
            }
        ::close(fd);
    }
    static void cancel(void *data, zwlr_data_control_source_v1 *)
    {
        static_cast<Keeper *>(data)->cancelled = true;
    }
};

// Serves until another client takes the selection or the connection fails. It leaves by _exit,
// which skips the exit handlers and static destructors copied from the parent.
[[noreturn]] void keep(const Types &types, int ready)
{
    static const zwlr_data_control_device_v1_listener device = {
        &Keeper::dataOffer, &Keeper::selection, &Keeper::finished, &Keeper::primary};
    static const zwlr_data_control_source_v1_listener source = {&Keeper::send, &Keeper::cancel};
    Keeper k;
    k.types = &types;
    char byte = 0;
    if (k.c.open()) {
        k.c.device = zwlr_data_control_manager_v1_get_data_device(k.c.manager, k.c.seat);
        zwlr_data_control_device_v1_add_listener(k.c.device, &device, &k);
        k.source = zwlr_data_control_manager_v1_create_data_source(k.c.manager);
        zwlr_data_control_source_v1_add_listener(k.source, &source, &k);
        for (const auto &entry : types)
            zwlr_data_control_source_v1_offer(k.source, entry.first.c_str());
        zwlr_data_control_device_v1_set_selection(k.c.device, k.source);
        // The byte turns 1 only after the compositor has handled the requests and has not
        // cancelled the source. In the other cases 0 is sent, and the parent need not wait for its
        // time limit.
        if (wl_display_roundtrip(k.c.display) >= 0 && !k.cancelled) byte = 1;
    }
    (void)!::write(ready, &byte, 1);
    ::close(ready);
    if (!byte) _exit(1);
    while (!k.cancelled) {
        while (wl_display_prepare_read(k.c.display) != 0)
            if (wl_display_dispatch_pending(k.c.display) < 0) _exit(0);
        wl_display_flush(k.c.display);
        std::vector<pollfd> fds{{wl_display_get_fd(k.c.display), POLLIN, 0}};
        for (const int fd : k.writes.fds())
            fds.push_back({fd, POLLOUT, 0});
        const int n = poll(fds.data(), nfds_t(fds.size()), k.writes.timeoutMs());
        if (n > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)))
            wl_display_read_events(k.c.display);
        else
            wl_display_cancel_read(k.c.display);
        if (wl_display_dispatch_pending(k.c.display) < 0) _exit(0);
        k.writes.pump();
    }
    // Someone else copied: what readers already asked for still goes out, for a moment.
    const double until = monotonicSeconds() + 2.0;
    // The display is no longer polled here, so no new requests come in. Waits of at most 100 ms
    // let the 2 second limit be checked even when no reader takes anything.
    while (!k.writes.empty() && monotonicSeconds() < until) {
        std::vector<pollfd> fds;
        for (const int fd : k.writes.fds())
            fds.push_back({fd, POLLOUT, 0});
        poll(fds.data(), nfds_t(fds.size()), 100);
        k.writes.pump();
    }
    _exit(0);
}

// Starts the keeper; true once it holds the selection.
bool startKeeper(const Types &types)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    const pid_t child = fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        // First child: leave the session and let a grandchild serve, so nobody waits for it.
        setsid();
        // If this second fork fails it gives -1, so this process exits as well. The pipe then
        // closes without a byte, and the parent counts that as a failure.
        if (fork() != 0) _exit(0);
        // Drop every descriptor we inherited (the parent's own Wayland connections above all).
        const int ready = pipeFds[1] == 3 ? 3 : dup2(pipeFds[1], 3);
        // The pipe must already be at 3, or this would close it: with a write end at 9, dup2 puts
        // a copy at 3 and 9 is closed here with the rest.
        close_range(4, ~0U, 0);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            // When one of 0 to 2 was closed before, open() may have returned that very number, and
            // it has to stay open.
            if (null > 3) ::close(null);
        }
        // A reader that closes its pipe early would otherwise end the keeper by SIGPIPE; now the
        // write just fails.
        signal(SIGPIPE, SIG_IGN);
        keep(types, ready);
    }
    ::close(pipeFds[1]);
    int status = 0;
    // Reaps the first child, which exits right after its own fork, so this wait is short. The
    // grandchild is not ours to reap.
    waitpid(child, &status, 0);
    pollfd p{pipeFds[0], POLLIN, 0};
    char byte = 0;
    // True needs the byte 1 within 2 seconds. A closed pipe makes the poll return too, but then
    // the read gives 0.
    const bool ok = poll(&p, 1, 2000) == 1 && ::read(pipeFds[0], &byte, 1) == 1 && byte == 1;
    ::close(pipeFds[0]);
    return ok;
}

} // namespace

void WlrDataControlPasteboard::persistBeforeExit()
{
    // Copies the contents on the loop thread, where `current` may be used. The result is empty
    // when another client holds the selection, and then there is nothing to hand on.
    const PasteboardItem offered = d->call(
        [impl = d.get()] { return impl->current ? impl->current->contents : PasteboardItem{}; });
    // A password manager clears its secret after a while as long as it holds it; a keeper of
    // ours would hold it for ever, so a secret goes with this process.
    if (offered.types.empty() || isSecret(offered)) return;
    Types types;
    for (const auto &[type, bytes] : offered.types)
        types.emplace_back(type.toStdString(), bytes.toStdString());
    startKeeper(types);
}

} // namespace platform::wayland
