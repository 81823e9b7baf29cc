#include "dialogjump/DialogJump.h"

#include "app/Log.h"
#include "dialogjump/PanelClassifier.h"
#include "hotkey/KeyCodes.h"
#include "platform/Clock.h"
#include "platform/DialogLocation.h"
#include "platform/Dispatch.h"
#include "platform/KeyEvents.h"
#include "platform/Services.h"
#include "platform/SyntheticKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <QWindow>

using platform::AXElementRef;

namespace DialogJump {

namespace {

const QString kRole = QStringLiteral("AXRole");
const QString kSubrole = QStringLiteral("AXSubrole");
const QString kIdentifier = QStringLiteral("AXIdentifier");
const QString kTitle = QStringLiteral("AXTitle");
const QString kDescription = QStringLiteral("AXDescription");
const QString kParent = QStringLiteral("AXParent");
const QString kFocusedWindow = QStringLiteral("AXFocusedWindow");
const QString kMainWindow = QStringLiteral("AXMainWindow");
const QString kFocusedUIElement = QStringLiteral("AXFocusedUIElement");
const QString kValue = QStringLiteral("AXValue");

double uptime()
{
    return platform::services().clock->uptime();
}

bool expired(const std::optional<double> &deadline)
{
    return deadline && uptime() >= *deadline;
}

bool same(const AXElementRef &a, const AXElementRef &b)
{
    return a && b && a->isEqual(*b);
}

AXElementRef focusedOrMainWindow(const AXElementRef &app)
{
    if (auto w = element(app, kFocusedWindow)) return w;
    return element(app, kMainWindow);
}

KeyWindowTest &keyWindowTest()
{
    static KeyWindowTest test;
    return test;
}

} // namespace

AXElementRef element(const AXElementRef &e, const QString &attribute)
{
    return e ? e->attribute(attribute).element() : nullptr;
}

QList<AXElementRef> children(const AXElementRef &e)
{
    if (!e) return {};
    auto list = e->attribute(QStringLiteral("AXChildren")).elements();
    if (!list) return {};
    list->removeAll(nullptr);
    return *list;
}

std::optional<QString> string(const AXElementRef &e, const QString &attribute)
{
    return e ? e->attribute(attribute).string() : std::nullopt;
}

AXElementRef container(const AXElementRef &e)
{
    AXElementRef current = e;
    for (int i = 0; i < 15; ++i) {
        current = element(current, kParent);
        if (!current) return nullptr;
        const auto role = string(current, kRole);
        if (role && (*role == QLatin1String("AXSheet") || *role == QLatin1String("AXWindow")))
            return current;
    }
    return nullptr;
}

namespace {

std::optional<PanelClassifier::Signals> evidence(const AXElementRef &window,
                                                 std::optional<double> deadline)
{
    using namespace PanelClassifier;
    const std::function<Info(const AXElementRef &)> info = [](const AXElementRef &e) {
        return Info{string(e, kRole).value_or(QString()), string(e, kSubrole).value_or(QString()),
                    string(e, kIdentifier).value_or(QString()),
                    string(e, kTitle).value_or(QString())};
    };
    const std::function<std::vector<AXElementRef>(const AXElementRef &)> kids =
        [](const AXElementRef &e) {
            const auto list = children(e);
            return std::vector<AXElementRef>(list.begin(), list.end());
        };
    auto found = scan<AXElementRef>(window, info, kids, maxDepth, maxVisited,
                                    [&] { return expired(deadline); });
    if (!found) return std::nullopt;
    Signals signals = *found;
    const AXElementRef defaultButton = element(window, QStringLiteral("AXDefaultButton"));
    signals.rootHasDefaultButton = defaultButton != nullptr;
    signals.rootHasCancelButton = element(window, QStringLiteral("AXCancelButton")) != nullptr;
    if (defaultButton) {
        const auto title = string(defaultButton, kTitle);
        if (title && !title->isEmpty() && confirmTitles().contains(*title))
            signals.confirmTitle = *title;
    }
    return signals;
}

// The candidates of detection in their order: the window, then its sheets.
QList<AXElementRef> candidatesOf(const AXElementRef &window)
{
    QList<AXElementRef> candidates{window};
    for (const AXElementRef &child : children(window)) {
        if (string(child, kRole) == QStringLiteral("AXSheet")) candidates.append(child);
    }
    return candidates;
}

} // namespace

std::optional<bool> inspect(const AXElementRef &window, std::optional<double> deadline)
{
    const auto signals = evidence(window, deadline);
    if (!signals) return std::nullopt;
    return PanelClassifier::classify(*signals);
}

std::optional<DialogTarget> detect(const std::optional<platform::RunningApp> &app,
                                   std::optional<double> deadline)
{
    platform::Accessibility *ax = platform::services().accessibility;
    if (!ax || !app || !ax->isTrusted()) return std::nullopt;
    const AXElementRef appElement = ax->application(app->pid);
    if (!appElement) return std::nullopt;
    appElement->setMessagingTimeout(messagingTimeout);
    const AXElementRef window = focusedOrMainWindow(appElement);
    if (!window) return std::nullopt;
    for (const AXElementRef &candidate : candidatesOf(window)) {
        if (expired(deadline)) return std::nullopt;
        if (const auto isSave = inspect(candidate, deadline)) {
            const QString name = app->name.isEmpty() ? QStringLiteral("app") : app->name;
            return DialogTarget{app->pid, name, *isSave, app->window};
        }
    }
    return std::nullopt;
}

QStringList dump(qint32 pid)
{
    platform::Accessibility *ax = platform::services().accessibility;
    const AXElementRef app = ax ? ax->application(pid) : nullptr;
    if (app) app->setMessagingTimeout(messagingTimeout);
    const AXElementRef window = app ? focusedOrMainWindow(app) : nullptr;
    if (!window) return {QStringLiteral("(no focused window)")};
    QStringList lines;
    const std::function<void(const AXElementRef &, int)> walk = [&](const AXElementRef &e,
                                                                    int depth) {
        if (lines.size() >= maxDumpLines) return;
        static const std::pair<QString, const char *> parts[] = {{kRole, ""},
                                                                 {kSubrole, "sub="},
                                                                 {kIdentifier, "id="},
                                                                 {kTitle, "title="},
                                                                 {kDescription, "desc="}};
        QStringList items;
        for (const auto &[attribute, prefix] : parts) {
            const auto text = string(e, attribute);
            if (text && !text->isEmpty()) items.append(QLatin1String(prefix) + *text);
        }
        lines.append(QString(depth * 2, QLatin1Char(' ')) + items.join(QLatin1Char(' ')));
        if (depth <= maxDepth) {
            for (const AXElementRef &child : children(e))
                walk(child, depth + 1);
        }
    };
    walk(window, 0);
    return lines;
}

QStringList explain(qint32 pid)
{
    platform::Services &s = platform::services();
    QStringList lines;
    const QString toolkit = s.dialogLocation ? s.dialogLocation->toolkit(pid) : QString();
    lines.append(QStringLiteral("toolkit: ") +
                 (toolkit.isEmpty() ? QStringLiteral("unknown") : toolkit));
    const AXElementRef app = s.accessibility ? s.accessibility->application(pid) : nullptr;
    if (!app) {
        lines.append(QStringLiteral("why: the application has no accessibility tree"));
        return lines;
    }
    app->setMessagingTimeout(messagingTimeout);
    const AXElementRef focused = element(app, kFocusedWindow);
    const AXElementRef window = focused ? focused : element(app, kMainWindow);
    if (!window) {
        lines.append(QStringLiteral("why: no focused or main window"));
        return lines;
    }
    for (const AXElementRef &candidate : candidatesOf(window)) {
        const QString what =
            string(candidate, kRole).value_or(QStringLiteral("?")) + QStringLiteral(" \"") +
            string(candidate, kTitle).value_or(QString()) + QLatin1Char('"') +
            (candidate == window && !focused ? QStringLiteral(" (main window)") : QString());
        const auto signals = evidence(candidate, std::nullopt);
        lines.append(QStringLiteral("why: ") + what + QStringLiteral(": ") +
                     (signals ? PanelClassifier::explain(*signals) : QStringLiteral("unread")));
    }
    return lines;
}

void setKeyWindowTest(KeyWindowTest test)
{
    keyWindowTest() = std::move(test);
}

namespace {

// The key that types the character on the current layout; callable from any thread.
quint16 keyCode(QChar character, quint16 fallback)
{
    return KeyCodes::code(QString(character), fallback);
}

bool kestrinHasKeyWindow()
{
    if (const KeyWindowTest &test = keyWindowTest()) return test();
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return false;
    const QWindow *window = QGuiApplication::focusWindow();
    return window && window->isVisible();
}

constexpr double frontmostWait = 1.5;
constexpr double ownKeyboardWait = 1.5;
constexpr double fieldWait = 1.5;
constexpr double restoreWait = 0.5; // for the dialog to take the folder before the name returns
constexpr double settleQuiet = 1.0; // the name must stay this long once it is back
constexpr double settleLimit = 4.0; // the longest the name is kept against the dialog's steps
constexpr double pollInterval = 0.05;
constexpr double settlePause = 0.1;
constexpr double preReturnPause = 0.25;
constexpr double chunkPause = 0.01;
constexpr int typedChunk = 20;
constexpr quint16 returnKey = 36;

void pause(double seconds)
{
    platform::services().clock->sleep(seconds);
}

// Checks the condition until it holds or the limit passes; false on timeout.
bool waitFor(double limit, const std::function<bool()> &condition)
{
    const double deadline = uptime() + limit;
    while (!condition()) {
        if (uptime() >= deadline) return false;
        pause(pollInterval);
    }
    return true;
}

// The toolkit has no route without its keystroke, and the session sends none.
bool keyCannotBeSent(const platform::LocationField &rules)
{
    platform::KeyEvents *keys = platform::services().keyEvents;
    return rules.postsKey && keys && !keys->available();
}

bool isFrontmost(qint32 pid)
{
    const auto front = platform::services().workspace->frontmost();
    return front && front->pid == pid;
}

// The dialog's window, where every key of the jump must land.
platform::RunningApp keyTarget(const DialogTarget &target)
{
    platform::RunningApp app;
    app.pid = target.pid;
    app.name = target.appName;
    app.window = target.window;
    return app;
}

// Posts one key, checked right before it: only into the dialog's window, never elsewhere.
// False when nothing was sent; a refusal is logged and ends the jump.
bool post(const platform::RunningApp &to, quint16 key, quint64 flags, bool &refused)
{
    const SyntheticKeys::Result sent = SyntheticKeys::postKey(to, key, flags);
    if (sent.verdict != SyntheticKeys::Verdict::allowed) {
        Log::write(QStringLiteral("dialog-jump: aborted, no key sent, ") +
                   SyntheticKeys::reason(sent.verdict, to));
        refused = true;
        return false;
    }
    if (!sent.posted) {
        Log::write(QStringLiteral("dialog-jump: could not create key event %1").arg(key));
        return false;
    }
    return true;
}

// Cuts the text into chunks of at most `typedChunk` UTF-16 units without ever splitting a
// user-perceived character (a surrogate pair, an emoji sequence, a letter with its marks); a
// character longer than a chunk goes whole in a chunk of its own.
QStringList chunks(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0, last = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        if (at - start > typedChunk && last > start) {
            out.append(text.mid(start, last - start));
            start = last;
        }
        last = at;
    }
    if (last > start) out.append(text.mid(start, last - start));
    return out;
}

bool type(const platform::RunningApp &to, const QString &text, bool &refused)
{
    for (const QString &chunk : chunks(text)) {
        const SyntheticKeys::Result sent = SyntheticKeys::postText(to, chunk);
        if (sent.verdict != SyntheticKeys::Verdict::allowed) {
            Log::write(QStringLiteral("dialog-jump: aborted, no key sent, ") +
                       SyntheticKeys::reason(sent.verdict, to));
            refused = true;
            return false;
        }
        if (!sent.posted) {
            Log::write(QStringLiteral("dialog-jump: could not create unicode event"));
            return false;
        }
        pause(chunkPause);
    }
    return true;
}

QString chain(const AXElementRef &e)
{
    QStringList items;
    AXElementRef current = e;
    for (int i = 0; current && i < 12; ++i) {
        QString item = string(current, kRole).value_or(QStringLiteral("?"));
        if (const auto sub = string(current, kSubrole)) item += QLatin1Char('/') + *sub;
        if (const auto id = string(current, kIdentifier)) item += QLatin1Char('#') + *id;
        items.append(item);
        current = element(current, kParent);
    }
    return items.join(QLatin1String(" < "));
}

QString describeFocus(const AXElementRef &app, const AXElementRef &before,
                      const AXElementRef &containerBefore)
{
    const AXElementRef focused = element(app, kFocusedUIElement);
    const AXElementRef focusedContainer = focused ? container(focused) : nullptr;
    QString sameContainer = QStringLiteral("nil");
    if (focusedContainer)
        sameContainer = same(focusedContainer, containerBefore) ? QStringLiteral("true")
                                                                : QStringLiteral("false");
    return QStringLiteral("focused: ") + chain(focused) + QStringLiteral("; before: ") +
           chain(before) + QStringLiteral("; sameAsBefore=") +
           (same(focused, before) ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(" sameContainer=") + sameContainer;
}

// The focused element when it is plainly the dialog's location field. By default that is a
// new text field in a new sheet or window; a toolkit may relax the rules (see LocationField).
// Whether the element sits inside the dialog (the dialog itself counts).
bool inside(const AXElementRef &e, const AXElementRef &dialog)
{
    AXElementRef current = e;
    for (int i = 0; current && i < 16; ++i) {
        if (same(current, dialog)) return true;
        current = element(current, kParent);
    }
    return false;
}

AXElementRef goToFolderField(const AXElementRef &app, const AXElementRef &before,
                             const AXElementRef &containerBefore, const AXElementRef &dialog,
                             const platform::LocationField &rules)
{
    const AXElementRef focused = element(app, kFocusedUIElement);
    if (!focused) return nullptr;
    const auto role = string(focused, kRole);
    if (role != QStringLiteral("AXTextField") && role != QStringLiteral("AXComboBox"))
        return nullptr;
    // Only a field of the file dialog itself: never one of the application's other windows.
    if (!inside(focused, dialog)) return nullptr;
    if (same(focused, before)) {
        // The field focused before the keystroke counts only where the toolkit says so, and
        // never when it is the dialog's search box: that is what had the focus before the
        // keystroke took effect, not the location field.
        if (!rules.mayBeFocusedBefore) return nullptr;
        if (string(focused, kSubrole) == QStringLiteral("AXSearchField")) return nullptr;
    }
    const QString identifier = string(focused, kIdentifier).value_or(QString());
    if (!rules.nameFieldTakesPath && (identifier.contains(QLatin1String("saveAsNameTextField")) ||
                                      identifier.contains(QLatin1String("NameField"))))
        return nullptr;
    const AXElementRef focusedContainer = container(focused);
    if (!focusedContainer) return nullptr;
    if (!containerBefore || !focusedContainer->isEqual(*containerBefore) || rules.inSameContainer)
        return focused;
    return nullptr;
}

// Puts the name into the field, by value or else by select-all and typing; false when neither
// reached it.
bool putName(const AXElementRef &app, const AXElementRef &field, const QString &name,
             const platform::RunningApp &to, quint16 allKey)
{
    if (field->setAttribute(kValue, name) && string(field, kValue) == name) return true;
    if (isFrontmost(to.pid) && same(element(app, kFocusedUIElement), field)) {
        bool refused = false;
        if (post(to, allKey, platform::flagCommand, refused)) type(to, name, refused);
        return true;
    }
    return false;
}

// Puts the user's file name back once the dialog has taken the folder (the field then no
// longer holds the path).
void restoreFileName(const AXElementRef &app, const AXElementRef &field, const QString &path,
                     const QString &name, const platform::RunningApp &to, quint16 allKey,
                     const platform::LocationField &rules)
{
    // A field still holding the path has not taken the folder yet: putting the name back now
    // could make the dialog save in the old folder. It is left as it is, unless the toolkit's
    // field keeps showing the path after moving, where the wait is all there is to go by.
    if (!waitFor(restoreWait, [&] { return string(field, kValue) != path; }) &&
        !rules.pathStaysAfterMove) {
        Log::write(QStringLiteral(
            "dialog-jump: the path field still held the path, the file name was not put back"));
        return;
    }
    if (string(field, kValue) != name && !putName(app, field, name, to, allKey)) {
        Log::write(QStringLiteral("dialog-jump: could not put the file name back"));
        return;
    }
    // A dialog still on its way into the folder may write over the name: KDE's file widget
    // takes the path apart into the folder's name, then empties the field once it is inside,
    // each step after a file-system check that can take a while on a busy machine. Each time
    // the field shows one of those steps the name goes back, until it has stayed a moment.
    // Anything else in the field is the user's typing, and the field is theirs.
    const QString folderName = QFileInfo(QDir::cleanPath(path)).fileName();
    const double deadline = uptime() + settleLimit;
    double quietSince = uptime();
    while (uptime() - quietSince < settleQuiet && uptime() < deadline) {
        pause(pollInterval);
        const std::optional<QString> value = string(field, kValue);
        if (!value || *value == name) continue;
        if (!value->isEmpty() && *value != path && *value != folderName) return;
        if (!putName(app, field, name, to, allKey)) return;
        quietSince = uptime();
    }
}

// Performs the toolkit's action that shows the location field on the dialog's file chooser
// (the dialog itself, or the first element inside it that reads as one).
bool showField(const AXElementRef &dialog, const QString &action)
{
    if (!dialog) return false;
    QList<AXElementRef> level{dialog};
    int visited = 0;
    for (int depth = 0; depth < maxDepth && !level.isEmpty(); ++depth) {
        QList<AXElementRef> next;
        for (const AXElementRef &e : level) {
            if (++visited > maxVisited) return false;
            if (string(e, kIdentifier) == QStringLiteral("open-panel") && e->performAction(action))
                return true;
            next.append(children(e));
        }
        level = next;
    }
    return false;
}

// The button that accepts the dialog: its default button, else the one titled as its action.
AXElementRef confirmButton(const AXElementRef &dialog, bool isSave)
{
    if (AXElementRef b = element(dialog, QStringLiteral("AXDefaultButton"))) return b;
    const QString title = isSave ? QStringLiteral("Save") : QStringLiteral("Open");
    QList<AXElementRef> level{dialog};
    int visited = 0;
    for (int depth = 0; depth < maxDepth && !level.isEmpty(); ++depth) {
        QList<AXElementRef> next;
        for (const AXElementRef &e : level) {
            if (++visited > maxVisited) return nullptr;
            if (string(e, kRole) == QStringLiteral("AXButton") && string(e, kTitle) == title)
                return e;
            next.append(children(e));
        }
        level = next;
    }
    return nullptr;
}

// Has the dialog take up the path in its field, as the toolkit's rules say.
bool confirm(const AXElementRef &field, const AXElementRef &dialog, bool isSave,
             const platform::LocationField &rules, const platform::RunningApp &to, bool &refused)
{
    using Confirm = platform::LocationField::Confirm;
    switch (rules.confirm) {
    case Confirm::returnKey:
        return post(to, returnKey, 0, refused) || !refused;
    case Confirm::activateField:
        if (field->performAction(QStringLiteral("activate"))) return true;
        Log::write(
            QStringLiteral("dialog-jump: aborted, the path field did not take \"activate\""));
        return false;
    case Confirm::pressConfirmButton:
        if (const AXElementRef button = confirmButton(dialog, isSave);
            button && button->performAction(QStringLiteral("AXPress")))
            return true;
        Log::write(QStringLiteral("dialog-jump: aborted, no confirm button to press"));
        return false;
    }
    return false;
}

void run(const DialogTarget &target, const QString &path, quint16 goKey, quint16 allKey)
{
    platform::Services &s = platform::services();
    const platform::RunningApp to = keyTarget(target);
    bool refused = false;
    if (!waitFor(frontmostWait, [&] { return isFrontmost(target.pid); })) {
        Log::write(QStringLiteral("dialog-jump: aborted, ") + target.appName +
                   QStringLiteral(" did not become frontmost"));
        return;
    }
    const bool released = waitFor(ownKeyboardWait, [&] {
        bool has = false;
        s.dispatch->main().sync([&] { has = kestrinHasKeyWindow(); });
        return !has;
    });
    if (!released) {
        Log::write(QStringLiteral("dialog-jump: aborted, Kestrin's panel still had the keyboard"));
        return;
    }
    pause(settlePause);

    const AXElementRef app = s.accessibility ? s.accessibility->application(target.pid) : nullptr;
    if (app) app->setMessagingTimeout(messagingTimeout);
    const AXElementRef before = element(app, kFocusedUIElement);
    AXElementRef containerBefore = before ? container(before) : nullptr;
    if (!containerBefore) containerBefore = element(app, kFocusedWindow);
    // The dialog that has the keyboard (the window around the focus, else the one detection
    // picks): the location field must be inside it.
    AXElementRef dialog = containerBefore;
    if (!dialog && app) dialog = focusedOrMainWindow(app);
    const platform::LocationField rules =
        s.dialogLocation ? s.dialogLocation->locationField(target.pid, target.isSave)
                         : platform::LocationField{};

    if (!isFrontmost(target.pid)) {
        Log::write(QStringLiteral("dialog-jump: aborted, ") + target.appName +
                   QStringLiteral(" lost focus before ⌘⇧G"));
        return;
    }
    if (keyCannotBeSent(rules)) {
        // The toolkit has no route without the keystroke (GTK 4's Open dialog).
        Log::write(QStringLiteral("dialog-jump: aborted, ") + target.appName +
                   QStringLiteral(" needs its location keystroke and no keys can be sent in this "
                                  "session"));
        return;
    }
    if (rules.postsKey) {
        quint16 key = goKey;
        if (rules.keyChar != QLatin1Char('g') || rules.keyFallback != 5)
            key = keyCode(rules.keyChar, rules.keyFallback);
        if (!post(to, key, rules.keyFlags, refused) && refused) return;
    } else if (!rules.showAction.isEmpty() && !showField(dialog, rules.showAction)) {
        Log::write(QStringLiteral("dialog-jump: aborted, the dialog did not take \"") +
                   rules.showAction + QStringLiteral("\""));
        return;
    }

    AXElementRef field;
    const bool appeared = waitFor(fieldWait, [&] {
        field = goToFolderField(app, before, containerBefore, dialog, rules);
        return field != nullptr;
    });
    if (!appeared) {
        Log::write(QStringLiteral("dialog-jump: aborted, no \"Go to Folder\" field appeared in ") +
                   target.appName + QStringLiteral(" — ") +
                   describeFocus(app, before, containerBefore));
        return;
    }

    std::optional<QString> fileName;
    if (rules.keepsFileName) {
        fileName = string(field, kValue);
        if (fileName && (fileName->isEmpty() || *fileName == path)) fileName.reset();
    }
    if (!(field->setAttribute(kValue, path) && string(field, kValue) == path)) {
        Log::write(QStringLiteral("dialog-jump: could not set the path field, typing it instead"));
        if (!(isFrontmost(target.pid) && same(element(app, kFocusedUIElement), field))) {
            Log::write(
                QStringLiteral("dialog-jump: aborted, target or field changed before typing"));
            return;
        }
        post(to, allKey, platform::flagCommand, refused);
        if (refused || (!type(to, path, refused) && refused)) return;
    }
    pause(preReturnPause);

    if (!isFrontmost(target.pid)) {
        Log::write(QStringLiteral("dialog-jump: aborted, ") + target.appName +
                   QStringLiteral(" lost focus before Return"));
        return;
    }
    if (!same(element(app, kFocusedUIElement), field)) {
        Log::write(QStringLiteral(
            "dialog-jump: aborted, focus left the \"Go to Folder\" field before Return"));
        return;
    }
    if (!confirm(field, dialog, target.isSave, rules, to, refused)) return;
    if (fileName) restoreFileName(app, field, path, *fileName, to, allKey, rules);
}

} // namespace

void jump(const DialogTarget &target, const QString &folder, std::function<void()> finished)
{
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    platform::Services &s = platform::services();
    if (!s.workspace || !s.keyEvents) {
        Log::write(QStringLiteral("dialog-jump: aborted, no synthetic keys in this session"));
        return;
    }
    const quint16 goKey = keyCode(QLatin1Char('g'), 5);
    const quint16 allKey = keyCode(QLatin1Char('a'), 0);
    s.dispatch->main().async([pid = target.pid, window = target.window] {
        platform::RunningApp app;
        app.pid = pid;
        app.window = window; // the dialog itself, not just any window of its application
        if (platform::Workspace *workspace = platform::services().workspace)
            workspace->activate(app);
    });
    s.dispatch->global(platform::QoS::userInitiated)
        .async([target, path, goKey, allKey, finished = std::move(finished)] {
            run(target, path, goKey, allKey);
            if (finished) platform::services().dispatch->main().async(finished);
        });
}

bool needsUnsendableKey(const DialogTarget &target)
{
    platform::Services &s = platform::services();
    if (!s.dialogLocation || !s.keyEvents || s.keyEvents->available()) return false;
    return keyCannotBeSent(s.dialogLocation->locationField(target.pid, target.isSave));
}

} // namespace DialogJump
