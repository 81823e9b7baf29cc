// "--jump" and "--ax-dump": detecting, driving and dumping another application's Save/Open
// dialog from the command line.
#include "cli/DebugCommands.h"

#include "app/Log.h"
#include "dialogjump/DialogJump.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <cstdio>
#include <memory>

namespace DebugCommands {

int jump(int argc, char **argv, const QString &bundleId, const QString &folder)
{
    QApplication app(argc, argv);
    const auto target = DialogJump::detect(firstRunning(bundleId), std::nullopt);
    if (!target) {
        printLine(QStringLiteral("no dialog detected"));
        return 1;
    }
    printLine(QStringLiteral("detected: ") + target->description());
    // The command ends when the jump is over (the file name back in a Save dialog's field), and
    // no sooner than two seconds after it began, which gives the dialog time to show the folder:
    // a script can go on with the dialog at once.
    platform::Services &s = platform::services();
    auto pending = std::make_shared<int>(2);
    const auto oneDone = [pending] {
        if (--*pending > 0) return;
        printLine(QStringLiteral("jump sent"));
        QCoreApplication::exit(0);
    };
    DialogJump::jump(*target, folder, oneDone);
    s.dispatch->after(2.0, s.dispatch->main(), oneDone);
    const int code = app.exec();
    Log::flush();
    return code;
}

int axDump(int argc, char **argv, const std::optional<QString> &bundleId)
{
    QApplication app(argc, argv);
    printLine(QStringLiteral("Bring the dialog to front; dumping in 3 seconds…"));
    platform::Services &s = platform::services();
    s.clock->sleep(3.0);
    std::optional<platform::RunningApp> target;
    if (bundleId)
        target = firstRunning(*bundleId);
    else if (s.workspace)
        target = s.workspace->frontmost();
    const bool trusted = s.accessibility && s.accessibility->isTrusted();
    printLine(QStringLiteral("frontmost: ") + (target ? target->name : QStringLiteral("none")) +
              QStringLiteral(" trusted: ") +
              (trusted ? QStringLiteral("true") : QStringLiteral("false")));
    if (target) {
        for (const QString &line : DialogJump::dump(target->pid))
            printLine(line);
        for (const QString &line : DialogJump::explain(target->pid))
            printLine(line);
    }
    const auto found = DialogJump::detect(target, std::nullopt);
    printLine(QStringLiteral("detect: ") + (found ? found->description() : QStringLiteral("nil")));
    return 0;
}

} // namespace DebugCommands
