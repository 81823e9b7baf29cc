/*
 * Keeps the state behind the settings window and carries out its actions. Much of it is a copy
 * that refresh() reads from AppSettings and the platform services; an action typically changes the
 * store or a service first, then calls refresh(), which emits changed(). Recording a shortcut is
 * the one lengthy state: startRecording suspends the application's hotkeys and installs a
 * KeyMonitor, the monitor hands key codes to recordKey, and stopRecording undoes both. The dialogs
 * and the beep come in through Hooks, so they can be replaced.
 */
#include "settings/SettingsVM.h"

#include "platform/PlatformNames.h"

#include "app/Accessibility.h"
#include "app/LoginItem.h"
#include "hotkey/HotKey.h"
#include "platform/Accessibility.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/KeyEvents.h"
#include "platform/Keyboard.h"
#include "platform/LoginItems.h"
#include "platform/PlatformNames.h"
#include "platform/Services.h"
#include "settings/AddMirrorSheet.h"
#include "settings/AppSettings.h"
#include "settings/HotKeyText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QStandardPaths>
#include <QTreeView>
#include <algorithm>

const QString SettingsVM::shortcutTaken =
    QStringLiteral("This shortcut is used by another app. Choose a different one.");

namespace {

// recordKey takes this code as "cancel", so it cannot be recorded as a shortcut, with or without
// modifiers.
constexpr quint32 escapeKey = 53;

// A modifier pressed alone is not a shortcut yet: the monitor lets it pass without a beep and
// waits for the key that completes it.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

QStringList chooseFoldersWithDialog()
{
    // The desktop's own choosers pick one folder at a time; Qt's own lets the user pick several.
    QFileDialog dialog(nullptr, QStringLiteral("Add"), QDir::homePath());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    // The Qt dialog's file views are child widgets, reachable only because the native dialog is
    // turned off above; Directory mode alone would select one folder.
    for (auto *view : dialog.findChildren<QListView *>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (auto *view : dialog.findChildren<QTreeView *>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString chooseFolderWithDialog()
{
    QFileDialog dialog(nullptr, QStringLiteral("Choose"), QDir::homePath());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

} // namespace

// The local key monitor: key-downs of this application's windows, while recording.
class SettingsVM::KeyMonitor : public QObject
{
public:
    explicit KeyMonitor(SettingsVM *vm) : m_vm(vm) { qApp->installEventFilter(this); }
    ~KeyMonitor() override { qApp->removeEventFilter(this); }

protected:
    // Installed on the application, the filter sees events for every object; taking only those
    // sent to a window handles each key once, before it reaches a focused control. True ends the
    // key here, false lets it travel on.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        // The monitor holds the view model weakly: without it the key passes unchanged.
        if (!m_vm || !watched->isWindowType()) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (isModifierKey(key->key())) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // comes back as a key press, which is recorded below
            return true;
        }
        // A negative code means unknown. Escape gets its code even without a keyboard service, so
        // recording can be cancelled regardless.
        int code = -1;
        if (platform::Keyboard *keyboard = platform::services().keyboard)
            code = keyboard->virtualKeyForNativeKey(key->nativeScanCode());
        if (code < 0 && key->key() == Qt::Key_Escape) code = int(escapeKey);
        if (code < 0) {
            if (m_vm->m_hooks.beep) m_vm->m_hooks.beep();
            return true;
        }
        // recordKey may stop the recording and so delete this monitor; nothing after the call may
        // touch a member.
        return m_vm->recordKey(quint32(code), HotKey::carbonModifiers(key->modifiers()));
    }

private:
    QPointer<SettingsVM> m_vm;
};

SettingsVM::Hooks SettingsVM::standardHooks()
{
    return Hooks{&chooseFoldersWithDialog, &chooseFolderWithDialog, [] { QApplication::beep(); },
                 &Accessibility::keepOnAtLogin};
}

SettingsVM::SettingsVM(AppSettings &settings, Hooks hooks, QObject *parent)
    : QObject(parent), m_settings(settings), m_hooks(std::move(hooks))
{
    // The desktop answers a remote desktop request later, and may end the session any time.
    if (platform::KeyEvents *keys = platform::services().keyEvents)
        keys->observeConsent([self = QPointer<SettingsVM>(this)] {
            // The destructor does not withdraw this callback, so it holds the view model weakly
            // and does nothing once it is gone.
            if (self) self->refresh();
        });
    // A portal that answers late may take the hotkey over from the desktop shortcut.
    if (platform::HotKeyRegistrar *registrar = platform::services().hotKeyRegistrar)
        registrar->observeChanges([self = QPointer<SettingsVM>(this)] {
            if (self) self->refresh();
        });
    refresh();
}

SettingsVM::~SettingsVM()
{
    // Deleted while recording, the view model must still give the suspended hotkeys back.
    stopRecording();
}

QString SettingsVM::hotkeyProblem() const
{
    // An error from an action here goes before the shared flag that the primary hotkey is
    // unavailable.
    if (m_hotkeyError) return *m_hotkeyError;
    return HotKey::primaryUnavailable ? shortcutTaken : QString();
}

QVariantList SettingsVM::mirroredRows() const
{
    QVariantList rows;
    for (const MirrorPair &pair : m_mirrored)
        rows.append(QVariantMap{{QStringLiteral("source"), pair.source},
                                {QStringLiteral("target"), pair.target}});
    return rows;
}

// Reads everything again rather than tracking what changed. A missing service counts as off or
// untrusted. The hotkey and login errors are left as they are, so a message set just before the
// call is still shown.
void SettingsVM::refresh()
{
    m_hotkeyText = HotKeyText::onScreen(m_settings.hotKeyCode(), m_settings.hotKeyModifiers());
    m_locations = m_settings.customLocations();
    m_excluded = m_settings.excludedFolders();
    m_mirrored = m_settings.mirroredFolders();
    platform::LoginItems *items = platform::services().loginItems;
    m_launchAtLogin = items && items->status() == platform::LoginItems::Status::enabled;
    platform::Accessibility *ax = platform::services().accessibility;
    m_trusted = ax && ax->isTrusted();
    // Readable only with Full Disk Access, so the test asks for nothing. No such file here.
    QFile tcc(QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db"));
    m_fullDiskAccess = tcc.open(QIODevice::ReadOnly);
    tcc.close();
    platform::HotKeyRegistrar *registrar = platform::services().hotKeyRegistrar;
    m_shortcutSetup = shortcutSetup(
        registrar ? registrar->desktopShortcut(m_settings.hotKeyCode(), m_settings.hotKeyModifiers())
                  : std::nullopt);
    m_keyConsent = KeyConsent::current(m_settings);
    Q_EMIT changed();
}

QVariantMap SettingsVM::keyConsentMap() const
{
    return KeyConsent::fields(m_keyConsent);
}

void SettingsVM::setKeyConsentWanted(bool on)
{
    KeyConsent::setWanted(m_settings, on);
    refresh();
}

void SettingsVM::askKeyConsent()
{
    KeyConsent::ask(m_settings);
    refresh();
}

// Turns the registrar's report into what the window shows, trying the cases in order: nothing to
// report, a desktop that can be set up from here, one with a configuration line, and last a plain
// command.
SettingsVM::ShortcutSetup SettingsVM::shortcutSetup(
    const std::optional<platform::HotKeyRegistrar::DesktopShortcut> &shortcut)
{
    ShortcutSetup out;
    if (!shortcut) return out;
    const QString cannot = QStringLiteral(
        "In this Wayland session Kestrin cannot listen for its shortcut itself: the desktop runs "
        "it as a command.");
    if (shortcut->bindable) {
        // Binding is offered only while unbound: bound false gives bindable true and the "Add it"
        // text, bound true gives false and "It is set".
        out.bindable = !shortcut->bound;
        out.note = cannot + QLatin1Char(' ') +
                   (shortcut->bound ? QStringLiteral("It is set in %1's keyboard settings.")
                                    : QStringLiteral("Add it to %1's keyboard settings."))
                       .arg(shortcut->desktop);
        return out;
    }
    if (!shortcut->configLine.isEmpty()) {
        out.note = cannot + QStringLiteral(" Add this line to %1's configuration file and reload %1:")
                                .arg(shortcut->desktop);
        out.line = shortcut->configLine;
        return out;
    }
    out.note = PlatformNames::onScreen(
        cannot + QStringLiteral(" Add a shortcut in the desktop's keyboard settings that runs:"));
    out.line = shortcut->command;
    return out;
}

void SettingsVM::bindDesktopShortcut()
{
    platform::HotKeyRegistrar *registrar = platform::services().hotKeyRegistrar;
    if (!registrar ||
        !registrar->bindDesktopShortcut(m_settings.hotKeyCode(), m_settings.hotKeyModifiers()))
        m_hotkeyError = QStringLiteral("Kestrin could not change the keyboard settings.");
    refresh();
}

void SettingsVM::startRecording()
{
    // A second start first ends the running one, so each suspendAll is matched by one resumeAll.
    stopRecording();
    m_hotkeyError.reset();
    m_recording = true;
    // Our own grab would swallow the current combination before the window sees it.
    HotKey::suspendAll();
    m_monitor = std::make_unique<KeyMonitor>(this);
    Q_EMIT changed();
}

void SettingsVM::stopRecording()
{
    // The monitor exists only while the hotkeys are suspended, so calling this again, or when
    // nothing is recorded, resumes nothing.
    if (m_monitor) {
        m_monitor.reset();
        HotKey::resumeAll();
    }
    if (m_recording) {
        m_recording = false;
        Q_EMIT changed();
    }
}

// True means the key was used up and must not reach the window; false comes back only when nothing
// is being recorded.
bool SettingsVM::recordKey(quint32 keyCode, quint32 modifiers)
{
    if (!m_recording) return false;
    if (keyCode == escapeKey) {
        stopRecording();
        return true;
    }
    if (!HotKeyText::hasRequiredModifier(modifiers)) {
        if (m_hooks.beep) m_hooks.beep();
        return true;
    }
    // Pressing the current shortcut again skips the availability test and is accepted.
    const bool same =
        keyCode == m_settings.hotKeyCode() && modifiers == m_settings.hotKeyModifiers();
    if (!same && !HotKey::canRegister(keyCode, modifiers)) {
        m_hotkeyError = shortcutTaken;
        stopRecording();
        Q_EMIT changed();
        return true;
    }
    m_hotkeyError.reset();
    // Both halves are stored before stopRecording resumes the hotkeys, and refresh then rebuilds
    // the shown text from them.
    m_settings.setHotKeyCode(keyCode);
    m_settings.setHotKeyModifiers(modifiers);
    // A working combination is chosen: the launch's failure no longer applies.
    HotKey::primaryUnavailable = false;
    stopRecording();
    refresh();
    return true;
}

void SettingsVM::setLaunchAtLogin(bool on)
{
    m_loginError = LoginItem::set(on);
    platform::LoginItems *items = platform::services().loginItems;
    // The status is read back instead of taking over the requested value, so a change that failed
    // shows the real state.
    m_launchAtLogin = items && items->status() == platform::LoginItems::Status::enabled;
    Q_EMIT changed();
}

QStringList SettingsVM::pathList(PathListKind list) const
{
    return list == PathListKind::customLocations ? m_settings.customLocations()
                                                 : m_settings.excludedFolders();
}

void SettingsVM::writePathList(PathListKind list, const QStringList &paths)
{
    if (list == PathListKind::customLocations)
        m_settings.setCustomLocations(paths);
    else
        m_settings.setExcludedFolders(paths);
}

void SettingsVM::add(PathListKind list)
{
    const QStringList chosen = m_hooks.chooseFolders ? m_hooks.chooseFolders() : QStringList();
    if (chosen.isEmpty()) return;
    // Starts from the stored list, not the shown copy, and keeps its order: with /a stored,
    // choosing /b and /a gives /a, /b.
    QStringList paths = pathList(list);
    for (const QString &path : chosen)
        if (!path.isEmpty() && !paths.contains(path)) paths.append(path);
    writePathList(list, paths);
    refresh();
}

void SettingsVM::remove(const QString &path, PathListKind list)
{
    if (path.isEmpty()) return;
    QStringList paths = pathList(list);
    paths.removeAll(path);
    writePathList(list, paths);
    refresh();
}

void SettingsVM::addMirror(const MirrorPair &pair)
{
    std::vector<MirrorPair> pairs = m_settings.mirroredFolders();
    if (std::find(pairs.begin(), pairs.end(), pair) != pairs.end()) return;
    pairs.push_back(pair);
    m_settings.setMirroredFolders(pairs);
    refresh();
}

void SettingsVM::removeMirror(const std::optional<MirrorPair> &pair)
{
    if (!pair) return;
    std::vector<MirrorPair> pairs = m_settings.mirroredFolders();
    std::erase(pairs, *pair);
    m_settings.setMirroredFolders(pairs);
    refresh();
}

void SettingsVM::addMirror(const QString &source, const QString &target)
{
    addMirror(MirrorPair{source, target});
}

void SettingsVM::removeMirror(const QString &source, const QString &target)
{
    // Two empty strings stand for no pair; with one of them filled it is looked up as a pair like
    // any other.
    if (source.isEmpty() && target.isEmpty()) return removeMirror(std::nullopt);
    removeMirror(MirrorPair{source, target});
}

void SettingsVM::grantAccessibility()
{
    m_accessibilityNote = Accessibility::grant(m_hooks.keepAccessibilityOn);
    refresh();
}

QString SettingsVM::mirrorMessage(const QString &target, const QString &source) const
{
    // Judged against the list of the last refresh; an empty string means there is no message.
    return AddMirrorSheet::message(target, source, m_mirrored).value_or(QString());
}

bool SettingsVM::canAddMirror(const QString &target, const QString &source) const
{
    return AddMirrorSheet::canAdd(target, source, m_mirrored);
}

QString SettingsVM::chooseFolder() const
{
    // An empty path stands for a cancelled dialog or a missing hook.
    return m_hooks.chooseFolder ? m_hooks.chooseFolder() : QString();
}

QString SettingsVM::abbreviated(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home) return QStringLiteral("~");
    // The slash keeps sibling folders apart: with home /home/u, /home/u/docs becomes ~/docs while
    // /home/u2 stays whole.
    if (path.startsWith(home + u'/')) return u'~' + path.mid(home.size());
    return path;
}
