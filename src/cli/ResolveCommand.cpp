/*
 * Asks the target resolver for an application's files and waits for its callback in a local event
 * loop, with a timer as the limit. The answer and the timer share one flag, so whichever comes
 * first prints its line and ends the wait, and the other does nothing.
 */
#include "cli/ResolveCommand.h"

#include "cli/DebugCommands.h"
#include "platform/Dispatch.h"
#include "platform/Pasteboard.h"
#include "platform/Services.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QEventLoop>

#include <cstdio>

namespace DebugCommands {

QString resolveLine(const TargetResolver::Target &target)
{
    QStringList paths;
    for (const QUrl &url : target.files)
        paths.append(url.toLocalFile());
    const QString notice = target.notice
        ? QStringLiteral("Optional(Kestrin.TargetResolver.Notice.") + TargetResolver::name(*target.notice) + QLatin1Char(')')
        : QStringLiteral("nil");
    return QStringLiteral("files: ") + listText(paths) + QStringLiteral(" notice: ") + notice;
}

int runResolve(const QString &bundleId, double seconds)
{
    platform::Services &s = platform::services();
    const std::optional<platform::RunningApp> front = firstRunning(bundleId);
    QEventLoop loop;
    // Stays 2 unless the resolver answers in time; the timer leaves it alone.
    int code = 2;
    bool done = false;
    TargetResolver::resolve(front, [&](const TargetResolver::Target &target) {
        if (done)
            return;
        done = true;
        printLine(resolveLine(target));
        code = 0;
        loop.quit();
    });
    platform::WorkItem timeout;
    // The resolver may answer before it returns. The quit() would then have come before exec() and
    // been lost, leaving the loop waiting, so the loop is skipped.
    if (!done) {
        timeout = s.dispatch->after(seconds, s.dispatch->main(), [&] {
            if (done)
                return;
            done = true;
            printLine(QStringLiteral("timed out"));
            loop.quit();
        });
        loop.exec();
        timeout.cancel();
    }
    // The clipboard the copy restored belongs to this process: keep it for the user.
    if (s.pasteboard)
        s.pasteboard->persistBeforeExit();
    return code;
}

int resolve(int argc, char **argv, const QString &bundleId)
{
    QApplication app(argc, argv);
    return runResolve(bundleId, 5.0);
}

} // namespace DebugCommands
