// The move panel's drawing cost: a keystroke's new results (200 rows) until the frame that shows
// them has been drawn, on the offscreen platform with the renderer the app uses. The search
// itself is answered at once (the folder index has its own benchmarks); the 100 ms settling of
// the query is virtual time.

#include "fakes/FakeDefaults.h"
#include "fakes/VirtualTime.h"
#include "panel/MoveModel.h"
#include "panel/MoveNSPanel.h"
#include "panel/MovePanelController.h"
#include "panel/PanelQml.h"
#include "platform/Services.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QList<FolderResult> rows(const QString &word)
{
    QList<FolderResult> out;
    const QString home = QDir::homePath();
    for (int i = 0; i < 200; ++i) {
        const bool child = i % 4 != 0;
        const QString top =
            home + QStringLiteral("/Work/Clients %1/%2 reports").arg(i / 4).arg(word);
        out.append(child ? FolderResult{top + QStringLiteral("/%1 %2").arg(word).arg(i), 1, top}
                         : FolderResult{top, 0, std::nullopt});
    }
    return out;
}

// Virtual time and stand-in settings, installed for one benchmark.
struct Fakes
{
    Fakes()
    {
        platform::Services set = platform::services();
        set.dispatch = &vt;
        set.clock = &vt;
        set.defaults = &defaults;
        platform::install(set);
    }
    ~Fakes() { platform::install(platform::Services{}); }
    fakes::VirtualTime vt;
    fakes::FakeDefaults defaults;
};

void BM_KeystrokeToDrawnResults(benchmark::State &state)
{
    Fakes fakes;

    MovePanelController controller;
    MoveModelServices::SearchCompletion pending;
    controller.services = [&] {
        MoveModelServices s;
        s.search = [&](const QString &, const std::optional<QString> &,
                       MoveModelServices::SearchCompletion completion) { pending = completion; };
        s.cancelSearch = [] {};
        return s;
    };
    controller.show({QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Report.pdf"))},
                    std::nullopt, std::nullopt);
    MoveNSPanel *window = controller.panel.data();
    const QList<FolderResult> a = rows(QStringLiteral("alpha")), b = rows(QStringLiteral("beta"));
    bool flip = false;
    window->grabWindow(); // the first frame
    for (auto _ : state) {
        state.PauseTiming();
        flip = !flip;
        controller.model->setQuery(flip ? QStringLiteral("alp") : QStringLiteral("bet"));
        fakes.vt.advance(0.1); // the query settles and the search starts
        state.ResumeTiming();
        pending(flip ? a : b); // the results arrive
        fakes.vt.drain();
        benchmark::DoNotOptimize(window->grabWindow()); // polish, sync and draw the frame
    }
    state.counters["rows"] = double(controller.model->results().size());
    delete window;
}
BENCHMARK(BM_KeystrokeToDrawnResults)->Unit(benchmark::kMillisecond)->Iterations(50);

// The floor: drawing the same frame again, with nothing changed.
void BM_RedrawUnchanged(benchmark::State &state)
{
    Fakes fakes;
    MovePanelController controller;
    controller.show({}, std::nullopt, std::nullopt);
    MoveNSPanel *window = controller.panel.data();
    window->grabWindow();
    for (auto _ : state)
        benchmark::DoNotOptimize(window->grabWindow());
    delete window;
}
BENCHMARK(BM_RedrawUnchanged)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PanelQml::chooseRenderer();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
