#include "cli/MoveCommand.h"

#include "cli/DebugCommands.h"
#include "mover/Mover.h"
#include "platform/Dispatch.h"
#include "platform/FileOps.h"
#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <csignal>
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

int runMove(const QString &file, const QString &folder,
            std::optional<std::chrono::milliseconds> limit,
            const std::function<bool()> &interrupted, std::chrono::milliseconds stopWait)
{
    const QUrl fileUrl = fileAddress(file);
    const QUrl folderUrl = fileAddress(folder);
    printLine(QStringLiteral("moving ") + fileUrl.toLocalFile() + QStringLiteral(" -> ") +
              folderUrl.toLocalFile() + QStringLiteral("…"));
    std::fflush(stdout);

    // Shared with the worker, which may outlive a move that would not stop.
    struct Shared
    {
        std::promise<void> done;
        MoveOutcome outcome;
    };
    auto shared = std::make_shared<Shared>();
    std::future<void> finished = shared->done.get_future();
    platform::services()
        .dispatch->global(platform::QoS::defaultQoS)
        .async([fileUrl, folderUrl, shared] {
            shared->outcome = Mover::move({fileUrl}, folderUrl, [](const QUrl &) {
                return ClashAnswer{ClashChoice::keepBoth, false};
            });
            const MoveOutcome &outcome = shared->outcome;
            printLine(
                QStringLiteral("moved: ") + listText(paths(outcome.moved)) +
                QStringLiteral(" skipped: ") + listText(paths(outcome.skipped)) +
                QStringLiteral(" errors: ") + listText(outcome.errors) +
                QStringLiteral(" permissionDenied: ") +
                (outcome.permissionDenied ? QStringLiteral("true") : QStringLiteral("false")));
            std::fflush(stdout);
            shared->done.set_value();
        });

    // The move takes as long as the copy does (there is no permission prompt to wait for); it
    // only stops early when asked to, and then it is cancelled, never abandoned half-way.
    const auto start = std::chrono::steady_clock::now();
    bool timedOut = false;
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (interrupted && interrupted()) break;
        if (limit && std::chrono::steady_clock::now() - start >= *limit) {
            timedOut = true;
            break;
        }
    }
    if (finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return 0;

    if (platform::FileOps *ops = platform::services().fileOps) ops->cancelMoves();
    const QString why = timedOut ? QStringLiteral("timed out") : QStringLiteral("interrupted");
    if (finished.wait_for(stopWait) != std::future_status::ready) {
        printLine(why + QStringLiteral(": the move could not be stopped; a partial copy it leaves "
                                       "is removed by the next move into that folder"));
        std::fflush(stdout);
        return 2;
    }
    printLine(shared->outcome.moved.isEmpty()
                  ? why + QStringLiteral(": the move was cancelled and left nothing behind")
                  : why + QStringLiteral(": the move had already finished"));
    std::fflush(stdout);
    return shared->outcome.moved.isEmpty() ? 2 : 0;
}

namespace {
volatile std::sig_atomic_t stopRequested = 0;
extern "C" void requestStop(int)
{
    stopRequested = 1;
}
} // namespace

int move(int, char **, const QString &file, const QString &folder)
{
    // Ctrl+C and a termination request cancel the move instead of ending the process under it.
    struct sigaction action
    {
    }, oldInt{}, oldTerm{};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt);
    ::sigaction(SIGTERM, &action, &oldTerm);
    const int code = runMove(file, folder, std::nullopt, [] { return stopRequested != 0; });
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    if (code != 0) {
        // A move that would not stop is still running on a pool thread, which an orderly exit
        // would wait for.
        std::fflush(stdout);
        std::_Exit(code);
    }
    return code;
}

} // namespace DebugCommands
