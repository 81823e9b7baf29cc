/*
 * Turns a recognised command line into one command run and a process exit, and holds the helpers
 * those commands share. runIfRequested takes the parsed command, calls its function, then flushes,
 * runs the caller's hook and exits with the function's code. The commands reach the platform
 * through platform::services(), so the services must exist before this is called.
 */
#include "cli/DebugCommands.h"

#include "app/Log.h"

#include "platform/DefaultsStore.h"
#include "platform/Services.h"
#include "platform/Workspace.h"

#include <cstdio>
#include <cstdlib>

namespace DebugCommands {

QString listText(const QStringList &items)
{
    return Log::list(items); // the log's notation, so output and log lines read alike
}

std::optional<platform::RunningApp> firstRunning(const QString &bundleId)
{
    platform::Workspace *workspace = platform::services().workspace;
    if (!workspace) return std::nullopt;
    const auto apps = workspace->runningApps(bundleId);
    if (apps.empty()) return std::nullopt;
    // The application in front stands with its active window (a dialog on a main window), not
    // just its first one.
    if (const auto front = workspace->frontmost()) {
        // Matching is by process id, since one bundle id can have several processes: with 410 and
        // 522 running and 522 in front, 522 is returned with the front window. If none is in
        // front, the first listed is returned.
        for (const platform::RunningApp &app : apps) {
            if (app.pid != front->pid) continue;
            platform::RunningApp withWindow = app;
            withWindow.window = front->window;
            return withWindow;
        }
    }
    return apps.front();
}

int resetWelcome()
{
    const QString keys[] = {QStringLiteral("didFirstLaunchSetup"),
                            QStringLiteral("finderAccessGranted")};
    platform::DefaultsStore *store = platform::services().defaults;
    auto domain = store ? store->standard() : nullptr;
    // Starts false without a store, so the loop is left at once and the command fails instead of
    // claiming success.
    bool stored = domain != nullptr;
    for (const QString &key : keys) {
        if (!domain) break;
        domain->setBool(key, false);
        // The store reports a failed write only in the log: read it back before claiming success.
        const QVariant back = domain->object(key);
        // The type is checked as well because a missing value also reads as false through
        // toBool(). One key that fails keeps the result false for both.
        stored = stored && back.typeId() == QMetaType::Bool && !back.toBool();
    }
    if (!stored) {
        const QByteArray text = "Could not store the settings; see the activity log\n";
        std::fwrite(text.constData(), 1, text.size(), stderr);
        return 1;
    }
    printLine(QStringLiteral("Welcome window will show at the next launch"));
    return 0;
}

void runIfRequested(int argc, char **argv, const std::function<void()> &beforeExit)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const auto command = parse(arguments);
    // Too few arguments also count as no command: "--move a" returns here and the launch goes on,
    // while "--move a b c" runs with a and b.
    if (!command) return;
    // parse has checked the count, so the at() calls below are in range; only axDump can get an
    // empty list.
    const QStringList &a = command->arguments;
    int code = 0;
    using K = Command::Kind;
    switch (command->kind) {
    case K::help:
        code = help();
        break;
    case K::search:
        code = search(argc, argv, a.at(0));
        break;
    case K::resolve:
        code = resolve(argc, argv, a.at(0));
        break;
    case K::move:
        code = move(argc, argv, a.at(0), a.at(1));
        break;
    case K::jump:
        code = jump(argc, argv, a.at(0), a.at(1));
        break;
    case K::axDump:
        code = axDump(argc, argv, a.isEmpty() ? std::nullopt : std::optional<QString>(a.at(0)));
        break;
    case K::crashPrompt:
        code = crashPrompt(argc, argv, a.at(0));
        break;
    case K::resetWelcome:
        code = resetWelcome();
        break;
    }
    std::fflush(stdout);
    // std::exit does not destroy the locals of main, so the hook is the last chance to stop what
    // they own. It runs after the command's output is flushed.
    if (beforeExit) beforeExit();
    std::exit(code);
}

} // namespace DebugCommands
