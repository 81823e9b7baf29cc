#pragma once
// One registration of a system-wide key combination, whose handler runs on the main queue when
// it is pressed; and the text shown for a key combination (such as ⌃⌥M) on the current layout.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <utility>

class HotKey
{
public:
    // Modifier bits of the event manager, the form in which shortcuts are stored.
    static constexpr quint32 command = 0x0100;
    static constexpr quint32 shift = 0x0200;
    static constexpr quint32 option = 0x0800;
    static constexpr quint32 control = 0x1000;

    static constexpr quint32 defaultKeyCode = 46; // the M key
    static constexpr quint32 defaultModifiers = control | option;
    // The application's own signature, the same in every registration and event check.
    static constexpr quint32 signature = 0x4b535452; // "KSTR"

    // (key code, modifiers, id) -> (status, handle of the registration).
    using Registrar = std::function<std::pair<qint32, std::optional<quint64>>(quint32, quint32, quint32)>;
    using Handler = std::function<void()>;

    // The registrar that asks the platform (platform::services().hotKeyRegistrar).
    static Registrar defaultRegistrar();

    // Attempts the registration at once.
    HotKey(quint32 keyCode, quint32 modifiers, Registrar registrar, Handler handler);
    HotKey(quint32 keyCode, quint32 modifiers, Handler handler)
        : HotKey(keyCode, modifiers, defaultRegistrar(), std::move(handler)) {}
    ~HotKey();
    HotKey(const HotKey &) = delete;
    HotKey &operator=(const HotKey &) = delete;

    bool isRegistered() const { return m_isRegistered; }
    qint32 status() const { return m_status; }
    // The status with which the platform refused the registration after answering it (a
    // service that answers later), else 0.
    qint32 lateRefusal() const;
    // Ends the registration; also done when the instance is destroyed.
    void unregister();

    // Whether the combination is free: the platform's test, which waits for its service's
    // answer (a short while at most), unlike a registration.
    static bool canRegister(quint32 keyCode, quint32 modifiers);
    // The same through a registrar: a registration made and undone at once.
    static bool canRegister(quint32 keyCode, quint32 modifiers, Registrar registrar);
    // The user-visible name of a combination, such as ⌃⌥M or ⇧⌘↩. Main thread only.
    static QString displayString(quint32 keyCode, quint32 modifiers);
    // Converts device-independent modifier flags (platform::KeyFlag) to the bits above.
    static quint32 carbonModifiers(quint64 flags);
    // Converts Qt's modifiers (a recorded shortcut): Ctrl is Control, Alt is Option and the
    // Super (Meta) key is Command.
    static quint32 carbonModifiers(Qt::KeyboardModifiers modifiers);

    // True while the configured hotkey could not be registered.
    static bool primaryUnavailable;

    // What the application-level handler does with one pressed hotkey: 0 when it runs a
    // registration's handler (on the main queue, later), otherwise "not handled".
    static qint32 handleHotKeyEvent(quint32 signature, quint32 id);

    // Releases the grab of every live registration without forgetting it, so that the user can
    // type those combinations to this application (while recording a new hotkey); resumeAll
    // grabs them again. Registrations made meanwhile are left alone.
    static void suspendAll();
    static void resumeAll();

    // Forgets the process-wide tables (the installed handler, the registry, the id counter),
    // so that each test starts as a fresh process does.
    static void resetForTesting();

private:
    static qint32 installHandlerIfNeeded();

    std::optional<quint64> m_hotKeyRef;
    quint32 m_keyCode = 0;
    quint32 m_modifiers = 0;
    Registrar m_registrar;
    bool m_suspended = false;
    quint32 m_hotKeyID = 0;
    bool m_isRegistered = false;
    qint32 m_status = 0;
};
