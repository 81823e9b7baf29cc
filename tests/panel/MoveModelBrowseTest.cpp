// Browse mode over real listings of a temporary tree.

#include "panel/MoveModelFixture.h"

#include "fakes/LogLines.h"

namespace paneltest {
namespace {

class MoveModelBrowseTest : public MoveModelTest
{
protected:
    void SetUp() override
    {
        MoveModelTest::SetUp();
        a = dir("A");
        b = dir("A/B");
        c = dir("A/C");
        d = dir("A/B/D");
        dir("A/B/D/E");
        empty = dir("Empty");
    }
    QString a, b, c, d, empty;
};

TEST_F(MoveModelBrowseTest, LeavingRestoresTheSearchWithoutSearchingAgain)
{
    const QString p1 = dir("proj-one"), p2 = dir("proj-two");
    MoveModel &m = make();
    type("proj");
    deliver(0, {p1, p2, a});
    m.moveSelection(2);
    const QList<FolderResult> before = m.results();

    m.enter(url(a));
    EXPECT_EQ(m.query(), "");
    EXPECT_TRUE(m.isLoading());
    vt.advance(1);
    EXPECT_EQ(m.results(), rows({b, c}));
    EXPECT_EQ(m.selectedIndex(), 0);

    m.back();
    vt.advance(1);
    EXPECT_TRUE(m.browse().path.isEmpty());
    EXPECT_EQ(m.browse().snapshot, std::nullopt);
    EXPECT_EQ(m.results(), before);
    EXPECT_EQ(m.query(), "proj");
    EXPECT_EQ(m.selectedIndex(), 2);
    EXPECT_EQ(m.resultsQuery(), "proj");
    EXPECT_FALSE(m.resultsAreStale());
    EXPECT_EQ(searches.size(), 1u);
}

TEST_F(MoveModelBrowseTest, LeftListsTheParentWithTheFolderLeftSelected)
{
    fakes::LogLines log;
    MoveModel &m = make();
    m.enter(url(a));
    vt.drain();
    m.enter(url(c));
    vt.drain();
    EXPECT_EQ(m.browse().path, QStringList({a, c}));
    EXPECT_TRUE(m.results().isEmpty()); // an empty folder: only the here row
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_TRUE(m.hereRowSelected());

    m.back();
    vt.drain();
    EXPECT_EQ(m.results(), rows({b, c}));
    EXPECT_EQ(m.selectedIndex(), 2); // C is the second subfolder: row 2 after the here row
    EXPECT_EQ(m.selectedURL(), url(c));
    EXPECT_EQ(log.lines("browse:"),
              QStringList({"browse: enter " + a, "browse: enter " + c, "browse: back"}));
}

TEST_F(MoveModelBrowseTest, BreadcrumbJumpKeepsOneFolderAndLeftLeaves)
{
    recents = {empty};
    MoveModel &m = make();
    m.enter(url(a));
    m.enter(url(b));
    m.enter(url(d));
    vt.drain();
    m.jump(url(b));
    vt.drain();
    EXPECT_EQ(m.browse().path, QStringList{b});
    EXPECT_EQ(m.results(), rows({d}));
    m.back();
    vt.drain();
    EXPECT_TRUE(m.browse().path.isEmpty());
    EXPECT_TRUE(m.showingRecents());
    EXPECT_EQ(m.results(), rows(recents));

    m.back();       // nothing left to leave
    m.jump(url(a)); // only while browsing
    vt.drain();
    EXPECT_TRUE(m.browse().path.isEmpty());
    EXPECT_EQ(m.results(), rows(recents));
}

TEST_F(MoveModelBrowseTest, ListingOvertakenByLeavingIsDropped)
{
    recents = {empty};
    MoveModel &m = make();
    m.enter(url(a));
    m.back(); // A's listing is still on the background queue
    vt.drain();
    EXPECT_EQ(listed, QStringList{a});
    EXPECT_TRUE(m.showingRecents());
    EXPECT_EQ(m.results(), rows(recents));
    EXPECT_FALSE(m.isLoading());
}

TEST_F(MoveModelBrowseTest, TypingSearchesInsideAndClearingListsAgain)
{
    MoveModel &m = make();
    m.enter(url(a));
    vt.drain();
    type("d");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].within, a);
    deliver(0, {d});
    EXPECT_EQ(m.results(), rows({d}));

    listed.clear();
    type("");
    vt.drain();
    EXPECT_EQ(listed, QStringList{a});
    EXPECT_EQ(m.results(), rows({b, c}));
    EXPECT_EQ(m.resultsQuery(), "");
    EXPECT_TRUE(m.hereRowSelected());
}

// The same text typed again right after the screen changed under it (a folder entered, new
// files handed in) searches again: the results on screen were not computed for it.
TEST_F(MoveModelBrowseTest, SameTextRightAfterTheScreenChangedSearchesAgain)
{
    MoveModel &m = make();
    type("d");
    ASSERT_EQ(searches.size(), 1u);
    deliver(0, {d});
    m.enter(url(a));
    vt.advance(0.05);
    type("d"); // within the debounce of the entry's empty text
    vt.drain();
    ASSERT_EQ(searches.size(), 2u) << "a search inside the folder";
    EXPECT_EQ(searches[1].within, a);
    deliver(1, {d});
    EXPECT_EQ(m.resultsQuery(), "d");

    m.setFiles({}, std::nullopt, QString("Files"));
    vt.advance(0.05);
    type("d");
    vt.drain();
    ASSERT_EQ(searches.size(), 3u) << "recents replaced the results";
    EXPECT_EQ(searches[2].within, std::nullopt);
}

TEST_F(MoveModelBrowseTest, EachFolderIsProbedOncePerBrowse)
{
    MoveModel &m = make();
    m.enter(url(a));
    vt.drain();
    listed.clear();
    m.probeChildren(url(b));
    m.probeChildren(url(b)); // scrolled out and back in while the probe runs
    m.probeChildren(url(c));
    EXPECT_TRUE(m.probing().contains(b));
    vt.drain();
    EXPECT_EQ(listed, QStringList({b, c}));
    EXPECT_EQ(m.hasChildren().value(b), true);
    EXPECT_EQ(m.hasChildren().value(c), false);
    m.probeChildren(url(b));
    vt.drain();
    EXPECT_EQ(listed.size(), 2);

    // A new browse from outside forgets the answers and probes again.
    m.back();
    m.enter(url(a));
    vt.drain();
    EXPECT_TRUE(m.hasChildren().isEmpty());
    listed.clear();
    m.probeChildren(url(b));
    vt.drain();
    EXPECT_EQ(listed, QStringList{b});
}

TEST_F(MoveModelBrowseTest, UnreadableFolderListsNothing)
{
    const QString gone = at("Gone");
    MoveModel &m = make();
    m.enter(url(gone));
    vt.drain();
    EXPECT_FALSE(m.isLoading());
    EXPECT_TRUE(m.results().isEmpty());
    EXPECT_EQ(m.selectedURL(), url(gone));
}

} // namespace
} // namespace paneltest
