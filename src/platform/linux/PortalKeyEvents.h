#pragma once
// Synthetic keys through the desktop portal's remote desktop (GNOME, KDE): a session with a
// keyboard only, which the desktop grants after asking the user (GNOME shows its "Remote
// desktop" dialog for every session; KDE answers at once). Nothing is asked until the user
// clicks for it; until the session is granted, and again once the desktop closes it, every
// post fails and available() is false. Keys go by their keycodes on the layout (the product's
// virtual key codes are key positions), text by keysyms; characters the layout lacks are
// dropped by the desktop, so text is set through accessibility where it can be.

#include "platform/KeyEvents.h"

#include <QString>
#include <memory>

namespace platform::wayland {

class PortalKeyEvents final : public KeyEvents
{
public:
    struct Options
    {
        QString busAddress;     // empty: the session bus
        QString desktop;        // XDG_CURRENT_DESKTOP's form; empty: the environment's
        int callTimeout = 3000; // milliseconds for one portal call
    };
    PortalKeyEvents();
    explicit PortalKeyEvents(Options options);
    ~PortalKeyEvents() override;

    // Whether the portal offers remote desktop with a keyboard here; none until the portal has
    // answered. The first call (from any thread, once the application object exists) asks it
    // without waiting; the answer is kept, and the consent's observers hear when it comes (main
    // thread). A portal that gives no answer within the call's time limit offers nothing.
    std::optional<bool> offered();

    bool postKey(quint16 virtualKey, quint64 flags) override;
    bool postText(const QString &text) override;
    // Unknown to a client without the keyboard: none.
    quint64 heldModifiers() override { return 0; }
    bool available() const override;

    std::optional<Consent> consent() const override;
    // Main thread: CreateSession, SelectDevices (keyboard), Start, each answered through the
    // request's Response signal.
    void requestConsent() override;
    void endConsent() override;
    void observeConsent(std::function<void()> onChange) override;

    // The desktop's name as shown and whether it asks for every session, for XDG_CURRENT_DESKTOP.
    static QString desktopName(const QString &currentDesktop);
    static bool asksEachSession(const QString &currentDesktop);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform::wayland
