#pragma once
// The system's global hotkey service: registrations filed under an identifier pair (the
// application's signature and an id), and one application-level handler that is told which
// registration was pressed.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace platform {

class HotKeyRegistrar
{
public:
    // What the handler answers for an event it does not handle.
    static constexpr qint32 eventNotHandled = -9874;
    // The service cannot be reached (no display, or no connection to it).
    static constexpr qint32 unavailable = -1;
    // The event manager's modifier bits, in which registerHotKey takes a combination.
    static constexpr quint32 commandKey = 0x0100, shiftKey = 0x0200, optionKey = 0x0800,
                             controlKey = 0x1000;
    // Another program holds the combination (the X server's BadAccess, which every service
    // reports for it, so callers tell it apart alike).
    static constexpr qint32 taken = 10;
    // The key position has no key to register (the X server's BadValue).
    static constexpr qint32 noSuchKey = 2;

    // Called on the main thread for each pressed hotkey; answers 0 when it handled the event.
    using Handler = std::function<qint32(quint32 signature, quint32 id)>;
    struct Result
    {
        qint32 status = 0;             // 0 on success, else the platform's status
        std::optional<quint64> handle; // the registration, when it was made
    };

    virtual ~HotKeyRegistrar() = default;
    // Installs the one application-level handler; 0 on success.
    virtual qint32 installHandler(Handler handler) = 0;
    // Grabs the combination (a product virtual key code and the event manager's modifier bits:
    // Command 0x0100, Shift 0x0200, Option 0x0800, Control 0x1000) system-wide.
    virtual Result registerHotKey(quint32 keyCode, quint32 modifiers, quint32 signature,
                                  quint32 id) = 0;
    virtual void unregisterHotKey(quint64 handle) = 0;
    // The same registration for a service that answers only later (a portal, which may first
    // ask the user): `done` hears the result on the main thread once the service has answered,
    // and the caller never waits for it. By default registerHotKey's answer, at once.
    virtual void registerHotKeyLater(quint32 keyCode, quint32 modifiers, quint32 signature,
                                     quint32 id, std::function<void(Result)> done)
    {
        done(registerHotKey(keyCode, modifiers, signature, id));
    }
    // Whether the combination can be registered now: 0, or the status that refuses it. For a
    // test made before a combination is kept (the Settings recorder's), which waits for the
    // answer. By default a registration made and undone at once; a service that answers
    // registrations only later waits here for its service's answer, within a short limit.
    virtual qint32 testHotKey(quint32 keyCode, quint32 modifiers, quint32 signature, quint32 id)
    {
        const Result made = registerHotKey(keyCode, modifiers, signature, id);
        if (made.handle) unregisterHotKey(*made.handle);
        return made.status == 0 && !made.handle ? unavailable : made.status;
    }
    // Where no key can be grabbed (Wayland compositors), registrations are bookkeeping only: the
    // hotkey is a shortcut of the desktop's own that runs `kestrin --show-panel`, which the
    // running instance answers as the hotkey's press. How that shortcut is made for this
    // combination; none where keys are grabbed.
    struct DesktopShortcut
    {
        QString desktop;    // the desktop's name as shown ("GNOME", "sway"); empty when unknown
        QString command;    // what the shortcut runs
        QString configLine; // a line for the compositor's configuration file, when that is the way
        bool bindable = false; // bindDesktopShortcut can set it in the desktop's settings
        bool bound = false;    // the desktop's settings hold it now
    };
    // Whether registrations grab keys (false where the desktop's shortcut runs the command).
    virtual bool grabsKeys() { return true; }
    virtual std::optional<DesktopShortcut> desktopShortcut(quint32 keyCode, quint32 modifiers)
    {
        (void)keyCode;
        (void)modifiers;
        return std::nullopt;
    }
    // Where the service behind the registrations can change after they were made (a desktop
    // portal that answers later takes a registration over): `onChange` hears of it on the main
    // thread, when grabsKeys and desktopShortcut may answer otherwise than before.
    virtual void observeChanges(std::function<void()> onChange) { (void)onChange; }
    // For a registration answered at once whose service refused it later (KDE's daemon, for a
    // combination another program holds): the refusal's status, told to onChange's observers;
    // else 0.
    virtual qint32 refusal(quint64 handle)
    {
        (void)handle;
        return 0;
    }
    // Sets the shortcut in the desktop's keyboard settings (on the user's click); false when it
    // could not.
    virtual bool bindDesktopShortcut(quint32 keyCode, quint32 modifiers)
    {
        (void)keyCode;
        (void)modifiers;
        return false;
    }
};

} // namespace platform
