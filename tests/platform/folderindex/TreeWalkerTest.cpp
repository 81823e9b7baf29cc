/*
 * Tests which folders the walk leaves out, then walks a real temporary directory and compares the
 * result with a plain recursive listing. That listing applies only the rules this directory needs:
 * it drops dot folders and links. The walk is repeated with different thread settings, each time
 * into a fresh tree, and must find the same folders.
 */
#include "platform/folderindex/TreeWalker.h"

#include "platform/folderindex/NameFolding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

// The parent counts as well as the name: "proc" is skipped below "/" but kept in the home folder.
// Tool.APP shows that the extension is matched without regard to case.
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

namespace {

// Every folder below `root` the walk must keep, by a plain recursive listing.
std::set<std::string> listedByHand(const std::filesystem::path &root)
{
    std::set<std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        // is_directory() is also true for a link to a folder, hence the separate link test.
        if (!it->is_directory() || it->is_symlink() || name.front() == '.') {
            // Moving on alone would drop .hidden but still list .hidden/inside, so the descent is
            // stopped too. Links need no such step, as the iterator does not follow them by
            // default.
            if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
            continue;
        }
        out.insert(it->path().string());
    }
    return out;
}

} // namespace

TEST(TreeWalker, walkKeepsEveryFolderOfBigSmallAndEmptyFolders)
{
    namespace fs = std::filesystem;
    // mkdtemp() writes the final name over the six X characters, so it needs a writable string.
    std::string templ = (fs::temp_directory_path() / "kestrin-walk-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    const fs::path root = fs::path(templ) / "home";
    // A folder listed in many calls (more than one buffer of long names), folders of one
    // entry, empty ones, files and links beside folders, a hidden folder and a deep chain.
    const std::string longName(120, 'n');
    // This puts about 185 KB of names in one folder; five of its folders also get a child.
    for (int i = 0; i < 1500; ++i) {
        fs::create_directories(root / "wide" / (longName + std::to_string(i)));
        if (i % 300 == 0)
            fs::create_directories(root / "wide" / (longName + std::to_string(i)) / "below");
    }
    fs::path deep = root / "deep";
    for (int i = 0; i < 40; ++i)
        deep /= "level" + std::to_string(i);
    fs::create_directories(deep);
    fs::create_directories(root / "one" / "only");
    fs::create_directories(root / ".hidden" / "inside");
    fs::create_directories(root / "Café Ünïcode" / "ÉTÉ");
    std::ofstream(root / "one" / "file.txt") << "x";
    fs::create_directory_symlink(root / "deep", root / "one" / "link-to-deep");
    const std::set<std::string> expected = listedByHand(root);
    // "wide" gives 1506 folders and the rest 45, so 1551 are expected; the check catches a listing
    // that stopped early.
    ASSERT_GT(expected.size(), 1500u);

    for (const unsigned threads : {1u, 3u, 0u}) {
        folderindex::FolderTree tree;
        folderindex::TreeWalker::Options o;
        o.threads = threads;
        const auto r = tree.addRoot(root.string());
        folderindex::TreeWalker::walk(tree, {{r, root.string(), true}}, o);
        std::set<std::string> walked;
        for (std::uint32_t e = 0; e < tree.size(); ++e) {
            if (e != r) {
                walked.insert(tree.path(e));
                EXPECT_LT(tree.parent(e), e) << "a parent comes before its children";
            }
            EXPECT_EQ(tree.folded(e), e == r ? tree.name(e) : folderindex::foldName(tree.name(e)));
        }
        // The set would swallow a duplicate, so its size is compared with that of the tree, less
        // the root.
        EXPECT_EQ(walked.size(), tree.size() - 1) << "no folder twice, threads " << threads;
        EXPECT_EQ(walked, expected) << "threads " << threads;
    }
    fs::remove_all(templ);
}
