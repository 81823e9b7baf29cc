// On-screen texts name this desktop's things, never the platform the product was first made for.

#include "platform/PlatformNames.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(PlatformNames, TheFirstPlatformsWordsBecomeThisDesktops)
{
    struct Case
    {
        const char *text;
        const char *shown;
    };
    // Both ⌘ and ⌃ become Ctrl, and the modifiers are put in the order Ctrl, Alt, Shift whatever
    // their order in the text: "⌥⇧⌃K" reads "Ctrl+Alt+Shift+K". "macOS" turns into "The system" at
    // the start of a sentence and "the system" within one. Only the whole word Finder is replaced,
    // so PathFinder stays.
    const Case cases[] = {
        {"Nothing selected in Finder.", "Nothing selected in Files."},
        {"↩ move   ⌘O open   esc", "↩ move   Ctrl+O open   esc"},
        {"⌃⌥M", "Ctrl+Alt+M"},
        {"⇧⌘G", "Ctrl+Shift+G"},
        {"⌥⇧⌃K then ⌘,", "Ctrl+Alt+Shift+K then Ctrl+,"},
        {"macOS is blocking access to this folder.",
         "The system is blocking access to this folder."},
        {"Waiting for macOS — if a permission prompt appeared, click Allow.",
         "Waiting for the system — if a permission prompt appeared, click Allow."},
        {"Open System Settings to allow it.", "Open Settings to allow it."},
        {"Kestrin is ready. macOS asks once.", "Kestrin is ready. The system asks once."},
        {"PathFinder and FinderX stay as they are", "PathFinder and FinderX stay as they are"},
        {"", ""},
    };
    // The file manager's name is an argument and not part of the table; "Files" stands in for
    // whichever one the desktop has.
    for (const Case &c : cases)
        EXPECT_EQ(PlatformNames::onScreen(QString::fromUtf8(c.text), QStringLiteral("Files")),
                  QString::fromUtf8(c.shown))
            << c.text;
}

// Every text of the product that names a platform thing and shows in a window, menu, alert,
// bubble, hint or notice, with what a person on this desktop reads.
TEST(PlatformNames, EveryOnScreenTextThatNamesAPlatformThing)
{
    struct Case
    {
        const char *text;
        const char *shown;
    };
    // Some texts are replaced as sentences because a swap of words would read wrong: the listed
    // modifiers become "Ctrl, Alt or Super", iCloud Drive and Dropbox drop out, and advice about
    // Full Disk Access becomes advice about permissions. Several entries are fragments that the
    // views join with other text, so their spaces at either end must survive.
    const Case cases[] = {
        // Settings window
        {"Must include at least one of ⌘ ⌃ ⌥.", "Must include at least one of Ctrl, Alt or Super."},
        {"Used when Kestrin opens a folder (Return when nothing is selected, or ⌘O).",
         "Used when Kestrin opens a folder (Return when nothing is selected, or Ctrl+O)."},
        {"Match macOS", "Match the system"},
        {"Finder", "Files"},
        {"Your home folder, iCloud Drive and Dropbox are always searched.",
         "Your home folder is always searched."},
        // Welcome window
        {"Press it anywhere: in Finder, in an open document, or in a Save window.",
         "Press it anywhere: in Files, in an open document, or in a Save window."},
        {"Finder access", "Files access"},
        {"Lets Kestrin read your Finder selection.", "Lets Kestrin read your Files selection."},
        {"Keeps Kestrin ready in the menu bar.", "Keeps Kestrin ready in the system tray."},
        {"Try it: select a file in Finder and press ", "Try it: select a file in Files and press "},
        // Panel messages and hints
        {"Kestrin isn't allowed to read your Finder selection.",
         "Kestrin isn't allowed to read your Files selection."},
        {"Nothing selected in Finder.", "Nothing selected in Files."},
        {"Select a file in Finder, or open a document, then press ",
         "Select a file in Files, or open a document, then press "},
        {"Waiting for macOS — if a permission prompt appeared, click Allow.",
         "Waiting for the system — if a permission prompt appeared, click Allow."},
        {"macOS is blocking access to this folder.", "The system is blocking access to this folder."},
        {"macOS blocked Kestrin from accessing “Reports”.",
         "The system blocked Kestrin from accessing “Reports”."},
        {"Turn on Kestrin under Full Disk Access, then try again.",
         "Check that you may write to this folder, then try again."},
        {"Turn on Kestrin under Full Disk Access to allow this.",
         "Check this folder's permissions to allow this."},
        {"Kestrin keeps waiting. Click Allow in the prompt, or grant Full Disk Access.",
         "Kestrin keeps waiting. Click Allow if a prompt appeared."},
        {"← back   → browse   ↩ move   ⌘O open   esc", "← back   → browse   ↩ move   Ctrl+O open   esc"},
        {"→ browse   ↩ move   ⌘O open   esc", "→ browse   ↩ move   Ctrl+O open   esc"},
        // Crash offer and diagnostics
        {"It contains technical details about the crash — the app’s version, your macOS version",
         "It contains technical details about the crash — the app’s version, your system version"},
        {"The diagnostics include your Mac and macOS version, Kestrin’s settings",
         "The diagnostics include your computer and system version, Kestrin’s settings"},
        {"The attached file contains technical details about your Mac and Kestrin’s",
         "The attached file contains technical details about your computer and Kestrin’s"},
        {" on your Desktop (shown in Finder). Please email ",
         " on your Desktop (shown in Files). Please email "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlatformNames::onScreen(QString::fromUtf8(c.text), QStringLiteral("Files")),
                  QString::fromUtf8(c.shown))
            << c.text;
}

// The windows' views name platform things only through the table: a new text that does not
// would show "Finder" or "⌘" on this desktop.
TEST(PlatformNames, TheViewsPassEveryPlatformWordThroughTheTable)
{
    // Matches one double-quoted literal and captures what is between the quotes. A backslash takes
    // the next character along, so an escaped quote does not end the literal early.
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    // These match anywhere within a literal, even inside a longer word, except Mac, which has to
    // stand alone so that a word such as "Machine" is left in peace.
    static const QRegularExpression platformWord(QStringLiteral(
        "Finder|macOS|System Settings|[⌘⌃⌥⇧]|menu bar|Full Disk Access|iCloud|x-apple|\\bMac\\b"));
    // Counted because a missing or empty resource folder would make the loop run zero times and
    // the test pass without having looked at anything.
    int files = 0;
    // The views are read as text from the resources built into the test, so their QML sources have
    // to be kept there.
    QDirIterator it(QStringLiteral(":/qt/qml/Kestrin"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        ++files;
        const QString source = QString::fromUtf8(file.readAll());
        // The search knows no QML syntax: a quoted platform word in a comment is held to the same
        // rule as one in code.
        for (auto m = literal.globalMatch(source); m.hasNext();) {
            const QRegularExpressionMatch match = m.next();
            if (!match.captured(1).contains(platformWord)) continue;
            // What stands directly before the opening quote decides, with white space ignored, so
            // a literal on the line after "onScreen(" passes. The second half of a sum such as
            // onScreen("Open " + "Finder") fails, since a plus sign comes before it; such a text
            // has to be written as one literal.
            const QString before = source.left(match.capturedStart()).trimmed();
            EXPECT_TRUE(before.endsWith(QStringLiteral("onScreen(")))
                << file.fileName().toStdString() << ": " << match.captured(0).toStdString();
        }
    }
    EXPECT_GE(files, 10) << "the views' sources are in the resources";
}

} // namespace
