/*
 * Checks which parts of a folder name are marked for a query and how the marks are styled. Ranges
 * are half-open and counted in characters as the user sees them, while a styled run also carries
 * UTF-16 offsets into the text. Fixed examples pin exact ranges, random names check the rules that
 * hold for any result, and the last tests cover the style, first passed in and then read from the
 * stored defaults.
 */
#include "search/MatchHighlight.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <random>

namespace {

using MatchHighlight::Range;

} // namespace

namespace MatchHighlight {
// GoogleTest finds this printer through the namespace of its argument, so it has to stand in
// MatchHighlight; the unnamed namespace is closed and reopened around it for that reason.
void PrintTo(const Range &r, std::ostream *os) { *os << "[" << r.start << ", " << r.end << ")"; }
} // namespace MatchHighlight

namespace {

int graphemeCount(const QString &s)
{
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    int n = 0;
    // The finder starts at 0 and returns -1 past the end, so each positive position closes one
    // character. "e" with a combining accent counts 1, an empty name 0.
    while (f.toNextBoundary() > 0)
        ++n;
    return n;
}

TEST(MatchHighlight, Ranges)
{
    // Two rows traced: in "Maße" the folded text is "masse" and "se" begins at its second s, which
    // belongs to ß, character 2, so the mark is {2, 4}. In "ab ab" the word "ab" takes {0, 2} and
    // "b", which starts no word, takes its first place {1, 2}; merged they give {0, 2}.
    const struct
    {
        const char *name, *query;
        QList<Range> ranges;
    } cases[] = {
        {"Reports", "rep", {{0, 3}}},
        {"Prep Reports", "rep", {{5, 8}}},            // the occurrence that starts a word
        {"Prep", "rep", {{1, 4}}},                    // none starts a word: the first
        {"Old Reports 2024", "2024 rep", {{4, 7}, {12, 16}}}, // by words, in name order
        {"Café", "cafe", {{0, 4}}},
        {"CAFÉ", "café", {{0, 4}}},
        {"Cafe\xcc\x81 Noir", "cafe", {{0, 4}}},      // decomposed é is one character
        {"my-project", "project", {{3, 10}}},
        {"Reports", "   ", {}},
        {"Reports", "", {}},
        {"Reports", "xyz", {}},
        {"Straße", "ss", {{4, 5}}},                   // ß folds to two characters
        {"Straße", "strasse", {{0, 6}}},
        {"Maße", "se", {{2, 4}}},                     // half of ß still marks the whole ß
        {"ﬁle", "file", {{0, 3}}},                    // ligature: one character, two folded
        {"İzmir", "iz", {{0, 2}}},                    // dotted capital I folds to plain i
        {"ısparta", "is", {}},                        // dotless i is another letter
        {"aaa", "a a", {{0, 1}}},                     // both words choose the same spot
        {"ab ab", "ab b", {{0, 2}}},                  // overlapping ranges merge
        {"abcd", "ab cd", {{0, 4}}},                  // touching ranges merge
        {"\xf0\x9f\x93\x81 Docs", "docs", {{2, 6}}},  // emoji counted as one character
        {"Old\tReports", "old\treports", {{0, 11}}},
    };
    // The last row shows that a tab does not split the query: two words would give {0, 3} and {4,
    // 11} instead of {0, 11}.
    for (const auto &c : cases)
        EXPECT_EQ(MatchHighlight::ranges(QString::fromUtf8(c.name), QString::fromUtf8(c.query)),
                  c.ranges)
            << c.name << " / " << c.query;
}

TEST(MatchHighlight, RangesAreSortedDisjointAndInsideTheName)
{
    // A fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    // Pieces where lengths disagree: ß and the ligature grow when folded, and the accented e is
    // two UTF-16 units but one character.
    const QStringList pieces = {"a", "b", "ß", "É", "e\xcc\x81", " ", "-", "ﬁ", "1", "İ", "ss"};
    for (int round = 0; round < 500; ++round) {
        QString name, query;
        // Between 0 and 9 pieces, so empty names occur; the query gets 0 to 4.
        for (int i = int(rng() % 10); i > 0; --i)
            name += pieces[rng() % pieces.size()];
        for (int i = int(rng() % 5); i > 0; --i)
            query += pieces[rng() % pieces.size()];
        const QList<Range> rs = MatchHighlight::ranges(name, query);
        const int length = graphemeCount(name);
        for (qsizetype i = 0; i < rs.size(); ++i) {
            ASSERT_LT(rs[i].start, rs[i].end) << name.toStdString();
            ASSERT_GE(rs[i].start, 0);
            ASSERT_LE(rs[i].end, length) << name.toStdString() << " / " << query.toStdString();
            if (i > 0) {
                // Strictly greater, because neighbours such as {0, 2} and {2, 4} must already be
                // one range {0, 4}.
                ASSERT_GT(rs[i].start, rs[i - 1].end) << "touching or overlapping";
            }
        }
    }
}

TEST(MatchHighlight, AttributePlan)
{
    const QString name = QString::fromUtf8("Cafe\xcc\x81 Reports");
    const auto unselected = MatchHighlight::attributed(name, "rep", false, Brand::Style::kestrin);
    // Stops the test when there is no run, since runs[0] is read below.
    ASSERT_EQ(unselected.runs.size(), 1);
    EXPECT_EQ(unselected.text, name);
    // R is character 5, after C, a, f, é and the space, but UTF-16 unit 6, as é takes two units
    // here.
    EXPECT_EQ(unselected.runs[0].range, (Range{5, 8}));
    EXPECT_EQ(unselected.runs[0].textStart, 6); // UTF-16 offsets after the two-unit é
    EXPECT_EQ(unselected.runs[0].textEnd, 9);
    EXPECT_TRUE(unselected.runs[0].bold && unselected.runs[0].accent);
    EXPECT_FALSE(unselected.runs[0].underline);

    // On a selected row the underline takes the place of the accent; the system style below keeps
    // bold alone.
    const auto kestrin = MatchHighlight::attributed(name, "rep", true, Brand::Style::kestrin);
    EXPECT_TRUE(kestrin.runs[0].bold && kestrin.runs[0].underline);
    EXPECT_FALSE(kestrin.runs[0].accent);

    const auto system = MatchHighlight::attributed(name, "rep", true, Brand::Style::system);
    EXPECT_TRUE(system.runs[0].bold);
    EXPECT_FALSE(system.runs[0].underline || system.runs[0].accent);

    EXPECT_TRUE(MatchHighlight::attributed(name, "  ", true, Brand::Style::kestrin).runs.isEmpty());
}

} // namespace

#include "fakes/FakeDefaults.h"
#include "fakes/ScopedServices.h"
#include "platform/Services.h"

namespace {

TEST(MatchHighlight, SelectedRowReadsTheStoredStyleExactly)
{
    fakes::FakeDefaults store;
    platform::Services set;
    set.defaults = &store;
    // Declared after the store and the set, so it is destroyed first, while the store it refers to
    // still exists.
    fakes::ScopedServices installed(set);
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(), true},                 // nothing stored: the application's own style
        {QVariant("system"), false},
        {QVariant("System"), true},         // only the exact case name selects the system style
        {QVariant("kestrin"), true},
        {QVariant(qlonglong(1)), true},
    };
    for (const auto &[stored, underline] : cases) {
        store.values().setObject("highlightColour", stored);
        // No style is passed, so it comes from the store. The value changes between rounds, so a
        // style remembered from an earlier call would fail here. Underline is what tells the two
        // styles apart on a selected row; bold is common to both.
        const auto styled = MatchHighlight::attributed("Reports", "rep", true);
        ASSERT_EQ(styled.runs.size(), 1);
        EXPECT_EQ(styled.runs[0].underline, underline) << stored.toString().toStdString();
        EXPECT_TRUE(styled.runs[0].bold);
    }
}

} // namespace
