#include "search/ResultGrouping.h"

#include <QSet>

#include <gtest/gtest.h>

#include <random>

namespace {

FolderResult top(const QString &url) { return {url, 0, std::nullopt}; }
FolderResult child(const QString &url, const QString &parent) { return {url, 1, parent}; }

TEST(ResultGrouping, GroupsUnderTheTopmostAncestorAtTheBestMembersPlace)
{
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
    const QStringList ranked = {"/p/c1", "/p/c2", "/p", "/p/c3", "/p/c4", "/p/c5", "/q"};
    EXPECT_EQ(ResultGrouping::group(ranked, 3),
              QList<FolderResult>({top("/p"), child("/p/c1", "/p"), child("/p/c2", "/p"),
                                   child("/p/c3", "/p"), top("/q")}));
    EXPECT_EQ(ResultGrouping::group(ranked, 0), QList<FolderResult>({top("/p"), top("/q")}));
}

TEST(ResultGrouping, RepeatedPathIsShownOnce)
{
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
            for (int d = int(rng() % 4); d >= 0; --d)
                p += "/" + parts[rng() % parts.size()];
            ranked.append(p);
        }
        const int maxChildren = int(rng() % 4);
        const QList<FolderResult> out = ResultGrouping::group(ranked, maxChildren);
        QSet<QString> shown;
        QString currentTop;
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
                ASSERT_LE(++childrenOfTop, maxChildren);
            }
        }
    }
}

TEST(FolderResult, Breadcrumbs)
{
    const QString home = "/Users/u";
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
    EXPECT_NE(qHash(top("/p")), qHash(FolderResult{"/p", 0, QString()}));
    EXPECT_EQ(a.id(), "/p/x");
}

} // namespace
