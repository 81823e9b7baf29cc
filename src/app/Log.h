#pragma once
// The one activity log: a UTF-8 text file, one line per event, written on the serial queue
// "kestrin.log" so that no caller waits for the disk.
//
// Lives at $XDG_STATE_HOME/kestrin/Kestrin.log (default ~/.local/state/kestrin/). A test run —
// the variable XCTestConfigurationFilePath or KESTRIN_TEST_RUN set in the environment — writes
// "Kestrin-tests.log" in the temporary folder instead, so tests never touch the user's log.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Log {

// Appends one line ("09:41:07.532Z message"). Line breaks in the message are written as \n,
// \r (other line separators as \uXXXX), so no text can forge a line of its own. Returns at
// once; callable from any thread.
void write(const QString &message);
// The message as write() puts it on its line.
QString oneLine(const QString &message);
// Returns once every line written before the call has reached the file. Not on the log queue.
void flush();
// The list notation of log lines and command output: ["a", "b"], with backslashes, quotes,
// tabs and line breaks escaped (\\, \", \t, \n, \r), so no item passes for another item or
// field; for file addresses, their paths.
QString list(const QStringList &items);
QString list(const QList<QUrl> &files);
// The log file's path, chosen once on first use.
QString url();
// Renames the file to its ".1" copy (replacing an older one) when it is larger than maxBytes.
void rotateIfNeeded(const QString &path, qint64 maxBytes);

constexpr qint64 maxBytes = 1000000;

} // namespace Log
