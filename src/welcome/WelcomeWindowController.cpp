/*
 * Shows the Welcome window and ties its model's polling to the time the window is open. The first
 * show() builds the window, its model and the QML view, and further calls bring the same window
 * forward until it closes. Closing stops the polling and forgets the window and model, so the next
 * show() starts afresh, while the QML engine is kept for reuse. The window owns the model, the
 * texts and the view, which are deleted with it.
 */
#include "welcome/WelcomeWindowController.h"

#include "app/Log.h"
#include "app/RegularMode.h"
#include "platform/Dispatch.h"
#include "platform/PlatformNames.h"
#include "platform/Services.h"
#include "settings/AppSettings.h"
#include "settings/HotKeyText.h"
#include "settings/SettingsNSWindow.h"
#include "settings/SettingsQml.h"
#include "settings/SettingsTabState.h"
#include "welcome/Welcome.h"
#include "welcome/WelcomeModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>

WelcomeWindowController &WelcomeWindowController::shared()
{
    // Left allocated until the process ends, so no static destructor deletes a window after the
    // application object has gone.
    static WelcomeWindowController *instance = new WelcomeWindowController;
    return *instance;
}

WelcomeWindowController::~WelcomeWindowController()
{
    delete m_window;
}

void WelcomeWindowController::show()
{
    if (!m_window) build();
    m_model->start();
    RegularMode::enter();
    m_window->bringForward();
}

void WelcomeWindowController::build()
{
    qmlRegisterUncreatableType<WelcomeModel>("Kestrin", 1, 0, "WelcomeModel",
                                             QStringLiteral("made by the Welcome window"));
    if (!m_engine) m_engine = SettingsQml::makeEngine(this);
    m_window = new SettingsNSWindow;
    m_window->setTitle(QStringLiteral("Welcome to Kestrin"));
    // CustomizeWindowHint drops the default title bar buttons, leaving only the close button.
    m_window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                       Qt::CustomizeWindowHint);
    m_model = new WelcomeModel(AppSettings::shared(), WelcomeModel::standardCheck(),
                               WelcomeModel::standardKeepOn(), m_window);
    AppSettings &settings = AppSettings::shared();
    // Taken once per window: "Ctrl+Alt+M" gives the keycaps Ctrl, Alt and M, and a hotkey changed
    // later shows in the next window built.
    const QString hotkey = HotKeyText::onScreen(settings.hotKeyCode(), settings.hotKeyModifiers());
    auto *texts = new SettingsTabState(settings, SettingsTabState::standardChooser(), m_window);
    QQmlComponent component(m_engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Kestrin/Welcome/WelcomeView.qml")),
                            QQmlComponent::PreferSynchronous);
    QPointer<SettingsNSWindow> weak = m_window;
    if (component.isReady()) {
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("model"), QVariant::fromValue(m_model.data())},
             {QStringLiteral("texts"), QVariant::fromValue(texts)},
             {QStringLiteral("hotkey"), hotkey},
             {QStringLiteral("keycaps"), Welcome::keycaps(hotkey)}});
        if (auto *item = qobject_cast<QQuickItem *>(root)) {
            // Two parents are needed: this one owns the view, the item parent below makes it
            // visible.
            root->setParent(m_window);
            item->setParentItem(m_window->contentItem());
            // The window takes the view's size, which settles once its texts have wrapped.
            auto fit = [item, weak] {
                if (!weak) return;
                const QSize size(qRound(item->implicitWidth()), qRound(item->implicitHeight()));
                item->setSize(size);
                // Equal minimum and maximum sizes keep the user from resizing the window, so both
                // must move with every new fit.
                weak->setMinimumSize(size);
                weak->setMaximumSize(size);
                weak->resize(size);
            };
            fit();
            connect(item, &QQuickItem::implicitHeightChanged, m_window, fit);
            // The string form is used because done() belongs to the QML view and has no C++ member
            // to point to.
            connect(item, SIGNAL(done()), m_window, SLOT(close()));
        } else {
            delete root;
        }
    } else {
        // The window is still placed and shown, only without content.
        Log::write(QStringLiteral("welcome: the view did not load: ") + component.errorString());
    }
    connect(m_window, &SettingsNSWindow::willClose, this, &WelcomeWindowController::willClose);
    // Done after the first fit, since centring needs the size: a 600 by 500 window on a 1920 by
    // 1040 area at the origin goes to 659, 269.
    if (QScreen *screen = m_window->screen())
        m_window->setPosition(screen->availableGeometry().center() -
                              QPoint(m_window->width() / 2, m_window->height() / 2));
}

void WelcomeWindowController::willClose()
{
    if (m_model) m_model->stop();
    // Kept aside because the members are cleared before deletion; a show() that comes in between
    // then builds a new window instead of reviving this one. Deletion is deferred because the
    // window is still emitting the signal that led here.
    SettingsNSWindow *closing = m_window;
    RegularMode::leave(closing);
    m_window.clear();
    m_model.clear();
    // A later show builds a fresh window and model.
    if (closing) closing->deleteLater();
}
