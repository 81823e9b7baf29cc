#include "sources/SysSelectionCopier.h"

#include "app/Log.h"
#include "hotkey/KeyCodes.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/KeyEvents.h"
#include "platform/Pasteboard.h"
#include "platform/Services.h"
#include "platform/SyntheticKeys.h"

#include <QFileInfo>
#include <QSet>

#include <atomic>

namespace SysSelectionCopier {

namespace {

double uptime()
{
    return platform::services().clock->uptime();
}
void sleep(double seconds)
{
    platform::services().clock->sleep(seconds);
}

bool waitForChange(platform::Pasteboard &pasteboard, qint64 from, double timeout)
{
    const double deadline = uptime() + timeout;
    while (pasteboard.changeCount() == from) {
        if (uptime() >= deadline) return false;
        sleep(0.02);
    }
    return true;
}

// Sends Cmd-C (Ctrl+C on this desktop) to the application. X11 cannot post keys to one
// process only: they land in the window with the keyboard, so the key goes only when that is
// the application's own window, checked right before the key, and never to a terminal
// emulator, where Ctrl+C interrupts the running job. Answers whether a key was sent.
bool postCommandC(const platform::RunningApp &app)
{
    const quint16 key = KeyCodes::code(QStringLiteral("c"), 8);
    const SyntheticKeys::Result sent = SyntheticKeys::postKey(app, key, platform::flagCommand);
    if (sent.verdict != SyntheticKeys::Verdict::allowed) {
        Log::write(QStringLiteral("copy-selection: no ⌘C sent, ") +
                   SyntheticKeys::reason(sent.verdict, app));
        return false;
    }
    if (!sent.posted) Log::write(QStringLiteral("copy-selection: could not create key event"));
    return sent.posted;
}

QList<platform::AXElementRef> axChildren(const platform::AXElementRef &element)
{
    if (!element) return {};
    return element->attribute(QStringLiteral("AXChildren"))
        .elements()
        .value_or(QList<platform::AXElementRef>());
}

platform::AXElementRef axElement(const platform::AXElementRef &element, const QString &attribute)
{
    return element ? element->attribute(attribute).element() : nullptr;
}

bool pressCopyMenuItem(qint32 pid)
{
    platform::Accessibility *ax = platform::services().accessibility;
    platform::AXElementRef app = ax ? ax->application(pid) : nullptr;
    if (!app) return false;
    app->setMessagingTimeout(0.5);
    const platform::AXElementRef menuBar = axElement(app, QStringLiteral("AXMenuBar"));
    if (!menuBar) return false;
    for (const auto &barItem : axChildren(menuBar)) {
        for (const auto &menu : axChildren(barItem)) {
            for (const auto &item : axChildren(menu)) {
                if (!item) continue;
                const auto cmdChar = item->attribute(QStringLiteral("AXMenuItemCmdChar")).string();
                if (!cmdChar || cmdChar->toUpper() != QLatin1String("C")) continue;
                // 0 is Command alone, as is a missing value; Shift-Cmd-C and the like are not Copy.
                const auto modifiers =
                    item->attribute(QStringLiteral("AXMenuItemCmdModifiers")).integer();
                if (modifiers && *modifiers != 0) continue;
                return item->performAction(QStringLiteral("AXPress"));
            }
        }
    }
    return false;
}

} // namespace

QList<QUrl> existingFileURLs(const QList<QUrl> &urls)
{
    QList<QUrl> kept;
    QSet<QString> paths;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (path.isEmpty() || paths.contains(path) || !QFileInfo::exists(path)) continue;
        paths.insert(path);
        kept.append(url);
    }
    return kept;
}

bool needsKeyboard()
{
    platform::Services &s = platform::services();
    return s.pasteboard && !s.pasteboard->readableWithoutFocus() &&
           s.pasteboard->readableWhileFocused() && s.keyEvents && s.keyEvents->available();
}

namespace {

// Cmd-C, else the Copy menu item; answers whether the change count moved from `before`.
bool copyByKeyOrMenu(const platform::RunningApp &app, platform::Pasteboard &pasteboard,
                     qint64 before)
{
    const bool sent = postCommandC(app);
    if (sent && waitForChange(pasteboard, before, 0.4)) {
        Log::write(QStringLiteral("copy-selection: ⌘C copied"));
        return true;
    }
    // The menu item reaches the application directly, wherever the keyboard is.
    const bool pressed = pressCopyMenuItem(app.pid);
    Log::write((sent ? QStringLiteral("copy-selection: ⌘C copied nothing; Copy menu item pressed=")
                     : QStringLiteral("copy-selection: Copy menu item pressed=")) +
               (pressed ? QStringLiteral("true") : QStringLiteral("false")));
    if (pressed) waitForChange(pasteboard, before, 0.4);
    return pasteboard.changeCount() != before;
}

// A type of our own that marks what we hold on the clipboard while the application has the
// keyboard: its copy replaces everything, the mark with it.
const QString pendingType = QStringLiteral("application/x-kestrin-copy-pending");

bool holdsMark(const platform::PasteboardSnapshot &contents, const QByteArray &mark)
{
    for (const platform::PasteboardItem &item : contents)
        for (const auto &[type, bytes] : item.types)
            if (type == pendingType && bytes == mark) return true;
    return false;
}

// Where only a window of ours with the keyboard can read or set the clipboard: save it while we
// have the keyboard, hold the saved contents (marked) while the application copies, and read
// and put back once the keyboard is ours again. Whatever step fails, the user's contents stay
// on the clipboard or go back onto it, except when the keyboard never comes back after a copy.
QList<QUrl> copyWithHandover(const platform::RunningApp &app, const KeyboardHandover &handover,
                             platform::Pasteboard &pasteboard)
{
    if (!handover.take || !handover.giveBack || !handover.take()) {
        Log::write(
            QStringLiteral("copy-selection: skipped, no window of Kestrin got the keyboard"));
        return {};
    }
    const platform::PasteboardSnapshot saved = pasteboard.snapshot();
    static std::atomic<quint64> marks{0};
    const QByteArray mark = QByteArray::number(platform::services().clock->uptime(), 'f', 6) + '-' +
                            QByteArray::number(++marks);
    platform::PasteboardSnapshot held = saved;
    if (held.empty()) held.emplace_back();
    held.front().types.emplace_back(pendingType, mark);
    // Owning the clipboard, we hear the application's copy take it from us even without the
    // keyboard; the echo of our own write comes first.
    pasteboard.restore(held);
    sleep(0.05);
    const qint64 before = pasteboard.changeCount();

    if (!handover.giveBack()) {
        Log::write(QStringLiteral("copy-selection: skipped, the keyboard did not go back to ") +
                   app.name);
        pasteboard.restore(saved);
        return {};
    }
    // The compositor hands the application's window the keyboard a moment after ours let it go.
    const double until = uptime() + 0.5;
    for (SyntheticKeys::Verdict v = SyntheticKeys::check(app);
         (v == SyntheticKeys::Verdict::noFocus || v == SyntheticKeys::Verdict::otherWindow) &&
         uptime() < until;
         v = SyntheticKeys::check(app))
        sleep(0.02);
    if (copyByKeyOrMenu(app, pasteboard, before)) sleep(0.04);
    if (!handover.take()) {
        Log::write(QStringLiteral("copy-selection: the keyboard did not come back, the clipboard "
                                  "could not be read"));
        return {};
    }
    // The mark decides: a copy of exactly what the clipboard held before is still a copy.
    if (holdsMark(pasteboard.snapshot(), mark)) {
        Log::write(QStringLiteral("copy-selection: pasteboard unchanged"));
        pasteboard.restore(saved);
        return {};
    }
    const QList<QUrl> result = existingFileURLs(pasteboard.fileURLs());
    pasteboard.restore(saved);
    return result;
}

} // namespace

QList<QUrl> copySelection(const platform::RunningApp &app, const KeyboardHandover &handover)
{
    platform::Services &s = platform::services();
    if (!s.accessibility || !s.accessibility->isTrusted()) {
        Log::write(QStringLiteral("copy-selection: skipped, Accessibility not trusted"));
        return {};
    }
    if (!s.pasteboard) return {};
    const bool viaHandover = handover.take && needsKeyboard();
    if (!s.pasteboard->readableWithoutFocus() && !viaHandover) {
        // Neither a key nor the Copy menu item: what they copied could not be read, and the
        // user's own clipboard would be gone.
        Log::write(QStringLiteral("copy-selection: skipped, the clipboard cannot be read in this "
                                  "session"));
        return {};
    }

    // Let the user's hotkey go: a Cmd-C sent while its modifiers are still down would arrive
    // with the wrong modifiers.
    const double start = uptime();
    sleep(0.12);
    while (uptime() - start < 0.3 && s.keyEvents &&
           (s.keyEvents->heldModifiers() & platform::allModifierFlags) != 0)
        sleep(0.02);

    platform::Pasteboard &pasteboard = *s.pasteboard;
    if (viaHandover) return copyWithHandover(app, handover, pasteboard);
    const platform::PasteboardSnapshot saved = pasteboard.snapshot();
    const qint64 before = pasteboard.changeCount();

    copyByKeyOrMenu(app, pasteboard, before);
    if (pasteboard.changeCount() == before) {
        Log::write(QStringLiteral("copy-selection: pasteboard unchanged"));
        return {};
    }

    sleep(0.04); // the copying application may still be writing its items
    const QList<QUrl> result = existingFileURLs(pasteboard.fileURLs());
    pasteboard.restore(saved);
    return result;
}

} // namespace SysSelectionCopier
