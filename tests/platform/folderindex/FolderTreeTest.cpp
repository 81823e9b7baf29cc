/*
 * Checks a tree of folder names held in flat arrays, and the folding that turns names into search
 * text. The tree tests share six entries, numbered in the order of adding. Searches run on the
 * folded names while paths come back in the original spelling. The arrays a tree exposes can be
 * fed back through fromParts(), which refuses them when they disagree.
 */
#include "platform/folderindex/FolderTree.h"
#include "platform/folderindex/NameFolding.h"

#include <gtest/gtest.h>

using folderindex::FolderTree;

namespace {

// Entries are numbered as they are added: /r 0, AB 1, cd 2, xa 3, bx 4, abab 5. The tests use
// these numbers directly, so reordering the calls breaks them.
FolderTree sample()
{
    // /r, /r/ab, /r/ab/cd, /r/xa, /r/bx, /r/ab/cd/abab
    FolderTree t;
    const auto r = t.addRoot("/r");
    const auto ab = t.add(r, "AB", "ab");
    const auto cd = t.add(ab, "cd", "cd");
    t.add(r, "xa", "xa");
    t.add(r, "bx", "bx");
    t.add(cd, "abab", "abab");
    return t;
}

std::vector<std::string> paths(const FolderTree &t, const std::vector<std::uint32_t> &hits)
{
    std::vector<std::string> out;
    for (auto h : hits)
        out.push_back(t.path(h));
    return out;
}

} // namespace

TEST(FolderTree, findsEachNameOnceInIndexOrderAndNeverAcrossNames)
{
    const FolderTree t = sample();
    EXPECT_EQ(paths(t, t.find("ab")),
              (std::vector<std::string>{"/r/AB", "/r/AB/cd/abab"})); // abab counted once
    EXPECT_TRUE(t.find("abcd").empty());                             // "ab" + "cd" are two names
    EXPECT_TRUE(t.find("xab").empty());                              // "xa" + "bx" are two names
    // The length is given because a plain literal would end at the zero byte and search for "a"
    // alone.
    EXPECT_TRUE(t.find(std::string_view("a\0b", 3)).empty());
    EXPECT_TRUE(t.find("").empty());
}

TEST(FolderTree, goneEntriesTakeTheirSubtreeAndCompactKeepsTheRest)
{
    FolderTree t = sample();
    // Entries 2 and 5 lie below 1, so three of six are gone and 0, 3 and 4 stay.
    t.markGone({1}); // /r/AB
    EXPECT_TRUE(t.isGone(2));
    EXPECT_TRUE(t.isGone(5));
    EXPECT_EQ(t.goneCount(), 3u);
    EXPECT_TRUE(t.find("abab").empty());
    // Compacting renumbers the entries: remap is indexed by the old number and holds the new one,
    // or none for a dropped entry.
    std::vector<std::uint32_t> remap;
    const FolderTree c = t.compacted(&remap);
    EXPECT_EQ(c.size(), 3u);
    EXPECT_EQ(remap[1], FolderTree::none);
    EXPECT_EQ(c.path(remap[4]), "/r/bx");
}

TEST(FolderTree, fromPartsRejectsInconsistentArrays)
{
    const FolderTree t = sample();
    auto rebuild = [&](auto change) {
        std::vector<std::uint32_t> parents(t.parents().begin(), t.parents().end());
        std::vector<std::uint32_t> nameEnds(t.nameEnds().begin(), t.nameEnds().end());
        std::vector<std::uint32_t> foldedEnds(t.foldedEnds().begin(), t.foldedEnds().end());
        std::string names(t.names()), folded(t.foldedNames());
        change(parents, nameEnds, foldedEnds, names, folded);
        return FolderTree::fromParts(parents, nameEnds, foldedEnds, names, folded).has_value();
    };
    using V = std::vector<std::uint32_t>;
    // The unchanged arrays must pass, or the refusals below would prove nothing.
    EXPECT_TRUE(rebuild([](V &, V &, V &, std::string &, std::string &) {}));
    EXPECT_FALSE(
        rebuild([](V &p, V &, V &, std::string &, std::string &) { p[2] = 4; })); // forward parent
    EXPECT_FALSE(
        rebuild([](V &p, V &, V &, std::string &, std::string &) { p[2] = 2; })); // own parent
    EXPECT_FALSE(rebuild([](V &, V &n, V &, std::string &, std::string &) { n[1] += 1; }));
    EXPECT_FALSE(rebuild([](V &, V &, V &, std::string &s, std::string &) { s.pop_back(); }));
    // The text starts with /r, one separating byte, then AB, so byte 4 is the B.
    EXPECT_FALSE(rebuild([](V &, V &, V &, std::string &s, std::string &) { s[4] = '/'; })); // "A/"
    EXPECT_FALSE(rebuild([](V &p, V &, V &, std::string &, std::string &) { p.pop_back(); }));
    EXPECT_FALSE(
        rebuild([](V &, V &, V &, std::string &s, std::string &) { s[0] = 'x'; })); // relative root
}

TEST(NameFolding, foldsCaseAndDiacriticsWithoutLocale)
{
    // The third input spells É as E plus the combining accent CC 81, the fourth uses precomposed
    // letters; both must lose their marks.
    struct Case
    {
        const char *in, *out;
    } cases[] = {
        {"Invoices", "invoices"},
        {"Résumé", "resume"},
        {"RE\xCC\x81SUME\xCC\x81", "resume"},
        {"\xC3\x85ngstr\xC3\xB6m", "angstrom"},
        {"ÇA", "ca"},
        {"Straße", "strasse"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(folderindex::foldName(c.in), c.out) << c.in;
    // E9 opens a three-byte sequence, but the string ends there.
    EXPECT_FALSE(folderindex::isValidUtf8("caf\xE9"));
    EXPECT_FALSE(folderindex::isValidUtf8("\xC0\xAF"));     // overlong "/"
    EXPECT_FALSE(folderindex::isValidUtf8("\xED\xA0\x80")); // surrogate
    EXPECT_TRUE(folderindex::isValidUtf8("Résumé"));
}
