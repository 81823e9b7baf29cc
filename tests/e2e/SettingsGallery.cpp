// Shows the settings window with each of its tabs, the mirror sheet with a validation
// message, the "Other App…" chooser, the update window's three answers and the Welcome window,
// one after another, for the settings gallery test to photograph: it prints
// "ready NAME" when a state is on screen and goes on when a line arrives on standard input.
//   kestrin_e2e_settings_gallery [--dark] [--grab DIR]
//   kestrin_e2e_settings_gallery --record
// With --record it holds the stored hotkey as the application does (printing "pressed CODE"
// for each press and registering again after each change, printing "registered CODE MODS"),
// shows the General tab recording and prints "recording".
// With --grab it saves each state's picture itself and goes on without waiting.

#include "fakes/FakeAppearance.h"
#include "hotkey/HotKey.h"
#include "panel/BrandPalette.h"
#include "panel/PanelQml.h"
#include "platform/Dispatch.h"
#include "platform/KeyEvents.h"
#include "platform/NotificationCenter.h"
#include "platform/Services.h"
#include "platform/Workspace.h"
#include "platform/linux/LinuxServices.h"
#include "settings/AppChooser.h"
#include "settings/AppSettings.h"
#include "settings/SettingsNSWindow.h"
#include "settings/SettingsVM.h"
#include "settings/SettingsWindowController.h"
#include "updates/UpdateWindowController.h"
#include "welcome/WelcomeWindowController.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QQuickItem>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <iostream>
#include <unistd.h>

namespace {

QString home(const QString &rel)
{
    return QDir::homePath() + u'/' + rel;
}

// The keys of a GNOME Wayland session before the user has allowed the desktop's remote desktop.
struct KeysAwaitingConsent final : platform::KeyEvents
{
    bool postKey(quint16, quint64) override { return false; }
    bool postText(const QString &) override { return false; }
    quint64 heldModifiers() override { return 0; }
    bool available() const override { return false; }
    std::optional<Consent> consent() const override
    {
        return Consent{Consent::State::off, QString(), true, QStringLiteral("GNOME")};
    }
};

} // namespace

int main(int argc, char **argv)
{
    platform::LinuxServices services;
    PanelQml::chooseRenderer();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    QApplication::setQuitOnLastWindowClosed(false); // as the application itself
    const QStringList args = app.arguments();
    fakes::FakeAppearance appearance; // the appearance the pictures ask for
    appearance.state.dark = args.contains(QStringLiteral("--dark"));
    platform::Services set = platform::services();
    set.appearance = &appearance;
    platform::install(set);
    BrandPalette::shared().refresh();
    const qsizetype grabAt = args.indexOf(QStringLiteral("--grab"));
    const QString grabDir = grabAt > 0 && grabAt + 1 < args.size() ? args[grabAt + 1] : QString();

    // Folders whose names must show as text: markup, right-to-left, a long path.
    AppSettings &settings = AppSettings::shared();
    const QStringList locations{
        home(QStringLiteral("Projects")),
        home(QStringLiteral("Shared/archive/2026/clients/long-running "
                            "projects/the one with the very long name/final")),
        home(QStringLiteral("Names/Zed <b>bold<b> &amp; <i>co"))};
    // The right-to-left name goes in the shorter list, where the picture shows it.
    const QStringList excluded{home(QStringLiteral("Projects/Prototypes")),
                               home(QStringLiteral("Names/Zed עברית ומסמכים"))};
    for (const QString &p : locations + excluded)
        QDir().mkpath(p);
    settings.setCustomLocations(locations);
    settings.setExcludedFolders(excluded);
    settings.setMirroredFolders(
        {{home(QStringLiteral("Cloud/Work")), home(QStringLiteral("Work"))}});

    SettingsWindowController &controller = SettingsWindowController::shared();
    UpdateWindowController updateWindow;
    const AppcastItem update{QStringLiteral("910"),
                             QStringLiteral("9.1"),
                             QUrl(QStringLiteral("https://kestrin.app/notes/9.1")),
                             QUrl(QStringLiteral("https://kestrin.app/download/9.1")),
                             {}};
    if (args.contains(QStringLiteral("--record"))) {
        std::unique_ptr<HotKey> hotKey;
        quint32 heldCode = 0, heldMods = 0;
        auto registerStored = [&] {
            const quint32 code = settings.hotKeyCode(), mods = settings.hotKeyModifiers();
            heldCode = code;
            heldMods = mods;
            hotKey.reset();
            hotKey = std::make_unique<HotKey>(
                code, mods, [code] { std::cout << "pressed " << code << std::endl; });
            std::cout << "registered " << code << ' ' << mods << ' '
                      << (hotKey->isRegistered() ? "ok" : "failed") << std::endl;
        };
        registerStored();
        // As the application delegate: register again once both writes have landed.
        platform::services().notifications->observe(
            AppSettings::didChange, &platform::services().dispatch->main(), [&] {
                if (settings.hotKeyCode() != heldCode || settings.hotKeyModifiers() != heldMods)
                    registerStored();
            });
        controller.show(SettingsTab::general);
        // Two rounds: each time recording ends, it starts again and says so.
        int rounds = 0;
        bool wasRecording = false;
        QObject::connect(&controller.vm(), &SettingsVM::changed, [&] {
            const bool now = controller.vm().recording();
            if (wasRecording && !now && rounds < 2)
                QTimer::singleShot(300, [&] {
                    controller.vm().startRecording();
                    std::cout << "recording " << ++rounds << std::endl;
                });
            wasRecording = now;
        });
        QTimer::singleShot(700, [&] {
            controller.vm().startRecording();
            std::cout << "recording " << ++rounds << std::endl;
        });
        return app.exec();
    }
    std::unique_ptr<AppChooser> chooser;
    KeysAwaitingConsent awaitingConsent;
    const std::vector<std::pair<QString, std::function<void()>>> states = {
        {QStringLiteral("general"), [&] { controller.show(SettingsTab::general); }},
        {QStringLiteral("folders"), [&] { controller.show(SettingsTab::folders); }},
        {QStringLiteral("advanced"), [&] { controller.show(SettingsTab::advanced); }},
        {QStringLiteral("about"), [&] { controller.show(SettingsTab::about); }},
        // A GNOME Wayland session: keys wait for the user's consent.
        {QStringLiteral("advanced-wayland-keys"),
         [&] {
             platform::Services withConsent = platform::services();
             withConsent.keyEvents = &awaitingConsent;
             platform::install(withConsent);
             controller.show(SettingsTab::advanced);
             controller.vm().refresh(); // the window was active already: no refresh of its own
         }},
        {QStringLiteral("recording"),
         [&] {
             platform::install(set);
             controller.show(SettingsTab::general);
             controller.vm().refresh();
             controller.vm().startRecording();
         }},
        {QStringLiteral("mirror-sheet"),
         [&] {
             controller.vm().stopRecording();
             controller.show(SettingsTab::folders);
             QObject *sheet =
                 controller.window()->findChild<QObject *>(QStringLiteral("addMirrorSheet"));
             if (!sheet) return;
             QMetaObject::invokeMethod(sheet, "begin");
             // A folder inside the other: the sheet says so and keeps "Add Pair" disabled.
             sheet->setProperty("target", home(QStringLiteral("Work")));
             sheet->setProperty("source", home(QStringLiteral("Work/Copy")));
         }},
        {QStringLiteral("app-chooser"),
         [&] {
             if (QObject *sheet =
                     controller.window()->findChild<QObject *>(QStringLiteral("addMirrorSheet")))
                 QMetaObject::invokeMethod(sheet, "close");
             controller.select(QStringLiteral("general"));
             // "Other App…": the installed applications, narrowed by a search.
             platform::Workspace *workspace = platform::services().workspace;
             chooser = std::make_unique<AppChooser>(
                 workspace ? workspace->applications() : std::vector<platform::InstalledApp>{});
             chooser->placeOver(controller.window());
             chooser->show();
             chooser->searchField()->setText(QStringLiteral("e"));
         }},
        {QStringLiteral("update-up-to-date"),
         [&] {
             chooser.reset();
             if (QObject *sheet =
                     controller.window()->findChild<QObject *>(QStringLiteral("addMirrorSheet")))
                 QMetaObject::invokeMethod(sheet, "close");
             controller.window()->close();
             updateWindow.showUpToDate(QStringLiteral(KESTRIN_VERSION));
         }},
        {QStringLiteral("update-available"),
         [&] {
             updateWindow.showUpdate(update, QStringLiteral(KESTRIN_VERSION), [](UpdateChoice) {});
         }},
        {QStringLiteral("update-error"),
         [&] {
             updateWindow.showError(QStringLiteral("SSL handshake failed: The certificate has "
                                                   "expired"));
         }},
        {QStringLiteral("welcome"),
         [&] {
             updateWindow.dismiss();
             WelcomeWindowController::shared().show();
         }},
        // Not photographed: the test closes this one with Ctrl+W.
        {QStringLiteral("closing"),
         [&] {
             if (QObject *sheet =
                     controller.window()->findChild<QObject *>(QStringLiteral("addMirrorSheet")))
                 QMetaObject::invokeMethod(sheet, "close");
             controller.show(SettingsTab::general);
         }},
    };

    std::size_t next = 0;
    std::function<void()> showNext = [&] {
        if (next == states.size()) {
            std::cout << "done" << std::endl;
            QTimer::singleShot(100, &app, &QCoreApplication::quit);
            return;
        }
        const auto &[name, show] = states[next++];
        show();
        QTimer::singleShot(700, [&, name] {
            if (!grabDir.isEmpty() && chooser) {
                chooser->grab().save(grabDir + u'/' + name + QStringLiteral(".png"));
                std::cout << "grabbed " << name.toStdString() << std::endl;
                showNext();
                return;
            }
            if (!grabDir.isEmpty()) {
                SettingsNSWindow *shown = WelcomeWindowController::shared().window()
                                              ? WelcomeWindowController::shared().window()
                                          : updateWindow.window() ? updateWindow.window()
                                                                  : controller.window();
                shown->grabWindow().save(grabDir + u'/' + name + QStringLiteral(".png"));
                std::cout << "grabbed " << name.toStdString() << std::endl;
                showNext();
                return;
            }
            std::cout << "ready " << name.toStdString() << std::endl;
        });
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
    if (!grabDir.isEmpty()) input.setEnabled(false);
    QTimer::singleShot(0, showNext);
    return app.exec();
}
