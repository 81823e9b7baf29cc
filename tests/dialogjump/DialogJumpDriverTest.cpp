#include "dialogjump/DialogJump.h"
#include "fakes/FakeAXTree.h"
#include "fakes/LogLines.h"
#include "fakes/RecordingKeyEvents.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/DialogLocation.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using fakes::FakeAXElement;
using fakes::FakeAXRef;

namespace {

// The front application follows a script over virtual time.
class ScriptedWorkspace final : public platform::Workspace
{
public:
    explicit ScriptedWorkspace(platform::Clock &clock) : m_clock(clock) {}
    qint32 selfPid() const override { return 1; }
    std::optional<platform::RunningApp> frontmost() override
    {
        const qint32 pid = front(m_clock.uptime());
        if (!pid) return std::nullopt;
        return platform::RunningApp{pid, QStringLiteral("org.example.App"),
                                    QStringLiteral("Editor"), 0};
    }
    void observeActivations(std::function<void(const platform::RunningApp &)>) override {}
    std::vector<platform::RunningApp> runningApps(const QString &) override { return {}; }
    bool activate(const platform::RunningApp &app) override
    {
        activated.push_back(app.pid);
        activatedWindows.push_back(app.window);
        return true;
    }
    bool openURL(const QUrl &) override { return false; }
    bool openFolder(const QString &, const QString &) override { return false; }
    bool reveal(const QStringList &) override { return false; }
    std::optional<QString> applicationPath(const QString &) override { return std::nullopt; }
    QString applicationName(const QString &) override { return {}; }
    QIcon applicationIcon(const QString &) override { return {}; }
    QStringList folderHandlers() override { return {}; }

    // Where the keyboard is, by time; unset, it follows the front application.
    std::optional<platform::RunningApp> keyboardFocus() override
    {
        return keyboard ? keyboard(m_clock.uptime()) : frontmost();
    }

    std::function<qint32(double)> front = [](double) { return 42; };
    std::function<std::optional<platform::RunningApp>(double)> keyboard;
    std::vector<qint32> activated;
    std::vector<quint32> activatedWindows;

private:
    platform::Clock &m_clock;
};

class FixedLocation final : public platform::DialogLocation
{
public:
    platform::LocationField locationField(qint32, bool) override { return field; }
    platform::LocationField field;
};

class DialogJumpDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services s;
        s.dispatch = &vt;
        s.clock = &vt;
        s.accessibility = &ax;
        s.workspace = &workspace;
        s.keyEvents = &keys;
        installed.emplace(s);
        DialogJump::setKeyWindowTest([this] { return ownKeyWindowUntil > vt.uptime(); });

        app = FakeAXElement::make(QStringLiteral("AXApplication"));
        ax.apps.insert(42, app);
        window = app->add(FakeAXElement::make(QStringLiteral("AXWindow")));
        nameField = window->add(FakeAXElement::make(QStringLiteral("AXTextField"), {},
                                                    QStringLiteral("saveAsNameTextField")));
        nameField->set(QStringLiteral("AXValue"), QStringLiteral("Report.txt"));
        app->set(QStringLiteral("AXFocusedWindow"), platform::AXElementRef(window));
        focus(nameField);
    }
    void TearDown() override
    {
        DialogJump::setKeyWindowTest({});
        installed.reset();
    }

    void focus(const FakeAXRef &e)
    {
        app->set(QStringLiteral("AXFocusedUIElement"), platform::AXElementRef(e));
    }
    // ⌘⇧G opens a "Go to Folder" sheet whose field takes the focus.
    FakeAXRef opensGoToSheet()
    {
        FakeAXRef sheet = window->add(FakeAXElement::make(QStringLiteral("AXSheet")));
        FakeAXRef goField = sheet->add(FakeAXElement::make(QStringLiteral("AXTextField")));
        keys.onKey = [this, goField](quint16 key, quint64 flags) {
            if (key == 5 && flags == 0x120000) focus(goField);
        };
        return goField;
    }
    void jump(const QString &folder = QStringLiteral("/home/u/Projects"), quint32 dialogWindow = 0)
    {
        start = vt.uptime();
        DialogJump::jump(DialogTarget{42, QStringLiteral("Editor"), true, dialogWindow}, folder);
        vt.drain();
    }
    QStringList jumpLog() const { return log.lines(QStringLiteral("dialog-jump:")); }

    std::optional<fakes::ScopedServices> installed;
    fakes::VirtualTime vt;
    fakes::FakeAccessibility ax;
    ScriptedWorkspace workspace{vt};
    fakes::RecordingKeyEvents keys{&vt};
    fakes::LogLines log;
    FakeAXRef app, window, nameField;
    double ownKeyWindowUntil = -1;
    double start = 0;
};

} // namespace

TEST_F(DialogJumpDriver, FieldTakingTheValuePostsOnlyGoToFolderAndReturn)
{
    FakeAXRef goField = opensGoToSheet();
    jump(QStringLiteral("/home/u/./Projects//x/.."));
    ASSERT_EQ(keys.events.size(), 2u);
    EXPECT_EQ(keys.summary(),
              (QStringList{QStringLiteral("key:5/0x120000"), QStringLiteral("key:36/0x0")}));
    // Target already in front and no key window of ours: ⌘⇧G right after the 0.1 s pause.
    EXPECT_NEAR(keys.events[0].at - start, 0.1, 1e-9);
    EXPECT_NEAR(keys.events[1].at - keys.events[0].at, 0.25, 1e-9);
    EXPECT_EQ(goField->valuesSet, QStringList{QStringLiteral("/home/u/Projects/")});
    EXPECT_EQ(workspace.activated, std::vector<qint32>{42});
    EXPECT_DOUBLE_EQ(app->timeout, 0.5);
    EXPECT_TRUE(jumpLog().isEmpty());
}

// Chunks never split a character: not a surrogate pair (an emoji), not a letter and its mark,
// not a flag's two halves, not a family emoji of several joined people.
TEST_F(DialogJumpDriver, TypedChunksNeverSplitACharacter)
{
    FakeAXRef goField = opensGoToSheet();
    goField->acceptsValue = false;
    const QString family =
        QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"); // 11 units
    const QString folder =
        QStringLiteral("/home/u/Photos ") + QString::fromUtf8("\U0001F600") +            // 15, 2
        QStringLiteral("e") + QChar(0x301) + QString::fromUtf8("\U0001F1E9\U0001F1EA") + // 2, 4
        QString(20, QLatin1Char('x')) + family;
    jump(folder);
    QStringList typed;
    for (const auto &e : keys.events)
        if (e.kind == fakes::RecordingKeyEvents::Event::unicodeText) typed.append(e.text);
    EXPECT_EQ(typed.join(QString()), folder + QLatin1Char('/'));
    for (const QString &chunk : typed) {
        SCOPED_TRACE(chunk.toStdString());
        EXPECT_LE(chunk.size(), 20);
        EXPECT_FALSE(chunk.front().isLowSurrogate() || chunk.back().isHighSurrogate());
        EXPECT_FALSE(chunk.front().category() == QChar::Mark_NonSpacing);
        EXPECT_FALSE(chunk.front() == QChar(0x200D) || chunk.back() == QChar(0x200D));
    }
    // The emoji at units 15-16 ends the first chunk whole; the flag stays one piece.
    ASSERT_GE(typed.size(), 3);
    EXPECT_EQ(typed[0], QStringLiteral("/home/u/Photos ") + QString::fromUtf8("\U0001F600") + "e" +
                            QChar(0x301));
    EXPECT_TRUE(typed[1].startsWith(QString::fromUtf8("\U0001F1E9\U0001F1EA")));
}

TEST_F(DialogJumpDriver, RefusedValueIsTypedInChunksAfterSelectAll)
{
    FakeAXRef goField = opensGoToSheet();
    goField->acceptsValue = false;
    const QString folder =
        QStringLiteral("/") + QString(43, QLatin1Char('d')); // 45 units with the "/"
    jump(folder);
    const QString path = folder + QLatin1Char('/');
    ASSERT_EQ(path.size(), 45);
    EXPECT_EQ(keys.summary(), (QStringList{
                                  QStringLiteral("key:5/0x120000"),
                                  QStringLiteral("key:0/0x100000"),
                                  QStringLiteral("text:") + path.mid(0, 20),
                                  QStringLiteral("text:") + path.mid(20, 20),
                                  QStringLiteral("text:") + path.mid(40),
                                  QStringLiteral("key:36/0x0"),
                              }));
    EXPECT_NEAR(keys.events[3].at - keys.events[2].at, 0.01, 1e-9);
    EXPECT_EQ(jumpLog(), QStringList{QStringLiteral(
                             "dialog-jump: could not set the path field, typing it instead")});

    // A value that is taken but reads back differently is typed as well.
    keys.events.clear();
    goField->acceptsValue = true;
    goField->keepsValue = false;
    focus(nameField);
    jump();
    EXPECT_EQ(keys.summary().mid(0, 3),
              (QStringList{QStringLiteral("key:5/0x120000"), QStringLiteral("key:0/0x100000"),
                           QStringLiteral("text:/home/u/Projects/")}));
}

TEST_F(DialogJumpDriver, TargetNeverInFrontAbortsAfterOneAndAHalfSecondsWithoutKeys)
{
    workspace.front = [](double) { return 7; };
    jump();
    EXPECT_TRUE(keys.events.empty());
    EXPECT_EQ(jumpLog(),
              QStringList{QStringLiteral("dialog-jump: aborted, Editor did not become frontmost")});
    EXPECT_NEAR(vt.uptime() - start, 1.5, 0.05 + 1e-9);

    // Coming forward within the wait is enough.
    workspace.front = [t0 = vt.uptime()](double t) { return t >= t0 + 0.6 ? 42 : 7; };
    opensGoToSheet();
    jump();
    ASSERT_FALSE(keys.events.empty());
    EXPECT_NEAR(keys.events[0].at - start, 0.6 + 0.1, 0.05 + 1e-9);
}

TEST_F(DialogJumpDriver, NameFieldKeepingFocusIsNoGoToFolderField)
{
    jump(); // no sheet opens: the Save dialog's own name field keeps the focus
    EXPECT_EQ(keys.summary(), QStringList{QStringLiteral("key:5/0x120000")});
    EXPECT_NEAR(vt.uptime() - keys.events[0].at, 1.5, 0.05 + 1e-9);
    EXPECT_EQ(jumpLog(), QStringList{QStringLiteral(
                             "dialog-jump: aborted, no \"Go to Folder\" field appeared in Editor — "
                             "focused: AXTextField#saveAsNameTextField < AXWindow < AXApplication; "
                             "before: AXTextField#saveAsNameTextField < AXWindow < AXApplication; "
                             "sameAsBefore=true sameContainer=true")});
}

TEST_F(DialogJumpDriver, FieldRulesRejectWhatIsNotPlainlyTheNewField)
{
    struct Row
    {
        const char *what;
        QString role, identifier;
        bool inNewSheet;
    } rows[] = {
        {"a button", QStringLiteral("AXButton"), {}, true},
        {"another name field", QStringLiteral("AXTextField"), QStringLiteral("fileNameField"),
         true},
        {"a field in the same window", QStringLiteral("AXTextField"), {}, false},
    };
    for (const Row &row : rows) {
        keys.events.clear();
        focus(nameField);
        FakeAXRef parent =
            row.inNewSheet ? window->add(FakeAXElement::make(QStringLiteral("AXSheet"))) : window;
        FakeAXRef candidate = parent->add(FakeAXElement::make(row.role, {}, row.identifier));
        keys.onKey = [this, candidate](quint16, quint64) { focus(candidate); };
        const auto before = jumpLog().size();
        jump();
        EXPECT_EQ(keys.events.size(), 1u) << row.what;
        ASSERT_EQ(jumpLog().size(), before + 1) << row.what;
        EXPECT_TRUE(jumpLog().last().startsWith(
            QStringLiteral("dialog-jump: aborted, no \"Go to Folder\" field")))
            << row.what;
    }

    // A combo box in a new sheet is accepted.
    focus(nameField);
    keys.events.clear();
    FakeAXRef combo = window->add(FakeAXElement::make(QStringLiteral("AXSheet")))
                          ->add(FakeAXElement::make(QStringLiteral("AXComboBox")));
    keys.onKey = [this, combo](quint16 key, quint64) {
        if (key == 5) focus(combo);
    };
    jump();
    EXPECT_EQ(keys.events.size(), 2u);
}

TEST_F(DialogJumpDriver, FocusLeavingBeforeReturnPostsNoReturn)
{
    FakeAXRef goField = opensGoToSheet();
    // The user clicks back into the name field during the 0.25 s pause.
    goField->computed[QStringLiteral("AXValue")] = [this, goField] {
        focus(nameField);
        return platform::AXValue(QStringLiteral("/home/u/Projects/"));
    };
    jump();
    EXPECT_EQ(keys.summary(), QStringList{QStringLiteral("key:5/0x120000")});
    EXPECT_EQ(jumpLog(),
              QStringList{QStringLiteral(
                  "dialog-jump: aborted, focus left the \"Go to Folder\" field before Return")});

    // The target losing the front during the pause: no Return either.
    keys.events.clear();
    focus(nameField);
    goField->computed.clear();
    workspace.front = [t0 = vt.uptime()](double t) { return t < t0 + 0.3 ? 42 : 9; };
    jump();
    EXPECT_EQ(keys.summary(), QStringList{QStringLiteral("key:5/0x120000")});
    EXPECT_EQ(jumpLog().last(),
              QStringLiteral("dialog-jump: aborted, Editor lost focus before Return"));
}

TEST_F(DialogJumpDriver, OwnKeyWindowAndEarlyFocusLoss)
{
    ownKeyWindowUntil = vt.uptime() + 10;
    jump();
    EXPECT_TRUE(keys.events.empty());
    EXPECT_EQ(jumpLog(), QStringList{QStringLiteral(
                             "dialog-jump: aborted, Kestrin's panel still had the keyboard")});

    ownKeyWindowUntil = -1;
    workspace.front = [t0 = vt.uptime()](double t) { return t < t0 + 0.05 ? 42 : 9; };
    jump();
    EXPECT_TRUE(keys.events.empty());
    EXPECT_EQ(jumpLog().last(),
              QStringLiteral("dialog-jump: aborted, Editor lost focus before ⌘⇧G"));
}

TEST_F(DialogJumpDriver, ToolkitWhoseNameFieldTakesThePathGetsTheFileNameBack)
{
    // A dialog whose Ctrl+L keeps the focus in its name field, which takes a path; after
    // Return the dialog empties the field, and the user's name must come back.
    FixedLocation location;
    location.field.keyChar = QLatin1Char('l');
    location.field.keyFallback = 37;
    location.field.keyFlags = platform::flagCommand;
    location.field.inSameContainer = location.field.mayBeFocusedBefore = true;
    location.field.nameFieldTakesPath = location.field.keepsFileName = true;
    platform::Services s = platform::services();
    s.dialogLocation = &location;
    platform::install(s);
    keys.onKey = [this](quint16 key, quint64) {
        if (key == 36) nameField->set(QStringLiteral("AXValue"), QString());
    };
    jump();
    EXPECT_EQ(keys.summary(),
              (QStringList{QStringLiteral("key:37/0x100000"), QStringLiteral("key:36/0x0")}));
    EXPECT_EQ(nameField->valuesSet,
              (QStringList{QStringLiteral("/home/u/Projects/"), QStringLiteral("Report.txt")}));
    EXPECT_EQ(*nameField->attribute(QStringLiteral("AXValue")).string(),
              QStringLiteral("Report.txt"));
    EXPECT_TRUE(jumpLog().isEmpty());

    // Without a keystroke (the name field already takes a location) only Return is posted.
    location.field.postsKey = false;
    keys.events.clear();
    nameField->set(QStringLiteral("AXValue"), QStringLiteral("Report.txt"));
    jump();
    EXPECT_EQ(keys.summary(), QStringList{QStringLiteral("key:36/0x0")});

    // A dialog that has not handled Return within the wait still holds the path: putting the
    // name back then could save in the old folder, so the field is left alone.
    keys.onKey = {};
    keys.events.clear();
    nameField->valuesSet.clear();
    nameField->set(QStringLiteral("AXValue"), QStringLiteral("Report.txt"));
    fakes::LogLines slow;
    jump();
    EXPECT_EQ(nameField->valuesSet, QStringList{QStringLiteral("/home/u/Projects/")});
    EXPECT_EQ(*nameField->attribute(QStringLiteral("AXValue")).string(),
              QStringLiteral("/home/u/Projects/"));
    EXPECT_EQ(keys.summary(), QStringList{QStringLiteral("key:36/0x0")}) << "no ⌘A, no typing";
    EXPECT_EQ(
        slow.lines(QStringLiteral("dialog-jump:")),
        QStringList{QStringLiteral(
            "dialog-jump: the path field still held the path, the file name was not put back")});

    // A toolkit whose field keeps showing the path after moving gets its name back after the
    // wait, as there is nothing else to go by.
    location.field.pathStaysAfterMove = true;
    nameField->valuesSet.clear();
    nameField->set(QStringLiteral("AXValue"), QStringLiteral("Report.txt"));
    jump();
    EXPECT_EQ(nameField->valuesSet,
              (QStringList{QStringLiteral("/home/u/Projects/"), QStringLiteral("Report.txt")}));
}

TEST_F(DialogJumpDriver, NameComesBackOverADialogThatTakesThePathApart)
{
    // KDE's file widget in a Save dialog: Return starts a file-system check while the field
    // still holds the path; then the widget writes the folder's name, checks again and empties
    // the field. On a busy machine each check takes a while, and the widget writes over a name
    // that came back too early.
    FixedLocation location;
    location.field.postsKey = false;
    location.field.inSameContainer = location.field.mayBeFocusedBefore = true;
    location.field.nameFieldTakesPath = location.field.keepsFileName = true;
    location.field.pathStaysAfterMove = true;
    platform::Services s = platform::services();
    s.dialogLocation = &location;
    platform::install(s);

    struct Case
    {
        double check;       // seconds each file-system check takes
        double userTypesAt; // when the user types a name of their own after the jump, or never
        QString kept;
    };
    const QString report = QStringLiteral("Report.txt"), notes = QStringLiteral("Notes.txt");
    for (const Case &c : {Case{0.05, -1, report}, Case{0.3, -1, report}, Case{0.7, -1, report},
                          Case{0.05, 0.6, notes}}) {
        SCOPED_TRACE(c.check);
        // Everything written into the field, in order: by the jump, the widget and the user.
        std::multimap<double, QString> writes{{-1.0, report}};
        nameField->onSet = [&](const QString &value) { writes.emplace(vt.uptime(), value); };
        nameField->computed[QStringLiteral("AXValue")] = [&] {
            return platform::AXValue(std::prev(writes.upper_bound(vt.uptime()))->second);
        };
        keys.events.clear();
        keys.onKey = [&](quint16 key, quint64) {
            if (key != 36) return;
            const double returned = vt.uptime();
            writes.emplace(returned + c.check, QStringLiteral("Projects"));
            writes.emplace(returned + 2 * c.check, QString());
            if (c.userTypesAt >= 0) writes.emplace(returned + c.userTypesAt, notes);
        };
        jump();
        vt.sleep(10);
        EXPECT_EQ(*nameField->attribute(QStringLiteral("AXValue")).string(), c.kept);
        EXPECT_EQ(keys.summary(), QStringList{QStringLiteral("key:36/0x0")}) << "only Return";
        EXPECT_TRUE(jumpLog().isEmpty()) << jumpLog().join(QLatin1Char('\n')).toStdString();
    }
}

// Every key of the jump is checked against the keyboard right before it goes: in front is not
// enough, the dialog's own window must have the keyboard.
TEST_F(DialogJumpDriver, KeysGoOnlyWhileTheDialogWindowHasTheKeyboard)
{
    const auto windowOf = [](qint32 pid, quint32 window) {
        return platform::RunningApp{pid, QStringLiteral("org.example.App"),
                                    QStringLiteral("Editor"), window};
    };
    {
        SCOPED_TRACE("the keyboard moves to Kestrin's window before Return");
        opensGoToSheet();
        workspace.keyboard = [&, t0 = vt.uptime()](double t) {
            return t < t0 + 0.2 ? windowOf(42, 0) : windowOf(1, 0);
        };
        jump();
        EXPECT_EQ(keys.summary(), QStringList{QStringLiteral("key:5/0x120000")}) << "no Return";
        EXPECT_EQ(jumpLog(),
                  QStringList{QStringLiteral(
                      "dialog-jump: aborted, no key sent, Editor does not have the keyboard")});
    }
    keys.events.clear();
    {
        SCOPED_TRACE("the application's main window has the keyboard, not its dialog");
        fakes::LogLines later;
        workspace.keyboard = [&](double) { return windowOf(42, 0x5100002); };
        jump(QStringLiteral("/home/u/Projects"), 0x5100007);
        EXPECT_TRUE(keys.events.empty());
        EXPECT_EQ(workspace.activatedWindows.back(), 0x5100007u) << "the dialog is brought forward";
        EXPECT_EQ(later.lines(QStringLiteral("dialog-jump:")),
                  QStringList{QStringLiteral(
                      "dialog-jump: aborted, no key sent, Editor does not have the keyboard")});
    }
}

// The location field must be inside the file dialog: not a field of the application's other
// window, and not the dialog's search box that had the focus before the keystroke took effect.
TEST_F(DialogJumpDriver, OnlyAFieldOfTheDialogItselfTakesThePath)
{
    FixedLocation location; // a toolkit whose field may be the one focused before
    location.field.keyChar = QLatin1Char('l');
    location.field.keyFallback = 37;
    location.field.keyFlags = platform::flagCommand;
    location.field.inSameContainer = location.field.mayBeFocusedBefore = true;
    platform::Services s = platform::services();
    s.dialogLocation = &location;
    platform::install(s);

    FakeAXRef mainWindow = app->add(FakeAXElement::make(QStringLiteral("AXWindow")));
    FakeAXRef findField = mainWindow->add(FakeAXElement::make(QStringLiteral("AXTextField")));
    FakeAXRef search = window->add(FakeAXElement::make(QStringLiteral("AXTextField")));
    search->set(QStringLiteral("AXSubrole"), QStringLiteral("AXSearchField"));
    FakeAXRef locationEntry = window->add(FakeAXElement::make(QStringLiteral("AXTextField")));
    {
        SCOPED_TRACE("Ctrl+L lands in the main window's field");
        focus(nameField);
        keys.onKey = [&](quint16 key, quint64) {
            if (key == 37) focus(findField);
        };
        jump();
        EXPECT_TRUE(findField->valuesSet.isEmpty());
        EXPECT_EQ(keys.summary(), QStringList{QStringLiteral("key:37/0x100000")}) << "no Return";
        ASSERT_FALSE(jumpLog().isEmpty());
        EXPECT_TRUE(jumpLog().last().startsWith(
            QStringLiteral("dialog-jump: aborted, no \"Go to Folder\" field appeared in Editor")));
    }
    keys.events.clear();
    {
        SCOPED_TRACE("the search box had the focus; Ctrl+L moves it to the location entry");
        focus(search);
        std::optional<double> pressed;
        keys.onKey = [&](quint16 key, quint64) {
            if (key == 37) pressed = vt.uptime();
        };
        // The keystroke takes effect a moment later, as a real toolkit's does.
        app->computed[QStringLiteral("AXFocusedUIElement")] = [&]() -> platform::AXValue {
            if (pressed && vt.uptime() >= *pressed + 0.1)
                return platform::AXElementRef(locationEntry);
            return platform::AXElementRef(search);
        };
        jump();
        app->computed.clear();
        EXPECT_TRUE(search->valuesSet.isEmpty()) << "the search box never gets the path";
        EXPECT_EQ(locationEntry->valuesSet, QStringList{QStringLiteral("/home/u/Projects/")});
        EXPECT_EQ(keys.summary(),
                  (QStringList{QStringLiteral("key:37/0x100000"), QStringLiteral("key:36/0x0")}));
    }
}

// Without synthetic keys the toolkit's actions do what the keys would: an action shows the
// location field, and the field's "activate" or the dialog's confirm button takes the path up.
// No key is posted, and the user's file name comes back.
TEST_F(DialogJumpDriver, WithoutKeysActionsShowTheFieldAndTakeThePathUp)
{
    using Confirm = platform::LocationField::Confirm;
    FixedLocation location;
    location.field.postsKey = false;
    location.field.inSameContainer = location.field.mayBeFocusedBefore = true;
    platform::Services s = platform::services();
    s.dialogLocation = &location;
    platform::install(s);

    // An Open dialog: its file chooser shows a focused location entry on "show_location".
    FakeAXRef list = window->add(FakeAXElement::make(QStringLiteral("AXTable")));
    FakeAXRef chooser = window->add(
        FakeAXElement::make(QStringLiteral("AXGroup"), {}, QStringLiteral("open-panel")));
    FakeAXRef entry = chooser->add(FakeAXElement::make(QStringLiteral("AXTextField")));
    chooser->onAction = [&](const QString &action) {
        if (action != QStringLiteral("show_location")) return false;
        focus(entry);
        return true;
    };
    focus(list);
    location.field.showAction = QStringLiteral("show_location");
    location.field.confirm = Confirm::activateField;
    jump();
    EXPECT_TRUE(keys.events.empty()) << keys.summary().join(' ').toStdString();
    EXPECT_EQ(chooser->actions, QStringList{QStringLiteral("show_location")});
    EXPECT_EQ(entry->valuesSet, QStringList{QStringLiteral("/home/u/Projects/")});
    EXPECT_EQ(entry->actions, QStringList{QStringLiteral("activate")});
    EXPECT_TRUE(jumpLog().isEmpty()) << jumpLog().join('\n').toStdString();

    // A chooser that does not take the action: nothing is set, the jump says why.
    chooser->onAction = [](const QString &) { return false; };
    entry->valuesSet.clear();
    focus(list);
    jump();
    EXPECT_TRUE(entry->valuesSet.isEmpty());
    EXPECT_EQ(jumpLog().value(0),
              QStringLiteral("dialog-jump: aborted, the dialog did not take \"show_location\""));

    // A Save dialog: the name field takes the path, the button titled "Save" takes it up (and
    // empties the field), the name comes back. "Cancel" is never pressed.
    location.field.showAction.clear();
    location.field.confirm = Confirm::pressConfirmButton;
    location.field.nameFieldTakesPath = location.field.keepsFileName = true;
    FakeAXRef cancel =
        window->add(FakeAXElement::make(QStringLiteral("AXButton"), QStringLiteral("Cancel")));
    FakeAXRef save =
        window->add(FakeAXElement::make(QStringLiteral("AXButton"), QStringLiteral("Save")));
    save->onAction = [&](const QString &) {
        nameField->set(QStringLiteral("AXValue"), QString());
        return true;
    };
    focus(nameField);
    jump();
    EXPECT_TRUE(keys.events.empty());
    EXPECT_TRUE(cancel->actions.isEmpty());
    EXPECT_EQ(save->actions, QStringList{QStringLiteral("AXPress")});
    EXPECT_EQ(nameField->valuesSet,
              (QStringList{QStringLiteral("/home/u/Projects/"), QStringLiteral("Report.txt")}));

    // A dialog that needs its keystroke where no key can be sent: nothing is tried.
    keys.isAvailable = false;
    location.field = {};
    nameField->valuesSet.clear();
    fakes::LogLines keyless;
    jump();
    EXPECT_TRUE(keys.events.empty());
    EXPECT_TRUE(nameField->valuesSet.isEmpty());
    EXPECT_EQ(
        keyless.lines(QStringLiteral("dialog-jump:")),
        QStringList{QStringLiteral("dialog-jump: aborted, Editor needs its location keystroke "
                                   "and no keys can be sent in this session")});
    // The panel asks the same before the user picks a folder: only a keystroke that cannot be
    // sent counts, not a dialog that needs none, nor a session that sends keys.
    const DialogTarget editor{42, QStringLiteral("Editor"), true};
    EXPECT_TRUE(DialogJump::needsUnsendableKey(editor));
    location.field.postsKey = false;
    EXPECT_FALSE(DialogJump::needsUnsendableKey(editor));
    location.field.postsKey = true;
    keys.isAvailable = true;
    EXPECT_FALSE(DialogJump::needsUnsendableKey(editor));
    location.field.postsKey = false;
    location.field.inSameContainer = location.field.mayBeFocusedBefore = true;
    location.field.confirm = Confirm::pressConfirmButton;
    location.field.nameFieldTakesPath = location.field.keepsFileName = true;

    // No confirm button at all: the jump ends there and leaves the name alone.
    window->set(QStringLiteral("AXChildren"), QList<platform::AXElementRef>{nameField});
    nameField->valuesSet.clear();
    nameField->set(QStringLiteral("AXValue"), QStringLiteral("Report.txt"));
    fakes::LogLines none;
    jump();
    EXPECT_EQ(nameField->valuesSet, QStringList{QStringLiteral("/home/u/Projects/")});
    EXPECT_EQ(none.lines(QStringLiteral("dialog-jump:")),
              QStringList{QStringLiteral("dialog-jump: aborted, no confirm button to press")});
}
