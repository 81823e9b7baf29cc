// Shows the move panel in each of its states, one after another, in a real window on the
// display, for the gallery test to photograph: it prints "ready NAME" when a state is on
// screen and goes on to the next one when a line arrives on standard input.
//   kestrin_e2e_panel_gallery [--dark] [--system]

#include "fakes/FakeAppearance.h"
#include "panel/BrandPalette.h"
#include "panel/MoveModel.h"
#include "panel/MoveNSPanel.h"
#include "panel/MovePanelController.h"
#include "panel/PanelQml.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"
#include "platform/linux/LinuxServices.h"
#include "settings/AppSettings.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

QString home(const QString &rel)
{
    return QDir::homePath() + u'/' + rel;
}

QUrl file(const QString &rel)
{
    return QUrl::fromLocalFile(home(rel));
}

} // namespace

int main(int argc, char **argv)
{
    platform::LinuxServices services;
    PanelQml::chooseRenderer();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    const QStringList args = app.arguments();
    fakes::FakeAppearance appearance; // the appearance the pictures ask for
    appearance.state.dark = args.contains(QStringLiteral("--dark"));
    platform::Services set = platform::services();
    set.appearance = &appearance;
    platform::install(set);
    AppSettings::shared().d().setObject(QStringLiteral("highlightColour"),
                                        args.contains(QStringLiteral("--system"))
                                            ? QStringLiteral("system")
                                            : QStringLiteral("kestrin"));
    BrandPalette::shared().refresh();

    MovePanelController &panel = MovePanelController::shared();
    const QList<QUrl> three{file(QStringLiteral("files/Report.pdf")),
                            file(QStringLiteral("files/photo.png")),
                            file(QStringLiteral("files/notes.txt"))};
    // Each state: what it shows, and how long the panel needs to settle.
    const std::vector<std::pair<QString, std::function<void()>>> states = {
        {QStringLiteral("move"),
         [&] {
             panel.show(three, std::nullopt, std::nullopt);
             panel.model->setQuery(QStringLiteral("pro"));
         }},
        {QStringLiteral("names"),
         [&] {
             // Right-to-left text, combining marks, emoji, a 255-byte name and markup: all text.
             panel.show({three.first()}, std::nullopt, std::nullopt);
             panel.model->setQuery(QStringLiteral("zed"));
         }},
        {QStringLiteral("browse"),
         [&] {
             panel.show(three, std::nullopt, std::nullopt);
             panel.model->enter(QUrl::fromLocalFile(
                 home(QStringLiteral("Projects/Kestrin/Design/Drafts/2026/Q4"))));
         }},
        {QStringLiteral("jump"),
         [&] {
             panel.showDialogJump(
                 DialogTarget{qint32(getpid()), QStringLiteral("Text Editor"), true});
         }},
        {QStringLiteral("notice"),
         [&] {
             panel.show({}, TargetResolver::Notice::finderNotAuthorized, QStringLiteral("Finder"));
         }},
        // Waiting for a file manager's copy of its selection, where only a window of ours with
        // the keyboard reads the clipboard.
        {QStringLiteral("copying"), [&] { panel.showCopying(QStringLiteral("Files")); }},
        {QStringLiteral("waiting"),
         [&] {
             panel.services = [] {
                 MoveModelServices s = MoveModelServices::standard();
                 s.move = [](const QList<QUrl> &, const QUrl &, const Mover::ResolveClash &) {
                     std::this_thread::sleep_for(std::chrono::seconds(30));
                     return MoveOutcome{};
                 };
                 return s;
             };
             panel.show({three.first()}, std::nullopt, std::nullopt);
             panel.model->move(QUrl::fromLocalFile(home(QStringLiteral("Documents/Invoices"))));
         }},
        {QStringLiteral("clash"),
         [&] {
             // A real clash: the moved file's name is taken in the folder, and the panel asks.
             panel.services = &MoveModelServices::standard;
             panel.show(three, std::nullopt, std::nullopt);
             panel.model->setQuery(QStringLiteral("inv"));
             QTimer::singleShot(800, [&] {
                 if (panel.model)
                     panel.model->move(
                         QUrl::fromLocalFile(home(QStringLiteral("Documents/Invoices"))));
             });
         }},
    };

    std::size_t next = 0;
    std::function<void()> showNext = [&] {
        if (panel.panel) {
            panel.panel->closePanel();
        }
        if (next == states.size()) {
            std::cout << "done" << std::endl;
            QTimer::singleShot(100, &app, &QCoreApplication::quit);
            return;
        }
        const auto &[name, show] = states[next++];
        QTimer::singleShot(300, [&, name, show] {
            show();
            // Ready once settled; the clash state once its question is on screen.
            auto ready = std::make_shared<std::function<void(int)>>();
            *ready = [name, weak = std::weak_ptr<std::function<void(int)>>(ready)](int tries) {
                if (name == QLatin1String("clash") && !QApplication::activeModalWidget() &&
                    tries < 50) {
                    QTimer::singleShot(100, [again = weak.lock(), tries] { (*again)(tries + 1); });
                    return;
                }
                std::cout << "ready " << name.toStdString() << std::endl;
            };
            QTimer::singleShot(1800, [ready] { (*ready)(0); });
        });
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            app.quit();
            return;
        }
        // An open question is answered with its escape button (Skip), which moves nothing.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            QTimer::singleShot(500, showNext);
            return;
        }
        showNext();
    });
    QTimer::singleShot(0, showNext);
    const int rc = app.exec();
    std::_Exit(rc); // the slow move's worker is still asleep
}
