#pragma once
// The debugging commands of the executable ("--search", "--move", ...), run before the
// application starts. A recognised command runs, prints to standard output and ends the process.

#include "platform/Workspace.h"

#include <functional>

#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace DebugCommands {

struct Command
{
    enum class Kind { help, search, resolve, move, jump, axDump, crashPrompt, resetWelcome };
    Kind kind;
    QStringList arguments; // the command's own arguments, as text
    bool operator==(const Command &) const = default;
};

extern const QString helpText;

// `arguments` is the full list, the executable's path first.
std::optional<Command> parse(const QStringList &arguments);
// Returns only when the command line names no command; otherwise runs it and exits.
// `beforeExit` runs once a command is done, right before the process ends: background work
// must stop there, since the process's own teardown would pull its threads away under it.
void runIfRequested(int argc, char **argv, const std::function<void()> &beforeExit = {});

// One operation per command, each returning the process's exit code. They create the
// application object they need themselves.
int help();
int search(int argc, char **argv, const QString &text);
int resolve(int argc, char **argv, const QString &bundleId);
int move(int argc, char **argv, const QString &file, const QString &folder);
int jump(int argc, char **argv, const QString &bundleId, const QString &folder);
int axDump(int argc, char **argv, const std::optional<QString> &bundleId);
int crashPrompt(int argc, char **argv, const QString &path);
int resetWelcome();

// What the commands share: one printed line (UTF-8, a line feed, flushed), a list in the
// commands' notation (["a", "b"], with quotes, backslashes and line breaks escaped so that no
// item can pass for a field of the line), and the first running application with an id.
void printLine(const QString &text, std::FILE *stream = stdout);
QString listText(const QStringList &items);
std::optional<platform::RunningApp> firstRunning(const QString &bundleId);

} // namespace DebugCommands
