// Searching as the user types, recents, late results and the selection after results.

#include "panel/MoveModelFixture.h"

#include <QPointer>

namespace paneltest {
namespace {

// With an empty query the model is settled from the start: the recents are its rows, none of them
// count as stale, and nothing is loading.
TEST_F(MoveModelTest, FreshModelShowsRecentsWithRowZeroSelected)
{
    recents = {dir("Invoices"), dir("Photos")};
    MoveModel &m = make();
    // One virtual second is ten times the 0.1 s a typed query waits, so the empty search list
    // below is not merely a search that has yet to start.
    vt.advance(1);
    EXPECT_EQ(m.results(), rows(recents));
    EXPECT_EQ(m.selectedIndex(), 0);
    EXPECT_TRUE(m.showingRecents());
    EXPECT_FALSE(m.isLoading());
    EXPECT_FALSE(m.resultsAreStale());
    EXPECT_TRUE(searches.empty());
    EXPECT_EQ(m.selectedURL(), url(recents.first()));
}

TEST_F(MoveModelTest, SettledTextStartsOneSearchAndBlanksAddNone)
{
    MoveModel &m = make();
    m.setQuery("rep");
    vt.advance(0.05);
    m.setQuery("repo");
    EXPECT_TRUE(m.resultsAreStale()); // from the first keystroke on
    // A new keystroke restarts the 0.1 s wait. "rep" at 0 s would have searched at 0.1 s, but
    // "repo" at 0.05 s moves that to 0.15 s: at 0.149 s nothing has started, and one millisecond
    // later there is one search.
    vt.advance(0.099);
    EXPECT_TRUE(searches.empty());
    vt.advance(0.001);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].text, "repo");
    // No folder has been entered, so the search has no folder to stay within.
    EXPECT_EQ(searches[0].within, std::nullopt);
    EXPECT_TRUE(m.isLoading());
    EXPECT_FALSE(m.showingRecents());

    // Blanks at either end, a tab included, are trimmed before the text is compared with the
    // settled query, so both of these settle as "repo" again.
    type("repo ");
    type("\trepo");
    EXPECT_EQ(searches.size(), 1u);
    EXPECT_EQ(m.settledQuery(), "repo");

    // A line break is not a blank: it makes another query.
    type("repo\n");
    EXPECT_EQ(searches.size(), 2u);
}

TEST_F(MoveModelTest, LateResultsOfAnOlderQueryAreIgnored)
{
    const QString alpha = dir("alpha"), beta = dir("beta");
    MoveModel &m = make();
    type("alpha");
    type("beta");
    ASSERT_EQ(searches.size(), 2u);

    // The two requests wait side by side and can be answered in either order. An answer to "alpha"
    // may neither fill the list nor end the loading state, or the user would see the wrong folders
    // under "beta".
    deliver(0, {alpha});
    EXPECT_TRUE(m.results().isEmpty());
    EXPECT_TRUE(m.isLoading());
    EXPECT_TRUE(m.resultsAreStale());

    deliver(1, {beta});
    EXPECT_EQ(m.results(), rows({beta}));
    EXPECT_FALSE(m.isLoading());
    // The rows are published together with the query they answer, which tells whether they still
    // fit the text.
    EXPECT_EQ(m.resultsQuery(), "beta");
    EXPECT_FALSE(m.resultsAreStale());
    EXPECT_FALSE(m.showingRecents());
}

TEST_F(MoveModelTest, ClearingTheQueryShowsRecentsAgain)
{
    recents = {dir("Recent")};
    MoveModel &m = make();
    type("x");
    deliver(0, {dir("x1"), dir("x2")});
    // Leaves row 0, so that the check for row 0 below proves that clearing the query resets the
    // selection.
    m.setSelectedIndex(1);
    // The count is taken here because typing "x" may have cancelled something already. What
    // matters is that clearing adds at least one cancel.
    const int cancelsBefore = cancels;
    // Two blanks settle as the empty query, which brings back the recents without a second search.
    type("  ");
    EXPECT_TRUE(m.showingRecents());
    EXPECT_EQ(m.results(), rows(recents));
    EXPECT_EQ(m.selectedIndex(), 0);
    EXPECT_EQ(m.settledQuery(), "");
    EXPECT_GT(cancels, cancelsBefore);
    EXPECT_EQ(searches.size(), 1u);
}

TEST_F(MoveModelTest, SelectionAfterResults)
{
    const QString base = dir("base");
    const QString a = dir("base/a1"), b = dir("base/a2");
    struct Case
    {
        bool browsing;
        QStringList found;
        // Counts from the top of the list, the here row included: while browsing, the here row is
        // 0 and the first result is 1.
        int selected;
    } cases[] = {
        {false, {a, b}, 0}, {false, {}, 0},
        {true, {a, b}, 1},                 // the first result, never the here row
        {true, {a}, 1},     {true, {}, 0}, // nothing found: the here row
    };
    for (const Case &c : cases) {
        // The recorded searches carry over from one case to the next, so they are emptied to make
        // index 0 this case's own search.
        searches.clear();
        MoveModel &m = make();
        if (c.browsing) {
            m.enter(url(base));
            // Entering a folder queues its listing in the background. It has to finish before the
            // typing starts.
            vt.drain();
        }
        type("a");
        ASSERT_EQ(searches.size(), 1u);
        // A search made while browsing is limited to the folder that was entered.
        EXPECT_EQ(searches[0].within, c.browsing ? std::optional(base) : std::nullopt);
        deliver(0, c.found);
        EXPECT_EQ(m.selectedIndex(), c.selected) << c.browsing << " " << c.found.size();
        // The here row stays above the results: two folders found while browsing make three rows,
        // and none found still leaves one.
        EXPECT_EQ(m.rowCount(), c.found.size() + (c.browsing ? 1 : 0));
    }
}

TEST_F(MoveModelTest, DerivedValuesOfTheHereRowAndTheMode)
{
    const QString base = dir("base");
    MoveModel &m = make();
    EXPECT_EQ(m.mode(), PanelMode::open);
    EXPECT_TRUE(m.noticeInHeader());

    m.enter(url(base));
    vt.drain();
    EXPECT_TRUE(m.hereRowSelected());
    // The here row stands for the browsed folder itself. It therefore has a URL to act on, but no
    // folder among the results.
    EXPECT_EQ(m.selectedFolder(), std::nullopt);
    EXPECT_EQ(m.selectedURL(), url(base));
    m.setQuery("x"); // typed but not settled: no longer the here row
    EXPECT_FALSE(m.hereRowSelected());

    // Files to move switch the mode from open to move.
    m.setFiles({url(file("doc.txt"))}, std::nullopt, std::nullopt);
    EXPECT_EQ(m.mode(), PanelMode::move);
    EXPECT_FALSE(m.noticeInHeader());
    // A dialog target replaces the files: the list is emptied and the mode becomes jump, not move.
    m.setDialog(DialogTarget{42, "Editor", true});
    EXPECT_TRUE(m.files().isEmpty());
    EXPECT_EQ(m.mode(), PanelMode::jump);
    EXPECT_FALSE(m.noticeInHeader());
}

TEST_F(MoveModelTest, ModelDestroyedMidSearchOrListingIsHarmless)
{
    const QString base = dir("base");
    dir("base/child");
    make();
    type("q");
    ASSERT_EQ(searches.size(), 1u);
    model->enter(url(base)); // a listing now waits on the background queue
    // The model goes while its search is unanswered and its listing is still queued, so both
    // answers will arrive with no model to take them.
    model.reset();
    // The completion is held by the test's record of the search, so it outlives the model and must
    // cope with its absence.
    searches[0].completion(rows({base}));
    vt.advance(1);
    // The queued listing still runs without the model. Only its answer has nowhere to go.
    EXPECT_EQ(listed, QStringList{base});
}

TEST_F(MoveModelTest, ViewsReadAndFollowThePublishedFields)
{
    const QString work = dir("Work"), reports = dir("Work/Reports");
    MoveModel &m = make();
    int queries = 0, loading = 0, derived = 0;
    QObject::connect(&m, &MoveModel::queryChanged, [&] { ++queries; });
    QObject::connect(&m, &MoveModel::isLoadingChanged, [&] { ++loading; });
    QObject::connect(&m, &MoveModel::derivedChanged, [&] { ++derived; });
    // Writes through Qt's property system, the way a QML view does. Setting the same text again on
    // the next line must not signal a second change.
    m.setProperty("query", "rep");
    m.setQuery("rep");
    vt.advance(0.1);
    EXPECT_EQ(queries, 1);
    // One signal, for the change from idle to loading. The search has not been answered yet.
    EXPECT_EQ(loading, 1);
    EXPECT_GT(derived, 0);
    EXPECT_TRUE(m.property("resultsAreStale").toBool());

    // Built by hand instead of with rows(), because the depth and the parent are read back below.
    searches[0].completion({FolderResult{work, 0, std::nullopt}, FolderResult{reports, 1, work}});
    const QVariantList rows = m.property("results").toList();
    ASSERT_EQ(rows.size(), 2);
    // Views get each row as a map. The name is the last part of the path, so "Work/Reports" gives
    // "Reports".
    const QVariantMap row = rows[1].toMap();
    EXPECT_EQ(row["name"].toString(), "Reports");
    EXPECT_EQ(row["url"].toUrl(), url(reports));
    EXPECT_EQ(row["depthLevel"].toInt(), 1);
    EXPECT_EQ(row["parent"].toString(), work);
    EXPECT_FALSE(m.property("resultsAreStale").toBool());
    EXPECT_EQ(m.property("rowCount").toInt(), 2);
    EXPECT_EQ(m.property("selectedURL").toUrl(), url(work));
    EXPECT_EQ(m.property("mode").value<PanelMode>(), PanelMode::open);

    m.setFiles({}, TargetResolver::Notice::finderNotAuthorized, std::nullopt);
    EXPECT_EQ(m.property("messageAction").toMap()["title"].toString(), "Open Settings…");
    m.setDialog(DialogTarget{9, "Editor", true});
    EXPECT_EQ(m.property("dialogTarget").toMap()["appName"].toString(), "Editor");
    // The dialog also removes the notice set just before, and with it the message's button.
    EXPECT_TRUE(m.property("messageAction").toMap().isEmpty());
    EXPECT_EQ(m.property("mode").value<PanelMode>(), PanelMode::jump);
    m.enter(url(work));
    vt.drain();
    EXPECT_EQ(m.property("browse").toMap()["path"].toStringList(), QStringList{work});
    m.probeChildren(url(reports));
    vt.drain();
    // The folder is empty, so false is stored under its path. A path not yet probed would give an
    // invalid QVariant, which differs from false.
    EXPECT_EQ(m.property("hasChildren").toMap().value(reports), QVariant(false));
}

} // namespace
} // namespace paneltest
