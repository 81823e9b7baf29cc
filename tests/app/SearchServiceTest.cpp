// The running instance's side of "--search": it answers a request of its own build, home,
// settings and cache with the listing the command would print; it declines everything else and
// while its index is being walked. Then, as whole processes: the command's output through the
// instance is the standalone output byte for byte, and an old or absent instance makes the
// command search by itself.
#include "app/SearchService.h"

#include "cli/SearchHandOver.h"
#include "fakes/FakeDefaults.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/MetadataIndex.h"
#include "platform/folderindex/FolderIndex.h"
#include "platform/linux/SearchSocket.h"
#include "platform/qt/QtDispatch.h"
#include "platform/qt/SystemClock.h"
#include "search/FolderSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using SearchHandOver::Identity;

// Points HOME and the XDG folders at a fresh temporary tree for one test.
class ScopedHome
{
public:
    ScopedHome()
    {
        root = QFileInfo(m_dir.path()).canonicalFilePath();
        home = root + "/home";
        for (const char *sub : {"home", "config", "cache", "runtime"})
            QDir(root).mkpath(sub);
        ::chmod(QFile::encodeName(root + "/runtime").constData(), 0700);
        set("HOME", home);
        set("XDG_CONFIG_HOME", root + "/config");
        set("XDG_CACHE_HOME", root + "/cache");
    }
    ~ScopedHome()
    {
        for (const auto &[name, value] : m_saved)
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
    }
    void mk(const QString &relative) { ASSERT_TRUE(QDir().mkpath(home + '/' + relative)); }

    QString root, home;

private:
    void set(const char *name, const QString &value)
    {
        m_saved.emplace(name, qEnvironmentVariableIsSet(name)
                                  ? std::optional<QByteArray>(qgetenv(name))
                                  : std::nullopt);
        qputenv(name, QFile::encodeName(value));
    }
    QTemporaryDir m_dir;
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// An index that is still walking its folders.
class BuildingIndex final : public platform::MetadataIndex
{
public:
    std::shared_ptr<platform::MetadataQuery> startFolderQuery(const platform::FolderNameQuery &,
                                                              std::shared_ptr<platform::Queue>,
                                                              Gathered) override
    {
        ++started;
        return nullptr;
    }
    platform::IndexActivity activity() const override { return {true, 10, 1}; }
    std::vector<bool> foldersExist(const QStringList &paths) override
    {
        return std::vector<bool>(std::size_t(paths.size()), true);
    }
    int started = 0;
};

// The real engine (without watches, on virtual time), saying as told whether a watch on every
// folder keeps it up to date.
class FollowingIndex final : public platform::MetadataIndex
{
public:
    explicit FollowingIndex(platform::MetadataIndex &inner) : m_inner(inner) {}
    std::shared_ptr<platform::MetadataQuery>
    startFolderQuery(const platform::FolderNameQuery &q, std::shared_ptr<platform::Queue> queue,
                     Gathered gathered) override
    {
        ++started;
        return m_inner.startFolderQuery(q, std::move(queue), std::move(gathered));
    }
    platform::IndexActivity activity() const override
    {
        platform::IndexActivity a = m_inner.activity();
        a.following = following;
        return a;
    }
    void settle(std::function<void()> done) override
    {
        ++settled;
        done();
    }
    std::vector<bool> foldersExist(const QStringList &paths) override
    {
        return m_inner.foldersExist(paths);
    }
    bool following = true;
    int started = 0, settled = 0;

private:
    platform::MetadataIndex &m_inner;
};

const QByteArray declined = "kestrin-search 1 declined ";

class SearchServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *f : {"Reports", "Reports/Old reports", "Photos/2024"})
            h.mk(f);
        defaults.values().setObject("mirroredFolders", QVariantList());
        installed.emplace([&](platform::Services &s) {
            s.dispatch = &vt;
            s.clock = &vt;
            s.defaults = &defaults;
        });
        folderindex::FolderIndex::Options o; // makes its queue through the dispatcher
        o.home = h.home;
        o.trackChanges = false;
        engine = std::make_unique<folderindex::FolderIndex>(o);
        index = std::make_unique<FollowingIndex>(*engine);
        platform::services().metadataIndex = index.get();
    }
    void TearDown() override
    {
        installed.reset();
        index.reset();
        engine.reset();
    }

    // The service's reply to one request, once every queue has run; none if it never replied.
    std::optional<QByteArray> ask(SearchService &service, const QByteArray &request)
    {
        std::optional<QByteArray> reply;
        service.handle(request, [&](const QByteArray &answer) { reply = answer; });
        vt.drain();
        return reply;
    }

    ScopedHome h;
    fakes::VirtualTime vt;
    fakes::FakeDefaults defaults;
    std::unique_ptr<folderindex::FolderIndex> engine;
    std::unique_ptr<FollowingIndex> index;
    std::optional<fakes::ScopedServices> installed;
    const Identity own = SearchHandOver::currentIdentity("9.9");
};

} // namespace

TEST_F(SearchServiceTest, answersWithTheCommandsListing)
{
    SearchService service(own);
    EXPECT_EQ(ask(service, SearchHandOver::encodeRequest({own, "reports"})),
              SearchHandOver::encodeAnswer(
                  {0, (h.home + "/Reports\n    " + h.home + "/Reports/Old reports\n(2 results)\n")
                          .toUtf8()}));
    EXPECT_EQ(ask(service, SearchHandOver::encodeRequest({own, "   "})),
              SearchHandOver::encodeAnswer({0, "(0 results)\n"}));
    EXPECT_EQ(service.answered(), 2);
    EXPECT_EQ(index->settled, 2) << "the changes not read yet go in before each search";
}

TEST_F(SearchServiceTest, declinesWhileSomeFolderHasNoWatch)
{
    // Beyond the watch budget a folder made a moment ago is seen only at the next rescan; the
    // command on its own would find it at once.
    index->following = false;
    SearchService service(own);
    const auto reply = ask(service, SearchHandOver::encodeRequest({own, "reports"}));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->startsWith(declined + "not every folder is watched"))
        << reply->toStdString();
    EXPECT_EQ(index->started, 0);
    EXPECT_EQ(service.answered(), 0);
}

TEST_F(SearchServiceTest, declinesAnotherBuildHomeOrCacheGarbageAndOversizedRequests)
{
    SearchService service(own);
    Identity otherVersion = own, otherHome = own, otherCache = own;
    otherVersion.version = "9.8";
    otherHome.home = h.root;
    otherCache.cache = h.root + "/elsewhere";
    const QByteArray requests[] = {
        SearchHandOver::encodeRequest({otherVersion, "reports"}),
        SearchHandOver::encodeRequest({otherHome, "reports"}),
        SearchHandOver::encodeRequest({otherCache, "reports"}),
        "reports\n",
        QByteArray(SearchHandOver::maxRequestBytes + 1, '\0'),
        SearchHandOver::encodeRequest({own, QString(SearchHandOver::maxRequestBytes, 'r')}),
    };
    for (const QByteArray &r : requests) {
        const auto reply = ask(service, r);
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->startsWith(declined)) << reply->toStdString();
    }
    EXPECT_EQ(service.answered(), 0);
}

TEST_F(SearchServiceTest, declinesWhileTheIndexIsBeingWalkedAndDropsRequestsWhenGone)
{
    BuildingIndex building;
    {
        fakes::ScopedServices walking([&](platform::Services &s) { s.metadataIndex = &building; });
        SearchService service(own);
        const auto reply = ask(service, SearchHandOver::encodeRequest({own, "reports"}));
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->startsWith(declined + "index not ready")) << reply->toStdString();
        EXPECT_EQ(building.started, 0);
    }
    // A request still queued when the instance ends is dropped: the client falls back.
    bool replied = false;
    {
        SearchService service(own);
        service.handle(SearchHandOver::encodeRequest({own, "reports"}),
                       [&](const QByteArray &) { replied = true; });
    }
    vt.drain();
    EXPECT_FALSE(replied);
}

namespace {

struct CommandRun
{
    QByteArray out, err;
    int code = -1;
};

// The real command, with the event loop running meanwhile (the in-process instance needs it).
CommandRun kestrinSearch(const QString &text, bool withRuntimeDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!withRuntimeDir) env.remove("XDG_RUNTIME_DIR");
    p.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    p.start(KESTRIN_BINARY, {"--search", text});
    if (p.state() != QProcess::NotRunning) loop.exec();
    return {p.readAllStandardOutput(), p.readAllStandardError(),
            p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1};
}

} // namespace

TEST(SearchServiceProcess, theCommandPrintsTheInstancesAnswerOrSearchesByItself)
{
    ScopedHome h;
    for (int i = 0; i < 40; ++i)
        h.mk(QStringLiteral("Reports %1").arg(i, 2, 10, QLatin1Char('0')));
    for (const char *f : {"Reports 07/reports inside", "Crème/Résumé", "Photos/2024"})
        h.mk(f);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(h.root + "/runtime"));

    platform::QtDispatch dispatch;
    platform::SystemClock clock;
    fakes::FakeDefaults defaults;
    defaults.values().setObject("mirroredFolders", QVariantList());
    fakes::ScopedServices installed([&](platform::Services &s) {
        s.dispatch = &dispatch;
        s.clock = &clock;
        s.defaults = &defaults;
    });
    folderindex::FolderIndex::Options o;
    o.home = h.home;
    o.refreshDelay = 0;
    auto engine = std::make_unique<folderindex::FolderIndex>(o);
    platform::services().metadataIndex = engine.get();
    {
        // The first search builds the index; its watches follow right after.
        FolderSearch first;
        first.search(QStringLiteral("zzz"), std::nullopt, [](const QList<FolderResult> &) {});
        QElapsedTimer waited;
        waited.start();
        while (!engine->activity().following && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(engine->activity().following);
        SearchService service(SearchHandOver::currentIdentity(KESTRIN_VERSION));
        auto server = std::make_unique<platform::SearchSocket::Server>(
            SearchHandOver::socketPath(), SearchHandOver::maxRequestBytes,
            [&service](const QByteArray &r, platform::SearchSocket::Server::Reply reply) {
                service.handle(r, std::move(reply));
            });
        ASSERT_EQ(server->start(), std::nullopt);

        int expectedAnswers = 0;
        for (const QString text : {"reports", "resume", "2024 photos", "nothing-like-it", " "}) {
            const CommandRun alone = kestrinSearch(text, false);
            const CommandRun through = kestrinSearch(text, true);
            ++expectedAnswers;
            EXPECT_EQ(alone.code, 0);
            EXPECT_EQ(through.code, 0);
            EXPECT_EQ(through.out, alone.out) << text.toStdString();
            EXPECT_EQ(through.err, QByteArray()) << text.toStdString();
            EXPECT_EQ(service.answered(), expectedAnswers) << text.toStdString();
        }
        EXPECT_TRUE(kestrinSearch("reports", true).out.endsWith("(41 results)\n"));
        // A folder made a moment ago is in the instance's next answer, as in the command's own.
        h.mk("Photos/Reports just made");
        const CommandRun fresh = kestrinSearch("reports just made", true);
        EXPECT_EQ(fresh.out, h.home.toUtf8() + "/Photos/Reports just made\n(1 results)\n");
        EXPECT_EQ(service.answered(), expectedAnswers + 2);

        // An instance of an older protocol is not believed; with none at all (the socket of
        // one that is gone) the command searches too.
        const CommandRun expected = kestrinSearch("reports", false);
        server->stop();
        server = std::make_unique<platform::SearchSocket::Server>(
            SearchHandOver::socketPath(), SearchHandOver::maxRequestBytes,
            [](const QByteArray &, platform::SearchSocket::Server::Reply reply) {
                reply("kestrin-search 0 ok 0\n/somewhere/else\n(1 results)\n");
            });
        ASSERT_EQ(server->start(), std::nullopt);
        const CommandRun old = kestrinSearch("reports", true);
        EXPECT_EQ(old.out, expected.out);
        EXPECT_EQ(old.code, 0);
        server->stop();
        const CommandRun none = kestrinSearch("reports", true);
        EXPECT_EQ(none.out, expected.out);
    }
    QThreadPool::globalInstance()->waitForDone();
    engine.reset();
    installed.restore();
    if (savedRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
}
