/*
 * Shows the stages of an update check in one window and carries the user's answer back through
 * callbacks. Each show method stores its texts and callbacks first and then calls show(), which
 * signals the view and builds the window if there is none. Buttons and the title bar's close
 * button all end in willClose(), which settles whatever callback is still open. The window is
 * discarded on closing and rebuilt next time, while the engine and the texts object stay.
 */
#include "updates/UpdateWindowController.h"

#include "app/Log.h"
#include "app/RegularMode.h"
#include "platform/Services.h"
#include "platform/Workspace.h"
#include "settings/AppSettings.h"
#include "settings/SettingsNSWindow.h"
#include "settings/SettingsQml.h"
#include "settings/SettingsTabState.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

UpdateWindowController::UpdateWindowController() = default;

UpdateWindowController::~UpdateWindowController()
{
    // The window is created without a parent, so it is freed here; after willClose() the pointer
    // is null and this does nothing.
    delete m_window;
}

void UpdateWindowController::showChecking(std::function<void()> cancel)
{
    m_cancel = std::move(cancel);
    m_reply = nullptr;
    m_detail.clear();
    show(QStringLiteral("checking"));
}

void UpdateWindowController::showUpToDate(const QString &version)
{
    m_cancel = nullptr;
    m_currentVersion = version;
    show(QStringLiteral("upToDate"));
}

void UpdateWindowController::showUpdate(const AppcastItem &item, const QString &currentVersion,
                                        std::function<void(UpdateChoice)> reply)
{
    m_cancel = nullptr;
    m_reply = std::move(reply);
    m_version = item.displayVersion;
    m_currentVersion = currentVersion;
    m_releaseNotes = item.releaseNotes;
    show(QStringLiteral("available"));
}

void UpdateWindowController::showError(const QString &message)
{
    m_cancel = nullptr;
    m_detail = message;
    show(QStringLiteral("error"));
}

void UpdateWindowController::dismiss()
{
    // Both callbacks are dropped before closing, so that willClose() finds none to run.
    m_cancel = nullptr;
    m_reply = nullptr;
    if (m_window) m_window->close();
}

void UpdateWindowController::show(const QString &kind)
{
    // Set before the signal and before build(), so that an open view and a newly created one both
    // read the new state.
    m_kind = kind;
    Q_EMIT changed();
    if (!m_window) build();
    if (!m_window) return;
    RegularMode::enter();
    m_window->bringForward();
}

void UpdateWindowController::accept()
{
    if (m_kind == QStringLiteral("available")) answer(UpdateChoice::download);
    else if (m_window) m_window->close();
}

void UpdateWindowController::reject()
{
    if (m_kind == QStringLiteral("checking") && m_cancel) {
        // Taken out first, so that the close below, which leads to willClose(), does not cancel a
        // second time.
        auto cancel = std::exchange(m_cancel, nullptr);
        cancel();
    }
    if (m_window) m_window->close();
}

void UpdateWindowController::openReleaseNotes()
{
    if (m_releaseNotes.isEmpty()) return;
    if (platform::Workspace *workspace = platform::services().workspace)
        workspace->openURL(m_releaseNotes);
}

void UpdateWindowController::answer(UpdateChoice choice)
{
    // Emptying m_reply before the call allows one answer at most: after a download, close() leads
    // to willClose(), whose "later" finds nothing to call.
    if (auto reply = std::exchange(m_reply, nullptr)) reply(choice);
    if (m_window && !m_closing) m_window->close();
}

void UpdateWindowController::build()
{
    qmlRegisterUncreatableType<UpdateWindowController>(
        "Kestrin", 1, 0, "UpdateWindowController", QStringLiteral("made by the updater"));
    if (!m_engine) m_engine = SettingsQml::makeEngine(this);
    m_window = new SettingsNSWindow;
    m_window->setTitle(QStringLiteral("Software Update"));
    m_window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                       Qt::CustomizeWindowHint);
    // Kept for the controller's life: the view reads it until the window is gone.
    if (!m_texts)
        m_texts = new SettingsTabState(AppSettings::shared(), SettingsTabState::standardChooser(),
                                       this);
    QQmlComponent component(m_engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Kestrin/Updates/UpdateView.qml")),
                            QQmlComponent::PreferSynchronous);
    // Anything but ready counts as failure, as nothing here waits for a load. Deleting the window
    // also clears the QPointer, so show() stops there and its next call tries to build again.
    if (!component.isReady()) {
        Log::write(QStringLiteral("updates: the window did not load: ") + component.errorString());
        delete m_window;
        return;
    }
    QObject *root = component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(this)},
         {QStringLiteral("texts"), QVariant::fromValue(m_texts)}});
    auto *item = qobject_cast<QQuickItem *>(root);
    if (!item) {
        delete root;
        delete m_window;
        return;
    }
    // The QObject parent makes the window delete the view with itself; the parent item set below
    // is what puts the view on screen.
    root->setParent(m_window);
    item->setParentItem(m_window->contentItem());
    // The window takes the view's size, which changes with what it says.
    QPointer<SettingsNSWindow> weak = m_window;
    auto fit = [item, weak] {
        if (!weak) return;
        const QSize size(qRound(item->implicitWidth()), qRound(item->implicitHeight()));
        item->setSize(size);
        weak->setMinimumSize(size);
        weak->setMaximumSize(size);
        weak->resize(size);
    };
    fit();
    connect(item, &QQuickItem::implicitHeightChanged, m_window, fit);
    connect(m_window, &SettingsNSWindow::willClose, this, &UpdateWindowController::willClose);
    // Runs after fit(), since it needs the final size. On a free area of 1440 by 900 at the
    // origin, center() is (719, 449), so a 400 by 200 window goes to (519, 349).
    if (QScreen *screen = m_window->screen())
        m_window->setPosition(screen->availableGeometry().center() -
                              QPoint(m_window->width() / 2, m_window->height() / 2));
}

void UpdateWindowController::willClose()
{
    // Closing the window while it offers an update puts the update off; while checking, it
    // stops the check.
    m_closing = true;
    if (m_kind == QStringLiteral("available")) answer(UpdateChoice::later);
    if (auto cancel = std::exchange(m_cancel, nullptr)) cancel();
    m_closing = false;
    SettingsNSWindow *closing = m_window;
    RegularMode::leave(closing);
    // Cleared at once so that the next show() builds a new window; the deletion waits for the
    // event loop because this runs inside the window's own signal.
    m_window.clear();
    if (closing) closing->deleteLater();
}
