// Time of one dialog detection against a real application's accessibility tree, for the
// hotkey flow's 0.3-second deadline. Needs a running session (see dialog-detect.sh):
//   KESTRIN_BENCH_APP=<desktop id> bench_dialog_detect --benchmark_repetitions=20
#include "dialogjump/DialogJump.h"
#include "platform/Services.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Workspace.h"
#include "platform/qt/SystemClock.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

void DialogDetect(benchmark::State &state)
{
    const QString id = qEnvironmentVariable("KESTRIN_BENCH_APP");
    auto apps = platform::services().workspace->runningApps(id);
    if (id.isEmpty() || apps.empty()) {
        state.SkipWithError("set KESTRIN_BENCH_APP to the desktop id of a running application");
        return;
    }
    bool found = false;
    for (auto _ : state)
        found = DialogJump::detect(apps.front(), std::nullopt).has_value();
    if (state.thread_index() == 0)
        state.SetLabel(found ? "dialog" : "none");
    else if (!found)
        state.SkipWithError("a detection running beside another found no dialog");
}
BENCHMARK(DialogDetect)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The main thread and background queues read at once: four detections side by side.
BENCHMARK(DialogDetect)->Iterations(1)->Threads(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::SystemClock clock;
    platform::AtspiAccessibility accessibility;
    platform::x11::X11Connection x11;
    platform::x11::X11Workspace workspace{x11};
    accessibility.setActiveWindowSource([&x11] { return platform::x11::activeWindowFacts(x11); });
    platform::Services set;
    set.clock = &clock;
    set.accessibility = &accessibility;
    set.workspace = &workspace;
    platform::install(set);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform::install(platform::Services{});
    return 0;
}
