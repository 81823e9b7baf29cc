/*
 * Checks the guard that stands between a request for a synthetic key and the keyboard. Terminal
 * emulators are first told apart from other applications by plain data. The fixture then installs
 * a fake workspace, which says who has the focus, and a recorder, which collects what is posted.
 * Each post reads the focus afresh, compares it with the target the caller verified earlier, and
 * either reaches the recorder or comes back with a verdict that says why not.
 */
#include "platform/SyntheticKeys.h"

#include "fakes/FakeWorkspace.h"
#include "fakes/RecordingKeyEvents.h"
#include "fakes/ScopedServices.h"

#include <gtest/gtest.h>

namespace {

using platform::RunningApp;
using SyntheticKeys::Verdict;

// Builds an application with fixed process and window numbers, so two made here count as the same
// window unless a test changes a field. The id serves as the name too.
RunningApp app(const QString &id, const QString &cls = {}, const QString &instance = {},
               const QStringList &categories = {})
{
    RunningApp a{77, id, id, 0x1200003};
    a.windowClass = cls;
    a.windowInstance = instance;
    a.categories = categories;
    return a;
}

TEST(SyntheticKeys, TerminalEmulatorsAreKnownByEntryIdOrClass)
{
    // The rows reach the answer by different routes: the entry id alone, with or without
    // ".desktop", the window class alone when the id is empty, or the TerminalEmulator category
    // for an unknown program. The word "terminal" within an id is not enough, as "terminal-notes"
    // shows, and an application with nothing filled in is no terminal.
    const struct
    {
        RunningApp app;
        bool terminal;
    } cases[] = {
        {app("org.gnome.Terminal", "Gnome-terminal", "gnome-terminal-server"), true},
        {app("", "Gnome-terminal", "gnome-terminal-server"), true},
        {app("org.kde.konsole"), true},
        {app("xterm.desktop"), true},
        {app("", "XTerm", "xterm"), true},
        {app("", "URxvt", "urxvt"), true},
        {app("Alacritty"), true},
        {app("com.mitchellh.ghostty"), true},
        // An unknown one that says what it is in its desktop entry.
        {app("org.example.Shellish", "Shellish", "shellish", {"System", "TerminalEmulator"}), true},
        {app("org.gnome.Nautilus", "org.gnome.Nautilus", "org.gnome.Nautilus",
             {"GNOME", "GTK", "Utility", "Core", "FileManager"}),
         false},
        {app("pcmanfm", "Pcmanfm", "pcmanfm", {"System", "FileTools", "FileManager"}), false},
        {app("org.gnome.TextEditor", "org.gnome.TextEditor", "gnome-text-editor"), false},
        {app("terminal-notes"), false},
        {app(""), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.app.bundleId + " / " + c.app.windowClass).toStdString());
        EXPECT_EQ(SyntheticKeys::isTerminalEmulator(c.app), c.terminal);
    }
}

// Gives each test its own fakes and a verified editor as the target; a test sets the focus and
// then posts.
class SyntheticKeysPost : public ::testing::Test
{
protected:
    fakes::FakeWorkspace workspace;
    fakes::RecordingKeyEvents keys;
    // Declared after the two fakes because it hands out their addresses: members are destroyed in
    // reverse order, so this goes first and the fakes outlive it.
    fakes::ScopedServices installed{[this](platform::Services &s) {
        s.workspace = &workspace;
        s.keyEvents = &keys;
    }};
    const RunningApp target = app("org.example.Editor", "Editor", "editor");
};

// The keyboard is looked at again for every key: a key goes while the target window has it
// and not once it moved, whatever was true a moment before.
TEST_F(SyntheticKeysPost, EachKeyGoesOnlyWhileTheTargetWindowHasTheKeyboard)
{
    RunningApp dialog = target;
    dialog.window = 0x1200099; // the same application's other window
    RunningApp samePidUnknownWindow = target;
    // Zero means the window id could not be read. The process number still matches, and that is
    // enough for a key to go.
    samePidUnknownWindow.window = 0;
    // Keeps the target's window id, so a match on the window alone would let the key through. The
    // expected verdict is otherWindow and not terminal: the mismatch with the target takes
    // precedence over what the focused application is.
    RunningApp terminalTab = target; // the window now belongs to a terminal (a reused id)
    terminalTab.pid = 91;
    terminalTab.bundleId = "org.kde.konsole";
    const struct
    {
        const char *what;
        std::optional<RunningApp> focus;
        Verdict verdict;
    } cases[] = {
        {"the target window", target, Verdict::allowed},
        {"the window is not known, the process is", samePidUnknownWindow, Verdict::allowed},
        {"another window of the application", dialog, Verdict::otherWindow},
        {"a terminal in the target's place", terminalTab, Verdict::otherWindow},
        {"nothing has the keyboard", std::nullopt, Verdict::noFocus},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        keys.events.clear();
        workspace.focus = c.focus;
        // The counter runs on from row to row, so the check below works on the difference: one
        // read for postKey and one for postText, also when both are refused.
        const int reads = workspace.focusReads;
        const auto key = SyntheticKeys::postKey(target, 8, platform::flagCommand);
        const auto text = SyntheticKeys::postText(target, "x");
        EXPECT_EQ(workspace.focusReads, reads + 2) << "looked at right before each key";
        EXPECT_EQ(key.verdict, c.verdict);
        EXPECT_EQ(text.verdict, c.verdict);
        EXPECT_EQ(key.posted, c.verdict == Verdict::allowed);
        // The two posts together leave two records when allowed; a refused one must leave no trace
        // in the recorder.
        EXPECT_EQ(keys.events.size(), c.verdict == Verdict::allowed ? 2u : 0u);
    }
}

TEST_F(SyntheticKeysPost, ATerminalGetsNoKeyEvenWithTheKeyboard)
{
    const RunningApp terminal = app("", "XTerm", "xterm");
    // Target and focus are the same application here, so a refusal can't come from a mismatch.
    workspace.focus = terminal;
    EXPECT_EQ(SyntheticKeys::postKey(terminal, 8, platform::flagCommand).verdict,
              Verdict::terminal);
    RunningApp entry = target; // verified as an editor, the focused window reads as a terminal
    entry.categories = {"TerminalEmulator"};
    workspace.focus = entry;
    // The target passed in has no category and its window and process match the focus, so this
    // verdict can come only from the application just read from the workspace.
    EXPECT_EQ(SyntheticKeys::postKey(target, 36, 0).verdict, Verdict::terminal);
    EXPECT_TRUE(keys.events.empty());
    EXPECT_EQ(SyntheticKeys::reason(Verdict::terminal, terminal),
              "the application is a terminal emulator");
}

} // namespace
