#pragma once
// The hotkey in a KDE Plasma Wayland session: the compositor lets no client grab keys, but the
// desktop's shortcut daemon (org.kde.kglobalaccel on the session bus, inside kwin) listens for
// registered combinations wherever the focus is and tells their owner over the bus. Each
// registration is one action of Kestrin's component there, with the combination as its one
// key; the daemon's globalShortcutPressed signal runs the handler. A combination another
// component holds is refused by the daemon (it answers with no key), reported as X11 reports a
// taken grab, so callers need not know which desktop answered.
//
// A slow or hung daemon freezes nothing: the probe, the handler's set-up and registrations are
// asked without waiting and answered on the main thread's event loop. Only the plain
// registerHotKey waits, within a short limit, for the recorder's test whether a combination is
// free.

#include "platform/HotKeyRegistrar.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform::wayland {

// The product's key combination in the daemon's terms: Qt key codes with Qt's modifier bits.
namespace KGlobalAccelKeys {
// Qt's key for an X keysym, as Qt and kwin derive it (letters upper-case, Latin-1 and Unicode
// keysyms by their character, named keys by table); 0 when the keysym has none.
int qtKey(quint32 keysym);
// The combined key (key | modifiers) for the keysym the position types and the event manager's
// modifier bits (Command is Meta, Option is Alt); 0 when the key has no Qt key.
int combination(quint32 keysym, quint32 modifiers);
// Whether a session is KDE's, from XDG_CURRENT_DESKTOP ("KDE", "ubuntu:KDE").
bool isKdeDesktop(const QString &currentDesktop);
} // namespace KGlobalAccelKeys

class KGlobalAccelHotKeyRegistrar final : public HotKeyRegistrar
{
public:
    static constexpr const char *service = "org.kde.kglobalaccel";
    // The component under which the actions are filed (a stable name: the daemon keeps it in
    // its settings file), and the name the desktop's shortcut settings show for it.
    static constexpr const char *component = "app.kestrin.Kestrin";
    static constexpr const char *componentName = "Kestrin";

    struct Options
    {
        // The keysym a product virtual key types on the layout; 0 when none.
        std::function<quint32(quint16)> keysym;
        // The bus the daemon is on; empty: the session bus.
        QString busAddress;
        // How long a call may take in milliseconds: the daemon answers at once, but the bus may
        // first have to start it (the registration's first call).
        int callTimeout = 3000, startTimeout = 8000;
        // The whole of a registration that is waited for (registerHotKey).
        int waitTimeout = 1000;
    };
    explicit KGlobalAccelHotKeyRegistrar(Options options);
    ~KGlobalAccelHotKeyRegistrar() override;

    // Whether the daemon is on this bus now, or the bus can start it: `done` hears it on the
    // main thread, or at once when there is no bus.
    void askReachable(std::function<void(bool)> done);

    // Fails with `unavailable` when there is no bus. The first successful call has the daemon
    // remove the actions an earlier run of Kestrin left in its component (a run that ended
    // without unregistering): only one instance runs per session, so none of them is live.
    // Registrations asked for meanwhile reach the daemon after that removal.
    qint32 installHandler(Handler handler) override;
    // Waits for the daemon, at most waitTimeout in all; a daemon that does not answer in time
    // gives `unavailable`.
    Result registerHotKey(quint32 keyCode, quint32 modifiers, quint32 signature, quint32 id) override;
    // Waits for nothing: `done` hears the daemon's answer, or `unavailable` once a call's limit
    // has passed.
    void registerHotKeyLater(quint32 keyCode, quint32 modifiers, quint32 signature, quint32 id,
                             std::function<void(Result)> done) override;
    void unregisterHotKey(quint64 handle) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::wayland
