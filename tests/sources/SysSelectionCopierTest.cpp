/*
 * Tests how the files selected in another application are obtained: a copy is triggered there, the
 * file URLs are read from the clipboard, and the user's clipboard is put back. The copier first
 * tries the copy key and then the Copy menu item, and it skips the attempt when the process is
 * untrusted or the clipboard cannot be saved. Fakes for keys, clipboard, menus and focus play the
 * other application, and virtual time makes the waits exact. A second fixture adds the keyboard
 * handover for sessions where the clipboard is readable only with the keyboard. The log lines are
 * checked as well, since they tell which way was taken.
 */
#include "sources/SysSelectionCopier.h"

#include "fakes/FakeAXTree.h"
#include "fakes/FakeKeyboard.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/LogLines.h"
#include "fakes/RecordingKeyEvents.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "hotkey/KeyCodes.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using fakes::FakeAXElement;
using fakes::FakePasteboard;

// Shared by the target and the accessibility tree, so that the copier finds the fake application's
// menus by the target's process id.
constexpr qint32 appPid = 4242;

class SysSelectionCopierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services s;
        s.dispatch = &vt;
        s.clock = &vt;
        s.keyboard = &keyboard;
        s.keyEvents = &keys;
        s.pasteboard = &pasteboard;
        s.accessibility = &ax;
        s.workspace = &workspace;
        installed.emplace(s);
        workspace.front = target;
        // One test swaps the keyboard layout. The reset before and after each test keeps its key
        // codes from being used in another.
        KeyCodes::resetForTesting();
        // Real, empty files, because the copier returns only paths that exist.
        for (const char *name : {"a.txt", "b.txt"}) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ax.apps.insert(appPid, app);
        // Set directly instead of through write(), so the change count starts at a known 7. Hooks
        // and checks below take any other number as a sign that something wrote to the clipboard.
        pasteboard.items = userClipboard;
        pasteboard.count = 7;
    }
    void TearDown() override
    {
        KeyCodes::resetForTesting();
        installed.reset();
    }
    QString path(const char *name) const { return dir.filePath(name); }
    // The application copies these contents when it gets Ctrl+C (key code 8 on US layouts).
    void copiesOnKeys(platform::PasteboardSnapshot contents)
    {
        // Plays the application's side: it copies for exactly this key and flag, so a wrong key
        // code or an extra modifier copies nothing.
        keys.onKey = [this, contents](quint16 key, quint64 flags) {
            if (key == 8 && flags == platform::flagCommand) pasteboard.write(contents);
        };
    }
    // A menu bar with an Edit menu holding these items (title, command character, modifiers).
    std::vector<fakes::FakeAXRef>
    menuItems(const std::vector<std::tuple<QString, QString, std::optional<qint64>>> &rows)
    {
        auto bar = FakeAXElement::make("AXMenuBar");
        // Replaces a menu bar set by an earlier call, so a loop that calls this again gets new
        // items with no recorded presses.
        app->set("AXMenuBar", platform::AXElementRef(bar));
        auto edit = bar->add(FakeAXElement::make("AXMenuBarItem", "Edit"));
        auto menu = edit->add(FakeAXElement::make("AXMenu"));
        std::vector<fakes::FakeAXRef> items;
        for (const auto &[title, cmdChar, modifiers] : rows) {
            auto item = menu->add(FakeAXElement::make("AXMenuItem", title));
            item->set("AXMenuItemCmdChar", cmdChar);
            // No value leaves the attribute out altogether, which is different from an attribute
            // that holds 0.
            if (modifiers) item->set("AXMenuItemCmdModifiers", *modifiers);
            items.push_back(item);
        }
        return items;
    }
    QStringList paths(const QList<QUrl> &urls)
    {
        QStringList out;
        // A URL that is not a local file would show up as an empty string here rather than vanish
        // from the result.
        for (const QUrl &u : urls)
            out.append(u.toLocalFile());
        return out;
    }

    // Declared before the fakes and so destroyed after them. TearDown() must therefore reset it
    // while the fakes it points to still exist.
    std::optional<fakes::ScopedServices> installed;
    fakes::VirtualTime vt;
    fakes::FakeKeyboard keyboard;
    // Stamps its events with the virtual time, so the clock has to be declared first.
    fakes::RecordingKeyEvents keys{&vt};
    FakePasteboard pasteboard;
    fakes::FakeAccessibility ax;
    fakes::FakeWorkspace workspace;
    // The last value is the window id. Together with the process id it decides whether the
    // target's own window has the keyboard.
    const platform::RunningApp target{appPid, QStringLiteral("org.example.Files"),
                                      QStringLiteral("Files"), 0x2a00001};
    fakes::FakeAXRef app = FakeAXElement::make("AXApplication", "Files");
    fakes::LogLines log;
    QTemporaryDir dir;
    const platform::PasteboardSnapshot userClipboard = FakePasteboard::text("the user's own text");
};

TEST_F(SysSelectionCopierTest, CommandCCopiesTheFilesAndTheClipboardComesBack)
{
    copiesOnKeys(FakePasteboard::files({path("a.txt"), path("b.txt")}));
    EXPECT_EQ(paths(SysSelectionCopier::copySelection(target)),
              (QStringList{path("a.txt"), path("b.txt")}));
    // A single event: key code 8 with the command flag, written in hexadecimal.
    EXPECT_EQ(keys.summary(), QStringList{"key:8/0x100000"});
    EXPECT_NEAR(keys.events[0].at, 0.12, 1e-9) << "nothing held: the copy starts after 0.12 s";
    EXPECT_EQ(pasteboard.items, userClipboard);
    EXPECT_EQ(log.lines(), QStringList{"copy-selection: ⌘C copied"});
}

TEST_F(SysSelectionCopierTest, CopyKeyFollowsTheLayout)
{
    // Moves C from key 8 to key 34 and puts J on key 8. A copier with a fixed key code would press
    // J here.
    fakes::FakeKeyboard::Table dvorak = fakes::FakeKeyboard::usLayout();
    dvorak[8] = "j";
    dvorak[34] = "c";
    keyboard.current = dvorak;
    SysSelectionCopier::copySelection(target);
    ASSERT_FALSE(keys.events.empty());
    EXPECT_EQ(keys.events[0].virtualKey, 34);
}

TEST_F(SysSelectionCopierTest, MenuItemFallbackPressesPlainCopyOnly)
{
    // The application ignores synthetic keys; its menus hold Shift-Cmd-C first, then Copy
    // with a lower-case command character.
    auto items =
        menuItems({{"Copy Style", "C", 0x01}, {"Copy", "c", 0}, {"Copy Again", "C", std::nullopt}});
    // Runs when the copier reads the change count, and plays an application that reacts to the
    // press of the second item. The comparison with 7 makes it write once: after that the count
    // has moved on.
    pasteboard.beforeCountRead = [&] {
        if (!items[1]->actions.isEmpty() && pasteboard.count == 7)
            pasteboard.write(FakePasteboard::files({path("a.txt")}));
    };
    EXPECT_EQ(paths(SysSelectionCopier::copySelection(target)), QStringList{path("a.txt")});
    EXPECT_TRUE(items[0]->actions.isEmpty()) << "Shift-Cmd-C is never pressed";
    EXPECT_EQ(items[1]->actions, QStringList{"AXPress"});
    EXPECT_TRUE(items[2]->actions.isEmpty()) << "only the first match is tried";
    // The copier limits how long it waits for the application's accessibility answers, here to
    // half a second.
    EXPECT_EQ(app->timeout, 0.5);
    EXPECT_EQ(pasteboard.items, userClipboard);
    EXPECT_EQ(log.lines(),
              QStringList{"copy-selection: ⌘C copied nothing; Copy menu item pressed=true"});
}

TEST_F(SysSelectionCopierTest, NothingCopiedLeavesTheClipboardAlone)
{
    // The one item needs Shift as well, so there is nothing to press and the fallback ends at
    // once.
    menuItems({{"Copy Style", "C", 0x01}});
    const double start = vt.uptime();
    EXPECT_TRUE(SysSelectionCopier::copySelection(target).isEmpty());
    // An unchanged count means there is nothing to undo. Restoring anyway would replace the user's
    // clipboard for no reason.
    EXPECT_EQ(pasteboard.restores, 0);
    EXPECT_EQ(pasteboard.count, 7);
    // 0.12 s before the key, 0.4 s of waiting for a copy and 0.03 s of slack make 0.55 s at most.
    EXPECT_LE(vt.uptime() - start, 0.12 + 0.4 + 0.03) << "no second wait without a press";
    EXPECT_EQ(log.lines(),
              (QStringList{"copy-selection: ⌘C copied nothing; Copy menu item pressed=false",
                           "copy-selection: pasteboard unchanged"}));
}

TEST_F(SysSelectionCopierTest, TextSelectionGivesNothingAndIsUndone)
{
    copiesOnKeys(FakePasteboard::text("some selected words"));
    EXPECT_TRUE(SysSelectionCopier::copySelection(target).isEmpty());
    // The text replaced the user's clipboard, so it has to be put back although no file came out
    // of it.
    EXPECT_EQ(pasteboard.restores, 1);
    EXPECT_EQ(pasteboard.items, userClipboard);
}

TEST_F(SysSelectionCopierTest, EmptyClipboardStaysEmpty)
{
    // Putting back an empty clipboard means clearing it. Otherwise the copied file would stay
    // behind.
    pasteboard.items.clear();
    copiesOnKeys(FakePasteboard::files({path("a.txt")}));
    EXPECT_EQ(SysSelectionCopier::copySelection(target).size(), 1);
    EXPECT_TRUE(pasteboard.items.empty());
}

TEST_F(SysSelectionCopierTest, HeldModifiersDelayTheCopyAtMostAFewTenths)
{
    keys.held = platform::flagControl | platform::flagOption; // the user never lets go
    copiesOnKeys(FakePasteboard::files({path("a.txt")}));
    SysSelectionCopier::copySelection(target);
    ASSERT_EQ(keys.events.size(), 1u);
    // The copier waits for the modifiers to be released but gives up after about 0.3 s, compared
    // with 0.12 s when nothing is held. The tiny tolerances allow for rounding in the summed time
    // steps.
    EXPECT_GE(keys.events[0].at, 0.3 - 1e-9);
    EXPECT_LE(keys.events[0].at, 0.32 + 1e-9);
}

// Where the clipboard cannot be read without the keyboard (a Wayland session), neither the key
// nor the Copy menu item goes: the user's clipboard could be neither saved nor put back.
TEST_F(SysSelectionCopierTest, AClipboardThatCannotBeReadIsNeverTouched)
{
    pasteboard.readable = false;
    // This item would match in the menu fallback, so a missing press shows that the copier stopped
    // before trying either way.
    auto items = menuItems({{"Copy", "c", 0}});
    copiesOnKeys(FakePasteboard::files({path("a.txt")}));
    EXPECT_TRUE(SysSelectionCopier::copySelection(target).isEmpty());
    EXPECT_TRUE(keys.events.empty());
    EXPECT_TRUE(items[0]->actions.isEmpty());
    EXPECT_EQ(pasteboard.items, userClipboard);
    EXPECT_EQ(pasteboard.restores, 0);
    EXPECT_EQ(log.lines(),
              QStringList{"copy-selection: skipped, the clipboard cannot be read in this session"});
}

// Where only a window of ours with the keyboard reads the clipboard (GNOME): the panel takes
// the keyboard to save the clipboard, gives it back for the key, and takes it again to read and
// put the clipboard back. A small compositor: the handover moves the keyboard, and the
// application copies only while it has it.
class HandoverCopyTest : public SysSelectionCopierTest
{
protected:
    void SetUp() override
    {
        // Goes first, because it installs the services and sets the clipboard and target that the
        // lines below change.
        SysSelectionCopierTest::SetUp();
        pasteboard.readable = false;
        workspace.focus = std::optional<platform::RunningApp>(target);
        // Clipboard calls, the key and both handover calls go into the same list, so the tests can
        // compare the order across all of them.
        pasteboard.onCall = [this](const char *what) { steps << what; };
        keys.onKey = [this](quint16 key, quint64 flags) {
            steps << "key";
            // What the user would find on the clipboard while the application has the keyboard.
            whileAway = pasteboard.items;
            // Without a value in copy the application ignores the key, and the clipboard keeps
            // what it held.
            if (key == 8 && flags == platform::flagCommand && copy) pasteboard.write(*copy);
        };
    }
    SysSelectionCopier::KeyboardHandover handover()
    {
        return {[this] {
                    steps << "take";
                    // Counts the attempts, refused ones included. With takesGranted at 2 both
                    // takes work, with 1 the second fails and with 0 the first does.
                    if (takes++ >= takesGranted) return false;
                    workspace.focus = std::optional<platform::RunningApp>(kestrin);
                    return true;
                },
                [this] {
                    steps << "give back";
                    // The focus stays with Kestrin, as it would when the desktop does not move it
                    // back.
                    if (!giveBackWorks) return false;
                    workspace.focus = std::optional<platform::RunningApp>(target);
                    return true;
                }};
    }
    // The user's contents, each type with its bytes, are all on the clipboard.
    bool holdsUserClipboard(const platform::PasteboardSnapshot &contents) const
    {
        // Must come before front(), which needs at least one item.
        if (contents.empty()) return false;
        // Looks for each of the user's types but allows more of them. While the copier waits, the
        // contents carry its mark, so a plain comparison would fail.
        for (const auto &type : userClipboard.front().types)
            if (std::find(contents.front().types.begin(), contents.front().types.end(), type) ==
                contents.front().types.end())
                return false;
        return true;
    }

    const platform::RunningApp kestrin{1000, QStringLiteral("app.kestrin.Kestrin"),
                                       QStringLiteral("Kestrin"), 0x3c00004};
    std::optional<platform::PasteboardSnapshot> copy;
    int takes = 0, takesGranted = 2;
    bool giveBackWorks = true;
    QStringList steps;
    platform::PasteboardSnapshot whileAway;
};

TEST_F(HandoverCopyTest, SavedBeforeTheKeyReadAndPutBackOnceTheKeyboardIsBack)
{
    copy = FakePasteboard::files({path("a.txt"), path("b.txt")});
    EXPECT_EQ(paths(SysSelectionCopier::copySelection(target, handover())),
              (QStringList{path("a.txt"), path("b.txt")}));
    // The first snapshot saves the clipboard, and the restore after it puts the same contents back
    // with the mark. After the key, the second snapshot shows whether the mark is gone, the URLs
    // are read, and the last restore returns the user's contents.
    EXPECT_EQ(steps, (QStringList{"take", "snapshot", "restore", "give back", "key", "take",
                                  "snapshot", "fileURLs", "restore"}));
    EXPECT_TRUE(holdsUserClipboard(whileAway)) << "the user's contents stay while we wait";
    // An exact comparison this time: the mark must not remain.
    EXPECT_EQ(pasteboard.items, userClipboard);
    EXPECT_EQ(log.lines(), QStringList{"copy-selection: ⌘C copied"});
}

// An application that copies exactly what the clipboard held (the user copied the same files
// before) still gives its files: what we held is marked, and the copy drops the mark.
TEST_F(HandoverCopyTest, ACopyOfTheSameContentsStillCounts)
{
    // The clipboard and the copy are equal, so comparing the contents alone would report that
    // nothing was copied.
    pasteboard.items = FakePasteboard::files({path("a.txt")});
    copy = FakePasteboard::files({path("a.txt")});
    EXPECT_EQ(paths(SysSelectionCopier::copySelection(target, handover())),
              QStringList{path("a.txt")});
    EXPECT_EQ(pasteboard.items, FakePasteboard::files({path("a.txt")}));
}

TEST_F(HandoverCopyTest, AnEmptyClipboardIsEmptyAgainAfterTheCopy)
{
    pasteboard.items.clear();
    copy = FakePasteboard::files({path("a.txt")});
    EXPECT_EQ(SysSelectionCopier::copySelection(target, handover()).size(), 1);
    EXPECT_TRUE(pasteboard.items.empty());
}

// Whatever step fails, nothing of the user's is lost: the clipboard is untouched, put back, or
// (the keyboard gone for good after a key that copied nothing) still holds their contents.
TEST_F(HandoverCopyTest, AFailedStepLosesNothing)
{
    const struct
    {
        const char *what;
        bool copies;
        int takesGranted;
        bool giveBackWorks;
        // Without a copy the URLs are never read, since the mark is still there. When the keyboard
        // does not go back, the second restore comes without any key being sent. When it does not
        // return after the key, there is no last restore, and the contents put down before the key
        // remain.
        QStringList steps;
        QString line;
    } cases[] = {
        {"the key copies nothing",
         false,
         2,
         true,
         {"take", "snapshot", "restore", "give back", "key", "take", "snapshot", "restore"},
         "copy-selection: pasteboard unchanged"},
        {"the panel never gets the keyboard",
         true,
         0,
         true,
         {"take"},
         "copy-selection: skipped, no window of Kestrin got the keyboard"},
        {"the keyboard does not go back",
         true,
         2,
         false,
         {"take", "snapshot", "restore", "give back", "restore"},
         "copy-selection: skipped, the keyboard did not go back to Files"},
        {"the keyboard never comes back",
         false,
         1,
         true,
         {"take", "snapshot", "restore", "give back", "key", "take"},
         "copy-selection: the keyboard did not come back, the clipboard could not be read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Collects the lines of one case, so a line from an earlier case cannot satisfy the check.
        fakes::LogLines caseLog;
        pasteboard.items = userClipboard;
        steps.clear();
        takes = 0;
        takesGranted = c.takesGranted;
        giveBackWorks = c.giveBackWorks;
        // An earlier case can leave the focus with Kestrin, which would change how the next one
        // starts.
        workspace.focus = std::optional<platform::RunningApp>(target);
        copy = c.copies ? std::optional(FakePasteboard::files({path("a.txt")})) : std::nullopt;
        EXPECT_TRUE(SysSelectionCopier::copySelection(target, handover()).isEmpty());
        EXPECT_EQ(steps, c.steps);
        // Not an exact comparison, because the last case ends with the mark still on the
        // clipboard.
        EXPECT_TRUE(holdsUserClipboard(pasteboard.items));
        EXPECT_TRUE(caseLog.lines().contains(c.line)) << caseLog.lines().join('\n').toStdString();
    }
}

// The same session without a handover (the command line's short run) never touches it.
TEST_F(HandoverCopyTest, WithoutAHandoverNothingIsTouched)
{
    copy = FakePasteboard::files({path("a.txt")});
    EXPECT_TRUE(SysSelectionCopier::copySelection(target).isEmpty());
    // Not even a snapshot is taken.
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(log.lines(),
              QStringList{"copy-selection: skipped, the clipboard cannot be read in this session"});
}

// The handover is asked for only where the clipboard needs it and keys can be sent.
TEST_F(HandoverCopyTest, NeededOnlyWhereTheClipboardWantsTheKeyboardAndKeysGo)
{
    const struct
    {
        // The last field is the expected answer. It is true only when the clipboard is unreadable
        // now, readable with the keyboard, and keys can be sent.
        bool readable, readableFocused, keys, needed;
    } cases[] = {
        {false, true, true, true},   // GNOME with the remote desktop keys
        {false, true, false, false}, // GNOME without them
        {true, true, true, false},   // X11, data control
        {false, false, true, false}, // never readable
    };
    for (const auto &c : cases) {
        pasteboard.readable = c.readable;
        pasteboard.readableFocused = c.readableFocused;
        keys.isAvailable = c.keys;
        EXPECT_EQ(SysSelectionCopier::needsKeyboard(), c.needed)
            << c.readable << c.readableFocused << c.keys;
    }
}

TEST_F(SysSelectionCopierTest, UntrustedProcessDoesNothing)
{
    ax.trusted = false;
    copiesOnKeys(FakePasteboard::files({path("a.txt")}));
    EXPECT_TRUE(SysSelectionCopier::copySelection(target).isEmpty());
    // The application would have copied on the key, so the empty list shows that the trust check
    // comes before it.
    EXPECT_TRUE(keys.events.empty());
    EXPECT_EQ(log.lines(), QStringList{"copy-selection: skipped, Accessibility not trusted"});
}

// Ctrl+C goes only to the target's own window with the keyboard and never to a terminal
// emulator; otherwise the Copy menu item, which reaches the application wherever the keyboard
// is, is the only way.
TEST_F(SysSelectionCopierTest, NoKeyUnlessTheTargetWindowHasTheKeyboard)
{
    const platform::RunningApp kestrin{1000, QStringLiteral("app.kestrin.Kestrin"),
                                       QStringLiteral("Kestrin"), 0x3c00004};
    // The same process but another window: a matching process id is not enough for the key to be
    // sent.
    platform::RunningApp otherWindow = target;
    otherWindow.window = 0x2a00077;
    // Keeps the target's process id and window, so its menus are still found and the application
    // id alone makes the difference.
    platform::RunningApp terminal{appPid, QStringLiteral("org.gnome.Terminal"),
                                  QStringLiteral("Terminal"), 0x2a00001};
    platform::RunningApp retitledTerminal = target; // the id says nothing, the entry does
    // The id is still that of the file manager, so the category has to give the terminal away.
    retitledTerminal.categories = QStringList{"GTK", "System", "TerminalEmulator"};
    const struct
    {
        const char *what;
        platform::RunningApp app;
        // No value means that no window has the keyboard.
        std::optional<platform::RunningApp> focus;
        QString reason;
    } cases[] = {
        {"Kestrin's panel has the keyboard", target, kestrin, "Files does not have the keyboard"},
        {"another window of the application", target, otherWindow,
         "Files does not have the keyboard"},
        {"no window has the keyboard", target, std::nullopt, "no window has the keyboard"},
        {"a terminal emulator in front", terminal, terminal, "Terminal is a terminal emulator"},
        {"a terminal known by its entry", retitledTerminal, retitledTerminal,
         "Files is a terminal emulator"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        keys.events.clear();
        fakes::LogLines caseLog;
        pasteboard.items = userClipboard;
        workspace.front = c.app;
        workspace.focus = c.focus;
        // The key would give b.txt and the menu item gives a.txt, so the returned path tells which
        // way the copy went.
        copiesOnKeys(FakePasteboard::files({path("b.txt")}));
        auto items = menuItems({{"Copy", "C", 0}});
        pasteboard.beforeCountRead = [&] {
            if (!items[0]->actions.isEmpty() && pasteboard.count == 7)
                pasteboard.write(FakePasteboard::files({path("a.txt")}));
        };
        // The previous case's copy has moved the count. Without going back to 7 the hook above
        // would never write.
        pasteboard.count = 7;
        EXPECT_EQ(paths(SysSelectionCopier::copySelection(c.app)), QStringList{path("a.txt")});
        EXPECT_TRUE(keys.events.empty()) << keys.summary().join(' ').toStdString();
        EXPECT_EQ(items[0]->actions, QStringList{"AXPress"});
        EXPECT_EQ(caseLog.lines(), (QStringList{"copy-selection: no ⌘C sent, " + c.reason,
                                                "copy-selection: Copy menu item pressed=true"}));
        EXPECT_EQ(pasteboard.items, userClipboard);
    }
}

TEST_F(SysSelectionCopierTest, ExistingFilesOnlyEachOnce)
{
    // The order of first appearance is kept: b.txt stays, gone.txt does not exist, the web address
    // is no local file, a.txt stays, and the second b.txt is a repeat.
    const QList<QUrl> urls = {QUrl::fromLocalFile(path("b.txt")),
                              QUrl::fromLocalFile(path("gone.txt")),
                              QUrl("https://example.org/a.txt"), QUrl::fromLocalFile(path("a.txt")),
                              QUrl::fromLocalFile(path("b.txt"))};
    EXPECT_EQ(paths(SysSelectionCopier::existingFileURLs(urls)),
              (QStringList{path("b.txt"), path("a.txt")}));
    // A link counts by what it points to.
    ASSERT_TRUE(QFile::link(path("gone.txt"), path("dangling")));
    ASSERT_TRUE(QFile::link(path("a.txt"), path("link")));
    // The dangling link is dropped because its target does not exist. The good one is returned
    // under its own path, not as a.txt.
    EXPECT_EQ(paths(SysSelectionCopier::existingFileURLs(
                  {QUrl::fromLocalFile(path("dangling")), QUrl::fromLocalFile(path("link"))})),
              QStringList{path("link")});
}

} // namespace
