// The parts of the command line that need nothing but Qt Core: the usage text, the parsing and
// the printing. The executable's own start answers "--help" and "--search" from them without
// loading the graphical libraries.

#include "cli/DebugCommands.h"

#include <cstdio>

namespace DebugCommands {

const QString helpText = QStringLiteral(
    "Usage: Kestrin [command]  (no command starts the menu-bar app)\n"
    "  --search <text>               list Spotlight folder results\n"
    "  --resolve <bundleID>          show which files Kestrin would move for that app\n"
    "  --move <file> <folder>        move a file (Ctrl+C cancels it)\n"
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

int help()
{
    printLine(helpText);
    return 0;
}

} // namespace DebugCommands
