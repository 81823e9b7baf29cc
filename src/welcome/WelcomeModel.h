#pragma once
// The Welcome window's live checklist: accessibility, reading the file manager's selection,
// Full Disk Access and opening at login, polled once a second while the window is shown.
// Main thread only; the file-manager check runs on a global queue, never twice at once.

#include "platform/Dispatch.h"
#include "settings/KeyConsent.h"

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>

class AppSettings;

class WelcomeModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool accessibility READ accessibility NOTIFY changed)
    Q_PROPERTY(bool finder READ finder NOTIFY changed)
    Q_PROPERTY(bool fullDiskAccess READ fullDiskAccess NOTIFY changed)
    Q_PROPERTY(bool openAtLogin READ openAtLogin NOTIFY changed)
    Q_PROPERTY(QString loginError READ loginErrorText NOTIFY changed)
    Q_PROPERTY(QString accessibilityNote READ accessibilityNote NOTIFY changed)
    Q_PROPERTY(QString finderNote READ finderNote NOTIFY changed)
    // A Wayland session: why the file manager's selection cannot be read (empty where it can),
    // and what sets up the hotkey, which the desktop runs as a command (empty where Kestrin
    // grabs it itself).
    Q_PROPERTY(QString selectionNote READ selectionNote NOTIFY changed)
    Q_PROPERTY(QString shortcutNote READ shortcutNote NOTIFY changed)
    Q_PROPERTY(bool shortcutDone READ shortcutDone NOTIFY changed)
    Q_PROPERTY(bool shortcutBindable READ shortcutBindable NOTIFY changed)
    // Where keys need the desktop's remote desktop permission: its row (the fields of
    // KeyConsent::Row by name); "shown" is false elsewhere.
    Q_PROPERTY(QVariantMap keyConsent READ keyConsentMap NOTIFY changed)

public:
    // Whether the file manager's selection can be read: true, false, or none when it cannot be
    // told now. Runs off the main thread; `ask` may ask the user.
    using FinderCheck = std::function<std::optional<bool>(bool ask)>;
    static FinderCheck standardCheck();

    // `keepAccessibilityOn` keeps the accessibility bus on at every login (Accessibility::grant).
    explicit WelcomeModel(AppSettings &settings, FinderCheck check = standardCheck(),
                          std::function<bool()> keepAccessibilityOn = standardKeepOn(),
                          QObject *parent = nullptr);
    static std::function<bool()> standardKeepOn();
    ~WelcomeModel() override;

    bool accessibility() const { return m_accessibility; }
    bool finder() const { return m_finder; }
    bool fullDiskAccess() const { return m_fullDiskAccess; }
    bool openAtLogin() const { return m_openAtLogin; }
    std::optional<QString> loginError() const { return m_loginError; }
    QString loginErrorText() const { return m_loginError.value_or(QString()); }
    bool checking() const { return m_checking; }
    // What "Allow…" did, where the row alone does not say it; empty otherwise.
    QString accessibilityNote() const { return m_accessibilityNote; }
    QString finderNote() const { return m_finderNote; }
    QString selectionNote() const { return m_selectionNote; }
    QString shortcutNote() const { return m_shortcutNote; }
    bool shortcutDone() const { return m_shortcutDone; }
    bool shortcutBindable() const { return m_shortcutBindable; }
    KeyConsent::Row keyConsent() const { return m_keyConsent; }
    QVariantMap keyConsentMap() const;
    static const QString noSelectionNote; // the selectionNote where keys cannot be posted
    // The selectionNote where keys wait for the remote desktop permission.
    static const QString keysNeededNote;

    // Refreshes now and then every second until stop().
    void start();
    void stop();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void allowAccessibility();
    Q_INVOKABLE void allowFinder();
    Q_INVOKABLE void setOpenAtLogin(bool on);
    Q_INVOKABLE void bindShortcut();
    // "Allow…" on the remote desktop row: switches it on and asks the desktop.
    Q_INVOKABLE void allowKeys();

    static constexpr double pollInterval = 1.0;
    static inline const QString finderKey = QStringLiteral("finderAccessGranted");
    static inline const QString automationSettingsURL = QStringLiteral(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation");

Q_SIGNALS:
    void changed();

private:
    void schedule();
    void runCheck(bool ask);
    void checked(std::optional<bool> answer, bool fromPoll);

    AppSettings &m_settings;
    FinderCheck m_check;
    std::function<bool()> m_keepAccessibilityOn;
    QString m_accessibilityNote;
    QString m_finderNote;
    bool m_accessibility = false;
    bool m_finder = false;
    bool m_fullDiskAccess = false;
    bool m_openAtLogin = false;
    std::optional<QString> m_loginError;
    QString m_selectionNote, m_shortcutNote;
    bool m_shortcutDone = false, m_shortcutBindable = false;
    KeyConsent::Row m_keyConsent;
    std::optional<platform::WorkItem> m_timer;
    bool m_checking = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
