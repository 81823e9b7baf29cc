// Return, Cmd-O, pending actions, jumps, opens and real moves in a temporary tree, with the
// waits on virtual time and every message of an outcome.

#include "panel/MoveModelFixture.h"

#include "fakes/LogLines.h"
#include "search/SearchSettings.h"

#include <cerrno>

namespace paneltest {
namespace {

// The two folders made here serve as destinations in nearly all the tests. Return and Cmd-O are
// called directly as moveToSelected() and openSelected(), and nothing finishes until the test
// advances or drains the virtual time. What the model did is then read from the counters and lists
// of the fixture, from the settings and from the disk.
class MoveModelActionsTest : public MoveModelTest
{
protected:
    // The base set-up has to run first: dir() builds its paths from `root`, which is empty until
    // then.
    void SetUp() override
    {
        MoveModelTest::SetUp();
        invoices = dir("Invoices");
        photos = dir("Photos");
    }
    // Tells only whether the folder has an entry in the usage settings. Recent destinations are
    // stored separately, so tests check both.
    bool usageRecorded(const QString &folder) const
    {
        return SearchSettings::folderUsage().contains(folder);
    }
    QString invoices, photos;
};

// The status a move shows once it has run for 0.7 s without ending. Two tests compare against it,
// so the text is kept in one place.
const QString waitingText =
    QStringLiteral("Waiting for macOS — if a permission prompt appeared, click Allow.");

// Follows one postponed Return from key press to finished move. The query is set without letting
// the debounce pass, so Return finds no results for "inv" and is stored together with that text.
// The answer to that search then releases it.
TEST_F(MoveModelActionsTest, ReturnOnStaleResultsMovesIntoTheFirstResultWhenTheyArrive)
{
    const QString doc = file("Inbox/doc.txt");
    fakes::LogLines log;
    MoveModel &m = make();
    m.setFiles({url(doc)}, std::nullopt, std::nullopt);
    m.setQuery("inv");
    m.moveToSelected();
    EXPECT_EQ(m.pending(), (MoveModel::Pending{MoveModel::PendingAction::move, "inv"}));
    // This sends the search but does not answer it. A search under way must not be enough to start
    // the move.
    vt.advance(0.1);
    EXPECT_EQ(moves, 0);

    // The order matters: the first row, Invoices, is the one the stored Return takes. deliver()
    // also drains the queue, so the whole move has ended when it returns.
    deliver(0, {invoices, photos});
    EXPECT_EQ(m.pending(), std::nullopt);
    EXPECT_TRUE(exists(invoices + "/doc.txt"));
    EXPECT_FALSE(exists(doc));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(sounds, 1);
    ASSERT_EQ(bubbles.size(), 1u);
    EXPECT_EQ(bubbles[0].moved, QList<QUrl>{url(invoices + "/doc.txt")});
    EXPECT_EQ(bubbles[0].total, 1);
    EXPECT_EQ(bubbles[0].folderName, "Invoices");
    EXPECT_EQ(SearchSettings::recentDestinations(), QStringList{invoices});
    EXPECT_TRUE(usageRecorded(invoices));
    EXPECT_FALSE(m.isBusy());

    // Finished well before 0.7 s: the waits never show.
    vt.advance(30);
    EXPECT_EQ(lowers, 0);
    EXPECT_EQ(m.status(), "");
    EXPECT_EQ(m.message(), "");
    EXPECT_EQ(
        log.lines("move:"),
        QStringList(
            {"move: to=" + invoices + " files=[\"" + doc + "\"] dialog=false busy=false",
             "move: done moved=[\"" + invoices + "/doc.txt\"] skipped=[] errors=[] denied=false"}));
}

// A stored Return belongs to the text and selection it was pressed on. Each round breaks that link
// in a different way and then delivers results that would have set off the move if it were still
// pending.
TEST_F(MoveModelActionsTest, PendingMoveIsDroppedByTypingAnArrowOrOtherResults)
{
    enum class Interruption { typing, arrow, otherResults };
    for (Interruption how :
         {Interruption::typing, Interruption::arrow, Interruption::otherResults}) {
        // deliver() takes an index into this list, so it has to start empty for index 0 to mean
        // the first search of the current round.
        searches.clear();
        moves = 0;
        const QString doc = file("Inbox/doc.txt");
        MoveModel &m = make();
        m.setFiles({url(doc)}, std::nullopt, std::nullopt);
        if (how == Interruption::otherResults) type("inv"); // its search runs while "invo" is typed
        m.setQuery("invo");
        m.moveToSelected();
        ASSERT_TRUE(m.pending().has_value());
        switch (how) {
        case Interruption::typing:
            m.setQuery("pho");
            break;
        case Interruption::arrow:
            m.moveSelection(1);
            break;
        case Interruption::otherResults:
            // Answers the search for "inv" while the pending Return waits for "invo". The results
            // are accepted and shown, but they must not be taken for the awaited ones.
            deliver(0, {invoices});
            EXPECT_EQ(m.resultsQuery(), "inv");
            break;
        }
        // Lets the debounce of the latest text pass, so that its search exists before it is
        // answered below.
        vt.advance(0.1);
        EXPECT_EQ(m.pending(), std::nullopt) << int(how);
        // The last search is the one for the current text. In the otherResults round that is index
        // 1 ("invo"), because index 0 was "inv".
        deliver(searches.size() - 1, {photos, invoices});
        EXPECT_EQ(moves, 0) << int(how);
        EXPECT_TRUE(exists(doc));
    }
}

// Cmd-O waits for results as Return does. It answers true at once, although nothing has opened
// yet, because the request was accepted and kept. With a file loaded, the zero move count shows
// that the pending action kept its kind.
TEST_F(MoveModelActionsTest, CmdOOnStaleResultsOpensWhenTheyArrive)
{
    MoveModel &m = make();
    m.setFiles({url(file("doc.txt"))}, std::nullopt, std::nullopt);
    m.setQuery("pho");
    EXPECT_TRUE(m.openSelected());
    EXPECT_TRUE(opened.empty());
    vt.advance(0.1);
    deliver(0, {photos});
    EXPECT_EQ(opened, (std::vector<std::pair<QString, QString>>{{photos, "pcmanfm"}}));
    EXPECT_EQ(moves, 0);
}

// While the folder is being listed the results count as stale, which would normally postpone
// Return. The here row stands for the entered folder itself, already known, so the move need not
// wait for the listing.
TEST_F(MoveModelActionsTest, ReturnOnTheHereRowWhileListingMovesAtOnce)
{
    dir("Invoices/2026");
    const QString doc = file("Inbox/doc.txt");
    MoveModel &m = make();
    m.setFiles({url(doc)}, std::nullopt, std::nullopt);
    m.enter(url(invoices));
    ASSERT_TRUE(m.isLoading());
    ASSERT_TRUE(m.resultsAreStale());
    m.moveToSelected();
    EXPECT_TRUE(m.isBusy());
    vt.drain();
    EXPECT_TRUE(exists(invoices + "/doc.txt"));
    EXPECT_EQ(closes, 1);
}

// Without files there is nothing to move, so Return opens the selected folder instead. That still
// counts as a use: the folder goes to the front of the recents and its usage count becomes 1.
TEST_F(MoveModelActionsTest, ReturnWithNoFilesOpensTheFolderAndRecordsItsUse)
{
    recents = {invoices, photos};
    fakes::LogLines log;
    MoveModel &m = make();
    m.moveSelection(1);
    m.moveToSelected();
    EXPECT_EQ(opened, (std::vector<std::pair<QString, QString>>{{photos, "pcmanfm"}}));
    EXPECT_EQ(closes, 1);
    // Photos was second in the stored list. Using it moves it to the front without leaving a
    // duplicate behind.
    EXPECT_EQ(SearchSettings::recentDestinations(), QStringList({photos, invoices}));
    ASSERT_TRUE(usageRecorded(photos));
    EXPECT_EQ(SearchSettings::folderUsage().value(photos).count, 1);
    // An exact comparison works because the fixture installs the virtual time as the clock service
    // too.
    EXPECT_EQ(SearchSettings::folderUsage().value(photos).lastUsed, vt.now());
    EXPECT_EQ(log.lines("open:"), QStringList{"open: folder=" + photos + " app=pcmanfm"});
}

// `answer` is what openSelected() returns and `opens` is whether a folder was really opened. In
// jump mode both are false, so Cmd-O does nothing there.
TEST_F(MoveModelActionsTest, CmdOByMode)
{
    recents = {photos};
    struct Case
    {
        PanelMode mode;
        bool answer;
        bool opens;
    } cases[] = {{PanelMode::move, true, true},
                 {PanelMode::open, true, true},
                 {PanelMode::jump, false, false}};
    for (const Case &c : cases) {
        opened.clear();
        MoveModel &m = make();
        if (c.mode == PanelMode::move)
            m.setFiles({url(file("doc.txt"))}, std::nullopt, std::nullopt);
        if (c.mode == PanelMode::jump) m.setDialog(DialogTarget{7, "Editor", false});
        ASSERT_EQ(m.mode(), c.mode);
        EXPECT_EQ(m.openSelected(), c.answer);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
    }
    opened.clear();
    // make() writes this list to the settings, so it has to be emptied before the next model is
    // built. That model then has no row to open.
    recents.clear();
    EXPECT_FALSE(make().openSelected()); // no folder to open
}

// Files and a dialog are both set, and the dialog wins: Return sends the dialog to the folder and
// leaves the file where it is. The folder still counts as used, so Invoices moves ahead of Photos
// in the recents.
TEST_F(MoveModelActionsTest, JumpModeClosesAndPointsTheDialogMovingNothing)
{
    recents = {photos, invoices};
    const QString doc = file("Inbox/doc.txt");
    MoveModel &m = make();
    m.setFiles({url(doc)}, std::nullopt, std::nullopt);
    const DialogTarget target{321, "Editor", true};
    m.setDialog(target);
    m.moveSelection(1);
    m.moveToSelected();
    vt.drain();
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0].first, target);
    EXPECT_EQ(jumps[0].second, invoices);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(moves, 0);
    EXPECT_TRUE(exists(doc));
    EXPECT_EQ(SearchSettings::recentDestinations(), QStringList({invoices, photos}));
    EXPECT_TRUE(usageRecorded(invoices));
}

// Covers a dialog that needs typed keys, one that does not, and a check whose answer comes too
// late. The notice may appear only after the check has answered, and only while that dialog is
// still the target.
TEST_F(MoveModelActionsTest, ADialogWhoseKeystrokeCannotBeSentIsNamedAndGetsThePathToPaste)
{
    recents = {photos, invoices};
    const DialogTarget open{77, "Viewer", false}, save{78, "Editor", true};
    // Has to be set before make(), because services() connects the key check and the clipboard
    // only when this function exists.
    needsKeys = [&](const DialogTarget &t) { return t == open; };
    const QString notice = QStringLiteral("This dialog needs Ctrl+L typed in it: choose a folder, "
                                          "then paste its path there with Ctrl+V.");
    struct Case
    {
        DialogTarget target;
        bool filesBeforeAnswer; // the hotkey pressed again, over no dialog, before the check ends
        QString message;
        QStringList pasted;
    } cases[] = {
        {open, false, notice, {invoices + "/"}},
        {save, false, QString(), {}},
        {open, true, QString(), {}},
    };
    for (const Case &c : cases) {
        clipboard.clear();
        jumps.clear();
        MoveModel &m = make();
        m.setDialog(c.target);
        EXPECT_EQ(m.message(), QString()); // not before the check has answered
        if (c.filesBeforeAnswer) m.setFiles({}, std::nullopt, std::nullopt);
        vt.drain();
        if (c.filesBeforeAnswer) {
            // Only the dialog's notice is ruled out here, since setFiles() with no files puts up a
            // message of its own, "Nothing selected."
            EXPECT_NE(m.message(), notice);
            continue;
        }
        EXPECT_EQ(m.message(), c.message);
        m.moveSelection(1);
        m.moveToSelected();
        vt.drain();
        // The copied path ends in a slash, as in Invoices/, and for the dialog that needs no
        // typing the clipboard stays untouched.
        EXPECT_EQ(clipboard, c.pasted);
        ASSERT_EQ(jumps.size(), 1u); // the jump still runs, and its log says where it ended
    }
}

// The file already lies in the destination, so the mover runs once but moves nothing and reports
// no error. The panel closes as after a success, without sound or bubble, and the folder is still
// recorded as used.
TEST_F(MoveModelActionsTest, EverythingAlreadyThereClosesQuietlyAndCountsAsAUse)
{
    const QString doc = file("Invoices/doc.txt");
    MoveModel &m = make();
    m.setFiles({url(doc)}, std::nullopt, std::nullopt);
    m.move(url(invoices));
    vt.drain();
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(sounds, 0);
    EXPECT_TRUE(bubbles.empty());
    EXPECT_EQ(SearchSettings::recentDestinations(), QStringList{invoices});
    EXPECT_TRUE(usageRecorded(invoices));
}

// One of three files fails, once with a full disk and once with a refused permission. Both keep
// the panel open with the failed file. Only the refusal adds the hint and the button for granting
// access.
TEST_F(MoveModelActionsTest, SomeFailedKeepsThePanelOpenWithWhatIsLeft)
{
    struct Case
    {
        int err;
        QString detail;
    } cases[] = {{ENOSPC, ""}, {EACCES, "Turn on Kestrin under Full Disk Access to allow this."}};
    for (const Case &c : cases) {
        SearchSettings::setRecentDestinations({});
        const QString one = file("Inbox/one.txt"), two = file("Inbox/two.txt"),
                      three = file("Inbox/three.txt");
        // Fails by source path, so one.txt and three.txt really move and only two.txt stays
        // behind.
        ops.failMove = [&](const QString &from,
                           const QString &) -> std::optional<platform::FileError> {
            if (from == two) return platform::FileError::posix(c.err, two);
            return std::nullopt;
        };
        sounds = closes = refocuses = 0;
        bubbles.clear();
        MoveModel &m = make();
        m.setFiles({url(one), url(two), url(three)}, std::nullopt, std::nullopt);
        m.move(url(invoices));
        vt.drain();
        // The moved files leave the list, so pressing Return again would retry only the one that
        // failed.
        EXPECT_EQ(m.files(), QList<QUrl>{url(two)}) << c.err;
        EXPECT_EQ(closes, 0);
        EXPECT_EQ(refocuses, 1);
        EXPECT_EQ(sounds, 1);
        ASSERT_EQ(bubbles.size(), 1u);
        EXPECT_EQ(bubbles[0].moved.size(), 2);
        EXPECT_EQ(bubbles[0].total, 3);
        EXPECT_TRUE(m.message().startsWith("Moved 2 of 3 files. ")) << m.message().toStdString();
        EXPECT_TRUE(m.message().contains("two.txt")) << m.message().toStdString();
        EXPECT_EQ(m.messageDetail(), c.detail);
        EXPECT_EQ(m.messageAction().has_value(), c.err == EACCES);
        EXPECT_EQ(SearchSettings::recentDestinations(), QStringList{invoices});
        EXPECT_FALSE(m.isBusy());
        // The next round creates the same three files again. If these copies stayed in Invoices,
        // one.txt and three.txt would clash, the fixture would answer skip, and the count of two
        // moved files would be wrong.
        QFile::remove(invoices + "/one.txt");
        QFile::remove(invoices + "/three.txt");
    }
}

// When every file is refused, the two errors become one message naming the folder that holds the
// files, Inbox, and not the destination. Nothing moved, so there is no sound and no recorded use,
// and both files stay loaded for another try.
TEST_F(MoveModelActionsTest, PermissionRefusedNamesTheBlockedFolder)
{
    recents = {invoices};
    const QString one = file("Inbox/one.txt"), two = file("Inbox/two.txt");
    ops.failMove = [](const QString &from, const QString &) {
        return std::optional(platform::FileError::posix(EACCES, from));
    };
    MoveModel &m = make();
    m.setFiles({url(one), url(two)}, std::nullopt, std::nullopt);
    m.moveToSelected();
    vt.drain();
    EXPECT_EQ(m.message(), "macOS blocked Kestrin from accessing “Inbox”.");
    EXPECT_EQ(m.messageDetail(), "Turn on Kestrin under Full Disk Access, then try again.");
    EXPECT_EQ(m.messageAction(), (MessageAction{"Grant Access…", MoveModel::fullDiskAccessURL()}));
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(refocuses, 1);
    EXPECT_EQ(sounds, 0);
    EXPECT_EQ(SearchSettings::recentDestinations(), recents);
    // The recents cannot prove this alone, because Invoices was in that list from the start. The
    // usage record would show a wrongly counted move.
    EXPECT_FALSE(usageRecorded(invoices));
    EXPECT_EQ(m.files().size(), 2);
}

// Errors other than a refused permission are not merged: each file gets its own line, in the order
// of the files, and no button is offered. Only the start of each line is compared, as the rest is
// the error's own text.
TEST_F(MoveModelActionsTest, OtherFailuresListEveryMessage)
{
    recents = {invoices};
    const QString one = file("Inbox/one.txt"), two = file("Inbox/two.txt");
    ops.failMove = [](const QString &from, const QString &) {
        return std::optional(platform::FileError::posix(ENOSPC, from));
    };
    MoveModel &m = make();
    m.setFiles({url(one), url(two)}, std::nullopt, std::nullopt);
    m.moveToSelected();
    vt.drain();
    const QStringList lines = m.message().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Couldn't move one.txt: "));
    EXPECT_TRUE(lines[1].startsWith("Couldn't move two.txt: "));
    EXPECT_EQ(m.messageAction(), std::nullopt);
    EXPECT_EQ(refocuses, 1);
}

// The replaced mover plays the part of a slow move: the test advances the time inside it, while
// the model is busy. The steps add up to 0.69 s, still quiet, then 0.70 s, when the panel is
// lowered, and 20 s, when the blocked message appears.
TEST_F(MoveModelActionsTest, SlowMoveWaitsThenShowsTheBlockedMessage)
{
    recents = {invoices};
    const QString doc = file("Inbox/doc.txt");
    MoveModel &m = make();
    m.setFiles({url(doc)}, std::nullopt, std::nullopt);
    mover = [&](const QList<QUrl> &files, const QUrl &folder, const Mover::ResolveClash &resolve) {
        EXPECT_EQ(m.status(), "Moving…");
        m.cancel(); // Escape
        EXPECT_EQ(m.status(), "Moving… please wait");
        // Must be ignored while busy. The proof comes at the end, where the mover has been called
        // only once.
        m.moveToSelected(); // a second Return
        EXPECT_FALSE(m.openSelected());
        vt.advance(0.69);
        EXPECT_EQ(lowers, 0);
        vt.advance(0.01);
        EXPECT_EQ(m.status(), waitingText);
        EXPECT_EQ(lowers, 1);
        EXPECT_EQ(m.message(), "");
        vt.advance(19.3);
        EXPECT_EQ(m.message(), "macOS is blocking access to this folder.");
        EXPECT_EQ(m.messageDetail(),
                  "Kestrin keeps waiting. Click Allow in the prompt, or grant Full Disk Access.");
        EXPECT_EQ(m.messageAction(),
                  (MessageAction{"Grant Access…", MoveModel::fullDiskAccessURL()}));
        // Only now does the real move run. Its success has to clear both the waiting status and
        // the blocked message.
        return Mover::move(files, folder, resolve);
    };
    m.moveToSelected();
    vt.drain();
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(closes, 1); // Escape did not close; the finished move did
    EXPECT_FALSE(m.isBusy());
    EXPECT_EQ(m.status(), "");
    EXPECT_EQ(m.message(), "");
    EXPECT_GE(restores, 1);
    EXPECT_TRUE(exists(invoices + "/doc.txt"));
}

// The move has already waited 1 s, past the 0.7 s limit, when the clash comes up. The model must
// restore the panel and go back to the plain status before it asks, so that the question is not
// put under a lowered panel.
TEST_F(MoveModelActionsTest, ClashQuestionEndsTheWaitingStateFirst)
{
    recents = {invoices};
    const QString doc = file("Inbox/doc.txt");
    file("Invoices/doc.txt");
    MoveModel &m = make();
    m.setFiles({url(doc)}, std::nullopt, std::nullopt);
    QString statusAtQuestion;
    // Starts at -1, so a question that was never asked cannot be mistaken for one asked with no
    // restore.
    int restoresAtQuestion = -1;
    mover = [&](const QList<QUrl> &files, const QUrl &folder, const Mover::ResolveClash &resolve) {
        vt.advance(1);
        EXPECT_EQ(m.status(), waitingText);
        return Mover::move(files, folder, [&](const QUrl &target) {
            const ClashAnswer answer = resolve(target);
            statusAtQuestion = m.status();
            restoresAtQuestion = restores;
            // Without the stop, this pause would take the move past the 20 s mark and bring up the
            // blocked message.
            vt.advance(30); // the user thinks; the waits were stopped
            EXPECT_EQ(m.message(), "");
            return answer;
        });
    };
    m.moveToSelected();
    vt.drain();
    ASSERT_EQ(clashes.size(), 1u);
    EXPECT_EQ(clashes[0].first, url(invoices + "/doc.txt"));
    EXPECT_FALSE(clashes[0].second);
    EXPECT_EQ(statusAtQuestion, "Moving…");
    EXPECT_EQ(restoresAtQuestion, 1);
    EXPECT_TRUE(exists(doc)); // the fake answer was skip
    EXPECT_EQ(closes, 1);
}

// Once the model is gone, the move still runs to its end and still puts its question, but nothing
// may reach the panel or the settings.
TEST_F(MoveModelActionsTest, ModelDestroyedMidMoveIsHarmless)
{
    recents = {invoices};
    const QString doc = file("Inbox/doc.txt");
    file("Invoices/doc.txt");
    MoveModel &m = make();
    m.setFiles({url(doc)}, std::nullopt, std::nullopt);
    mover = [&](const QList<QUrl> &files, const QUrl &folder, const Mover::ResolveClash &resolve) {
        // From here on `m` refers to a destroyed object and must not be used. The recording
        // functions belong to the fixture, so they stay valid.
        model.reset(); // the panel closed under the move
        return Mover::move(files, folder, resolve);
    };
    m.moveToSelected();
    // Long enough to pass both the 0.7 s and the 20 s limits, so a timer left behind by the model
    // would fire here.
    vt.advance(30);
    EXPECT_EQ(clashes.size(), 1u); // the user is still asked about the clash
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(SearchSettings::recentDestinations(), recents);
}

// Each row gives the input of setFiles() and everything the panel shows for it. A missing
// permission offers a settings button, while an empty selection explains what to do and looks up
// the icon of the app, if one is named. Once there are files, the app name has no effect.
TEST_F(MoveModelActionsTest, NoticesOfSetFiles)
{
    using TargetResolver::Notice;
    // The key combination comes from hotKeyDisplayString in the fixture, so the two have to be
    // changed together.
    const QString detail = "Select a file in Finder, or open a document, then press ⌃⌥M.";
    struct Case
    {
        std::optional<Notice> notice;
        std::optional<QString> appName;
        bool withFiles;
        QString message;
        QString subtitle;
        QString detail;
        std::optional<MessageAction> action;
        QStringList iconLookups;
    } cases[] = {
        {Notice::finderNotAuthorized,
         std::nullopt,
         false,
         "Kestrin isn't allowed to read your Finder selection.",
         "",
         "",
         MessageAction{"Open Settings…", MoveModel::automationSettingsURL()},
         {}},
        {Notice::finderNothingSelected,
         std::nullopt,
         false,
         "Nothing selected in Finder.",
         "Nothing selected in Finder — select a file first to move it.",
         detail,
         std::nullopt,
         {"Finder"}},
        {Notice::nothingSelected,
         QString("Preview"),
         false,
         "Nothing selected in the Preview app.",
         "Nothing selected in the Preview app — select a file first to move it.",
         detail,
         std::nullopt,
         {"Preview"}},
        {Notice::nothingSelected,
         std::nullopt,
         false,
         "Nothing selected.",
         "Nothing selected — select a file first to move it.",
         detail,
         std::nullopt,
         {}},
        {std::nullopt,
         std::nullopt,
         false,
         "Nothing selected.",
         "Nothing selected — select a file first to move it.",
         detail,
         std::nullopt,
         {}},
        {std::nullopt, QString("Preview"), true, "", "", "", std::nullopt, {}},
    };
    const QString doc = file("doc.txt");
    for (const Case &c : cases) {
        iconLookups.clear();
        MoveModel &m = make();
        m.setFiles(c.withFiles ? QList<QUrl>{url(doc)} : QList<QUrl>{}, c.notice, c.appName);
        EXPECT_EQ(m.message(), c.message);
        EXPECT_EQ(m.openSubtitle(), c.subtitle);
        EXPECT_EQ(m.messageDetail(), c.detail);
        EXPECT_EQ(m.messageAction(), c.action);
        EXPECT_EQ(iconLookups, c.iconLookups);
        EXPECT_EQ(m.noticeInHeader(), !c.withFiles);
    }
}

TEST_F(MoveModelActionsTest, NothingSelectedMessage)
{
    EXPECT_EQ(MoveModel::nothingSelectedMessage(std::nullopt), "Nothing selected.");
    // An empty name counts as no name, which avoids a sentence with a gap where the app should be.
    EXPECT_EQ(MoveModel::nothingSelectedMessage(QString()), "Nothing selected.");
    EXPECT_EQ(MoveModel::nothingSelectedMessage(QString("Finder")), "Nothing selected in Finder.");
    EXPECT_EQ(MoveModel::nothingSelectedMessage(QString("Preview")),
              "Nothing selected in the Preview app.");
}

// New files must undo two things at once: the folder being browsed and the notice left by the
// previous call. The panel then shows the recents again, as it does when first opened.
TEST_F(MoveModelActionsTest, NewFilesLeaveBrowseModeAndClearTheMessage)
{
    recents = {invoices};
    fakes::LogLines log;
    MoveModel &m = make();
    m.setFiles({}, TargetResolver::Notice::finderNotAuthorized, std::nullopt);
    m.enter(url(invoices));
    vt.drain();
    const QString doc = file("doc.txt");
    m.setFiles({url(doc)}, std::nullopt, std::nullopt);
    // Gives any listing or search still under way the time to arrive, so a late answer that
    // overwrote the recents would be noticed.
    vt.advance(1);
    EXPECT_TRUE(m.browse().path.isEmpty());
    EXPECT_EQ(m.browse().snapshot, std::nullopt);
    EXPECT_TRUE(m.showingRecents());
    EXPECT_EQ(m.results(), rows(recents));
    EXPECT_EQ(m.message(), "");
    EXPECT_EQ(m.messageAction(), std::nullopt);
    EXPECT_EQ(log.lines("panel:"), QStringList({"panel: files=[] notice=finderNotAuthorized",
                                                "panel: files=[\"" + doc + "\"] notice=nil"}));
}

} // namespace
} // namespace paneltest
