/*
 * Checks the path helpers: bringing a path into standard form, telling whether it lies inside a
 * folder, and splitting it into parent, last name and count. The paths are examples that need not
 * exist, and the tables pay most attention to the root, relative paths and the empty path.
 */
#include "search/Paths.h"

#include <gtest/gtest.h>

namespace {

TEST(Paths, Standardized)
{
    // Climbing above the root stays at the root, but a relative "../a" keeps its dots because
    // there is nothing to remove. "..b" and "..." are ordinary names.
    const std::pair<const char *, const char *> cases[] = {
        {"/Users/u", "/Users/u"},
        {"/Users/u/", "/Users/u"},
        {"//Users///u//", "/Users/u"},
        {"/Users/./u/.", "/Users/u"},
        {"/Users/x/../u", "/Users/u"},
        {"/a/b/../../..", "/"},
        {"/..", "/"},
        {"/", "/"},
        {"///", "/"},
        {"", ""},
        {"a/./b/", "a/b"},
        {"../a", "../a"},
        {"a/..", "."},
        {"/a/.hidden/..b", "/a/.hidden/..b"},
        {"/a/...", "/a/..."},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(Paths::standardized(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
        EXPECT_TRUE(Paths::isStandardized(QString::fromUtf8(out))) << out;
    }
}

TEST(Paths, InsideNeedsASeparatorAfterTheFolder)
{
    EXPECT_TRUE(Paths::isInside(u"/Users/u/Archive/2020", u"/Users/u/Archive"));
    EXPECT_FALSE(Paths::isInside(u"/Users/u/Archive 2", u"/Users/u/Archive"));
    EXPECT_FALSE(Paths::isInside(u"/Users/u/Archive", u"/Users/u/Archive"));
    EXPECT_TRUE(Paths::isSameOrInside(u"/Users/u/Archive", u"/Users/u/Archive"));
    // The root already ends in its separator, so asking for a further one after it would wrongly
    // fail here.
    EXPECT_TRUE(Paths::isInside(u"/Volumes", u"/"));
    EXPECT_FALSE(Paths::isInside(u"/", u"/"));
    // An empty path is inside nothing, not even itself.
    EXPECT_FALSE(Paths::isSameOrInside(u"", u""));
    EXPECT_FALSE(Paths::isSameOrInside(u"/a", u""));
}

TEST(Paths, Components)
{
    const struct
    {
        const char *path, *parent, *last;
        // The root counts as a component: "/Users/u/Work" is "/", Users, u and Work, so 4.
        int count;
    } cases[] = {
        {"/Users/u/Work", "/Users/u", "Work", 4},
        {"/Users", "/", "Users", 2},
        {"/", "/", "/", 1},
        {"Work", "", "Work", 1},
        {"a/b", "a", "b", 2},
        {"", "", "", 0},
    };
    for (const auto &c : cases) {
        const QString p = QString::fromUtf8(c.path);
        // The root is its own parent, so a loop that climbs with parent() has to stop there
        // itself.
        EXPECT_EQ(Paths::parent(p), QString::fromUtf8(c.parent)) << c.path;
        EXPECT_EQ(Paths::lastComponent(p), QString::fromUtf8(c.last)) << c.path;
        EXPECT_EQ(Paths::componentCount(p), c.count) << c.path;
    }
}

} // namespace
