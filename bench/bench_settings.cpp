// Settings reads from the property-list store while the file is unchanged (one stat), after it
// changed on disk (a parse), a write (lock, temporary file, rename), and a log line's cost on
// the caller's thread. Everything runs in a temporary folder.

#include "app/Log.h"
#include "platform/Services.h"
#include "platform/linux/PlistDefaultsStore.h"
#include "platform/qt/PropertyList.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString g_folder;

// A domain the size a long-used installation has: every key and 200 remembered folders.
std::shared_ptr<platform::DefaultsDomain> preparedDomain(platform::PlistDefaultsStore &store)
{
    auto d = store.standard();
    QVariantMap usage;
    for (int i = 0; i < 200; ++i)
        usage.insert(QStringLiteral("/home/u/Projects/folder-%1").arg(i),
                     QVariantMap{{"count", 1.5 + i}, {"lastUsed", 1781000000.0 + i}});
    d->setObject("folderUsage", usage);
    d->setObject("hotKeyCode", qlonglong(46));
    d->setObject("hotKeyModifiers", qlonglong(6144));
    d->setObject("customLocations", QVariantList{"/data/a", "/data/b"});
    d->setObject("recentDestinations", QVariantList{"/r/1", "/r/2", "/r/3", "/r/4", "/r/5"});
    d->setBool("useFrontDocument", true);
    return d;
}

// Dates the file back so that its times lie well before any read.
void ageFile(const QString &path, int secondsAgo)
{
    const timespec t{std::time(nullptr) - secondsAgo, 0};
    const timespec times[2] = {t, t};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Prepared once in main: a file whose times lie further back than the timestamp granularity,
// so the store trusts its copy while the file is unchanged.
std::shared_ptr<platform::DefaultsDomain> g_unchanged;

void BM_SettingsReadUnchanged(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_unchanged->object("hotKeyCode"));
}
BENCHMARK(BM_SettingsReadUnchanged);

void BM_AppSettingsHotKeyCodeUnchanged(benchmark::State &state)
{
    AppSettings settings(g_unchanged);
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.hotKeyCode());
}
BENCHMARK(BM_AppSettingsHotKeyCodeUnchanged);

void BM_AppSettingsFolderUsageUnchanged(benchmark::State &state)
{
    AppSettings settings(g_unchanged);
    for (auto _ : state)
        benchmark::DoNotOptimize(settings.folderUsage());
}
BENCHMARK(BM_AppSettingsFolderUsageUnchanged);

void BM_SettingsReadAfterChangeOnDisk(benchmark::State &state)
{
    platform::PlistDefaultsStore store(g_folder);
    auto d = preparedDomain(store);
    const QString path = store.pathFor(platform::PlistDefaultsStore::standardName);
    for (auto _ : state) {
        state.PauseTiming();
        ageFile(path, 60); // a new change time: the copy is no longer trusted
        state.ResumeTiming();
        benchmark::DoNotOptimize(d->object("hotKeyCode"));
    }
}
BENCHMARK(BM_SettingsReadAfterChangeOnDisk);

void BM_PropertyListParse(benchmark::State &state)
{
    platform::PlistDefaultsStore store(g_folder);
    preparedDomain(store);
    QFile file(store.pathFor(platform::PlistDefaultsStore::standardName));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(PropertyList::read(bytes));
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}
BENCHMARK(BM_PropertyListParse);

void BM_SettingsWrite(benchmark::State &state)
{
    platform::PlistDefaultsStore store(g_folder);
    auto d = preparedDomain(store);
    qlonglong n = 0;
    for (auto _ : state)
        d->setObject("hotKeyCode", ++n);
}
BENCHMARK(BM_SettingsWrite)->Unit(benchmark::kMicrosecond);

void BM_LogWriteOnCallersThread(benchmark::State &state)
{
    const QString message = QStringLiteral("move: moved=1 folder=\"/home/u/Projects/folder-17\"");
    for (auto _ : state)
        Log::write(message);
    Log::flush(); // not timed: the lines reach the file on the log queue
}
BENCHMARK(BM_LogWriteOnCallersThread);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    if (!dir.isValid()) return 2;
    // Keep every file in the temporary folder: the log as a test run's, the settings beside it.
    ::setenv("TMPDIR", QFile::encodeName(dir.path()).constData(), 1);
    ::setenv("KESTRIN_TEST_RUN", "1", 1);
    g_folder = dir.path() + QStringLiteral("/config");
    QCoreApplication app(argc, argv);
    platform::PlistDefaultsStore unchanged(dir.path() + QStringLiteral("/unchanged"));
    g_unchanged = preparedDomain(unchanged);
    ageFile(unchanged.pathFor(platform::PlistDefaultsStore::standardName), 60);
    QThread::sleep(3); // past the change time's granularity window as well
    g_unchanged->object("hotKeyCode");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
