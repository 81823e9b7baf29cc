/*
 * Gathers the state of the permissions and desktop settings that the Welcome view shows, and
 * carries out the view's requests to change them. Each refresh reads the quick answers directly on
 * the main thread, emits changed(), and starts a file-manager check on a global queue unless a
 * polled one is still running. That check's answer returns to the main thread in checked(), which
 * stores it. Polling is a chain of one-shot timers between start() and stop(), while consent and
 * hotkey changes refresh the model at other times too.
 */
#include "welcome/WelcomeModel.h"

#include "app/Accessibility.h"
#include "app/LoginItem.h"
#include "platform/Accessibility.h"
#include "platform/DefaultsStore.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/KeyEvents.h"
#include "platform/LoginItems.h"
#include "platform/Pasteboard.h"
#include "platform/Services.h"
#include "platform/SettingsPages.h"
#include "platform/Workspace.h"
#include "settings/AppSettings.h"
#include "settings/SettingsVM.h"

#include <QFile>
#include <QPointer>
#include <QUrl>

namespace {

bool trusted()
{
    platform::Accessibility *ax = platform::services().accessibility;
    return ax && ax->isTrusted();
}

bool loginEnabled()
{
    platform::LoginItems *items = platform::services().loginItems;
    return items && items->status() == platform::LoginItems::Status::enabled;
}

} // namespace

WelcomeModel::FinderCheck WelcomeModel::standardCheck()
{
    // Reading the file manager's selection takes synthetic keys and the accessibility bus.
    return [](bool ask) -> std::optional<bool> {
        const bool keys = platform::services().keyEvents != nullptr;
        // Trust is requested only when the user asked and keys could be sent at all. It is read
        // again below, so a grant that comes later is seen by a later poll.
        if (ask && keys && !trusted())
            if (platform::Accessibility *ax = platform::services().accessibility)
                ax->requestTrust();
        return keys && trusted();
    };
}

std::function<bool()> WelcomeModel::standardKeepOn()
{
    return &Accessibility::keepOnAtLogin;
}

WelcomeModel::WelcomeModel(AppSettings &settings, FinderCheck check,
                           std::function<bool()> keepAccessibilityOn, QObject *parent)
    : QObject(parent), m_settings(settings), m_check(std::move(check)),
      m_keepAccessibilityOn(std::move(keepAccessibilityOn))
{
    // The desktop's answer to "Allow…" comes later, and it may end the session any time.
    if (platform::KeyEvents *keys = platform::services().keyEvents)
        keys->observeConsent([self = QPointer<WelcomeModel>(this)] {
            if (self) self->refresh();
        });
    // A portal that answers late may take the hotkey over from the desktop shortcut.
    if (platform::HotKeyRegistrar *registrar = platform::services().hotKeyRegistrar)
        registrar->observeChanges([self = QPointer<WelcomeModel>(this)] {
            if (self) self->refresh();
        });
    refresh();
}

WelcomeModel::~WelcomeModel()
{
    *m_alive = false;
    stop();
}

void WelcomeModel::start()
{
    // Ends an earlier chain first, so that calling start() twice does not leave two timers
    // polling.
    stop();
    refresh();
    schedule();
}

void WelcomeModel::stop()
{
    if (m_timer) m_timer->cancel();
    m_timer.reset();
}

void WelcomeModel::schedule()
{
    platform::Dispatch *dispatch = platform::services().dispatch;
    if (!dispatch) return;
    QPointer<WelcomeModel> self(this);
    m_timer = dispatch->after(pollInterval, dispatch->main(), [self] {
        // stop() empties m_timer, so a callback that was already queued by then ends here instead
        // of arming the next timer.
        if (!self || !self->m_timer) return;
        self->refresh();
        self->schedule();
    });
}

const QString WelcomeModel::noSelectionNote = QStringLiteral(
    "Not in this Wayland session: Kestrin cannot copy the Finder selection here. \u201cMove with "
    "Kestrin\u2026\u201d in Finder and the Save dialog jump still work.");

const QString WelcomeModel::keysNeededNote = QStringLiteral(
    "Kestrin copies the Finder selection with ⌘C, which needs the remote desktop permission "
    "below.");

QVariantMap WelcomeModel::keyConsentMap() const
{
    return KeyConsent::fields(m_keyConsent);
}

void WelcomeModel::allowKeys()
{
    // The desktop's answer arrives later through the consent observer; the refresh below shows
    // only what is known by now.
    KeyConsent::ask(m_settings);
    refresh();
}

void WelcomeModel::bindShortcut()
{
    if (platform::HotKeyRegistrar *r = platform::services().hotKeyRegistrar)
        r->bindDesktopShortcut(m_settings.hotKeyCode(), m_settings.hotKeyModifiers());
    refresh();
}

void WelcomeModel::refresh()
{
    m_accessibility = trusted();
    QFile tcc(QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db"));
    // Being able to open this file is the whole test: any failure, a missing file included, counts
    // as no access.
    m_fullDiskAccess = tcc.open(QIODevice::ReadOnly);
    tcc.close();
    m_openAtLogin = loginEnabled();
    // The last stored answer stands in until the check started below reports a new one.
    m_finder = m_settings.d().boolean(finderKey);
    platform::Services &s = platform::services();
    // Where only a focused window of ours can read the clipboard (GNOME), the panel takes the
    // keyboard around the copy: the permission for the keys is then all that is missing.
    const bool readable = !s.pasteboard || s.pasteboard->readableWhileFocused();
    // A missing key or pasteboard service does not count against copying; only a service that is
    // present and says no does.
    const bool copies = (!s.keyEvents || s.keyEvents->available()) && readable;
    m_keyConsent = KeyConsent::current(m_settings);
    // With keys unavailable, a readable clipboard and the consent row shown, the note points to
    // the permission. With an unreadable clipboard it is noSelectionNote even if the row is shown,
    // because the permission alone would not help.
    m_selectionNote = copies                                   ? QString()
                      : readable && m_keyConsent.shown ? keysNeededNote
                                                       : noSelectionNote;
    const auto shortcut = s.hotKeyRegistrar ? s.hotKeyRegistrar->desktopShortcut(
                                                  m_settings.hotKeyCode(), m_settings.hotKeyModifiers())
                                            : std::nullopt;
    const SettingsVM::ShortcutSetup setup = SettingsVM::shortcutSetup(shortcut);
    m_shortcutNote = setup.line.isEmpty() ? setup.note : setup.note + QLatin1Char(' ') + setup.line;
    m_shortcutDone = shortcut && shortcut->bound;
    m_shortcutBindable = setup.bindable;
    Q_EMIT changed();
    // A check may take longer than the poll interval, so later polls skip it until the flag is
    // cleared. The flag is set before the call because runCheck() clears it itself when it cannot
    // start.
    if (!m_checking) {
        m_checking = true;
        runCheck(false);
    }
}

void WelcomeModel::runCheck(bool ask)
{
    platform::Dispatch *dispatch = platform::services().dispatch;
    if (!dispatch || !m_check) {
        // No answer will reach checked() in this case, so the flag is released here and the next
        // refresh can try again.
        if (!ask) m_checking = false;
        return;
    }
    QPointer<WelcomeModel> self(this);
    // The worker gets its own copy of the check and does not touch the model; self is looked at
    // only back on the main thread, where the model lives.
    FinderCheck check = m_check;
    platform::Queue &main = dispatch->main();
    dispatch->global(ask ? platform::QoS::userInitiated : platform::QoS::utility)
        .async([self, check, ask, &main] {
            const std::optional<bool> answer = check(ask);
            main.async([self, answer, ask] {
                if (self) self->checked(answer, !ask);
            });
        });
}

void WelcomeModel::checked(std::optional<bool> answer, bool fromPoll)
{
    // An asked check does not own the flag, and a polled one may still be running when it returns.
    if (fromPoll) m_checking = false;
    if (answer) {
        // Polled every second: the file is written only when the answer changes.
        const QVariant stored = m_settings.d().object(finderKey);
        // The type is compared too, so a first answer of false is written even though an absent
        // value also reads as false.
        if (stored.typeId() != QMetaType::Bool || stored.toBool() != *answer)
            m_settings.d().setBool(finderKey, *answer);
        if (m_finder != *answer) {
            m_finder = *answer;
            Q_EMIT changed();
        }
    }
    // After asking, an answer of none goes on to the settings page just as false does.
    if (fromPoll || answer == std::optional<bool>(true)) return;
    // Not allowed after asking: the place where the user can switch it on, or why there is none.
    const QUrl pane(automationSettingsURL);
    const SettingsPages::Page page = SettingsPages::page(pane);
    if (page.command.isEmpty()) {
        m_finderNote = page.explanation;
        Q_EMIT changed();
    } else if (platform::Workspace *workspace = platform::services().workspace) {
        workspace->openURL(pane);
    }
}

void WelcomeModel::allowAccessibility()
{
    // Set before the refresh, whose changed() announces the note along with the new state.
    m_accessibilityNote = Accessibility::grant(m_keepAccessibilityOn);
    refresh();
}

void WelcomeModel::allowFinder()
{
    runCheck(true);
}

void WelcomeModel::setOpenAtLogin(bool on)
{
    m_loginError = LoginItem::set(on);
    // Read back rather than copied from the argument, so a change that failed leaves the switch
    // showing the real state.
    m_openAtLogin = loginEnabled();
    Q_EMIT changed();
}
