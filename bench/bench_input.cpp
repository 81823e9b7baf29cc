// The X11 input layer on a real X server (run it through bench/run_input_bench.sh, which starts
// one with PCManFM showing two selected files):
//   BM_HotKeyToHandler     a synthetic Ctrl+Alt+M (XTest) until the hotkey's handler runs on the
//                          main queue;
//   BM_SelectionCopy       SysSelectionCopier::copySelection in the file manager in front, the
//                          whole copy with the clipboard put back.
// Without an X display each benchmark reports an error instead.

#include "hotkey/HotKey.h"
#include "platform/KeyEvents.h"
#include "platform/Pasteboard.h"
#include "platform/Services.h"
#include "platform/Workspace.h"
#include "platform/linux/LinuxServices.h"
#include "sources/SysSelectionCopier.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

template <typename F> bool spinUntil(F done, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void BM_HotKeyToHandler(benchmark::State &state)
{
    if (!onX11()) {
        state.SkipWithError("needs an X display");
        return;
    }
    std::chrono::steady_clock::time_point ran;
    std::atomic<int> runs{0};
    HotKey hotKey(HotKey::defaultKeyCode, HotKey::defaultModifiers, [&] {
        ran = std::chrono::steady_clock::now();
        ++runs;
    });
    if (!hotKey.isRegistered()) {
        state.SkipWithError("the default hotkey is taken");
        return;
    }
    platform::KeyEvents &keys = *platform::services().keyEvents;
    for (auto _ : state) {
        const int before = runs.load();
        const auto start = std::chrono::steady_clock::now();
        keys.postKey(46, platform::flagControl | platform::flagOption);
        if (!spinUntil([&] { return runs.load() > before; })) {
            state.SkipWithError("the handler did not run");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(ran - start).count());
    }
}
BENCHMARK(BM_HotKeyToHandler)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SelectionCopy(benchmark::State &state)
{
    if (!onX11()) {
        state.SkipWithError("needs an X display");
        return;
    }
    const auto front = platform::services().workspace->frontmost();
    if (!front) {
        state.SkipWithError("no application in front");
        return;
    }
    int files = 0;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        const auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point end;
        // The copy blocks its thread and hops to the main thread, which keeps serving events.
        std::thread copier([&] {
            files = int(SysSelectionCopier::copySelection(*front).size());
            end = std::chrono::steady_clock::now();
            done = true;
        });
        spinUntil([&] { return done.load(); }, 5000);
        copier.join();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["files"] = files;
    if (files == 0) state.SkipWithError("the copy gave no files");
}
BENCHMARK(BM_SelectionCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    platform::LinuxServices services;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The last copy put the clipboard back from this process: keep it for the user.
    platform::services().pasteboard->persistBeforeExit();
    return 0;
}
