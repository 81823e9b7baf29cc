#pragma once
// The hotkey through the desktop portal's GlobalShortcuts interface (xdg-desktop-portal on the
// session bus): the compositor tells the portal when a bound shortcut is pressed, wherever the
// focus is, and the portal tells its owner. Each registration is one session of the portal
// holding one shortcut, offered with the combination as its preferred trigger; the desktop may
// bind another trigger (the user chose one in its dialog) or none at all. What it bound is
// reported as it is: nothing bound is a taken combination, as X11 reports a taken grab.
//
// The portal answers through Request objects' Response signals, which may take long (the desktop
// may first ask the user) or never come. Nothing here waits for them: every call is made and
// answered on the main thread's event loop, and every wait is bounded by a time limit after
// which the question counts as unanswered.

#include "platform/HotKeyRegistrar.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform::wayland {

// The pieces of the conversation, as plain functions over values.
namespace PortalShortcuts {
// The combination in the portal's trigger syntax: modifiers CTRL, ALT, SHIFT, LOGO, then the
// keysym name, joined by "+" ("CTRL+ALT+m"); empty without a key name.
QString trigger(const QString &keyName, quint32 modifiers);
// The element a connection's unique name gives the portal's request and session paths
// (":1.42" is "1_42").
QString senderElement(const QString &uniqueName);
} // namespace PortalShortcuts

class PortalHotKeyRegistrar final : public HotKeyRegistrar
{
public:
    static constexpr const char *service = "org.freedesktop.portal.Desktop";
    static constexpr const char *path = "/org/freedesktop/portal/desktop";
    static constexpr const char *interface = "org.freedesktop.portal.GlobalShortcuts";
    // The description the desktop shows for the shortcut.
    static constexpr const char *description = "Move File\u2026";

    struct Options
    {
        // The keysym name a product virtual key types on the layout ("m"); empty when none.
        std::function<QString(quint16)> keyName;
        // The bus the portal is on; empty: the session bus.
        QString busAddress;
        // The application id told to the portal's host registry (portals that know the
        // caller only by it); empty: none is told.
        QString appId = QStringLiteral("app.kestrin.Kestrin");
        // Longest waits, in milliseconds, for the answer to creating a session and to binding
        // (the desktop may show a dialog first).
        int sessionTimeout = 5000;
        int bindTimeout = 30000;
    };
    explicit PortalHotKeyRegistrar(Options options);
    ~PortalHotKeyRegistrar() override;

    // The version of the GlobalShortcuts interface the portal offers on this connection's bus,
    // once it has answered: 0 when it offers none (no portal, no backend with global shortcuts,
    // or no answer in time); none before.
    std::optional<quint32> version() const;
    // Asks for the version (once; later calls hear the kept answer) without waiting; `done`
    // hears it on the main thread. Main thread.
    void fetchVersion(std::function<void(quint32)> done);

    // Fails with `unavailable` when the portal is known to offer no GlobalShortcuts interface.
    qint32 installHandler(Handler handler) override;
    // The portal answers only later, so this asks it nothing: `noSuchKey` when the key position
    // types nothing on the layout, else `unavailable`. Registrations are made by
    // registerHotKeyLater.
    Result registerHotKey(quint32 keyCode, quint32 modifiers, quint32 signature,
                          quint32 id) override;
    // `taken` when the desktop bound nothing for the combination (or the user declined),
    // `unavailable` when the portal failed or did not answer in time, `noSuchKey` when the key
    // position types nothing on the layout. Main thread.
    void registerHotKeyLater(quint32 keyCode, quint32 modifiers, quint32 signature, quint32 id,
                             std::function<void(Result)> done) override;
    // Closes the registration's session.
    void unregisterHotKey(quint64 handle) override;

    // How the desktop describes the trigger it bound for a live registration ("Ctrl+Alt+M"),
    // which may differ from the combination asked for; empty for an unknown handle.
    QString boundTrigger(quint64 handle) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::wayland
