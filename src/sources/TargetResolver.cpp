/*
 * Works out which files the user means in the frontmost application and hands them, or a notice
 * saying why there are none, to a completion. The file manager is asked directly on the calling
 * thread. Any other application is made to copy its selection on a background queue, with its
 * front document as an optional second try. Both ways end in deliver on the main thread. One
 * resolve runs at a time: a call that arrives meanwhile is dropped, and its completion is never
 * called.
 */
#include "sources/TargetResolver.h"

#include "app/Log.h"
#include "platform/Accessibility.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"
#include "settings/AppSettings.h"
#include "sources/SysSelectionCopier.h"

#include <QFileInfo>

namespace TargetResolver {

namespace {

// Set by resolve and cleared by deliver; keeping both on one thread is what spares it a lock.
bool inFlight = false; // main thread only
std::function<QList<QUrl>(const platform::RunningApp &,
                          const SysSelectionCopier::KeyboardHandover &)>
    testCopier;

const QString finderId = QStringLiteral("com.apple.finder");

void deliver(const QList<QUrl> &files, std::optional<Notice> notice, const QString &method,
             const std::optional<QString> &bundleId, const std::optional<QString> &appName,
             const Completion &completion)
{
    Log::write(QStringLiteral("resolve: method=") + method + QStringLiteral(" front=") +
               bundleId.value_or(QStringLiteral("nil")) + QStringLiteral(" files=") +
               Log::list(files));
    // Cleared before the completion runs, so that the completion may itself start the next
    // resolve.
    inFlight = false;
    if (completion) completion(Target{files, notice, appName});
}

// notAuthorized also stands for a request that could not be built or a missing workspace service.
enum class FinderResult { files, notAuthorized, nothing };

FinderResult queryFinder(QList<QUrl> &files)
{
    platform::Services &s = platform::services();
    if (!s.workspace) return FinderResult::notAuthorized; // no way to build the request
    // The file manager gets 3 seconds, as the selection script allows itself.
    const platform::FileManagerSelection answer = s.workspace->fileManagerSelection(3.0);
    if (!answer.built) return FinderResult::notAuthorized;
    if (answer.errorNumber != 0) {
        const bool main = s.dispatch && s.dispatch->isMainThread();
        Log::write(QStringLiteral("finder: AppleScript error ") + answer.errorDescription +
                   QStringLiteral(" main=") +
                   (main ? QStringLiteral("true") : QStringLiteral("false")));
        // These two numbers lead to the authorization notice; any other error counts as nothing
        // selected.
        if (answer.errorNumber == -1743 || answer.errorNumber == -1744)
            return FinderResult::notAuthorized;
        return FinderResult::nothing;
    }
    // Paths that do not exist are dropped, so an answer naming only such paths ends as nothing.
    for (const QString &path : answer.paths)
        if (!path.isEmpty() && QFileInfo::exists(path)) files.append(QUrl::fromLocalFile(path));
    return files.isEmpty() ? FinderResult::nothing : FinderResult::files;
}

// Asks the focused window, else the main window, for its document, and answers only with a local
// file that exists. Called from the background block of resolve, since the reads wait for the
// other application.
std::optional<QUrl> frontDocument(qint32 pid)
{
    platform::Accessibility *ax = platform::services().accessibility;
    platform::AXElementRef app = ax ? ax->application(pid) : nullptr;
    if (!app) return std::nullopt;
    app->setMessagingTimeout(1.0);
    platform::AXElementRef window = app->attribute(QStringLiteral("AXFocusedWindow")).element();
    if (!window) window = app->attribute(QStringLiteral("AXMainWindow")).element();
    if (!window) return std::nullopt;
    const QString document =
        window->attribute(QStringLiteral("AXDocument")).string().value_or(QString());
    if (document.isEmpty()) return std::nullopt;
    QUrl url;
    if (document.startsWith(QLatin1String("file://"))) {
        url = QUrl(document, QUrl::StrictMode);
        if (!url.isValid()) return std::nullopt;
    } else if (document.startsWith(QLatin1Char('/'))) {
        url = QUrl::fromLocalFile(document);
    } else {
        return std::nullopt;
    }
    if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile())) return std::nullopt;
    return url;
}

} // namespace

QString name(Notice notice)
{
    switch (notice) {
    case Notice::finderNotAuthorized:
        return QStringLiteral("finderNotAuthorized");
    case Notice::finderNothingSelected:
        return QStringLiteral("finderNothingSelected");
    case Notice::nothingSelected:
        return QStringLiteral("nothingSelected");
    }
    return {};
}

void resolve(const std::optional<platform::RunningApp> &frontmost, Completion completion,
             const SysSelectionCopier::KeyboardHandover &handover)
{
    std::optional<QString> bundleId, appName;
    qint32 pid = 0;
    if (frontmost) {
        if (!frontmost->bundleId.isEmpty()) bundleId = frontmost->bundleId;
        if (!frontmost->name.isEmpty()) appName = frontmost->name;
        pid = frontmost->pid;
    }
    // Read on the calling thread; the background block gets the value as a copy.
    const bool useFrontDocument = AppSettings::shared().useFrontDocument();

    if (inFlight) {
        Log::write(QStringLiteral("resolve: already running, ignored"));
        return;
    }
    inFlight = true;

    // An optional without a value never equals the identifier, so a missing application or an
    // empty bundle id takes the background way. In this branch the completion runs before resolve
    // returns.
    if (bundleId == finderId) {
        QList<QUrl> files;
        switch (queryFinder(files)) {
        case FinderResult::files:
            deliver(files, std::nullopt, QStringLiteral("finder"), bundleId, appName, completion);
            break;
        case FinderResult::notAuthorized:
            deliver({}, Notice::finderNotAuthorized, QStringLiteral("none"), bundleId, appName,
                    completion);
            break;
        case FinderResult::nothing:
            deliver({}, Notice::finderNothingSelected, QStringLiteral("none"), bundleId, appName,
                    completion);
            break;
        }
        return;
    }

    platform::Dispatch &dispatch = *platform::services().dispatch;
    const bool haveFront = frontmost.has_value();
    const platform::RunningApp front = frontmost.value_or(platform::RunningApp{});
    // Copied here, so a copier set for testing later does not affect a resolve already under way.
    auto copier = testCopier ? testCopier : &SysSelectionCopier::copySelection;
    // The copier sleeps and waits for the clipboard, so it must stay off the main thread. The
    // reference is to the dispatch service itself, not to a local, and outlasts this call.
    dispatch.global(platform::QoS::userInitiated).async([=, &dispatch] {
        QList<QUrl> files;
        QString method = QStringLiteral("none");
        if (haveFront) {
            files = copier(front, handover);
            if (!files.isEmpty()) {
                method = QStringLiteral("copy-selection");
            } else if (useFrontDocument) {
                platform::Accessibility *ax = platform::services().accessibility;
                // The copier also comes back empty when accessibility is not trusted, so the trust
                // is checked again before the document is read.
                if (ax && ax->isTrusted()) {
                    if (auto url = frontDocument(pid)) {
                        files = {*url};
                        method = QStringLiteral("ax-document");
                    }
                }
            }
        }
        // Back to the main thread, where the in-flight flag and the completion belong; the results
        // travel as copies.
        dispatch.main().async([=] {
            deliver(files,
                    files.isEmpty() ? std::optional<Notice>(Notice::nothingSelected) : std::nullopt,
                    method, bundleId, appName, completion);
        });
    });
}

void setCopierForTesting(std::function<QList<QUrl>(const platform::RunningApp &,
                                                   const SysSelectionCopier::KeyboardHandover &)>
                             copier)
{
    // An empty function brings the real copier back, since resolve uses this one only when it is
    // set.
    testCopier = std::move(copier);
}

void resetForTesting()
{
    // Clears the flag alone; a copier set for testing stays in place.
    inFlight = false;
}

} // namespace TargetResolver
