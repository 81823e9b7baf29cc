// The mover side by side with GNU mv, in one run: 10,000 small files moved within one file
// system (one call with all of them, as a selection of that size would be), and a 1 GiB file
// moved across file systems (the temporary folder to /dev/shm, and for comparison back onto the
// disk). Each pair ends with its ratio.
//
// Run: build/dev/bench/bench_mover   (needs GNU mv on PATH and /dev/shm on another volume)

#include "mover/Mover.h"
#include "platform/Services.h"
#include "platform/linux/PosixFileOps.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int smallFileCount = 10000;
constexpr qint64 bigFileSize = qint64(1) << 30;

std::map<std::string, double> g_seconds; // mean seconds per move, by benchmark name

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool runMv(const std::vector<QByteArray> &arguments)
{
    std::vector<char *> argv;
    static char mv[] = "mv";
    argv.push_back(mv);
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "mv", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QStringList makeSmallFiles(const QString &dir)
{
    QDir().mkpath(dir);
    QStringList paths;
    for (int i = 0; i < smallFileCount; ++i) {
        const QString path = dir + QStringLiteral("/file %1.txt").arg(i);
        const QByteArray p = QFile::encodeName(path);
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::write(fd, "a small file of a few words\n", 28);
        ::close(fd);
        paths.append(path);
    }
    return paths;
}

// One move of 10,000 small files within the temporary folder's file system; returns its seconds.
double moveSmallFiles(bool useMv, bool *ok)
{
    QTemporaryDir tmp;
    const QString dest = tmp.path() + QStringLiteral("/dest");
    QDir().mkpath(dest);
    const QStringList paths = makeSmallFiles(tmp.path() + QStringLiteral("/src"));
    ::sync();
    if (useMv) {
        std::vector<QByteArray> args = {"-t", QFile::encodeName(dest), "--"};
        for (const QString &p : paths)
            args.push_back(QFile::encodeName(p));
        const double start = now();
        *ok = runMv(args);
        return now() - start;
    }
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls.append(QUrl::fromLocalFile(p));
    const double start = now();
    const MoveOutcome outcome = Mover::move(urls, QUrl::fromLocalFile(dest), {});
    const double elapsed = now() - start;
    *ok = outcome.moved.size() == smallFileCount;
    return elapsed;
}

// One move of a 1 GiB file between the temporary folder's volume and /dev/shm; returns its
// seconds. Onto the disk the mover flushes the copy before it removes the source, which mv does
// not do, so there mv's turn includes an fsync of the moved file.
double moveBigFileBetween(bool useMv, bool *ok, bool ontoDisk)
{
    QTemporaryDir disk;
    QTemporaryDir shm(QStringLiteral("/dev/shm/kestrin-bench-XXXXXX"));
    const QString from = (ontoDisk ? shm.path() : disk.path()) + QStringLiteral("/big.bin");
    const QString to = (ontoDisk ? disk.path() : shm.path()) + QStringLiteral("/big.bin");
    {
        QFile f(from);
        f.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'k');
        for (qint64 written = 0; written < bigFileSize; written += block.size())
            f.write(block);
    }
    ::sync();
    const double start = now();
    *ok = useMv ? runMv({QFile::encodeName(from), QFile::encodeName(to)})
                : platform::services().fileOps->moveItem(from, to);
    if (useMv && ontoDisk) {
        // Onto the disk, mv's turn ends when its copy is on the disk too, as the mover's does.
        const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY);
        *ok = *ok && fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
    }
    const double elapsed = now() - start;
    struct stat st = {};
    *ok = *ok && ::stat(QFile::encodeName(to).constData(), &st) == 0 && st.st_size == bigFileSize &&
          !QFile::exists(from);
    ::sync(); // mv's unflushed data must not slow the next turn down
    return elapsed;
}

double moveBigFile(bool useMv, bool *ok)
{
    return moveBigFileBetween(useMv, ok, false);
}
double moveBigFileOntoDisk(bool useMv, bool *ok)
{
    return moveBigFileBetween(useMv, ok, true);
}

// Each iteration moves once with the mover and once with mv, in alternating order so that
// drift in the machine's load favours neither. The iteration time is the mover's.
void sideBySide(benchmark::State &state, double (*one)(bool, bool *), const char *key)
{
    double kestrin = 0, mv = 0;
    int turn = 0;
    for (auto _ : state) {
        bool okK = false, okM = false;
        double k = 0, m = 0;
        if (turn++ % 2 == 0) {
            k = one(false, &okK);
            m = one(true, &okM);
        } else {
            m = one(true, &okM);
            k = one(false, &okK);
        }
        if (!okK || !okM) {
            state.SkipWithError(okK ? "mv failed" : "the mover failed");
            break;
        }
        state.SetIterationTime(k);
        kestrin += k;
        mv += m;
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["kestrin_ms"] = kestrin / n * 1000;
    state.counters["mv_ms"] = mv / n * 1000;
    state.counters["ratio"] = mv > 0 ? kestrin / mv : 0;
    g_seconds[std::string(key) + "/kestrin"] = kestrin / n;
    g_seconds[std::string(key) + "/mv"] = mv / n;
}

} // namespace

BENCHMARK_CAPTURE(sideBySide, small_files_10000_one_fs, moveSmallFiles, "small")
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sideBySide, big_file_1GiB_across_fs, moveBigFile, "big")
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(sideBySide, big_file_1GiB_onto_disk, moveBigFileOntoDisk, "bigdisk")
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    platform::PosixFileOps fileOps;
    platform::Services set;
    set.fileOps = &fileOps;
    platform::install(set);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto ratio = [](const char *what, const std::string &key, double target) {
        const auto k = g_seconds.find(key + "/kestrin"), m = g_seconds.find(key + "/mv");
        if (k == g_seconds.end() || m == g_seconds.end() || m->second <= 0) return;
        const double r = k->second / m->second;
        std::printf("%-50s kestrin %8.1f ms  mv %8.1f ms  ratio %.2f (target <= %.1f)\n", what,
                    k->second * 1000, m->second * 1000, r, target);
    };
    ratio("10,000 small files, one file system:", "small", 1.3);
    ratio("1 GiB file, across file systems:", "big", 1.1);
    ratio("1 GiB file, /dev/shm onto the disk (mv+fsync):", "bigdisk", 1.1);
    platform::install(platform::Services{});
    return 0;
}
