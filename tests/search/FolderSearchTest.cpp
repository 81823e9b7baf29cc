// The folder search over a real temporary home folder indexed by the real folder index, on
// virtual time: every queue runs when the test drains it.
#include "search/FolderSearch.h"

#include "fakes/FakeDefaults.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/MetadataIndex.h"
#include "platform/Services.h"
#include "platform/folderindex/FolderIndex.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Passes queries on to the real index, counting them, or refuses them.
class CountingIndex final : public platform::MetadataIndex
{
public:
    explicit CountingIndex(platform::MetadataIndex &inner) : m_inner(inner) {}
    std::shared_ptr<platform::MetadataQuery>
    startFolderQuery(const platform::FolderNameQuery &q, std::shared_ptr<platform::Queue> queue,
                     Gathered gathered) override
    {
        ++started;
        words.append(q.word);
        return refuse ? nullptr
                      : m_inner.startFolderQuery(q, std::move(queue), std::move(gathered));
    }
    // Folders in `gone` are reported gone, as if removed after the index last looked.
    std::vector<bool> foldersExist(const QStringList &paths) override
    {
        std::vector<bool> out = m_inner.foldersExist(paths);
        for (qsizetype i = 0; i < paths.size(); ++i)
            if (gone.contains(paths[i])) out[std::size_t(i)] = false;
        return out;
    }
    int started = 0;
    bool refuse = false;
    QStringList words;
    QSet<QString> gone;

private:
    platform::MetadataIndex &m_inner;
};

class FolderSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The home folder's own path holds the letters of the queries below ("inv", "ab", "cd"),
        // so they match only if the part above the search root is wrongly searched too, wherever
        // the temporary folder is.
        home = m_dir.path() + "/inv-abcd";
        ASSERT_TRUE(QDir().mkpath(home));
        m_savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home));
        platform::Services s = platform::services();
        s.dispatch = &vt;
        s.clock = &vt;
        s.defaults = &defaults;
        m_installed.emplace(s);
        folderindex::FolderIndex::Options o;
        o.home = home;
        o.trackChanges = false;
        m_engine = std::make_unique<folderindex::FolderIndex>(o);
        m_index = std::make_unique<CountingIndex>(*m_engine);
        s.metadataIndex = m_index.get();
        platform::install(s);
        defaults.values().setObject("mirroredFolders", QVariantList());
    }
    void TearDown() override
    {
        m_index.reset();
        m_engine.reset();
        m_installed.reset();
        qputenv("HOME", m_savedHome);
    }

    void mk(const QString &relative) { ASSERT_TRUE(QDir().mkpath(home + '/' + relative)); }
    // Alpha with four folders matching "alpha" below it (one a level deeper), and one more
    // match outside it.
    void mkAlphaTree()
    {
        for (const char *path : {"Alpha/Specs/alpha-1", "Alpha/alpha-2", "Alpha/alpha-3",
                                 "Alpha/alpha-4", "Other/alpha-5"})
            mk(QString::fromLatin1(path));
    }

    // The rows of one search, relative to home ("  " marks a grouped row); nothing when the
    // completion did not run.
    std::optional<QStringList> run(FolderSearch &search, const QString &text,
                                   std::optional<QString> within = std::nullopt)
    {
        std::optional<QStringList> rows;
        search.search(text, within, [&](const QList<FolderResult> &results) {
            rows = QStringList();
            for (const FolderResult &r : results)
                rows->append(QString(r.depthLevel ? "  " : "") + r.url.mid(home.size() + 1));
        });
        vt.drain();
        return rows;
    }

    fakes::VirtualTime vt;
    fakes::FakeDefaults defaults;
    QTemporaryDir m_dir;
    QString home;
    QByteArray m_savedHome;
    std::optional<fakes::ScopedServices> m_installed;
    std::unique_ptr<folderindex::FolderIndex> m_engine;
    std::unique_ptr<CountingIndex> m_index;
};

} // namespace

TEST_F(FolderSearchTest, emptyTextAnswersAtOnceWithoutAQuery)
{
    FolderSearch search;
    for (const QString text : {"", "   ", " \t\n "}) {
        bool called = false;
        search.search(text, std::nullopt, [&](const QList<FolderResult> &r) {
            called = true;
            EXPECT_TRUE(r.isEmpty());
        });
        EXPECT_TRUE(called) << "not synchronous for \"" << text.toStdString() << "\"";
    }
    EXPECT_EQ(m_index->started, 0);
}

TEST_F(FolderSearchTest, aRefusedQueryAnswersEmptyAtOnce)
{
    m_index->refuse = true;
    FolderSearch search;
    bool called = false;
    search.search("docs", std::nullopt,
                  [&](const QList<FolderResult> &r) { called = r.isEmpty(); });
    EXPECT_TRUE(called);
    EXPECT_FALSE(search.isRunning());
}

TEST_F(FolderSearchTest, theLongestWordAsksTheIndexAndEveryWordFiltersThePath)
{
    mk("Invoices/2024");
    mk("Photos/2024");
    mk("cdcd/abzz");
    mk("abab/cdzz");
    FolderSearch search;
    EXPECT_EQ(run(search, "inv 2024"), QStringList{"Invoices/2024"});
    EXPECT_EQ(m_index->words.last(), "2024");
    // Equal lengths: the first word is the one the index is asked about.
    EXPECT_EQ(run(search, "ab cd"), QStringList{"cdcd/abzz"});
    EXPECT_EQ(m_index->words.last(), "ab");
    // Searching within a folder, its own path is above the root as well.
    EXPECT_EQ(run(search, "inv 2024", home + "/Invoices"), QStringList());
    EXPECT_EQ(run(search, "2024", home + "/Invoices/"), QStringList{"Invoices/2024"});
    // Characters are what the user sees: "é" written with a combining accent is one.
    EXPECT_EQ(FolderSearch::nameWord({"cafe\u0301", "abcde"}), "abcde");
    EXPECT_EQ(FolderSearch::nameWord({"abcd", "cafe\u0301"}), "abcd");
}

TEST_F(FolderSearchTest, foldingWorksBothWays)
{
    mk("A/resume");
    mk(QString::fromUtf8("B/Résumé"));
    FolderSearch search;
    const QStringList both{"A/resume", QString::fromUtf8("B/Résumé")};
    for (const char *query : {"Résumé", "resume", "RESUME"}) {
        auto rows = run(search, QString::fromUtf8(query));
        ASSERT_TRUE(rows);
        rows->sort();
        EXPECT_EQ(*rows, both) << query;
    }
}

TEST_F(FolderSearchTest, excludedFoldersAreDropped)
{
    mk("Library/Caches/Reports");
    mk("Archive/Reports");
    mk("Work/Reports");
    defaults.values().setObject("excludedFolders", QVariantList{home + "/Archive"});
    FolderSearch search;
    EXPECT_EQ(run(search, "reports"), QStringList{"Work/Reports"});
}

TEST_F(FolderSearchTest, aMirroredCopyCollapsesIntoTheFolderUsedInstead)
{
    mk("Copy/Reports");
    mk("Real/Reports");
    defaults.values().setObject(
        "mirroredFolders",
        QVariantList{QVariantMap{{"source", home + "/Copy"}, {"target", home + "/Real"}}});
    FolderSearch search;
    EXPECT_EQ(run(search, "reports"), QStringList{"Real/Reports"});
}

TEST_F(FolderSearchTest, groupsChildrenUnderTheirParentAndSearchesOnlyWithin)
{
    mkAlphaTree();
    FolderSearch search;
    const auto rows = run(search, "alpha");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 5); // Alpha with three of its four children, then Other/alpha-5
    EXPECT_EQ(rows->at(0), "Alpha");
    EXPECT_TRUE(rows->at(1).startsWith("  ") && rows->at(2).startsWith("  ") &&
                rows->at(3).startsWith("  "));
    EXPECT_EQ(rows->at(4), "Other/alpha-5");
    EXPECT_EQ(run(search, "alpha", home + "/Other"), QStringList{"Other/alpha-5"});
}

TEST_F(FolderSearchTest, goneFoldersAreNeverShownAndWhatTheyHeldRegroups)
{
    mkAlphaTree();
    FolderSearch search;
    ASSERT_EQ(run(search, "alpha")->first(), "Alpha");
    // The top of the group and one of its children gone: the others stand on their own.
    m_index->gone = {home + "/Alpha", home + "/Alpha/alpha-3"};
    const auto rows = run(search, "alpha");
    ASSERT_TRUE(rows);
    EXPECT_EQ(
        QSet<QString>(rows->begin(), rows->end()),
        QSet<QString>({"Alpha/alpha-2", "Alpha/alpha-4", "Alpha/Specs/alpha-1", "Other/alpha-5"}));
    // A folder really removed from the disk goes too, though the index still holds it.
    ASSERT_TRUE(QDir(home + "/Other/alpha-5").removeRecursively());
    EXPECT_FALSE(run(search, "alpha")->contains("Other/alpha-5"));
}

TEST_F(FolderSearchTest, onlyTheCurrentSearchDelivers)
{
    mk("Docs");
    mk("Drafts");
    FolderSearch search;
    QStringList delivered;
    search.search("docs", std::nullopt, [&](const QList<FolderResult> &) { delivered << "docs"; });
    search.search("drafts", std::nullopt,
                  [&](const QList<FolderResult> &) { delivered << "drafts"; });
    vt.drain();
    EXPECT_EQ(delivered, QStringList{"drafts"});

    search.search("docs", std::nullopt,
                  [&](const QList<FolderResult> &) { delivered << "cancelled"; });
    search.cancel();
    vt.drain();
    EXPECT_EQ(delivered, QStringList{"drafts"});

    // A search whose owner is gone before the answer arrives does nothing.
    auto owned = std::make_unique<FolderSearch>();
    owned->search("docs", std::nullopt, [&](const QList<FolderResult> &) { delivered << "gone"; });
    owned.reset();
    vt.drain();
    EXPECT_EQ(delivered, QStringList{"drafts"});
}

TEST_F(FolderSearchTest, moreThanTwoHundredRowsAreCutToTwoHundred)
{
    for (int i = 0; i < 230; ++i)
        mk(QStringLiteral("Project %1").arg(i, 3, 10, QLatin1Char('0')));
    FolderSearch search;
    const auto rows = run(search, "project");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 200);
    EXPECT_EQ(rows->first(), "Project 000");
    EXPECT_EQ(rows->last(), "Project 199");
}
