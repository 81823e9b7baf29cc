/*
 * Checks how the resolver turns the front application into files or a notice. The fixture installs
 * fakes for dispatch, clock, defaults, workspace and accessibility and replaces the selection
 * copier, so a test prepares the answers, resolves, and reads back the delivered targets, the
 * recorded copies and the log. Finder is answered from the workspace's selection before the call
 * returns. Another application goes through a background copy, and when that yields nothing the
 * document of its front window can supply the file. That route moves only when the virtual time is
 * drained, so a test must drain before it expects a result.
 */
#include "sources/TargetResolver.h"

#include "fakes/FakeAXTree.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/LogLines.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/Services.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using fakes::FakeAXElement;
using Notice = TargetResolver::Notice;

constexpr qint32 appPid = 777;

class TargetResolverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services s;
        s.dispatch = &vt;
        s.clock = &vt;
        s.defaults = &defaults;
        s.workspace = &workspace;
        s.accessibility = &ax;
        installed.emplace(s);
        // The resolver is called without an object and remembers a call in flight, so state left
        // by one test could reach the next; hence the reset here and again in TearDown.
        TargetResolver::resetForTesting();
        // The copier reads `copied` when it is called, so a test may fill it at any point before
        // draining. It captures the fixture, so it must not stay installed once the test is over.
        TargetResolver::setCopierForTesting(
            [this](const platform::RunningApp &front,
                   const SysSelectionCopier::KeyboardHandover &handover) {
                const qint32 pid = front.pid;
                copies.push_back(pid);
                handedOver.push_back(bool(handover.take));
                return copied;
            });
        // The files have to exist on disk, because the resolver drops paths that do not.
        for (const char *name : {"one.txt", "Report.pdf"}) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ax.apps.insert(appPid, app);
    }
    void TearDown() override
    {
        TargetResolver::setCopierForTesting({});
        TargetResolver::resetForTesting();
        // Declared first, `installed` would be destroyed last, after the fakes whose addresses it
        // was given. Resetting it here ends it while they are still alive.
        installed.reset();
    }
    QString path(const char *name) const { return dir.filePath(name); }
    // Resolves and runs the queues; the completions delivered, in order.
    std::vector<TargetResolver::Target> run(const std::optional<platform::RunningApp> &front)
    {
        // The completion refers to this local vector, so the queues have to be drained before
        // returning.
        std::vector<TargetResolver::Target> got;
        TargetResolver::resolve(front, [&](const TargetResolver::Target &t) { got.push_back(t); });
        vt.drain();
        return got;
    }
    // The window hangs on the application element under the given attribute, which lets a test
    // choose between the focused and the main window.
    void withDocument(platform::AXValue document, const char *windowAttribute = "AXFocusedWindow")
    {
        auto window = FakeAXElement::make("AXWindow", "Report");
        window->set("AXDocument", document);
        app->set(windowAttribute, platform::AXElementRef(window));
    }

    std::optional<fakes::ScopedServices> installed;
    fakes::VirtualTime vt;
    fakes::FakeDefaults defaults;
    fakes::FakeWorkspace workspace;
    fakes::FakeAccessibility ax;
    fakes::FakeAXRef app = FakeAXElement::make("AXApplication", "Preview");
    fakes::LogLines log;
    QTemporaryDir dir;
    // Left empty, the copy finds nothing and the resolver moves on to the front document.
    QList<QUrl> copied;
    std::vector<qint32> copies;
    std::vector<bool> handedOver; // whether each copy was given a keyboard handover
    const platform::RunningApp finder{100, "com.apple.finder", "Finder", 0};
    const platform::RunningApp preview{appPid, "org.example.Preview", "Preview", 0};
};

TEST_F(TargetResolverTest, FinderSelectionKeepsWhatStillExistsAndAnswersAtOnce)
{
    // The second path is never created, so of two selected paths one is left in the target.
    workspace.selection.paths = {path("one.txt"), path("deleted a moment ago.txt")};
    std::vector<TargetResolver::Target> got;
    TargetResolver::resolve(finder, [&](const TargetResolver::Target &t) { got.push_back(t); });
    ASSERT_EQ(got.size(), 1u) << "the Finder path completes before resolve returns";
    EXPECT_EQ(got[0], (TargetResolver::Target{
                          {QUrl::fromLocalFile(path("one.txt"))}, std::nullopt, "Finder"}));
    // A single entry means Finder was asked once, with a limit of 3.0.
    EXPECT_EQ(workspace.selectionTimeouts, std::vector<double>{3.0});
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(log.lines(), QStringList{"resolve: method=finder front=com.apple.finder files=[\"" +
                                       path("one.txt") + "\"]"});
}

TEST_F(TargetResolverTest, FinderFailuresBecomeNotices)
{
    // The error number decides the notice: -1743 and -1744 give finderNotAuthorized, while -1712
    // is logged as a script error but still reported as nothing selected. An answer without an
    // error whose only path is missing counts as an empty selection. A false first member gives
    // finderNotAuthorized with no script error logged.
    struct Case
    {
        platform::FileManagerSelection answer;
        Notice notice;
        bool logsScriptError;
    } cases[] = {
        {{true, 0, {}, {}}, Notice::finderNothingSelected, false},
        {{true, 0, {}, {"/no/such/file"}}, Notice::finderNothingSelected, false},
        {{true, -1743, "not permitted", {}}, Notice::finderNotAuthorized, true},
        {{true, -1744, "needs consent", {}}, Notice::finderNotAuthorized, true},
        {{true, -1712, "timed out", {}}, Notice::finderNothingSelected, true},
        {{false, 0, {}, {}}, Notice::finderNotAuthorized, false},
    };
    for (const Case &c : cases) {
        // A log of its own per case, so that the exact comparison below sees only the lines of
        // this round.
        fakes::LogLines caseLog;
        workspace.selection = c.answer;
        const auto got = run(finder);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].files.isEmpty());
        EXPECT_EQ(got[0].notice, c.notice) << c.answer.errorNumber;
        QStringList expected;
        if (c.logsScriptError)
            expected << "finder: AppleScript error " + c.answer.errorDescription + " main=true";
        expected << "resolve: method=none front=com.apple.finder files=[]";
        EXPECT_EQ(caseLog.lines(), expected);
    }
}

TEST_F(TargetResolverTest, CopiedSelectionOnABackgroundQueue)
{
    copied = {QUrl::fromLocalFile(path("one.txt")), QUrl::fromLocalFile(path("Report.pdf"))};
    std::vector<TargetResolver::Target> got;
    TargetResolver::resolve(preview, [&](const TargetResolver::Target &t) { got.push_back(t); });
    EXPECT_TRUE(got.empty()) << "other applications complete later";
    vt.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (TargetResolver::Target{copied, std::nullopt, "Preview"}));
    EXPECT_EQ(copies, std::vector<qint32>{appPid});
    // No handover was passed to resolve, so the copier receives one whose `take` is empty.
    EXPECT_EQ(handedOver, std::vector<bool>{false});
    // Two hops: the copy is submitted to the global queue, then the completion is sent back to
    // main.
    EXPECT_EQ(vt.submissions(), (std::vector<QString>{"global.userInitiated", "main"}));
    EXPECT_EQ(log.lines(),
              QStringList{"resolve: method=copy-selection front=org.example.Preview files=[\"" +
                          path("one.txt") + "\", \"" + path("Report.pdf") + "\"]"});
}

// The panel's keyboard handover reaches the copy on the background queue.
TEST_F(TargetResolverTest, TheKeyboardHandoverGoesToTheCopy)
{
    int takes = 0;
    TargetResolver::setCopierForTesting(
        [&](const platform::RunningApp &, const SysSelectionCopier::KeyboardHandover &handover) {
            // `take` can be empty, as in the tests that pass no handover, so it is checked before
            // the call. The count rises only if the callable arrived and returned true.
            if (handover.take && handover.take()) ++takes;
            return QList<QUrl>{QUrl::fromLocalFile(path("one.txt"))};
        });
    std::vector<TargetResolver::Target> got;
    TargetResolver::resolve(preview, [&](const TargetResolver::Target &t) { got.push_back(t); },
                            {[] { return true; }, [] { return true; }});
    vt.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(takes, 1);
    EXPECT_EQ(got[0].files, QList<QUrl>{QUrl::fromLocalFile(path("one.txt"))});
}

TEST_F(TargetResolverTest, FrontDocumentOnlyWhenAllowed)
{
    // `copied` stays empty throughout this test, so the document is the only possible source of a
    // file.
    withDocument(QString("file://" + path("Report.pdf")));
    defaults.standard()->setBool("useFrontDocument", false);
    auto got = run(preview);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].notice, Notice::nothingSelected);
    EXPECT_EQ(app->reads.load(), 0) << "Accessibility is not asked";

    defaults.standard()->remove("useFrontDocument"); // never set: on
    got = run(preview);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].files, QList<QUrl>{QUrl::fromLocalFile(path("Report.pdf"))});
    EXPECT_EQ(app->timeout, 1.0);
    // Only the last line is compared, since the log also holds the line of the earlier run.
    EXPECT_EQ(log.lines().last(),
              "resolve: method=ax-document front=org.example.Preview files=[\"" +
                  path("Report.pdf") + "\"]");

    // The document and the setting are unchanged from the run that just succeeded, so trust alone
    // makes the difference.
    ax.trusted = false;
    got = run(preview);
    EXPECT_EQ(got[0].notice, Notice::nothingSelected) << "no document without trust";
}

TEST_F(TargetResolverTest, DocumentStrings)
{
    const QUrl report = QUrl::fromLocalFile(path("Report.pdf"));
    // A file URL, a plain absolute path and a percent-encoded URL all lead to the same file, and
    // the main window serves when no focused window is set. The other rows yield no files: a bare
    // title, a missing file, a malformed URL, a null string and a number. The encoding spares "/"
    // so that the path keeps its separators.
    struct Case
    {
        platform::AXValue document;
        const char *window;
        QList<QUrl> files;
    } cases[] = {
        {QString("file://" + path("Report.pdf")), "AXFocusedWindow", {report}},
        {QString(path("Report.pdf")), "AXFocusedWindow", {report}},
        {QString(path("Report.pdf")), "AXMainWindow", {report}},
        {QString("file://" + QUrl::toPercentEncoding(path("Report.pdf"), "/")),
         "AXFocusedWindow",
         {report}},
        {QString("Report"), "AXFocusedWindow", {}},
        {QString("file://" + path("missing.pdf")), "AXFocusedWindow", {}},
        {QString("file://host name/%%"), "AXFocusedWindow", {}},
        {QString(), "AXFocusedWindow", {}},
        {qint64(3), "AXFocusedWindow", {}},
    };
    for (const Case &c : cases) {
        // A new application element for each row, because attributes stay set on the old one.
        // Otherwise the focused window of the second row could answer for the AXMainWindow row,
        // and that main window could then supply the report to later rows that expect nothing. The
        // new element has to be registered again under the same pid.
        app = FakeAXElement::make("AXApplication", "Preview");
        ax.apps.insert(appPid, app);
        withDocument(c.document, c.window);
        const auto got = run(preview);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].files, c.files)
            << c.document.string().value_or("(not text)").toStdString();
    }
    // A window value that is no element counts as no window.
    app->set("AXFocusedWindow", QString("a title"));
    app->set("AXMainWindow", platform::AXValue());
    EXPECT_TRUE(run(preview)[0].files.isEmpty());
}

TEST_F(TargetResolverTest, NoFrontApplication)
{
    const auto got = run(std::nullopt);
    ASSERT_EQ(got.size(), 1u);
    // With no front application there is no name to report either, so the last member is nullopt,
    // unlike the named targets above.
    EXPECT_EQ(got[0], (TargetResolver::Target{{}, Notice::nothingSelected, std::nullopt}));
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(log.lines(), QStringList{"resolve: method=none front=nil files=[]"});
}

TEST_F(TargetResolverTest, SecondCallWhileInFlightIsIgnored)
{
    // The second request is dropped, not queued: its completion never runs, even after the drain,
    // and no second copy is made.
    int first = 0, second = 0;
    TargetResolver::resolve(preview, [&](const TargetResolver::Target &) { ++first; });
    TargetResolver::resolve(preview, [&](const TargetResolver::Target &) { ++second; });
    vt.drain();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(copies.size(), 1u);
    // The refusal is logged first, because it happens during the second call, while the first
    // result is logged only once the queues run.
    EXPECT_EQ(log.lines(),
              (QStringList{"resolve: already running, ignored",
                           "resolve: method=none front=org.example.Preview files=[]"}));
    // Once delivered, the next press resolves again.
    EXPECT_EQ(run(preview).size(), 1u);
}

} // namespace
