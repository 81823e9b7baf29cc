/*
 * Checks how a ranked list of folder paths becomes rows of tops and children, and how those rows
 * are labelled and compared. Small literal cases fix the rules, and a slow, plain grouping written
 * here serves as the reference for generated input. The later tests build on that: the shortcut
 * that yields only the first rows is compared with the whole ranking and grouping, and the variant
 * that asks about existence is then compared with that shortcut. The generators have fixed seeds,
 * so a failing round comes back on the next run.
 */
#include "search/ResultGrouping.h"

#include "search/Paths.h"
#include "search/SearchScope.h"

#include <QSet>

#include <gtest/gtest.h>

#include <random>

namespace {

// Level 0 without a parent is a top row; level 1 with the top's path is a row beneath it. There is
// no deeper level, so a grandchild also names the top as its parent.
FolderResult top(const QString &url) { return {url, 0, std::nullopt}; }
FolderResult child(const QString &url, const QString &parent) { return {url, 1, parent}; }

TEST(ResultGrouping, GroupsUnderTheTopmostAncestorAtTheBestMembersPlace)
{
    // Specs ranks first and Alpha second, so the group stands at the place of Specs, ahead of
    // Notes. Within the group the top row still comes first.
    EXPECT_EQ(ResultGrouping::group({"/Users/u/Work/Alpha/Specs", "/Users/u/Work/Alpha",
                                     "/Users/u/Notes/Specs"},
                                    3),
              QList<FolderResult>({top("/Users/u/Work/Alpha"),
                                   child("/Users/u/Work/Alpha/Specs", "/Users/u/Work/Alpha"),
                                   top("/Users/u/Notes/Specs")}));

    // Grandchildren attach to the top, in rank order.
    EXPECT_EQ(ResultGrouping::group({"/Users/u/a/b/c", "/Users/u/x", "/Users/u/a", "/Users/u/a/b"}, 3),
              QList<FolderResult>({top("/Users/u/a"), child("/Users/u/a/b/c", "/Users/u/a"),
                                   child("/Users/u/a/b", "/Users/u/a"), top("/Users/u/x")}));

    EXPECT_TRUE(ResultGrouping::group({}, 3).isEmpty());
}

TEST(ResultGrouping, ChildrenBeyondTheLimitDisappear)
{
    // c1 and c2 rank above /p and still go beneath it. With a limit of 3, c4 and c5 are dropped
    // and do not turn into tops of their own; with 0 only the tops are left.
    const QStringList ranked = {"/p/c1", "/p/c2", "/p", "/p/c3", "/p/c4", "/p/c5", "/q"};
    EXPECT_EQ(ResultGrouping::group(ranked, 3),
              QList<FolderResult>({top("/p"), child("/p/c1", "/p"), child("/p/c2", "/p"),
                                   child("/p/c3", "/p"), top("/q")}));
    EXPECT_EQ(ResultGrouping::group(ranked, 0), QList<FolderResult>({top("/p"), top("/q")}));
}

TEST(ResultGrouping, RepeatedPathIsShownOnce)
{
    // /a/ has the standard form /a, so it is a repeat just as the second /a is. A repeated child
    // also counts once.
    EXPECT_EQ(ResultGrouping::group({"/a", "/b", "/a", "/a/", "/b/c", "/b/c"}, 3),
              QList<FolderResult>({top("/a"), top("/b"), child("/b/c", "/b")}));
}

TEST(ResultGrouping, PropertiesOverGeneratedInput)
{
    std::mt19937 rng(11);
    const QStringList parts = {"a", "b", "c"};
    for (int round = 0; round < 200; ++round) {
        QStringList ranked;
        const int n = int(rng() % 30);
        for (int i = 0; i < n; ++i) {
            QString p;
            // Gives one to four components out of three names, so that nesting and repeats are
            // frequent.
            for (int d = int(rng() % 4); d >= 0; --d)
                p += "/" + parts[rng() % parts.size()];
            ranked.append(p);
        }
        const int maxChildren = int(rng() % 4);
        const QList<FolderResult> out = ResultGrouping::group(ranked, maxChildren);
        QSet<QString> shown;
        QString currentTop;
        // currentTop and childrenOfTop follow the rows in output order: each top row resets them,
        // and the child rows after it are checked against them.
        int childrenOfTop = 0;
        for (const FolderResult &r : out) {
            ASSERT_FALSE(shown.contains(r.url)) << "shown twice: " << r.url.toStdString();
            shown.insert(r.url);
            ASSERT_TRUE(ranked.contains(r.url));
            if (r.depthLevel == 0) {
                ASSERT_FALSE(r.parent.has_value());
                currentTop = r.url;
                childrenOfTop = 0;
            } else {
                ASSERT_EQ(r.depthLevel, 1);
                ASSERT_EQ(r.parent, currentTop) << "child without its top row just above";
                ASSERT_TRUE(r.url.startsWith(currentTop + "/"));
                // The count goes up before it is compared, so with a limit of 0 the very first
                // child fails.
                ASSERT_LE(++childrenOfTop, maxChildren);
            }
        }
    }
}

// The grouping rule written out plainly: ancestors looked up level by level in a map of first
// positions, tops sorted by their best member.
QList<FolderResult> plainGroup(const QStringList &ranked, int maxChildren)
{
    QStringList paths;
    // Holds the first position of each standard path. Later repeats never overwrite it, so a
    // position that differs from its entry here is a repeat.
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < ranked.size(); ++i) {
        paths.append(Paths::standardized(ranked[i]));
        if (!index.contains(paths[i])) index.insert(paths[i], i);
    }
    // Finds the closest listed ancestor, passing over levels that are not in the list. The walk
    // stops at an empty parent, or where a path is its own parent, as it would otherwise never
    // end.
    const auto nearest = [&](const QString &x) -> std::optional<QString> {
        for (QString p = Paths::parent(x); !p.isEmpty();) {
            if (index.contains(p)) return p;
            const QString up = Paths::parent(p);
            if (up == p) break;
            p = up;
        }
        return std::nullopt;
    };
    QList<qsizetype> tops;
    QHash<QString, QList<qsizetype>> children;
    QHash<QString, qsizetype> lead;
    for (qsizetype e = 0; e < ranked.size(); ++e) {
        if (index.value(paths[e]) != e) continue;
        // Climbs from one listed ancestor to the next until none is left. With /a, /a/b and /a/b/c
        // listed, the last goes by way of /a/b to /a and is filed there.
        QString top = paths[e];
        while (const auto up = nearest(top))
            top = *up;
        if (top == paths[e])
            tops.append(e);
        else
            children[top].append(e);
        // Since e only grows, the first member seen fixes the value. The right side of an
        // assignment is evaluated first, from C++17 on, so value falls back to e and does not find
        // the 0 that lead[top] would insert.
        lead[top] = std::min(lead.value(top, e), e);
    }
    // Each position belongs to one group, so no two tops have the same lead and the order is fully
    // determined.
    std::stable_sort(tops.begin(), tops.end(),
                     [&](qsizetype a, qsizetype b) { return lead[paths[a]] < lead[paths[b]]; });
    QList<FolderResult> out;
    for (const qsizetype t : tops) {
        out.append(top(ranked[t]));
        // Lookups go by the standard path, but the rows carry the strings as they were given, also
        // for the parent. The comparison with the real grouping therefore covers which spelling of
        // a repeated path is shown.
        const QList<qsizetype> kids = children.value(paths[t]);
        for (qsizetype k = 0; k < kids.size() && k < maxChildren; ++k)
            out.append(child(ranked[kids[k]], ranked[t]));
    }
    return out;
}

// Generated paths that nest, repeat, fold alike and tie in rank, some not in standard form.
QStringList awkwardPaths(std::mt19937 &rng)
{
    const QStringList parts = {"a", "b", "New", "new", "Café", "Cafe\u0301", "x-new"};
    QStringList out;
    const int n = int(rng() % 80);
    for (int i = 0; i < n; ++i) {
        if (!out.isEmpty() && rng() % 6 == 0) {
            out.append(out[qsizetype(rng() % out.size())]);
            continue;
        }
        // About one path in ten is relative: with p empty the first part gets no slash, giving
        // a/New where the others have /r/a/New.
        QString p = rng() % 10 == 0 ? "" : "/r";
        for (int d = int(rng() % 5); d >= 0; --d)
            p += (p.isEmpty() ? "" : "/") + parts[qsizetype(rng() % parts.size())];
        if (rng() % 10 == 0) p += rng() % 2 ? "/" : "/./";
        out.append(p);
    }
    return out;
}

TEST(ResultGrouping, AgreesWithThePlainRule)
{
    std::mt19937 rng(17);
    for (int round = 0; round < 300; ++round) {
        const QStringList ranked = awkwardPaths(rng);
        const int maxChildren = int(rng() % 5);
        ASSERT_EQ(ResultGrouping::group(ranked, maxChildren), plainGroup(ranked, maxChildren))
            << "round " << round;
    }
}

// The search ranks and groups in one step and puts only the rows it delivers in order: those
// rows are the first of the whole ranking and grouping, ties, repeats and limits included.
TEST(ResultGrouping, TheFirstRowsAreThoseOfTheWholeRankingAndGrouping)
{
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    std::mt19937 rng(23);
    for (int round = 0; round < 300; ++round) {
        const QStringList candidates = awkwardPaths(rng);
        FolderUsage::Table usage;
        for (const QString &p : candidates)
            if (rng() % 5 == 0)
                usage.insert(Paths::standardized(p), FolderUsageEntry{double(rng() % 10), now});
        const QString query = rng() % 2 ? "new" : "café";
        const int maxChildren = int(rng() % 4);
        // About a third of the rounds take a limit of 1 to 4, which can cut a group in two; the
        // others go up to 60, which can exceed the number of rows.
        const int limit = int(rng() % 3 == 0 ? 1 + rng() % 4 : 1 + rng() % 60);
        const QList<FolderResult> whole =
            ResultGrouping::group(SearchScope::rank(candidates, query, usage, now), maxChildren);
        const SearchScope::Ranking ranking(candidates, query, usage, now);
        // The limit counts rows of both kinds, tops and children, so the expected rows are a plain
        // prefix of the whole list.
        ASSERT_EQ(ResultGrouping::groupFirst(candidates, ranking, maxChildren, limit),
                  whole.mid(0, limit))
            << "round " << round << ", limit " << limit;
    }
}

// The search looks for folders on disk only where that decides what is shown. Its rows must be
// those of dropping every gone folder first, whichever folders are gone: tops, the best member
// of a group, parents of folders that are still there, repeated paths.
TEST(ResultGrouping, CheckingOnlyWhatIsShownGivesTheRowsOfDroppingTheGoneFirst)
{
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    std::mt19937 rng(29);
    for (int round = 0; round < 600; ++round) {
        const QStringList candidates = awkwardPaths(rng);
        FolderUsage::Table usage;
        for (const QString &p : candidates)
            if (rng() % 5 == 0)
                usage.insert(Paths::standardized(p), FolderUsageEntry{double(rng() % 10), now});
        // Gone by path; shallow folders more often, so that gone tops and gone parents of
        // folders still there are common. Some rounds lose nothing, some nearly everything.
        const int mode = int(rng() % 4);
        // Holds standard paths, so all spellings of a folder go or stay together.
        QSet<QString> gone;
        for (const QString &p : candidates) {
            const QString s = Paths::standardized(p);
            const int depth = int(s.count(u'/'));
            // Mode 1 loses a path when a number from 0 to 7 is at least depth + 3, mode 2 when it
            // is at least depth + 1. For /r/a, of depth 2, that is 3 chances in 8 and 5 in 8. Mode
            // 3 loses nine in ten at any depth.
            const bool lose = mode == 0   ? false
                              : mode == 3 ? rng() % 10 != 0
                                          : int(rng() % 8) >= depth + (mode == 1 ? 3 : 1);
            if (lose) gone.insert(s);
        }
        const QString query = rng() % 2 ? "new" : "café";
        const int maxChildren = int(rng() % 4);
        const int limit = int(rng() % 3 == 0 ? 1 + rng() % 4 : 1 + rng() % 60);

        QStringList there;
        for (const QString &p : candidates)
            if (!gone.contains(Paths::standardized(p))) there.append(p);
        const SearchScope::Ranking thereRanking(there, query, usage, now);
        // groupFirst can serve as the reference here because the test before this one ties it to
        // the whole ranking and grouping.
        const QList<FolderResult> expected =
            ResultGrouping::groupFirst(there, thereRanking, maxChildren, limit);

        const SearchScope::Ranking ranking(candidates, query, usage, now);
        qsizetype asked = 0;
        QSet<qsizetype> askedBefore;
        // Stands in for the disk. It receives positions in candidates and answers in the same
        // order, one value for each. A position asked about a second time fails the test, while a
        // repeated path at another position may be asked about again.
        const auto exist = [&](const std::vector<qsizetype> &positions) {
            std::vector<bool> out;
            for (const qsizetype p : positions) {
                EXPECT_FALSE(askedBefore.contains(p)) << "asked twice about " << p;
                askedBefore.insert(p);
                out.push_back(!gone.contains(Paths::standardized(candidates[p])));
            }
            asked += qsizetype(positions.size());
            return out;
        };
        ASSERT_EQ(
            ResultGrouping::groupFirstExisting(candidates, ranking, maxChildren, limit, exist),
            expected)
            << "round " << round << ", limit " << limit << ", " << gone.size() << " gone";
        // With nothing gone, only the rows shown and the groups' best members are looked at.
        if (gone.isEmpty()) {
            // Each row shown may need one question and each group one more for its best member.
            // There are no more groups than rows, so 10 rows allow at most 20 questions.
            EXPECT_LE(asked, 2 * qsizetype(expected.size()));
        }
    }
}

TEST(FolderResult, Breadcrumbs)
{
    const QString home = "/Users/u";
    // A top row names the folders above it, counted from home when it lies inside home; /Users/u2
    // shows that the match is on whole components. A child row names only the folders between its
    // top and itself, so a direct child has no text.
    const std::pair<FolderResult, const char *> cases[] = {
        {top("/Users/u/Documents/Work/Alpha"), "Documents › Work"},
        {top("/Users/u/Documents"), "Home"},
        {top("/Volumes/Data/X"), "Volumes › Data"},
        {top("/Users/u2/X"), "Users › u2"},
        {top("/Volumes"), ""},
        {child("/Users/u/Work/Alpha/2024/Specs", "/Users/u/Work/Alpha"), "… › 2024"},
        {child("/Users/u/Work/Alpha/2024/Q1/Specs", "/Users/u/Work/Alpha/"), "… › 2024 › Q1"},
        {child("/Users/u/Work/Alpha/Specs", "/Users/u/Work/Alpha"), ""},
        {child("/a/b", "/"), "… › a"},
    };
    for (const auto &[row, text] : cases)
        EXPECT_EQ(row.displayPath(home), QString::fromUtf8(text)) << row.url.toStdString();
    // breadcrumb includes the last component of the path it is given, whereas displayPath leaves
    // out the row's own name. A trailing slash on home makes no difference.
    EXPECT_EQ(FolderResult::breadcrumb("/Users/u", home), "Home");
    EXPECT_EQ(FolderResult::breadcrumb("///", home), "");
    EXPECT_EQ(FolderResult::breadcrumb("/Users/u", "/Users/u/"), "Home");
    EXPECT_EQ(FolderResult::breadcrumb("/Users/u/a/b", "/Users/u/"), "a › b");
}

TEST(FolderResult, EqualityAndHashCoverTheParent)
{
    const FolderResult a = child("/p/x", "/p");
    EXPECT_EQ(a, child("/p/x", "/p"));
    EXPECT_EQ(qHash(a), qHash(child("/p/x", "/p")));
    EXPECT_NE(a, child("/p/x", "/q"));
    EXPECT_NE(top("/p/x"), (FolderResult{"/p/x", 1, std::nullopt}));
    // An absent parent and a parent that holds a null string are different values, and the hash
    // has to tell them apart for this pair too.
    EXPECT_NE(qHash(top("/p")), qHash(FolderResult{"/p", 0, QString()}));
    EXPECT_EQ(a.id(), "/p/x");
}

} // namespace
