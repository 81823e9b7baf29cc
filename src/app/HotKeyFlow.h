#pragma once
// What one hotkey press does: within 0.3 seconds, find out whether the front application shows
// a Save or Open dialog, then open the panel in dialog-jump mode for it or in move mode for
// the front application's files. A generation number lets only the newest press open the panel.

#include "dialogjump/DialogTarget.h"
#include "platform/Dispatch.h"
#include "platform/Workspace.h"

#include <functional>
#include <memory>
#include <optional>

class HotKeyFlow
{
public:
    // The panel controller's side of the flow.
    class Panel
    {
    public:
        virtual ~Panel() = default;
        // Shows the panel in dialog-jump mode for the dialog.
        virtual void showDialogJump(const DialogTarget &target) = 0;
        // Resolves the files to move for the front application and shows the panel with
        // them (move mode, or open mode when there are none).
        virtual void showFiles(const std::optional<platform::RunningApp> &front) = 0;
    };

    using Detect = std::function<std::optional<DialogTarget>(
        const std::optional<platform::RunningApp> &, std::optional<double> deadline)>;

    static constexpr double detectionDeadline = 0.3;

    // detectQueue is the serial queue "kestrin.dialog-detect"; detect defaults to
    // DialogJump::detect. The generation number lives in *flowToken when given (the
    // delegate's own field, which must outlive the flow), else in the flow.
    HotKeyFlow(Panel &panel, std::shared_ptr<platform::Queue> detectQueue, Detect detect = {},
               qint64 *flowToken = nullptr);
    ~HotKeyFlow();

    // One press. Main thread only. lastNonSelfApp stands in when this application is in front.
    void run(const std::optional<platform::RunningApp> &lastNonSelfApp);

    qint64 flowToken() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The move panel's side of the flow: the panel controller shows the dialog jump, or the files
// the target resolver finds for the front application.
class ControllerFlowPanel final : public HotKeyFlow::Panel
{
public:
    void showDialogJump(const DialogTarget &target) override;
    void showFiles(const std::optional<platform::RunningApp> &front) override;
};
