/*
 * Checks how a path in a mirrored copy is turned into the matching path under its target, how a
 * list loses its doubles that way, and which new pairs are refused. Whether a folder exists is
 * answered by a function each test passes in, so the paths need not be on the disk.
 */
#include "search/MirrorMap.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString copy = "/Users/u/Library/CloudStorage/Tresorit-Me";
const QString target = "/Users/u/Tresorit";

// The set is captured by value, so the returned function outlives this call. It compares exact
// text: a path asked about with a trailing separator counts as missing.
MirrorMap::DirectoryExists existing(QSet<QString> dirs)
{
    return [dirs](const QString &p) { return dirs.contains(p); };
}

TEST(MirrorMap, Canonical)
{
    const MirrorMap map{{MirrorPair{copy, target}}};
    const auto exists = existing({target, target + "/Work"});
    // The path ending in "-Meta/X" starts with the letters of the copy but does not lie inside it,
    // so it stays as it is.
    const std::pair<QString, QString> cases[] = {
        {copy + "/Work", target + "/Work"},
        {copy + "/Work/", target + "/Work"},          // compared in standard form
        {copy + "/Only-in-copy", copy + "/Only-in-copy"}, // no folder there: kept
        {copy, target},
        {copy + "/", target},
        {"/Users/u/Library/CloudStorage/Tresorit-Meta/X", "/Users/u/Library/CloudStorage/Tresorit-Meta/X"},
        {"/Users/u/Other", "/Users/u/Other"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(map.canonical(in, exists), out) << in.toStdString();
}

TEST(MirrorMap, FirstApplyingPairWinsAndBadPairsAreSkipped)
{
    const auto exists = existing({"/T1/a", "/T2/a", "/a"});
    // The pair with the empty target still claims /S, so the later pairs are not tried although
    // /T1/a exists.
    const MirrorMap map{{MirrorPair{"", "/T0"}, MirrorPair{"/S", ""}, MirrorPair{"/S", "/T1"},
                         MirrorPair{"/S", "/T2"}}};
    // The pair without a target stops the walk without sending /S/a to the unrelated /a.
    EXPECT_EQ(map.canonical("/S/a", exists), "/S/a");
    // "/S/" is compared in standard form and comes first, so it wins over /T2, where the folder
    // exists as well.
    const MirrorMap good{{MirrorPair{"", "/T0"}, MirrorPair{"/S/", "/T1"}, MirrorPair{"/S", "/T2"}}};
    EXPECT_EQ(good.canonical("/S/a", exists), "/T1/a");
    // With the root as source, the rest of the path must be joined without losing or doubling a
    // separator.
    const MirrorMap root{{MirrorPair{"/", "/T1"}}};
    EXPECT_EQ(root.canonical("/a", exists), "/T1/a");
}

TEST(MirrorMap, DedupeKeepsFirstPlaceOfEachFolder)
{
    const MirrorMap map{{MirrorPair{copy, target}}};
    const auto exists = existing({target, target + "/Work"});
    // The first two paths meet in target/Work and the last two differ by a separator alone, so
    // four become two, in order of first appearance.
    EXPECT_EQ(map.dedupe({copy + "/Work", target + "/Work", "/Users/u/Other", "/Users/u/Other/"},
                         exists),
              QStringList({target + "/Work", "/Users/u/Other"}));
    EXPECT_TRUE(map.dedupe({}, exists).isEmpty());
}

TEST(MirrorPair, ValidationError)
{
    const std::vector<MirrorPair> existingPairs{{"/X/copy", "/X/main"}};
    const struct
    {
        const char *target, *source;
        // No message means the pair is accepted.
        std::optional<QString> message;
    } cases[] = {
        {"/A/B", "/A/B", "Choose two different folders."},
        {"/A/B/", "/A//B", "Choose two different folders."},
        {"/A/B", "/A/B/C", "One folder can't be inside the other."},
        {"/A/B/C", "/A/B", "One folder can't be inside the other."},
        {"/A/B", "/A/BC", std::nullopt},
        {"/A/B", "/X/copy/", "That copy is already mirrored."},
        {"/X/main", "/Y/copy", std::nullopt}, // several pairs may share a target
    };
    // The target is passed first here, whereas a MirrorPair is written source first.
    for (const auto &c : cases)
        EXPECT_EQ(MirrorPair::validationError(c.target, c.source, existingPairs), c.message)
            << c.target << " / " << c.source;
}

} // namespace
