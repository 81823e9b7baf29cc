/*
 * Runs a hotkey press as a race between dialog detection on a background queue and a timer on the
 * main queue. Both continuations share one Run record, so the first to arrive with a current token
 * opens the panel and the other returns. A detected dialog leads to the dialog jump; no dialog, or
 * a timeout, leads to the front application's files. The delegate's entry points create the flow
 * on first use and feed presses into it.
 */
#include "app/HotKeyFlow.h"

#include "app/AppDelegate.h"
#include "app/Log.h"
#include "dialogjump/DialogJump.h"
#include "panel/MovePanelController.h"
#include "platform/Clock.h"
#include "platform/Services.h"
#include "platform/WindowSystem.h"
#include "sources/TargetResolver.h"

#include <limits>

struct HotKeyFlow::State
{
    Panel &panel;
    std::shared_ptr<platform::Queue> detectQueue;
    Detect detect;
    qint64 ownToken = 0;
    qint64 *token = nullptr; // set once the state is in place: &ownToken or the delegate's
    qint64 &flowToken() { return *token; }
};

HotKeyFlow::HotKeyFlow(Panel &panel, std::shared_ptr<platform::Queue> detectQueue, Detect detect,
                       qint64 *flowToken)
    : m_state(std::make_shared<State>(State{
          panel, std::move(detectQueue), detect ? std::move(detect) : Detect(&DialogJump::detect)}))
{
    // Set only now because State was moved into its shared allocation; an address of ownToken
    // taken before that would dangle.
    m_state->token = flowToken ? flowToken : &m_state->ownToken;
}

HotKeyFlow::~HotKeyFlow() = default;

qint64 HotKeyFlow::flowToken() const
{
    return m_state->flowToken();
}

namespace {

QString frontDescription(const std::optional<platform::RunningApp> &front)
{
    return front && !front->bundleId.isEmpty() ? front->bundleId : QStringLiteral("nil");
}

// The values one run's two continuations share; touched on the main thread only.
struct Run
{
    std::optional<platform::RunningApp> front;
    qint64 token = 0;
    bool finished = false;
    bool delivered = false; // detection has answered, whether or not its answer was used
};

} // namespace

void HotKeyFlow::run(const std::optional<platform::RunningApp> &lastNonSelfApp)
{
    platform::Services &s = platform::services();
    std::optional<platform::RunningApp> front =
        s.workspace ? s.workspace->frontmost() : std::nullopt;
    // With our own window in front, the remembered application stands in. If there is none, front
    // becomes empty and the flow still runs, logged as nil.
    if (front && s.workspace && front->pid == s.workspace->selfPid()) front = lastNonSelfApp;
    Log::write(QStringLiteral("flow: front=") + frontDescription(front));

    State &state = *m_state;
    if (state.flowToken() == std::numeric_limits<qint64>::max()) qFatal("flow: flowToken overflow");
    // Taking a new number outdates earlier presses: if press 2 raises the token to 2 while press 1
    // is still being detected, both continuations of press 1 find 1 != 2 and open nothing.
    auto run = std::make_shared<Run>(Run{front, ++state.flowToken(), false, false});
    // Fixed before queueing, so time spent waiting behind an earlier detection on the serial queue
    // counts: a press at uptime 100.0 has the deadline 100.3 even if its detection starts at
    // 100.2.
    const double deadline = s.clock->uptime() + detectionDeadline;
    // The continuations hold the state weakly, so a press still in flight when the flow is
    // destroyed ends without touching the panel.
    const std::weak_ptr<State> weak = m_state;

    const auto proceed = [weak](const std::shared_ptr<Run> &r,
                                const std::optional<DialogTarget> &target) {
        auto st = weak.lock();
        if (!st) return;
        if (target) {
            Log::write(QStringLiteral("flow: dialog detected ") + target->description());
            st->panel.showDialogJump(*target);
        } else {
            st->panel.showFiles(r->front);
        }
    };

    const Detect detect = state.detect;
    state.detectQueue->async([weak, run, front, deadline, detect, proceed] {
        const std::optional<DialogTarget> target = detect(front, deadline);
        platform::services().dispatch->main().async([weak, run, target, proceed] {
            auto st = weak.lock();
            if (!st) return;
            // Set before the staleness check, so the timer logs no timeout for a detection that
            // answered but was outdated by a newer press.
            run->delivered = true;
            if (run->finished || run->token != st->flowToken()) return;
            run->finished = true;
            proceed(run, target);
        });
    });

    s.dispatch->after(detectionDeadline, s.dispatch->main(), [weak, run, proceed] {
        auto st = weak.lock();
        if (!st) return;
        if (!run->finished && !run->delivered)
            Log::write(QStringLiteral("flow: dialog detection timed out"));
        if (run->finished || run->token != st->flowToken()) return;
        // From here on a late detection answer is dropped, even if it found a dialog.
        run->finished = true;
        proceed(run, std::nullopt);
    });
}

void ControllerFlowPanel::showDialogJump(const DialogTarget &target)
{
    MovePanelController::shared().showDialogJump(target);
}

void ControllerFlowPanel::showFiles(const std::optional<platform::RunningApp> &front)
{
    MovePanelController &controller = MovePanelController::shared();
    SysSelectionCopier::KeyboardHandover handover;
    // Where only a window of ours with the keyboard reads the clipboard, the panel comes first,
    // waiting, and passes the keyboard to the application and back for the copy.
    if (front && SysSelectionCopier::needsKeyboard()) {
        controller.showCopying(front->name);
        handover = controller.keyboardHandover();
    }
    TargetResolver::resolve(
        front,
        [](const TargetResolver::Target &target) {
            MovePanelController::shared().show(target.files, target.notice, target.appName);
        },
        handover);
}

void AppDelegate::runFlow()
{
    if (!hotKeyFlow) {
        // Static because the flow keeps a reference to the panel, not a copy.
        static ControllerFlowPanel panel;
        hotKeyFlow =
            std::make_shared<HotKeyFlow>(panel, detectQueue, HotKeyFlow::Detect{}, &flowToken);
    }
    hotKeyFlow->run(lastNonSelfApp);
}

void AppDelegate::showPanelOnRequest(const QString &activationToken)
{
    if (platform::WindowSystem *ws = platform::services().windowSystem)
        ws->useActivationToken(activationToken);
    runFlow();
}
