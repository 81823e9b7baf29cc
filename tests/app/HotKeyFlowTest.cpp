/*
 * Tests what a hotkey press leads to: dialog detection runs on its own queue against a limit of
 * 0.3 seconds, and the outcome opens the jump panel or the files panel, at most once for a press.
 * Time is virtual and detection tasks are held back, so a test picks the moment a detection
 * answers, then compares the panel's time-stamped calls and the flow's log lines. The last test
 * runs the flow through an AppDelegate and the shared panel controller, and deletes the panel
 * itself because that controller outlives the test.
 */
#include "app/HotKeyFlow.h"
#include "panel/MoveModel.h"
#include "panel/MoveNSPanel.h"
#include "panel/MovePanelController.h"
#include "app/AppDelegate.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/LogLines.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/Services.h"
#include "sources/TargetResolver.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace {

// Holds the detection tasks until the test lets them run, so a detection can take as long
// as a case needs on the virtual clock.
class HeldQueue final : public platform::Queue
{
public:
    // Nothing runs here; the task waits for runNext(), which runs it on the test's own thread.
    void async(platform::Task task) override { tasks.push_back(std::move(task)); }
    void sync(platform::Task task) override { task(); }
    QString label() const override { return QStringLiteral("kestrin.dialog-detect"); }
    void runNext()
    {
        ASSERT_FALSE(tasks.empty());
        // Taken out of the queue before it runs, so a task that adds another cannot disturb the
        // one in progress.
        auto task = std::move(tasks.front());
        tasks.pop_front();
        task();
    }
    std::deque<platform::Task> tasks;
};

class RecordingPanel final : public HotKeyFlow::Panel
{
public:
    // Keeps a reference, so the clock must outlive the panel; the fixture declares its clock
    // first.
    explicit RecordingPanel(platform::Clock &clock) : m_clock(clock) {}
    void showDialogJump(const DialogTarget &target) override
    {
        // The virtual time goes into the text, as in "jump 321 @0.1", so one comparison checks
        // which panel opened, for which app and when.
        calls.push_back(QStringLiteral("jump %1 @%2").arg(target.pid).arg(m_clock.uptime()));
    }
    void showFiles(const std::optional<platform::RunningApp> &front) override
    {
        calls.push_back(QStringLiteral("files %1 @%2")
                            .arg(front ? front->bundleId : QStringLiteral("none"))
                            .arg(m_clock.uptime()));
    }
    std::vector<QString> calls;

private:
    platform::Clock &m_clock;
};

const platform::RunningApp preview{321, QStringLiteral("com.apple.Preview"),
                                   QStringLiteral("Preview"), 0};
const platform::RunningApp editor{77, QStringLiteral("org.example.Editor"),
                                  QStringLiteral("Editor"), 0};

class HotKeyFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services s;
        s.dispatch = &vt;
        s.clock = &vt;
        s.workspace = &workspace;
        installed.emplace(s);
        workspace.front = preview;
        // Makes pid 1 this process, so preview, with pid 321, counts as another app in front.
        workspace.pid = 1;
    }
    void TearDown() override { installed.reset(); }

    // Detection answers in order: each call takes the next answer.
    HotKeyFlow::Detect answering(std::vector<std::optional<DialogTarget>> answers)
    {
        // Records the pid, or 0 without an app, and the deadline, or -1 without one. The number of
        // calls so far then picks the answer: the second call makes detected two long and takes
        // answers[1]. A call beyond the last answer throws.
        return [this, answers](const std::optional<platform::RunningApp> &app,
                               std::optional<double> deadline) {
            detected.push_back(app ? app->pid : 0);
            deadlines.push_back(deadline.value_or(-1));
            return answers.at(detected.size() - 1);
        };
    }
    // Lets the next held detection finish at the given virtual time.
    void finishDetectionAt(double t)
    {
        // The time given is absolute while advance() takes a step, so at 0.1 a call for 0.25 moves
        // by 0.15. Timers due on the way fire before the detection runs.
        vt.advance(t - vt.uptime());
        queue->runNext();
        // The detection's result comes back through the dispatcher, so the panel hears of it only
        // once this has been drained.
        vt.drain();
    }
    std::vector<QString> flowLog() const
    {
        std::vector<QString> out;
        for (const QString &l : log.lines(QStringLiteral("flow:")))
            out.push_back(l);
        return out;
    }

    // Declared before the fakes, so left alone it would be destroyed after them; TearDown empties
    // it while they still exist.
    std::optional<fakes::ScopedServices> installed;
    fakes::VirtualTime vt;
    fakes::FakeWorkspace workspace;
    RecordingPanel panel{vt};
    std::shared_ptr<HeldQueue> queue = std::make_shared<HeldQueue>();
    fakes::LogLines log;
    std::vector<qint32> detected;
    std::vector<double> deadlines;
};

const DialogTarget previewSave{321, QStringLiteral("Preview"), true};

} // namespace

TEST_F(HotKeyFlowTest, DialogFoundInTimeOpensTheJumpPanelAndTheTimerStaysQuiet)
{
    HotKeyFlow flow(panel, queue, answering({previewSave}));
    flow.run(std::nullopt);
    finishDetectionAt(0.1);
    EXPECT_EQ(panel.calls, std::vector<QString>{QStringLiteral("jump 321 @0.1")});
    // Passes the 0.3 second limit, to show that the timer of an answered press opens nothing.
    vt.advance(1.0);
    EXPECT_EQ(panel.calls.size(), 1u);
    EXPECT_EQ(
        flowLog(),
        (std::vector<QString>{
            QStringLiteral("flow: front=com.apple.Preview"),
            QStringLiteral(
                "flow: dialog detected DialogTarget(pid: 321, appName: \"Preview\", isSave: true)"),
        }));
    EXPECT_DOUBLE_EQ(deadlines.at(0), 0.3);
    EXPECT_EQ(flow.flowToken(), 1);
}

// The answer that there is no dialog is acted on when it comes, at 0.05, without waiting for the
// limit.
TEST_F(HotKeyFlowTest, NoDialogResolvesAtOnce)
{
    HotKeyFlow flow(panel, queue, answering({std::nullopt}));
    flow.run(std::nullopt);
    finishDetectionAt(0.05);
    EXPECT_EQ(panel.calls, std::vector<QString>{QStringLiteral("files com.apple.Preview @0.05")});
    vt.advance(1.0);
    EXPECT_EQ(panel.calls.size(), 1u);
    EXPECT_EQ(flowLog(), std::vector<QString>{QStringLiteral("flow: front=com.apple.Preview")});
}

// At 0.3 the timer settles the press with the files panel. The dialog found at 0.4 belongs to a
// press already settled, so it opens nothing and is not logged.
TEST_F(HotKeyFlowTest, SlowDetectionTimesOutIntoMoveModeAndItsLateDialogIsIgnored)
{
    HotKeyFlow flow(panel, queue, answering({previewSave}));
    flow.run(std::nullopt);
    vt.advance(0.3);
    EXPECT_EQ(panel.calls, std::vector<QString>{QStringLiteral("files com.apple.Preview @0.3")});
    finishDetectionAt(0.4);
    EXPECT_EQ(panel.calls.size(), 1u);
    EXPECT_EQ(flowLog(),
              (std::vector<QString>{QStringLiteral("flow: front=com.apple.Preview"),
                                    QStringLiteral("flow: dialog detection timed out")}));
}

TEST_F(HotKeyFlowTest, OnlyTheNewestOfTwoPressesOpensThePanel)
{
    // The first run's detection answers (a dialog) after the second press: it is dropped,
    // and having answered, its timer logs nothing.
    HotKeyFlow flow(panel, queue,
                    answering({previewSave, DialogTarget{321, QStringLiteral("Preview"), false}}));
    flow.run(std::nullopt);
    vt.advance(0.1);
    flow.run(std::nullopt);
    // The presses came at 0 and 0.1, so this answer belongs to the older one. The second answers
    // at 0.25, ahead of its own limit at 0.4.
    finishDetectionAt(0.2);
    EXPECT_TRUE(panel.calls.empty());
    finishDetectionAt(0.25);
    EXPECT_EQ(panel.calls, std::vector<QString>{QStringLiteral("jump 321 @0.25")});
    vt.advance(1.0);
    EXPECT_EQ(panel.calls.size(), 1u);
    EXPECT_EQ(flowLog().size(), 3u); // two front lines, one detection line
    EXPECT_EQ(flow.flowToken(), 2);

    // When the first detection has not answered by its deadline, its timer logs the
    // timeout line and does nothing else; the second run decides.
    panel.calls.clear();
    HotKeyFlow late(panel, queue, answering({std::nullopt, std::nullopt}));
    // The answers are picked by the length of detected, so it has to start empty for the new flow.
    // With the two earlier entries kept, the first call would ask for a third answer and throw.
    detected.clear();
    const double t0 = vt.uptime();
    late.run(std::nullopt);
    vt.advance(0.1);
    late.run(std::nullopt);
    // Stops at t0 + 0.35, between the first press's limit and the second's at t0 + 0.4.
    vt.advance(0.25); // the first timer fires at t0 + 0.3
    EXPECT_TRUE(panel.calls.empty());
    EXPECT_EQ(flowLog().back(), QStringLiteral("flow: dialog detection timed out"));
    finishDetectionAt(t0 + 0.36); // the first detection, dropped
    finishDetectionAt(t0 + 0.38); // the second: no dialog
    ASSERT_EQ(panel.calls.size(), 1u);
    // The time is left out of the comparison, because sums of fractions need not print as a neat
    // number.
    EXPECT_TRUE(panel.calls[0].startsWith(QStringLiteral("files com.apple.Preview")));
    vt.advance(1.0);
    EXPECT_EQ(panel.calls.size(), 1u);
}

// With this process in front the flow falls back on the app passed to run(): the editor gives pid
// 77, and no app at all is recorded as 0.
TEST_F(HotKeyFlowTest, WithThisAppInFrontTheLastOtherAppIsUsed)
{
    workspace.front = platform::RunningApp{1, QStringLiteral("app.kestrin.Kestrin"),
                                           QStringLiteral("Kestrin"), 0};
    HotKeyFlow flow(panel, queue, answering({std::nullopt, std::nullopt}));
    flow.run(editor);
    finishDetectionAt(0.05);
    flow.run(std::nullopt);
    finishDetectionAt(0.1);
    EXPECT_EQ(detected, (std::vector<qint32>{77, 0}));
    EXPECT_EQ(panel.calls, (std::vector<QString>{QStringLiteral("files org.example.Editor @0.05"),
                                                 QStringLiteral("files none @0.1")}));
    EXPECT_EQ(flowLog(), (std::vector<QString>{QStringLiteral("flow: front=org.example.Editor"),
                                               QStringLiteral("flow: front=nil")}));
}

TEST_F(HotKeyFlowTest, DetectionRunsOnItsQueueAndAFlowGoneMeanwhileDoesNothing)
{
    auto flow = std::make_unique<HotKeyFlow>(panel, queue, answering({previewSave}));
    flow->run(std::nullopt);
    EXPECT_EQ(queue->tasks.size(), 1u);
    // The flow goes while its detection is still queued. The held task and the timer both come due
    // afterwards and must not touch it.
    flow.reset();
    finishDetectionAt(0.1);
    vt.advance(1.0);
    EXPECT_TRUE(panel.calls.empty());
}

namespace {

class DelegateFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services s;
        s.dispatch = &vt;
        s.clock = &vt;
        s.workspace = &workspace;
        s.defaults = &defaults;
        installed.emplace(s);
        // The resolver's state is shared by the whole process, so it is cleared before and after
        // each test.
        TargetResolver::resetForTesting();
    }
    void TearDown() override
    {
        TargetResolver::resetForTesting();
        installed.reset();
    }
    std::optional<fakes::ScopedServices> installed;
    fakes::VirtualTime vt;
    fakes::FakeWorkspace workspace;
    fakes::FakeDefaults defaults;
    fakes::LogLines log;
};

} // namespace

TEST_F(DelegateFlowTest, RunFlowCountsPressesInTheDelegatesTokenAndDetectsOnItsQueue)
{
    workspace.front = platform::RunningApp{workspace.pid, QStringLiteral("app.kestrin.Kestrin"),
                                           QStringLiteral("Kestrin"), 0};
    AppDelegate delegate;
    delegate.runFlow();
    vt.drain(); // no accessibility: no dialog, straight to the files
    delegate.runFlow();
    vt.advance(1.0);
    EXPECT_EQ(delegate.flowToken, 2);
    // The virtual dispatcher keeps the label of the queue for each submission, so two entries mean
    // one detection for each press.
    EXPECT_EQ(std::count(vt.submissions().begin(), vt.submissions().end(),
                         QStringLiteral("kestrin.dialog-detect")),
              2);
    const QStringList lines = log.lines(QStringLiteral("flow:"));
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("flow: front=nil"), QStringLiteral("flow: front=nil")}));
    // Nothing to move: the panel opened in open mode.
    ASSERT_TRUE(MovePanelController::shared().model);
    EXPECT_EQ(MovePanelController::shared().model->mode(), PanelMode::open);
    EXPECT_EQ(log.lines(QStringLiteral("panel: shown")).size(), 1);
    delete MovePanelController::shared().panel.data();
}
