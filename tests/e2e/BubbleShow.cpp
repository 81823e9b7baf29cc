// Shows the feedback bubble of a finished move in a real window on the display, for the bubble
// test to watch and photograph. It prints "shown X Y WIDTH HEIGHT" once the bubble is on screen
// and "gone" when it has faded or was clicked away, then exits.
//   kestrin_e2e_bubble [--dark] [--system] [--anchor X,Y,W,H] FOLDER FILE...
// The files are the moved items at their new places, in FOLDER.

#include "fakes/FakeAppearance.h"
#include "mover/MoveBubbleController.h"
#include "panel/BrandPalette.h"
#include "panel/PanelQml.h"
#include "platform/DefaultsStore.h"
#include "platform/Services.h"
#include "platform/linux/LinuxServices.h"
#include "settings/AppSettings.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <iostream>

int main(int argc, char **argv)
{
    platform::LinuxServices services;
    PanelQml::chooseRenderer();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    QStringList args = app.arguments().mid(1);
    fakes::FakeAppearance appearance; // the appearance the pictures ask for
    appearance.state.dark = args.removeAll(QStringLiteral("--dark")) > 0;
    platform::Services set = platform::services();
    set.appearance = &appearance;
    platform::install(set);
    AppSettings::shared().d().setObject(QStringLiteral("highlightColour"),
                                        args.removeAll(QStringLiteral("--system")) > 0
                                            ? QStringLiteral("system")
                                            : QStringLiteral("kestrin"));
    BrandPalette::shared().refresh();

    MoveBubbleController &bubble = MoveBubbleController::shared();
    const int at = int(args.indexOf(QStringLiteral("--anchor")));
    if (at >= 0 && at + 1 < args.size()) {
        const QStringList n = args.at(at + 1).split(u',');
        if (n.size() == 4) {
            const QRect frame(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
            bubble.anchor = [frame] { return std::optional<QRect>(frame); };
        }
        args.remove(at, 2);
    }
    if (args.size() < 2) {
        std::cerr
            << "usage: kestrin_e2e_bubble [--dark] [--system] [--anchor X,Y,W,H] FOLDER FILE..."
            << std::endl;
        return 2;
    }
    const QString folder = QDir(args.takeFirst()).absolutePath();
    QList<QUrl> moved;
    for (const QString &name : args)
        moved.append(QUrl::fromLocalFile(folder + u'/' + name));

    QTimer::singleShot(0, [&] {
        bubble.show(moved, int(moved.size()), QDir(folder).dirName());
        QTimer::singleShot(400, [&] {
            if (!bubble.panel) {
                std::cout << "gone" << std::endl;
                app.quit();
                return;
            }
            const QRect g = bubble.panel->geometry();
            std::cout << "shown " << g.x() << ' ' << g.y() << ' ' << g.width() << ' ' << g.height()
                      << std::endl;
        });
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (bubble.panel || bubble.generation == 0) return;
        std::cout << "gone" << std::endl;
        QTimer::singleShot(300, &app, &QCoreApplication::quit);
        watch.stop();
    });
    watch.start(50);
    return app.exec();
}
