#include "cli/DebugCommands.h"

#include "app/Log.h"

#include "platform/DefaultsStore.h"
#include "platform/Services.h"
#include "platform/Workspace.h"

#include <cstdio>
#include <cstdlib>

namespace DebugCommands {

const QString helpText = QStringLiteral(
    "Usage: Kestrin [command]  (no command starts the menu-bar app)\n"
    "  --search <text>               list Spotlight folder results\n"
    "  --resolve <bundleID>          show which files Kestrin would move for that app\n"
    "  --move <file> <folder>        move a file (gives up after 10 s)\n"
    "  --crash-prompt <ips file>     show the crash-report prompt for that file\n"
    "  --reset-welcome               show the Welcome window again at the next launch\n"
    "  --ax-dump [bundleID]          dump a Save/Open dialog's AX tree after 3 s\n"
    "  --jump <bundleID> <folder>    jump that app's Save/Open dialog to a folder\n"
    "  --help                        show this list");

std::optional<Command> parse(const QStringList &arguments)
{
    if (arguments.size() < 2) return std::nullopt;
    const QString option = arguments.at(1);
    const QStringList rest = arguments.mid(2);
    using K = Command::Kind;
    struct Row
    {
        const char *option;
        K kind;
        int needed; // arguments the command takes; -1: one optional argument
    };
    static const Row rows[] = {
        {"--help", K::help, 0},
        {"-h", K::help, 0},
        {"--search", K::search, 1},
        {"--resolve", K::resolve, 1},
        {"--move", K::move, 2},
        {"--jump", K::jump, 2},
        {"--ax-dump", K::axDump, -1},
        {"--crash-prompt", K::crashPrompt, 1},
        {"--reset-welcome", K::resetWelcome, 0},
    };
    for (const Row &row : rows) {
        if (option != QLatin1String(row.option)) continue;
        const int take = row.needed < 0 ? std::min<int>(1, rest.size()) : row.needed;
        if (rest.size() < take) return std::nullopt;
        return Command{row.kind, rest.mid(0, take)};
    }
    return std::nullopt;
}

void printLine(const QString &text, std::FILE *stream)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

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
        for (const platform::RunningApp &app : apps) {
            if (app.pid != front->pid) continue;
            platform::RunningApp withWindow = app;
            withWindow.window = front->window;
            return withWindow;
        }
    }
    return apps.front();
}

int help()
{
    printLine(helpText);
    return 0;
}

int resetWelcome()
{
    const QString keys[] = {QStringLiteral("didFirstLaunchSetup"),
                            QStringLiteral("finderAccessGranted")};
    platform::DefaultsStore *store = platform::services().defaults;
    auto domain = store ? store->standard() : nullptr;
    bool stored = domain != nullptr;
    for (const QString &key : keys) {
        if (!domain) break;
        domain->setBool(key, false);
        // The store reports a failed write only in the log: read it back before claiming success.
        const QVariant back = domain->object(key);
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
    if (!command) return;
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
    if (beforeExit) beforeExit();
    std::exit(code);
}

} // namespace DebugCommands
