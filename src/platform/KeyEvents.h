#pragma once
// Synthetic keyboard input posted to the front application.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace platform {

// Modifier flags of posted keys and of the held-modifier state.
enum KeyFlag : quint64 {
    flagShift = 0x20000,
    flagControl = 0x40000,
    flagOption = 0x80000,
    flagCommand = 0x100000,
};
constexpr quint64 allModifierFlags = flagShift | flagControl | flagOption | flagCommand;

class KeyEvents
{
public:
    virtual ~KeyEvents() = default;
    // Presses and releases the key (a product virtual key code) with these modifiers held.
    // Command is the platform's shortcut modifier (Ctrl on Linux).
    virtual bool postKey(quint16 virtualKey, quint64 flags) = 0;
    // Types the text as Unicode, independent of the keyboard layout.
    virtual bool postText(const QString &text) = 0;
    // The modifiers the user holds right now.
    virtual quint64 heldModifiers() = 0;
    // Whether keys can be posted at all in this session (a Wayland compositor takes none from
    // a plain client): where not, every post fails and what needs keys is unavailable.
    virtual bool available() const { return true; }

    // Where the desktop hands out keys only to a session the user consents to (the portal's
    // remote desktop): how that session stands. None where keys need no consent.
    struct Consent
    {
        enum class State { off, asking, granted, refused, ended };
        State state = State::off;
        QString reason;              // why it was refused or ended; empty otherwise
        bool asksEachSession = false; // the desktop asks again for every session (GNOME)
        QString desktop;             // the desktop's name as shown ("GNOME", "KDE")
        bool operator==(const Consent &) const = default;
    };
    virtual std::optional<Consent> consent() const { return std::nullopt; }
    // Asks the desktop for the session: only on the user's click, never by itself. The answer
    // comes later; the observers hear of every change (main thread).
    virtual void requestConsent() {}
    // Ends the session the user no longer wants.
    virtual void endConsent() {}
    virtual void observeConsent(std::function<void()> onChange) { (void)onChange; }
};

} // namespace platform
