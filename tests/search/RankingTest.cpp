#include "search/FolderUsage.h"
#include "search/Folding.h"
#include "search/Paths.h"
#include "search/SearchScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

FolderUsageEntry used(double count, double daysAgo)
{
    return {count, now.addMSecs(qint64(-daysAgo * 86400 * 1000))};
}

TEST(FolderUsage, DecayAndOwnBoost)
{
    const struct
    {
        double count, daysAgo, boost;
    } cases[] = {
        {5, 0, 1.0},    // five uses today
        {1, 30, 0.1},   // one use, one half-life ago
        {1, 60, 0.05},
        {2, -3, 0.4},   // a use in the future counts as now
    };
    for (const auto &c : cases) {
        const auto b = FolderUsage::boosts({{"/Users/u/Work", used(c.count, c.daysAgo)}}, now);
        EXPECT_NEAR(b.value("/Users/u/Work"), c.boost, 1e-12) << c.count << " " << c.daysAgo;
    }
}

TEST(FolderUsage, AncestorsShareWithACap)
{
    const auto one = FolderUsage::boosts({{"/Users/u/Work/Alpha", used(1, 0)}}, now);
    EXPECT_NEAR(one.value("/Users/u/Work/Alpha"), 0.2, 1e-12);
    for (const char *a : {"/Users/u/Work", "/Users/u", "/Users"})
        EXPECT_NEAR(one.value(a), 0.06, 1e-12) << a;
    EXPECT_FALSE(one.contains("/"));
    EXPECT_EQ(one.size(), 4);

    FolderUsage::Table ten;
    for (int i = 0; i < 10; ++i)
        ten.insert(QString("/Users/u/P/c%1").arg(i), used(5, 0));
    ten.insert("/Users/u/P", used(5, 0)); // own boost 1.0 on top of the capped 0.9
    const auto b = FolderUsage::boosts(ten, now);
    EXPECT_NEAR(b.value("/Users/u/P"), 1.9, 1e-12);
    EXPECT_NEAR(b.value("/Users/u"), 0.9, 1e-12);

    // Paths without a parent below the root pass nothing on.
    const auto top = FolderUsage::boosts({{"/Top", used(5, 0)}, {"/", used(5, 0)}}, now);
    EXPECT_EQ(top.size(), 2);
    EXPECT_NEAR(top.value("/"), 1.0, 1e-12);
}

// The ranking looks boosts up in a table of its own; it must give what boosts gives, to the
// last bit, for every used path and ancestor, and nothing for other paths, whatever form the
// stored paths take (not standardised, empty, the root, nested in one another).
TEST(FolderUsage, TheRankingsLookupGivesTheSameBoosts)
{
    const QStringList parts = {"a", "b", "Café", "", ".", "x y"};
    std::mt19937 rng(13);
    for (int round = 0; round < 200; ++round) {
        FolderUsage::Table usage;
        QStringList asked = {"", "/", "//", "/zz"};
        for (int i = int(rng() % 40); i > 0; --i) {
            QString p = rng() % 8 == 0 ? "" : "/";
            for (int d = int(rng() % 5); d > 0; --d)
                p += parts[qsizetype(rng() % parts.size())] + (rng() % 10 == 0 ? "//" : "/");
            if (rng() % 3) p.chop(1);
            usage.insert(p, used(double(rng() % 12) / 2, double(rng() % 90) - 5));
            asked.append(p);
            asked.append(p + "/c");
        }
        asked.append(FolderUsage::boosts(usage, now).keys());
        // The same paths again with other counts, later (the lookup keeps what it found of the
        // paths), then a table with one path more.
        FolderUsage::Table later = usage;
        for (auto it = later.begin(); it != later.end(); ++it)
            it->count += double(rng() % 3);
        FolderUsage::Table more = later;
        more.insert("/a/b/new", used(1, 0));
        const struct
        {
            const FolderUsage::Table &table;
            QDateTime at;
        } steps[] = {{usage, now}, {later, now.addDays(11)}, {more, now.addDays(12)}};
        for (const auto &step : steps) {
            const QHash<QString, double> expected = FolderUsage::boosts(step.table, step.at);
            const FolderUsage::BoostLookup lookup(step.table, step.at);
            EXPECT_EQ(lookup.isEmpty(), step.table.isEmpty());
            for (const QString &p : asked + QStringList{"/a/b/new", "/a/b", "/a"}) {
                const auto found = expected.constFind(p);
                if (found == expected.cend())
                    ASSERT_EQ(lookup.value(p, -1.0), -1.0) << round << " " << p.toStdString();
                else
                    ASSERT_EQ(lookup.value(p, -1.0), *found) << round << " " << p.toStdString();
            }
        }
    }
}

TEST(FolderUsage, RecordingDecaysThenAdds)
{
    auto t = FolderUsage::recording({{"/a", used(4, 30)}}, "/a", now);
    EXPECT_NEAR(t.value("/a").count, 3.0, 1e-12);
    EXPECT_EQ(t.value("/a").lastUsed, now);
    t = FolderUsage::recording(t, "/b", now);
    EXPECT_EQ(t.value("/b"), (FolderUsageEntry{1.0, now}));
    EXPECT_EQ(t.size(), 2);
}

TEST(FolderUsage, PruningKeepsFiveHundredBestWithPathTieBreak)
{
    FolderUsage::Table t;
    for (int i = 0; i < 498; ++i)
        t.insert(QString("/keep/%1").arg(i, 3, 10, QChar('0')), used(3, 0));
    t.insert("/tie/a", used(1, 0));
    t.insert("/tie/b", used(1, 0));
    EXPECT_EQ(t.size(), 500);

    // The new entry's count of 1 ties with both: the path that sorts last goes.
    const auto pruned = FolderUsage::recording(t, "/new", now);
    EXPECT_EQ(pruned.size(), 500);
    EXPECT_TRUE(pruned.contains("/new"));
    EXPECT_TRUE(pruned.contains("/tie/a"));
    EXPECT_FALSE(pruned.contains("/tie/b"));

    t.remove("/keep/000");
    t.insert("/old", used(100, 3650)); // huge count, long decayed: lowest score
    const auto prunedOld = FolderUsage::recording(t, "/new", now);
    EXPECT_FALSE(prunedOld.contains("/old"));
    EXPECT_TRUE(prunedOld.contains("/new"));
    EXPECT_TRUE(prunedOld.contains("/tie/b"));

    // A malformed count neither crashes the pruning nor outranks real entries.
    t.insert("/nan", FolderUsageEntry{std::nan(""), now});
    const auto prunedNan = FolderUsage::recording(t, "/new", now);
    EXPECT_EQ(prunedNan.size(), 500);
    EXPECT_FALSE(prunedNan.contains("/nan"));
}

TEST(SearchScope, WordsAreRunsOfLettersAndNumbers)
{
    const std::pair<const char *, QStringList> cases[] = {
        {"my-project", {"my", "project"}},
        {"Report_beta 2024.v2", {"Report", "beta", "2024", "v2"}},
        {"  ", {}},
        {"Café—Ünïcode", {"Café", "Ünïcode"}},
        {"日本語 x", {"日本語", "x"}},
    };
    for (const auto &[text, words] : cases)
        EXPECT_EQ(SearchScope::words(QString::fromUtf8(text)), words) << text;
}

TEST(SearchScope, MatchTiers)
{
    const struct
    {
        const char *query, *name;
        int tier;
    } cases[] = {
        {"rep", "Rep", 0},           {"rep", "Reports", 1},     {"rep", "Old Reports", 2},
        {"rep", "Prep", 3},          {"rep", "Invoices", 4},    {"a b", "b a", 0},
        {"proj", "my-project", 2},   {"beta", "Report_beta", 0}, {"  Rep  ", "Rep", 0},
        {"résumé", "Resume", 0},     {"resume", "Résumé", 0},   {"old rep", "Old Reports", 1},
        {"rep old", "Old Reports", 2}, {"port", "Reports", 3},  {"-", "a-b", 3},
        {"straße", "STRASSE 2", 0},
    };
    for (const auto &c : cases) {
        const QString q = Folding::fold(QString::fromUtf8(c.query).trimmed());
        const QStringList w = SearchScope::words(Folding::fold(QString::fromUtf8(c.query)));
        EXPECT_EQ(SearchScope::matchTier(Folding::fold(QString::fromUtf8(c.name)), q, w), c.tier)
            << c.query << " / " << c.name;
    }
}

TEST(SearchScope, RankOrdersByTierBoostDepthNameThenPath)
{
    const QStringList input = {
        "/Users/u/Prep",            // tier 3
        "/Users/u/x/Old Reports",   // tier 2, boost 1.2: promoted to 1
        "/Users/u/Reports",         // tier 1, boost 0.5
        "/Users/u/Rep",             // tier 0
        "/Users/u/deep/er/Docs rep", // tier 0 by words
        "/Users/u/Invoices/rep",    // tier 0, deeper
    };
    const FolderUsage::Table usage = {
        {"/Users/u/x/Old Reports", used(6, 0)},
        {"/Users/u/Reports", used(2.5, 0)},
        {"/Users/u/Prep", used(50, 0)},  // tier 3 promoted to 2: still last
    };
    const QStringList ranked = SearchScope::rank(input, "rep", usage, now);
    EXPECT_EQ(ranked, QStringList({"/Users/u/Rep", "/Users/u/Invoices/rep",
                                   "/Users/u/deep/er/Docs rep", "/Users/u/x/Old Reports",
                                   "/Users/u/Reports", "/Users/u/Prep"}));

    // Tier 0 and tier 4 are never promoted, whatever the boost.
    const QStringList noPromotion = SearchScope::rank(
        {"/a/zzz", "/a/rep", "/a/Rep"}, "rep",
        FolderUsage::Table{{"/a/zzz", used(50, 0)}, {"/a/Rep", used(50, 0)}}, now);
    EXPECT_EQ(noPromotion, QStringList({"/a/Rep", "/a/rep", "/a/zzz"}));

    // Equal names, tiers and boosts: shallower first, then the smaller path.
    const QStringList docs =
        SearchScope::rank({"/b/x/Docs", "/b/Docs", "/a/x/Docs"}, "docs", FolderUsage::Table{}, now);
    EXPECT_EQ(docs, QStringList({"/b/Docs", "/a/x/Docs", "/b/x/Docs"}));
}

TEST(SearchScope, RankReturnsAPermutationOfItsInput)
{
    std::mt19937 rng(7);
    const QStringList names = {"Rep", "Reports", "a", "Docs", "Café", "CAFE", "x-rep", "rep"};
    for (int round = 0; round < 50; ++round) {
        QStringList input;
        FolderUsage::Table usage;
        const int n = int(rng() % 40);
        for (int i = 0; i < n; ++i) {
            QString path = "/r";
            for (int d = int(rng() % 4); d >= 0; --d)
                path += "/" + names[rng() % names.size()];
            input.append(path); // duplicates on purpose
            if (rng() % 3 == 0)
                usage.insert(path, used(rng() % 10, rng() % 90));
        }
        const QString query = names[rng() % names.size()];
        QStringList ranked = SearchScope::rank(input, query, usage, now);
        QStringList a = input, b = ranked;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        ASSERT_EQ(a, b) << "round " << round;
    }
}

// The ranking rule written out plainly: each key made from the standardised path, then a
// stable sort. The ranking itself takes shortcuts (ASCII names lower-cased in one buffer, the
// depth and the standard form found in one pass, composed forms made only for ties).
QStringList plainRank(const QStringList &candidates, const QString &query,
                      const FolderUsage::Table &usage)
{
    const QHash<QString, double> boosts = FolderUsage::boosts(usage, now);
    const QString q = Folding::fold(query.trimmed());
    const QStringList w = SearchScope::words(Folding::fold(query));
    struct Key
    {
        int tier;
        double boost;
        int depth;
        QString name, path, url;
    };
    std::vector<Key> keys;
    for (const QString &url : candidates) {
        const QString path = Paths::standardized(url);
        const QString name = Folding::fold(Paths::lastComponent(path));
        const double boost = boosts.value(path, 0.0);
        int tier = SearchScope::matchTier(name, q, w);
        if (boost >= 1.0 && tier >= 1 && tier <= 3) --tier;
        keys.push_back({tier, boost, Paths::componentCount(path), name,
                        path.normalized(QString::NormalizationForm_C), url});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.tier != b.tier) return a.tier < b.tier;
        if (a.boost != b.boost) return a.boost > b.boost;
        if (a.depth != b.depth) return a.depth < b.depth;
        if (const int c = Folding::compareScalars(a.name, b.name)) return c < 0;
        return Folding::compareScalars(a.path, b.path) < 0;
    });
    QStringList out;
    for (const Key &k : keys)
        out.append(k.url);
    return out;
}

TEST(SearchScope, RankAgreesWithThePlainRuleOnAwkwardPaths)
{
    // Equal names and depths, names that fold alike (composed and decomposed, ß, Greek case,
    // a character beyond U+FFFF), paths not in standard form, repeats and promoting boosts.
    const QStringList names = {"Rep",     "rep",    "Reports",       "Café",  "Cafe\u0301",
                               "CAFÉ",    "Straße", "STRASSE",       "Ωmega", "ωmega",
                               "x-rep",   "日本",   "\U0001D518rep", "new",   "New",
                               ".hidden", "a.b"};
    const QStringList queries = {"rep", "café", "cafe", "strasse", "ω", "new", "rep x", " Rep "};
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        QStringList input;
        FolderUsage::Table usage;
        const int n = int(rng() % 60);
        for (int i = 0; i < n; ++i) {
            if (!input.isEmpty() && rng() % 8 == 0) {
                input.append(input[qsizetype(rng() % input.size())]); // a repeat
                continue;
            }
            const unsigned form = rng() % 12;
            QString path = form == 0 ? "r" : form == 1 ? "//r" : "/r";
            for (int d = int(rng() % 5); d >= 0; --d) {
                path += "/" + names[qsizetype(rng() % names.size())];
                if (rng() % 15 == 0) path += rng() % 2 ? "/." : "/x/..";
            }
            if (form == 2) path += "/";
            input.append(path);
            if (rng() % 4 == 0)
                usage.insert(Paths::standardized(path),
                             used(double(rng() % 12), double(rng() % 40)));
        }
        const QString query = queries[qsizetype(rng() % queries.size())];
        ASSERT_EQ(SearchScope::rank(input, query, usage, now), plainRank(input, query, usage))
            << "round " << round << ", query " << query.toStdString();
    }
}

} // namespace
