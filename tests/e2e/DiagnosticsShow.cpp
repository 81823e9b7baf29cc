// Shows the diagnostics' windows one after another for the diagnostics test to check and
// photograph: the "Send Diagnostics?" question, the alert after a real "Save Diagnostics…"
// (the report saved to the Desktop), the crash-report prompt for a report file and its
// preview. It prints "ready NAME WINDOW-ID" when a state is on screen and goes on when a line
// arrives on standard input; "done" at the end.
//   kestrin_e2e_diagnostics [--dark] REPORT-FILE

#include "diagnostics/CrashPromptWindow.h"
#include "diagnostics/Diagnostics.h"
#include "diagnostics/DiagnosticsAlerts.h"
#include "fakes/FakeAppearance.h"
#include "panel/BrandPalette.h"
#include "panel/PanelQml.h"
#include "platform/Services.h"
#include "platform/linux/LinuxServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

QMessageBox *visibleBox(const QString &text)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w);
            box && box->isVisible() && box->text() == text)
            return box;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    platform::LinuxServices services;
    PanelQml::chooseRenderer();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = app.arguments();
    fakes::FakeAppearance appearance;
    appearance.state.dark = args.contains(QStringLiteral("--dark"));
    platform::Services set = platform::services();
    set.appearance = &appearance;
    platform::install(set);
    BrandPalette::shared().refresh();
    const QString report = args.size() > 1 ? args.last() : QString();

    std::unique_ptr<CrashPromptWindow> prompt;
    QMessageBox *question = nullptr;
    const auto ready = [](const char *name, WId id) {
        std::cout << "ready " << name << ' ' << id << std::endl;
    };
    const std::vector<std::function<void()>> states = {
        [&] {
            question = DiagnosticsAlerts::sendQuestion();
            DiagnosticsAlerts::show(question);
            QTimer::singleShot(500, [&] { ready("question", question->winId()); });
        },
        [&] {
            question->close();
            Diagnostics::save();
            // The report is written in the background; the alert comes once it is on the Desktop.
            auto *poll = new QTimer(&app);
            int tries = 0;
            QObject::connect(poll, &QTimer::timeout, [&, poll]() mutable {
                QMessageBox *box = visibleBox(QStringLiteral("Diagnostics file saved"));
                if (!box) box = visibleBox(QStringLiteral("Diagnostics files saved"));
                if (!box && ++tries < 100) return;
                poll->deleteLater();
                if (!box) {
                    std::cout << "no saved alert" << std::endl;
                    app.exit(1);
                    return;
                }
                ready("saved", box->winId());
            });
            poll->start(100);
        },
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox *>(w)) w->close();
            prompt = std::make_unique<CrashPromptWindow>(QUrl::fromLocalFile(report), [](bool) {});
            prompt->build();
            prompt->showInFront();
            QTimer::singleShot(700, [&] { ready("prompt", prompt->window()->winId()); });
        },
        [&] {
            prompt->showPreview();
            QTimer::singleShot(700, [&] { ready("preview", prompt->preview()->winId()); });
        },
    };

    std::size_t next = 0;
    const auto showNext = [&] {
        if (next == states.size()) {
            std::cout << "done" << std::endl;
            QTimer::singleShot(100, &app, &QCoreApplication::quit);
            return;
        }
        states[next++]();
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            app.quit();
            return;
        }
        showNext();
    });
    QTimer::singleShot(0, showNext);
    const int code = app.exec();
    services.stopBackgroundWork();
    return code;
}
