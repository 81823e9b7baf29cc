/*
 * Opens the one settings window over a QML view and keeps its selected tab, size and title in
 * step. The view model exists from construction, while the window, the engine and the tab state
 * are made on the first show. A tab change goes through select, which stores the tab, resizes the
 * window and then tells the view. Closing ends hotkey recording and leaves the regular mode that
 * show entered; the window object is kept for the next show.
 */
#include "settings/SettingsWindowController.h"

#include "app/Log.h"
#include "app/RegularMode.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"
#include "settings/AppSettings.h"
#include "settings/SettingsNSWindow.h"
#include "settings/SettingsQml.h"
#include "settings/SettingsTabState.h"
#include "settings/SettingsVM.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>

namespace {

// The toolbar of tab buttons above every tab's content.
constexpr int tabBarHeight = 58;
// The Advanced tab's Keys section, where the desktop hands out keys only with the user's consent
// (a Wayland session's remote desktop): the tab grows by its height.
constexpr int keysSectionHeight = 180;

// The view receives these maps as its "tabs" property, so the keys are part of its interface. The
// height is the content's alone; resizeToTab adds the tab bar.
QVariantList tabList()
{
    QVariantList list;
    for (const SettingsTabs::Info &i : SettingsTabs::all())
        list.append(QVariantMap{{QStringLiteral("identifier"), i.identifier},
                                {QStringLiteral("label"), i.label},
                                {QStringLiteral("iconName"), i.iconName},
                                {QStringLiteral("width"), i.contentSize.width()},
                                {QStringLiteral("height"), i.contentSize.height()},
                                {QStringLiteral("scrolls"), i.scrolls}});
    return list;
}

} // namespace

SettingsWindowController &SettingsWindowController::shared()
{
    // Never deleted: no destructor runs at process exit, when the application object may already
    // be gone.
    static SettingsWindowController *instance = new SettingsWindowController;
    return *instance;
}

SettingsWindowController::SettingsWindowController()
    : m_vm(new SettingsVM(AppSettings::shared(), SettingsVM::standardHooks(), this))
{
    // Permission and login states granted elsewhere meanwhile are read again whenever one of
    // our windows becomes active.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
        // The focus window is null when the focus leaves our application, and m_window is null
        // until the first show.
        if (window && m_window && m_window->isVisible()) m_vm->refresh();
    });
    // The Keys section can come or go with the consent state, and only the Advanced tab's height
    // depends on it.
    connect(m_vm, &SettingsVM::changed, this, [this] {
        if (m_tab == SettingsTab::advanced) resizeToTab();
    });
}

SettingsWindowController::~SettingsWindowController()
{
    // The window has no parent, so it is deleted here, and the view goes with it. The engine and
    // the view model the view uses are children of the controller and live until the base
    // destructor.
    delete m_window;
}

QString SettingsWindowController::currentTabIdentifier() const
{
    return SettingsTabs::info(m_tab).identifier;
}

void SettingsWindowController::select(const QString &identifier)
{
    if (const std::optional<SettingsTab> tab = SettingsTabs::fromIdentifier(identifier))
        select(*tab);
}

void SettingsWindowController::select(SettingsTab tab)
{
    // Stored first, because resizeToTab and the currentTab property's getter both read it.
    m_tab = tab;
    resizeToTab();
    Q_EMIT tabChanged();
}

void SettingsWindowController::show(std::optional<SettingsTab> tab)
{
    bool newlyShown = false;
    if (!m_window) {
        build();
        newlyShown = true;
    } else {
        newlyShown = !m_window->isVisible();
    }
    if (tab || newlyShown) select(tab.value_or(SettingsTab::general));

    RegularMode::enter();
    m_window->bringForward();
}

void SettingsWindowController::build()
{
    // The QML types have to be known before the component below compiles the view.
    SettingsQml::registerTypes();
    m_tabState =
        new SettingsTabState(AppSettings::shared(), SettingsTabState::standardChooser(), this);
    m_engine = new QQmlEngine(this);
    QQmlComponent component(m_engine, SettingsQml::settingsViewUrl(),
                            QQmlComponent::PreferSynchronous);
    m_window = new SettingsNSWindow;
    m_window->setTitle(SettingsTabs::info(m_tab).label);
    // The synchronous mode lets a local view be ready at once; one still loading here would be
    // treated as failed. After a failure the window still opens, with its title and size but no
    // content.
    if (component.isReady()) {
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("vm"), QVariant::fromValue(m_vm)},
             {QStringLiteral("tabState"), QVariant::fromValue(m_tabState)},
             {QStringLiteral("controller"), QVariant::fromValue(this)},
             {QStringLiteral("tabs"), tabList()},
             {QStringLiteral("tabBarHeight"), tabBarHeight}});
        if (auto *item = qobject_cast<QQuickItem *>(root)) {
            // Two parents with different jobs: the QObject parent ties the view's lifetime to the
            // window, the item parent makes it appear there.
            root->setParent(m_window);
            item->setParentItem(m_window->contentItem());
            QObject::connect(m_window, &QWindow::widthChanged, item,
                             [item](int w) { item->setWidth(w); });
            QObject::connect(m_window, &QWindow::heightChanged, item,
                             [item](int h) { item->setHeight(h); });
        } else {
            delete root;
        }
    } else {
        Log::write(QStringLiteral("settings: the view did not load: ") + component.errorString());
    }
    connect(m_window, &SettingsNSWindow::willClose, this, &SettingsWindowController::willClose);
    // The size has to be set before the centring, which uses the window's width and height. Later
    // tab changes resize the window without centring it again.
    resizeToTab();
    if (QScreen *screen = m_window->screen()) {
        const QRect area = screen->availableGeometry();
        m_window->setPosition(area.center() -
                              QPoint(m_window->width() / 2, m_window->height() / 2));
    }
}

void SettingsWindowController::resizeToTab()
{
    if (!m_window) return;
    const SettingsTabs::Info &info = SettingsTabs::info(m_tab);
    const int keys =
        m_tab == SettingsTab::advanced && m_vm->keyConsent().shown ? keysSectionHeight : 0;
    // A content height of 400 gives 458 with the tab bar, and 638 on the Advanced tab while the
    // Keys section is shown.
    const QSize size(info.contentSize.width(), info.contentSize.height() + tabBarHeight + keys);
    // Fixed: the window is not resizable, and follows the tab's size when the tab changes.
    m_window->setMinimumSize(size);
    m_window->setMaximumSize(size);
    m_window->resize(size);
    // The connections made in build report only changes, so the view is also sized directly, in
    // case the window already had this size.
    if (QQuickItem *content = m_window->contentItem())
        for (QQuickItem *child : content->childItems())
            child->setSize(size);
    m_window->setTitle(info.label);
}

void SettingsWindowController::willClose()
{
    m_vm->stopRecording();
    RegularMode::leave(m_window);
}
