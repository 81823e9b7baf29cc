// The executable's start. The commands that need no display ("--help" and "--search") run here
// on Qt Core alone, with the services they use built as the application builds them; everything
// else (the application itself and the commands that talk to the desktop) runs in the
// application library (main.cpp), loaded only then. A command-line search thus never pays for
// loading and initialising the graphical libraries or for connecting to the X server. With a
// Kestrin running, the search goes to it first (its index is in memory and kept up to date), and
// the command prints its answer; the command searches by itself only when none answers.

#include "cli/DebugCommands.h"
#include "cli/SearchHandOver.h"
#include "diagnostics/CrashHandler.h"
#include "platform/linux/HeadlessServices.h"
#include "platform/linux/SearchSocket.h"
#include "settings/SettingsMigration.h"

#include <QStringList>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using Entry = int (*)(int, char **);

// libkestrin-app.so beside the executable (the build tree), or in ../lib/kestrin (installed).
int runApplication(int argc, char **argv)
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, std::size_t(n)) : std::string(argv[0]);
    dir = dir.substr(0, dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
    std::string why;
    for (const char *relative : {"/libkestrin-app.so", "/../lib/kestrin/libkestrin-app.so"}) {
        const std::string path = (dir.empty() ? std::string(".") : dir) + relative;
        if (::access(path.c_str(), F_OK) != 0) continue;
        void *library = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (library) CrashHandler::refreshModules(); // its frames are named in crash reports
        const auto entry =
            library ? reinterpret_cast<Entry>(::dlsym(library, "kestrin_app_main")) : nullptr;
        if (entry) return entry(argc, argv);
        why = ::dlerror();
    }
    std::fprintf(stderr, "kestrin: cannot load the application library libkestrin-app.so%s%s\n",
                 why.empty() ? "" : ": ", why.c_str());
    return 1;
}

// The running instance's answer, when one serves this home, settings and cache with this build.
std::optional<SearchHandOver::Answer> askInstance(const QString &text)
{
    const QString path = SearchHandOver::socketPath();
    if (path.isEmpty()) return std::nullopt;
    const QByteArray request = SearchHandOver::encodeRequest(
        {SearchHandOver::currentIdentity(QStringLiteral(KESTRIN_VERSION)), text});
    if (request.size() > SearchHandOver::maxRequestBytes) return std::nullopt;
    const auto reply =
        platform::SearchSocket::exchange(path, request, SearchHandOver::answerTimeoutMs);
    return reply ? SearchHandOver::parseReply(*reply) : std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything else, so that a crash anywhere after this leaves a report.
    CrashHandler::install(KESTRIN_VERSION, KESTRIN_VERSION);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    using K = DebugCommands::Command::Kind;
    const auto command = DebugCommands::parse(arguments);
    if (!command || (command->kind != K::help && command->kind != K::search))
        return runApplication(argc, argv);

    // Before anything is set up: the instance did all of that long ago.
    if (command->kind == K::search) {
        if (const auto answer = askInstance(command->arguments.at(0))) {
            std::fwrite(answer->output.constData(), 1, std::size_t(answer->output.size()), stdout);
            std::fflush(stdout);
            return answer->exitCode;
        }
    }

    // The same steps as the application's start takes for these commands: the services, the
    // settings migration, the command, its output flushed, the services stopped, the exit.
    platform::HeadlessServices services;
    SettingsMigration::runAtLaunch(); // before anything reads a setting
    const int code = command->kind == K::help
                         ? DebugCommands::help()
                         : DebugCommands::search(argc, argv, command->arguments.at(0));
    std::fflush(stdout);
    services.stop();
    std::exit(code);
}
