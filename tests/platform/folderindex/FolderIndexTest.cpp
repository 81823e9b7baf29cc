// The embedded folder index over real temporary trees, with the real dispatcher (walks, watches
// and the index's queue are real threads; waits are bounded polls of what the index answers).
#include "platform/folderindex/FolderIndex.h"

#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/Services.h"
#include "platform/qt/QtDispatch.h"
#include "platform/qt/SystemClock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using folderindex::FolderIndex;

namespace {

class FolderIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services s = platform::services();
        s.dispatch = &m_dispatch;
        s.clock = &m_clock;
        m_installed.emplace(s);
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path() + QStringLiteral("/root");
        cache = m_dir.path() + QStringLiteral("/cache/folder-index.bin");
        QDir().mkpath(m_dir.path() + QStringLiteral("/cache"));
        QDir().mkpath(root);
    }
    void TearDown() override { m_installed.reset(); }

    void mk(const QString &relative) { ASSERT_TRUE(QDir().mkpath(root + '/' + relative)); }

    FolderIndex::Options options(bool track = false)
    {
        FolderIndex::Options o;
        o.cacheFile = cache;
        o.home = root;
        o.trackChanges = track;
        o.refreshDelay = 0;
        o.saveDelay = 0.05;
        o.threads = 3;
        return o;
    }

    // Runs one query and waits (bounded) for its completion.
    std::set<QString> query(FolderIndex &index, const QString &word, QStringList roots = {})
    {
        platform::FolderNameQuery q;
        q.word = word;
        q.roots = roots.isEmpty() ? QStringList{root} : roots;
        return query(index, q);
    }
    std::set<QString> query(FolderIndex &index, const platform::FolderNameQuery &q)
    {
        const QString &word = q.word;
        auto queue =
            m_dispatch.makeSerial(QStringLiteral("test.query"), platform::QoS::userInitiated);
        auto done = std::make_shared<std::promise<QStringList>>();
        auto future = done->get_future();
        auto handle = index.startFolderQuery(
            q, queue, [done](const QStringList &paths) { done->set_value(paths); });
        EXPECT_TRUE(handle);
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "no answer for " << word.toStdString();
            return {};
        }
        std::set<QString> out;
        for (const QString &p : future.get())
            out.insert(p.startsWith(root + '/') ? p.mid(root.size() + 1) : p);
        return out;
    }

    // Polls the index until `check` holds, for at most `seconds`; returns the time it took.
    template <typename Check> double within(double seconds, Check check)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < seconds * 1000) {
            if (check()) return t.elapsed() / 1000.0;
            QThread::msleep(20);
        }
        return -1;
    }

    platform::QtDispatch m_dispatch;
    platform::SystemClock m_clock;
    std::optional<fakes::ScopedServices> m_installed;
    QTemporaryDir m_dir;
    QString root, cache;
};

using Set = std::set<QString>;

} // namespace

TEST_F(FolderIndexTest, findsFoldersByFoldedNameAndSkipsWhatCanNeverBeShown)
{
    for (const char *p : {"Projects/Alpha", "Projects/alpha-two/deep/ALPHAS", "Projects/.git/alpha",
                          "web/node_modules/alpha", "Tool.APP/alpha", "Résumé", "resume-old",
                          "Library/Caches/alpha", "Library/CloudStorage/Box/alpha"})
        mk(QString::fromUtf8(p));
    // Links are never followed: neither a loop nor a second way into a folder.
    ASSERT_EQ(::symlink(QFile::encodeName(root).constData(),
                        QFile::encodeName(root + "/Projects/loop").constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(root + "/Projects/Alpha").constData(),
                        QFile::encodeName(root + "/alpha-link").constData()),
              0);
    // A name that is not UTF-8 is survived; it and everything below it are not offered as text.
    const QByteArray bad = QFile::encodeName(root) + "/caf\xE9";
    ASSERT_EQ(::mkdir(bad.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((bad + "/cafe-inner").constData(), 0755), 0);
    mk("cafeteria");

    FolderIndex index(options());
    struct Case
    {
        const char *word;
        Set expected;
    } cases[] = {
        {"alpha",
         {"Projects/Alpha", "Projects/alpha-two", "Projects/alpha-two/deep/ALPHAS",
          "Library/CloudStorage/Box/alpha"}},
        {"ALPHA-T", {"Projects/alpha-two"}},
        {"resume", {QString::fromUtf8("Résumé"), "resume-old"}},
        {"Résumé", {QString::fromUtf8("Résumé"), "resume-old"}},
        {"caf", {"cafeteria"}},
        {"root", {}}, // the root itself is not an answer
        {"zzz", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(query(index, QString::fromUtf8(c.word)), c.expected) << c.word;
    // `within` a folder: only what lies below it.
    EXPECT_EQ(query(index, "alpha", {root + "/Projects/alpha-two"}),
              (Set{"Projects/alpha-two/deep/ALPHAS"}));
    // The caller's text test: what fails it is left out, and gathering ends at the limit.
    platform::FolderNameQuery filtered;
    filtered.word = "alpha";
    filtered.roots = {root};
    filtered.accept = [](const QString &p) { return !p.contains("Alpha"); };
    filtered.acceptLimit = 2;
    EXPECT_EQ(query(index, filtered),
              (Set{"Projects/alpha-two", "Projects/alpha-two/deep/ALPHAS"}));
    // A root reached through a link is walked; answers keep the root as it was given.
    const QString linked = m_dir.path() + "/linked-home";
    ASSERT_EQ(::symlink(QFile::encodeName(root + "/Projects").constData(),
                        QFile::encodeName(linked).constData()),
              0);
    EXPECT_EQ(query(index, "alpha-t", {linked}), (Set{linked + "/alpha-two"}));
    // Qt cannot name these folders, so they are removed by their bytes.
    ::rmdir((bad + "/cafe-inner").constData());
    ::rmdir(bad.constData());
}

// The query's other words are tested on the index's folded names, in the part of the path below
// the first root that holds the folder; where that part starts inside a root of its own (a
// folder reached through a link), on the folding of the text.
TEST_F(FolderIndexTest, everyWordMustOccurBelowTheFirstRootThatHoldsTheFolder)
{
    mk(QString::fromUtf8("Café Notes/alpha"));
    mk("Projects/alpha-two/deep/ALPHAS");
    mk("alpha-top");
    const QString data = m_dir.path() + "/data";
    QDir().mkpath(data + QString::fromUtf8("/Señor/alpha-x"));
    ASSERT_TRUE(QFile::link(data, root + "/Linked"));
    FolderIndex index(options());
    const QStringList both{root, root + "/Linked"};
    const auto words = [&](const QStringList &folded, const QStringList &roots = {}) {
        platform::FolderNameQuery q;
        q.word = "alpha";
        q.roots = roots.isEmpty() ? both : roots;
        q.foldedWords = folded;
        return query(index, q);
    };
    EXPECT_EQ(words({"deep", "alpha"}), (Set{"Projects/alpha-two/deep/ALPHAS"}));
    EXPECT_EQ(words({"cafe notes/al"}), (Set{QString::fromUtf8("Café Notes/alpha")}));
    EXPECT_EQ(words({"projects/alpha-two/deep"}), (Set{"Projects/alpha-two/deep/ALPHAS"}));
    // The root's own path is not searched: its folder is called "root".
    EXPECT_EQ(words({"root"}), Set{});
    // Below the first root, the linked folder's own name counts, folded like the rest.
    EXPECT_EQ(words({"linked/senor"}), (Set{QString::fromUtf8("Linked/Señor/alpha-x")}));
    // Searched within the link, its name is above the root.
    EXPECT_EQ(words({"linked"}, {root + "/Linked"}), Set{});
    EXPECT_EQ(words({"senor"}, {root + "/Linked"}),
              (Set{QString::fromUtf8("Linked/Señor/alpha-x")}));
}

// Many hits are gathered in slices side by side: the limits still count in index order, and a
// folder that is gone or fails the caller's test is never offered.
TEST_F(FolderIndexTest, manyHitsKeepTheLimitsAndOfferOnlyWhatExists)
{
    for (int i = 0; i < 400; ++i)
        mk(QStringLiteral("p%1/alpha-%2").arg(i % 7).arg(i, 3, 10, QLatin1Char('0')));
    FolderIndex index(options());
    platform::FolderNameQuery q;
    q.word = "alpha";
    q.roots = {root};
    q.limit = 100;
    EXPECT_EQ(query(index, q).size(), 100u);

    // Every tenth is removed behind the index's back; those ending in 5 fail the caller's test.
    for (int i = 0; i < 400; i += 10)
        ASSERT_TRUE(QDir().rmdir(root + QStringLiteral("/p%1/alpha-%2")
                                            .arg(i % 7)
                                            .arg(i, 3, 10, QLatin1Char('0'))));
    q.limit = 20000;
    q.accept = [](const QString &p) { return !p.endsWith('5'); };
    q.acceptLimit = 300;
    const Set found = query(index, q);
    EXPECT_EQ(found.size(), 300u);
    for (const QString &p : found)
        EXPECT_FALSE(p.endsWith('0') || p.endsWith('5')) << p.toStdString();
    q.acceptLimit = 0;
    EXPECT_EQ(query(index, q).size(), 320u);

    // A caller that checks what it shows gets the removed ones too, and asks about them.
    q.checkExistence = false;
    const Set unchecked = query(index, q);
    EXPECT_EQ(unchecked.size(), 320u + 40u);
    QStringList asked = {root + "/p0/alpha-000", root + "/p1/alpha-001", root + "/p1/alpha-001/x"};
    for (const QString &p : unchecked)
        asked.append(root + '/' + p);
    const std::vector<bool> there = index.foldersExist(asked);
    ASSERT_EQ(there.size(), std::size_t(asked.size()));
    EXPECT_EQ(std::vector<bool>(there.begin(), there.begin() + 3),
              std::vector<bool>({false, true, false}));
    EXPECT_EQ(std::count(there.begin() + 3, there.end(), true), 320);
}

TEST_F(FolderIndexTest, onlyADirectoryNotReachedThroughAFinalLinkExists)
{
    mk("dir");
    QFile file(root + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(root + "/dir", root + "/link"));
    ASSERT_TRUE(QFile::link(root + "/nowhere", root + "/dangling"));
    mk("dir/inner");
    FolderIndex index(options());
    EXPECT_EQ(index.foldersExist({root + "/dir", root + "/file", root + "/link", root + "/dangling",
                                  root + "/missing", root + "/link/inner", ""}),
              std::vector<bool>({true, false, false, false, false, true, false}));
    EXPECT_TRUE(index.foldersExist({}).empty());
}

TEST_F(FolderIndexTest, unreadableFoldersAreSkippedWithoutLosingTheRest)
{
    mk("locked/alpha-inside");
    mk("open/alpha");
    ASSERT_EQ(::chmod(QFile::encodeName(root + "/locked").constData(), 0), 0);
    FolderIndex index(options());
    const Set found = query(index, "alpha");
    ::chmod(QFile::encodeName(root + "/locked").constData(), 0755);
    EXPECT_TRUE(found.count("open/alpha"));
    if (::geteuid() != 0) { // the superuser reads every folder
        EXPECT_FALSE(found.count("locked/alpha-inside"));
    }
}

TEST_F(FolderIndexTest, newRootsAreIndexedWhenAskedFor)
{
    mk("a/alpha");
    const QString other = m_dir.path() + "/other";
    QDir().mkpath(other + "/alpha-elsewhere");
    FolderIndex index(options());
    EXPECT_EQ(query(index, "alpha"), (Set{"a/alpha"}));
    auto both = query(index, "alpha", {root, other});
    EXPECT_EQ(both.size(), 2u);
    // A root that does not exist gives nothing and does no harm.
    EXPECT_EQ(query(index, "alpha", {m_dir.path() + "/missing"}), Set{});
    const auto withBoth = index.status().folders;

    // A search over the whole scope lets the index forget roots the scope no longer holds.
    platform::FolderNameQuery scope;
    scope.word = "alpha";
    scope.roots = {root};
    scope.rootsAreScope = true;
    EXPECT_EQ(query(index, scope), (Set{"a/alpha"}));
    EXPECT_GE(within(5, [&] { return index.status().folders == withBoth - 2; }), 0);
    // Asked about again, the forgotten root is walked again.
    EXPECT_EQ(query(index, "alpha", {other}), (Set{other + "/alpha-elsewhere"}));
}

// The walk never follows links, so a folder reached through one is a root of its own: a search
// within a linked folder finds what is inside it, a linked custom location added later is
// walked, and a link back up the tree ends (links below a root are never followed).
TEST_F(FolderIndexTest, linkedFoldersAreRootsOfTheirOwn)
{
    mk("a/alpha");
    const QString data = m_dir.path() + "/data";
    QDir().mkpath(data + "/x/beta-inside");
    QDir().mkpath(data + "/y/gamma-inside");
    ASSERT_TRUE(QFile::link(data + "/x", root + "/linked"));
    FolderIndex index(options());
    EXPECT_EQ(query(index, "alpha"), (Set{"a/alpha"}));
    EXPECT_EQ(query(index, "beta"), Set{}) << "a search of the whole root does not follow it";
    EXPECT_EQ(query(index, "beta", {root + "/linked"}), (Set{"linked/beta-inside"}));

    ASSERT_TRUE(QFile::link(data + "/y", root + "/later"));
    EXPECT_EQ(query(index, "gamma", {root, root + "/later"}), (Set{"later/gamma-inside"}));

    ASSERT_TRUE(QFile::link(root, root + "/a/loop")); // a link to its own ancestor
    EXPECT_EQ(query(index, "alpha", {root + "/a/loop"}), (Set{"a/loop/a/alpha"}));
}

// A custom location inside the home folder is part of the home walk: each folder is walked
// and counted once.
TEST_F(FolderIndexTest, aLocationInsideAnotherIsWalkedOnce)
{
    mk("a/alpha");
    mk("custom/alpha-one");
    mk("custom/alpha-two");
    FolderIndex index(options());
    EXPECT_EQ(query(index, "alpha", {root, root + "/custom"}),
              (Set{"a/alpha", "custom/alpha-one", "custom/alpha-two"}));
    EXPECT_EQ(index.status().folders, 1u + 5u) << "the root and its five folders, once each";
    platform::FolderNameQuery limited;
    limited.word = "alpha";
    limited.roots = {root + "/custom", root};
    limited.limit = 10;
    auto queue = m_dispatch.makeSerial(QStringLiteral("test.query"), platform::QoS::userInitiated);
    auto done = std::make_shared<std::promise<QStringList>>();
    auto future = done->get_future();
    auto handle = index.startFolderQuery(limited, queue,
                                         [done](const QStringList &p) { done->set_value(p); });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(future.get().size(), 3) << "each folder once, not once per root";
}

TEST_F(FolderIndexTest, persistedIndexAnswersAtOnceButNeverOffersAFolderThatIsGone)
{
    mk("keep/alpha");
    mk("gone/alpha");
    {
        FolderIndex index(options());
        EXPECT_EQ(query(index, "alpha").size(), 2u);
    }
    ASSERT_TRUE(QFile::exists(cache));
    ASSERT_TRUE(QDir(root + "/gone").removeRecursively());
    // Made while nothing watched, at the top and deep inside: the loaded index catches up on
    // what changed before it answers, with no refresh at all.
    mk("new/alpha");
    mk("keep/alpha/deeper/alpha-three");
    FolderIndex::Options o = options();
    o.refreshDelay = 3600; // no background refresh
    {
        FolderIndex index(o);
        EXPECT_EQ(query(index, "alpha"),
                  (Set{"keep/alpha", "new/alpha", "keep/alpha/deeper/alpha-three"}));
        EXPECT_TRUE(index.status().loadedFromCache);
    }
    // A folder removed since is gone again at the next start.
    ASSERT_TRUE(QDir(root + "/new").removeRecursively());
    {
        FolderIndex again(o);
        EXPECT_EQ(query(again, "alpha"), (Set{"keep/alpha", "keep/alpha/deeper/alpha-three"}));
    }
    // A folder renamed just before the start is found by its new name only.
    ASSERT_TRUE(QDir().rename(root + "/keep/alpha/deeper/alpha-three",
                              root + "/keep/alpha/deeper/alpha-renamed"));
    FolderIndex renamed(o);
    EXPECT_EQ(query(renamed, "alpha"), (Set{"keep/alpha", "keep/alpha/deeper/alpha-renamed"}));
}

// The first build is written to the cache as the walk hands it over and read back from the
// file; where no file can be written it is built in memory: the answers are the same.
TEST_F(FolderIndexTest, aFirstBuildAnswersAlikeWhereverItsCacheGoes)
{
    for (int i = 0; i < 30; ++i)
        mk(QStringLiteral("p%1/alpha-%1/Àlpha-deep").arg(i));
    mk("plain/beta");
    QFile blocker(m_dir.path() + QStringLiteral("/not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case
    {
        const char *label;
        QString file;
        bool kept;
    } cases[] = {
        {"cache written", cache, true},
        {"cache below a file", blocker.fileName() + QStringLiteral("/folder-index.bin"), false},
        {"no cache", QString(), false},
    };
    Set expected;
    for (int i = 0; i < 30; ++i) {
        expected.insert(QStringLiteral("p%1/alpha-%1").arg(i));
        expected.insert(QStringLiteral("p%1/alpha-%1/Àlpha-deep").arg(i));
    }
    for (const Case &c : cases) {
        QFile::remove(cache);
        FolderIndex::Options o = options();
        o.cacheFile = c.file;
        o.refreshDelay = 3600;
        {
            FolderIndex index(o);
            EXPECT_EQ(query(index, "alpha"), expected) << c.label;
            EXPECT_EQ(query(index, "beta"), Set{"plain/beta"}) << c.label;
            EXPECT_EQ(index.status().folders, 1u + 30 * 3 + 2) << c.label;
            EXPECT_FALSE(index.status().loadedFromCache) << c.label;
        }
        EXPECT_EQ(!c.file.isEmpty() && QFile::exists(c.file), c.kept) << c.label;
        if (!c.kept) continue;
        FolderIndex again(o);
        EXPECT_EQ(query(again, "alpha"), expected) << c.label;
        EXPECT_TRUE(again.status().loadedFromCache) << c.label;
    }
}

TEST_F(FolderIndexTest, damagedOrForeignCacheFilesAreRebuilt)
{
    mk("x/alpha");
    {
        FolderIndex index(options());
        query(index, "alpha");
    }
    QFile f(cache);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    struct Case
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"truncated", good.left(good.size() - 7)},
        {"flipped byte",
         [&] {
             QByteArray b = good;
             b[b.size() / 2] = char(b[b.size() / 2] ^ 0x5A);
             return b;
         }()},
        {"other version",
         [&] {
             QByteArray b = good;
             b[8] = 99;
             return b;
         }()},
        {"foreign file", QByteArray("<?xml version=\"1.0\"?><plist></plist>")},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        {
            FolderIndex index(options());
            EXPECT_EQ(query(index, "alpha"), (Set{"x/alpha"})) << c.what;
            EXPECT_FALSE(index.status().loadedFromCache) << c.what;
        }
        FolderIndex again(options());
        query(again, "alpha");
        EXPECT_TRUE(again.status().loadedFromCache) << c.what << ": rebuilt file not written";
    }
}

TEST_F(FolderIndexTest, followsCreatedRenamedAndDeletedFoldersWithinTwoSeconds)
{
    mk("work");
    FolderIndex index(options(true));
    query(index, "zzz");
    ASSERT_GE(within(10, [&] { return index.status().tracking; }), 0) << "tracking never started";

    mk("work/Invoices/2024");
    EXPECT_GE(within(2, [&] { return query(index, "invoices").count("work/Invoices"); }), 0);
    EXPECT_GE(within(2, [&] { return query(index, "2024").count("work/Invoices/2024"); }), 0);

    ASSERT_TRUE(QDir(root + "/work").rename("Invoices", "Bills"));
    EXPECT_GE(within(2,
                     [&] {
                         return query(index, "invoices").empty() &&
                                query(index, "2024").count("work/Bills/2024");
                     }),
              0);

    ASSERT_TRUE(QDir(root + "/work/Bills").removeRecursively());
    EXPECT_GE(within(2, [&] { return query(index, "bills").empty(); }), 0);
    // The index itself forgot the folder (not only the existence check hid it).
    EXPECT_GE(within(2, [&] { return index.status().folders == 2; }), 0);
}

TEST_F(FolderIndexTest, followsEveryFolderOnlyWhileEachHasAWatch)
{
    // Three folders, three watches: every change is reported, so the index may vouch for what
    // it holds. A folder made beyond the budget has no watch, and that ends it.
    mk("a");
    mk("b");
    FolderIndex::Options o = options(true);
    o.maxWatches = 3;
    FolderIndex index(o);
    query(index, "zzz");
    ASSERT_GE(within(10, [&] { return index.status().tracking; }), 0) << "tracking never started";
    EXPECT_TRUE(index.activity().following);

    mk("a/Fresh");
    std::promise<void> settled;
    index.settle([&] { settled.set_value(); });
    ASSERT_EQ(settled.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(query(index, "fresh"), Set{"a/Fresh"}) << "taken in by the settle";
    EXPECT_FALSE(index.activity().following) << "a/Fresh has no watch";
}

TEST_F(FolderIndexTest, endsOnlyOnceNoOtherThreadHoldsIt)
{
    // An answer still being delivered on the caller's queue holds the index's engine; the
    // index's destructor waits for it, so nothing of the index runs after it returns (and the
    // services it uses may go right after). Both ways an answer comes: from the index as it
    // stands, and after a walk of a folder it did not hold yet.
    mk("alpha");
    const QString elsewhere = m_dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/alpha")));
    for (const QString &searched : {root, elsewhere}) {
        SCOPED_TRACE(searched.toStdString());
        std::atomic<bool> entered{false}, delivered{false};
        auto queue =
            m_dispatch.makeSerial(QStringLiteral("test.slow"), platform::QoS::userInitiated);
        {
            FolderIndex index(options(true));
            query(index, "zzz");
            platform::FolderNameQuery q;
            q.word = "alpha";
            q.roots = {searched};
            auto handle = index.startFolderQuery(q, queue, [&](const QStringList &) {
                entered = true;
                QThread::msleep(200);
                delivered = true;
            });
            ASSERT_GE(within(10, [&] { return entered.load(); }), 0);
        }
        EXPECT_TRUE(delivered.load());
    }
}

TEST_F(FolderIndexTest, withoutWatchesPeriodicRescansFollowChanges)
{
    // More folders than one rescan slice holds, so the pass has to carry on where it stopped.
    for (int i = 0; i < 5000; ++i)
        mk(QStringLiteral("work/w%1").arg(i));
    FolderIndex::Options o = options(true);
    o.maxWatches = 0;
    o.rescanInterval = 0.2;
    FolderIndex index(o);
    query(index, "zzz");
    ASSERT_GE(within(10, [&] { return index.status().watchLimitReached; }), 0);
    // A change in every folder: whichever slice a folder falls in, its change must be seen.
    for (int i = 0; i < 5000; ++i)
        mk(QStringLiteral("work/w%1/fresh").arg(i));
    mk("work/w4999/fresh/deeper");
    ASSERT_TRUE(QDir(root + "/work/w1").removeRecursively());
    // The pause between passes grows with the time a pass took, which a loaded machine
    // stretches: the bound leaves room for several slow passes.
    EXPECT_GE(within(30, [&] { return query(index, "deeper").count("work/w4999/fresh/deeper"); }),
              0);
    // root, work, 4,999 folders w with their 4,999 fresh ones, and deeper
    EXPECT_GE(within(30, [&] { return index.status().folders == 2 + 4999 * 2 + 1; }), 0)
        << index.status().folders;
}

TEST_F(FolderIndexTest, foldersVanishingDuringTheWalkAreSurvivedAndNeverOffered)
{
    for (int i = 0; i < 400; ++i)
        mk(QStringLiteral("v%1/a/b/alpha%1").arg(i));
    std::thread remover([&] {
        for (int i = 0; i < 400; i += 2)
            QDir(root + QStringLiteral("/v%1").arg(i)).removeRecursively();
    });
    FolderIndex index(options());
    query(index, "alpha");
    remover.join();
    const Set found = query(index, "alpha");
    EXPECT_EQ(found.size(), 200u);
    for (const QString &p : found)
        EXPECT_TRUE(QFileInfo(root + '/' + p).isDir()) << p.toStdString();
}

TEST(FolderIndexQuery, aStoppedQueryNeverCompletes)
{
    fakes::VirtualTime vt;
    fakes::ScopedServices installed([&](platform::Services &s) {
        s.dispatch = &vt;
        s.clock = &vt;
    });
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/alpha");
    {
        FolderIndex::Options o;
        o.home = dir.path();
        o.trackChanges = false;
        FolderIndex index(o);
        auto queue = vt.makeSerial("test.query", platform::QoS::userInitiated);
        int calls = 0;
        QStringList got;
        platform::FolderNameQuery q;
        q.word = "alpha";
        q.roots = {dir.path()};
        auto kept = index.startFolderQuery(q, queue, [&](const QStringList &p) {
            ++calls;
            got = p;
        });
        auto stopped = index.startFolderQuery(q, queue, [&](const QStringList &) { calls += 100; });
        stopped->stop();
        vt.drain();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got, QStringList{dir.path() + "/alpha"});
    }
}
