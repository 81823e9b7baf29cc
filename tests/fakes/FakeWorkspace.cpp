/*
 * Keeps one front application, which sendActivation() and activate() both replace, though only
 * sendActivation() tells the observers. Requests to open or reveal are recorded and answered with
 * success.
 */
#include "fakes/FakeWorkspace.h"

namespace fakes {

void FakeWorkspace::sendActivation(const platform::RunningApp &app)
{
    // Set first, so an observer that asks for the front application already gets the new one.
    front = app;
    for (const auto &observer : m_observers)
        observer(app);
}

void FakeWorkspace::observeActivations(std::function<void(const platform::RunningApp &)> observer)
{
    m_observers.push_back(std::move(observer));
}

std::vector<platform::RunningApp> FakeWorkspace::runningApps(const QString &bundleId)
{
    if (front && front->bundleId == bundleId) return {*front};
    return {};
}

bool FakeWorkspace::activate(const platform::RunningApp &app)
{
    front = app;
    return true;
}

bool FakeWorkspace::openURL(const QUrl &url)
{
    openedURLs.push_back(url);
    return true;
}

bool FakeWorkspace::openFolder(const QString &path, const QString &bundleId)
{
    openedFolders.emplace_back(path, bundleId);
    return true;
}

bool FakeWorkspace::reveal(const QStringList &paths)
{
    revealed.push_back(paths);
    return true;
}

std::optional<QString> FakeWorkspace::applicationPath(const QString &bundleId)
{
    if (!installed.contains(bundleId)) return std::nullopt;
    // Composed without looking at the disk: "x" gives "/usr/share/applications/x.desktop".
    return QStringLiteral("/usr/share/applications/") + bundleId + QStringLiteral(".desktop");
}

} // namespace fakes
