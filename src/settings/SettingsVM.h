#pragma once
// The settings window's one view model: the published values every tab shows (the hotkey,
// the folder lists, launch at login, the accessibility state), hotkey recording, and the
// edits the tabs make. Main thread only.

#include "search/MirrorMap.h"
#include "settings/KeyConsent.h"

#include "platform/HotKeyRegistrar.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;

class SettingsVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString hotkeyText READ hotkeyText NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(QString hotkeyError READ hotkeyErrorText NOTIFY changed)
    Q_PROPERTY(QString hotkeyProblem READ hotkeyProblem NOTIFY changed)
    Q_PROPERTY(QStringList locations READ locations NOTIFY changed)
    Q_PROPERTY(QStringList excluded READ excluded NOTIFY changed)
    Q_PROPERTY(QVariantList mirrored READ mirroredRows NOTIFY changed)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY changed)
    Q_PROPERTY(QString loginError READ loginErrorText NOTIFY changed)
    Q_PROPERTY(bool trusted READ trusted NOTIFY changed)
    Q_PROPERTY(QString accessibilityNote READ accessibilityNote NOTIFY changed)
    Q_PROPERTY(bool fullDiskAccess READ fullDiskAccess NOTIFY changed)
    Q_PROPERTY(QString shortcutSetupNote READ shortcutSetupNote NOTIFY changed)
    Q_PROPERTY(QString shortcutSetupLine READ shortcutSetupLine NOTIFY changed)
    Q_PROPERTY(bool shortcutSetupBindable READ shortcutSetupBindable NOTIFY changed)
    // Where keys need the desktop's remote desktop permission: the row's fields ("shown",
    // "wanted", "granted", "asking", "canAsk", "state", "note", "problem").
    Q_PROPERTY(QVariantMap keyConsent READ keyConsentMap NOTIFY changed)

public:
    // The two lists of paths the Folders tab edits.
    enum class PathListKind { customLocations = 0, excludedFolders = 1 };
    Q_ENUM(PathListKind)

    // What the view model asks of the user or the desktop; tests replace them.
    struct Hooks
    {
        // The folders chosen in a multi-select folder chooser ("Add"), in its order; empty when
        // cancelled.
        std::function<QStringList()> chooseFolders;
        // One folder ("Choose"), for the mirror sheet's rows; empty when cancelled.
        std::function<QString()> chooseFolder;
        std::function<void()> beep;
        // Keeps the accessibility bus on at every login where the desktop has the setting;
        // false where it has none.
        std::function<bool()> keepAccessibilityOn;
    };
    static Hooks standardHooks();

    explicit SettingsVM(AppSettings &settings, Hooks hooks = standardHooks(),
                        QObject *parent = nullptr);
    ~SettingsVM() override;

    QString hotkeyText() const { return m_hotkeyText; }
    bool recording() const { return m_recording; }
    std::optional<QString> hotkeyError() const { return m_hotkeyError; }
    QString hotkeyErrorText() const { return m_hotkeyError.value_or(QString()); }
    // The one red line under the hotkey: the recording's error, else the launch's failure.
    QString hotkeyProblem() const;
    QStringList locations() const { return m_locations; }
    QStringList excluded() const { return m_excluded; }
    std::vector<MirrorPair> mirrored() const { return m_mirrored; }
    QVariantList mirroredRows() const;
    bool launchAtLogin() const { return m_launchAtLogin; }
    std::optional<QString> loginError() const { return m_loginError; }
    QString loginErrorText() const { return m_loginError.value_or(QString()); }
    bool trusted() const { return m_trusted; }
    QString accessibilityNote() const { return m_accessibilityNote; }
    bool fullDiskAccess() const { return m_fullDiskAccess; }

    // Where the desktop runs the hotkey as a command (a Wayland session): what the user is to do
    // (empty where Kestrin grabs the hotkey itself), the line to copy, and whether Kestrin can
    // set the shortcut in the desktop's settings itself.
    QString shortcutSetupNote() const { return m_shortcutSetup.note; }
    QString shortcutSetupLine() const { return m_shortcutSetup.line; }
    bool shortcutSetupBindable() const { return m_shortcutSetup.bindable; }
    struct ShortcutSetup
    {
        QString note, line;
        bool bindable = false;
        bool operator==(const ShortcutSetup &) const = default;
    };
    static ShortcutSetup shortcutSetup(
        const std::optional<platform::HotKeyRegistrar::DesktopShortcut> &shortcut);
    // Sets the hotkey as the desktop's shortcut (the user's click).
    Q_INVOKABLE void bindDesktopShortcut();

    KeyConsent::Row keyConsent() const { return m_keyConsent; }
    QVariantMap keyConsentMap() const;
    // The remote desktop switch, and its button that asks the desktop again (the user's clicks).
    Q_INVOKABLE void setKeyConsentWanted(bool on);
    Q_INVOKABLE void askKeyConsent();

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void stopRecording();
    // One key-down while recording (a product virtual key code, the hotkey's modifier bits);
    // true when the key was consumed.
    bool recordKey(quint32 keyCode, quint32 modifiers);
    Q_INVOKABLE void setLaunchAtLogin(bool on);
    void add(PathListKind list);
    void remove(const QString &path, PathListKind list);
    // The views' forms of the two above: 0 for the search locations, 1 for the exclusions.
    Q_INVOKABLE void addToList(int list) { add(PathListKind(list)); }
    Q_INVOKABLE void removeFromList(const QString &path, int list)
    {
        remove(path, PathListKind(list));
    }
    void addMirror(const MirrorPair &pair);
    void removeMirror(const std::optional<MirrorPair> &pair);
    Q_INVOKABLE void addMirror(const QString &source, const QString &target);
    Q_INVOKABLE void removeMirror(const QString &source, const QString &target);
    // Turns the accessibility bus on, now and at every login, and says what happened.
    Q_INVOKABLE void grantAccessibility();

    // For the sheet: its message for the two chosen folders (empty when none) and whether
    // "Add Pair" may be pressed.
    Q_INVOKABLE QString mirrorMessage(const QString &target, const QString &source) const;
    Q_INVOKABLE bool canAddMirror(const QString &target, const QString &source) const;
    // The mirror sheet's chooser row: one folder, or empty when cancelled.
    Q_INVOKABLE QString chooseFolder() const;
    // A path with the home folder shortened to "~".
    Q_INVOKABLE static QString abbreviated(const QString &path);

    static const QString shortcutTaken; // "This shortcut is used by another app. ..."

Q_SIGNALS:
    void changed();

private:
    class KeyMonitor;
    QStringList pathList(PathListKind list) const;
    void writePathList(PathListKind list, const QStringList &paths);

    AppSettings &m_settings;
    Hooks m_hooks;
    QString m_hotkeyText;
    bool m_recording = false;
    std::optional<QString> m_hotkeyError;
    QStringList m_locations;
    QStringList m_excluded;
    std::vector<MirrorPair> m_mirrored;
    bool m_launchAtLogin = false;
    std::optional<QString> m_loginError;
    bool m_trusted = false;
    bool m_fullDiskAccess = false;
    QString m_accessibilityNote;
    ShortcutSetup m_shortcutSetup;
    KeyConsent::Row m_keyConsent;
    std::unique_ptr<KeyMonitor> m_monitor;
};
