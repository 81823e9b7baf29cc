// The process entry: settings migration, then the debugging commands, then the application.

#include "app/AppDelegate.h"
#include "app/LaunchDisplay.h"
#include "app/LaunchRequest.h"
#include "app/Log.h"
#include "app/RegularMode.h"
#include "app/SearchService.h"
#include "app/SingleInstance.h"
#include "cli/DebugCommands.h"
#include "panel/PanelQml.h"
#include "platform/Dispatch.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/SearchSocket.h"
#include "settings/SettingsMigration.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>

#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <xcb/xcb.h>

#ifdef KESTRIN_TEST_HOOKS
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#endif

namespace {

bool displayAnswers(const QString &display)
{
    if (display.isEmpty()) return false;
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

// Whether a Wayland compositor takes connections on WAYLAND_DISPLAY (a socket name in
// XDG_RUNTIME_DIR, or an absolute path).
bool waylandAnswers(const QString &display)
{
    if (display.isEmpty()) return false;
    const QString path = display.startsWith(QLatin1Char('/'))
                             ? display
                             : qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + display;
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    if (bytes.isEmpty() || std::size_t(bytes.size()) >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

#ifdef KESTRIN_TEST_HOOKS
// Test builds only (the CMake option KESTRIN_TEST_HOOKS): KESTRIN_TEST_CRASH names a way to die
// half a second after launch, for the crash-report test.
[[gnu::noinline]] int overflowStack(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    if (depth > (1 << 30)) return 0; // far beyond any stack
    return overflowStack(depth + 1) + frame[0];
}

[[gnu::noinline]] void crashOnPurpose(const char *kind)
{
    if (std::strcmp(kind, "abort") == 0) std::abort();
    if (std::strcmp(kind, "exception") == 0) throw std::runtime_error("crash on purpose");
    if (std::strcmp(kind, "fatal") == 0) qFatal("crash on purpose");
    if (std::strcmp(kind, "overflow") == 0) (void)overflowStack(0);
    // Through a variable the compiler cannot see through, so the store stays.
    static volatile std::uintptr_t address = 0;
    *reinterpret_cast<volatile int *>(address) = 1;
}

void armTestCrash()
{
    const char *kind = std::getenv("KESTRIN_TEST_CRASH");
    if (!kind || !*kind) return;
    platform::services().dispatch->after(0.5, platform::services().dispatch->main(),
                                         [kind] { crashOnPurpose(kind); });
}
#endif

} // namespace

int main(int argc, char **argv)
{
    LaunchDisplay::Environment environment = LaunchDisplay::current(argc, argv);
    environment.displayAnswers = displayAnswers(environment.display);
    environment.waylandAnswers = waylandAnswers(environment.waylandDisplay);
    const LaunchDisplay::Decision display = LaunchDisplay::prepare(environment);
    platform::LinuxServices services(display.wayland ? platform::LinuxServices::Session::wayland
                                                     : platform::LinuxServices::Session::x11);
    SettingsMigration::runAtLaunch(); // before anything reads a setting
    DebugCommands::runIfRequested(argc, argv, [&services] { services.stop(); });
    if (display.error) return LaunchDisplay::fail(*display.error);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    LaunchRequest::Request request = LaunchRequest::parse(arguments, QDir::currentPath());
    if (request.panel) request.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");

    PanelQml::chooseRenderer();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    QApplication::setDesktopFileName(QStringLiteral("app.kestrin.Kestrin"));
    QApplication::setQuitOnLastWindowClosed(false);

    // One instance per session. A later launch hands its request to the first and ends before
    // it makes a tray icon or grabs the hotkey.
    AppDelegate *instance = nullptr;
    SingleInstance::Server server({[&instance] {
                                       if (instance) instance->openSettings();
                                   },
                                   [&instance](const QStringList &paths) {
                                       return instance ? instance->serviceRequest(paths)
                                                       : std::optional<QString>();
                                   },
                                   [&instance](const QString &token) {
                                       if (instance) instance->showPanelOnRequest(token);
                                   }});
    const QDBusConnection bus = QDBusConnection::sessionBus();
    switch (server.claim(bus)) {
    case SingleInstance::Server::Claim::taken: {
        const SingleInstance::Answer answer = SingleInstance::handOver(bus, request);
        if (answer.exitCode != 0) DebugCommands::printLine(answer.error, stderr);
        Log::flush();
        services.stopBackgroundWork();
        return answer.exitCode;
    }
    case SingleInstance::Server::Claim::noBus:
        Log::write(QStringLiteral("instance: no session bus; a second launch starts a second "
                                  "instance"));
        break;
    case SingleInstance::Server::Claim::owned:
        break;
    }

    // "kestrin --search" asks this instance first, over a private socket.
    SearchService searchService(SearchHandOver::currentIdentity(QStringLiteral(KESTRIN_VERSION)));
    std::optional<platform::SearchSocket::Server> searchSocket;
    if (const QString path = SearchHandOver::socketPath(); !path.isEmpty()) {
        searchSocket.emplace(path, SearchHandOver::maxRequestBytes,
                             [&searchService](const QByteArray &request,
                                              platform::SearchSocket::Server::Reply reply) {
                                 searchService.handle(request, std::move(reply));
                             });
        if (const auto why = searchSocket->start())
            Log::write(QStringLiteral("instance: command-line searches are not served: ") + *why);
    }

    AppDelegate delegate;
    instance = &delegate;
    RegularMode::setPolicy(RegularMode::ActivationPolicy::accessory);
    platform::Queue &main = platform::services().dispatch->main();
    main.async([&delegate] { delegate.applicationDidFinishLaunching(); });
#ifdef KESTRIN_TEST_HOOKS
    armTestCrash();
#endif
    // Started for files by a file manager's action: they go to the panel as they would have
    // gone to an instance that was already running.
    if (request.files)
        main.async([&delegate, paths = request.paths] { delegate.serviceRequest(paths); });
    else if (request.panel)
        main.async(
            [&delegate, token = request.activationToken] { delegate.showPanelOnRequest(token); });
    const int code = app.exec();
    instance = nullptr;
    if (searchSocket) searchSocket->stop();
    services.stopBackgroundWork(); // while the application's objects still exist
    return code;
}
