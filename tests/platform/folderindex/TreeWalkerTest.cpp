#include "platform/folderindex/TreeWalker.h"

#include <gtest/gtest.h>

TEST(TreeWalker, skipsOnlyWhatCanNeverBeShown)
{
    const std::string home = "/home/u";
    struct Case
    {
        const char *name, *parent;
        bool skipped;
    } cases[] = {
        {".git", "/home/u/p", true},
        {"node_modules", "/home/u/web", true},
        {"Tool.APP", "/home/u", true},
        {"Photos Library.photoslibrary", "/home/u", true},
        {"Archive.2024", "/home/u", false}, // not a package extension
        {"Caches", "/home/u/Library", true},
        {"CloudStorage", "/home/u/Library", false},
        {"Mobile Documents", "/home/u/Library", false},
        {"other", "/home/u/Library/Mobile Documents", true},
        {"com~apple~CloudDocs", "/home/u/Library/Mobile Documents", false},
        {"Caches", "/home/u/Work/Library", false}, // only the user's own Library
        {"proc", "/", true},
        {"proc", "/home/u", false},
        {"home", "/", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(folderindex::TreeWalker::skips(c.name, c.parent, home), c.skipped)
            << c.parent << "/" << c.name;
}
