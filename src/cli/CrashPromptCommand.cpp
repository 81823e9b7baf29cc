// "--crash-prompt": the crash-report prompt for a given report file, printing the answer.
#include "cli/DebugCommands.h"

#include "app/Log.h"
#include "app/RegularMode.h"
#include "diagnostics/CrashPromptWindow.h"

#include <QApplication>

namespace DebugCommands {

// Both answers end the loop with exit code 0, so a script has to read the printed word to tell
// Send from Cancel.
int crashPrompt(int argc, char **argv, const QString &path)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    QApplication::setDesktopFileName(QStringLiteral("app.kestrin.Kestrin"));
    // Closing the window does not end the loop by itself; the answer callback does that, once its
    // line is printed.
    QApplication::setQuitOnLastWindowClosed(false);
    RegularMode::setPolicy(RegularMode::ActivationPolicy::accessory);
    CrashPromptWindow prompt(QUrl::fromLocalFile(path), [](bool send) {
        printLine(send ? QStringLiteral("Send") : QStringLiteral("Cancel"));
        QCoreApplication::exit(0);
    });
    prompt.build();
    RegularMode::enter();
    prompt.showInFront();
    const int code = app.exec();
    // Pending log lines go out here because runIfRequested ends the process soon after this
    // returns.
    Log::flush();
    return code;
}

} // namespace DebugCommands
