#include "cli/MoveCommand.h"

#include "cli/DebugCommands.h"
#include "mover/Mover.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

namespace DebugCommands {

namespace {

QStringList paths(const QList<QUrl> &urls)
{
    QStringList out;
    for (const QUrl &url : urls)
        out.append(url.toLocalFile());
    return out;
}

// A file address for a path as typed: relative paths are taken from the working folder.
QUrl fileAddress(const QString &path)
{
    QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    while (absolute.size() > 1 && absolute.endsWith(QLatin1Char('/')))
        absolute.chop(1);
    return QUrl::fromLocalFile(absolute);
}

} // namespace

int runMove(const QString &file, const QString &folder, std::chrono::milliseconds wait)
{
    const QUrl fileUrl = fileAddress(file);
    const QUrl folderUrl = fileAddress(folder);
    printLine(QStringLiteral("moving ") + fileUrl.toLocalFile() + QStringLiteral(" -> ") +
              folderUrl.toLocalFile() + QStringLiteral("…"));
    std::fflush(stdout);

    // Shared with the worker, which may outlive a timed-out wait.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    platform::services()
        .dispatch->global(platform::QoS::defaultQoS)
        .async([fileUrl, folderUrl, done] {
            const MoveOutcome outcome = Mover::move({fileUrl}, folderUrl, [](const QUrl &) {
                return ClashAnswer{ClashChoice::keepBoth, false};
            });
            printLine(
                QStringLiteral("moved: ") + listText(paths(outcome.moved)) +
                QStringLiteral(" skipped: ") + listText(paths(outcome.skipped)) +
                QStringLiteral(" errors: ") + listText(outcome.errors) +
                QStringLiteral(" permissionDenied: ") +
                (outcome.permissionDenied ? QStringLiteral("true") : QStringLiteral("false")));
            std::fflush(stdout);
            done->set_value();
        });
    // The one place the product blocks the main thread: no application exists yet, and a move
    // waiting on a permission prompt must not hang the command forever.
    if (finished.wait_for(wait) == std::future_status::ready) return 0;
    printLine(QStringLiteral("timed out (likely waiting on a permission prompt)"));
    std::fflush(stdout);
    return 2;
}

int move(int, char **, const QString &file, const QString &folder)
{
    const int code = runMove(file, folder, std::chrono::milliseconds(10000));
    if (code != 0) {
        // The move is still running on a pool thread, which an orderly exit would wait for.
        std::fflush(stdout);
        std::_Exit(code);
    }
    return code;
}

} // namespace DebugCommands
