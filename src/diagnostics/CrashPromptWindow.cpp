/*
 * Offers to send a crash report and passes the decision to a callback once. build makes the prompt
 * window and must run before showInFront, which uses it unchecked. Both the prompt and the preview
 * come from load, which creates a QML view inside a new window with one shared engine. Cancelling,
 * sending and an outside close of the prompt all meet in finish, while closing the preview only
 * discards that window.
 */
#include "diagnostics/CrashPromptWindow.h"

#include "app/Log.h"
#include "app/RegularMode.h"
#include "platform/PlatformNames.h"
#include "platform/Services.h"
#include "platform/WindowSystem.h"
#include "settings/AppSettings.h"
#include "settings/SettingsQml.h"
#include "settings/SettingsTabState.h"

#include <QFile>
#include <QFontDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace {

// Uses the window's current size, so the size must be set before this call. Without a screen the
// position is left alone.
void centre(QWindow &window)
{
    if (QScreen *screen = window.screen())
        window.setPosition(screen->availableGeometry().center() -
                           QPoint(window.width() / 2, window.height() / 2));
}

void bringForward(QWindow &window)
{
    window.show();
    window.raise();
    window.requestActivate();
    // Qt's own requests come first; the platform's activation is added where a window system
    // service exists.
    if (platform::WindowSystem *ws = platform::services().windowSystem) ws->activate(window);
}

} // namespace

CrashPromptWindow::CrashPromptWindow(const QUrl &reportFile, std::function<void(bool)> onDone,
                                     QObject *parent)
    : QObject(parent), report(reportFile), done(std::move(onDone))
{
}

CrashPromptWindow::~CrashPromptWindow()
{
    // load creates the windows without a parent, so they are deleted here. The pointers are null
    // for a window that is already gone, and delete then does nothing.
    delete m_preview;
    delete m_window;
}

QString CrashPromptWindow::titleText()
{
    return PlatformNames::onScreen(QStringLiteral("Kestrin quit unexpectedly last time"));
}

QString CrashPromptWindow::bodyText()
{
    return PlatformNames::onScreen(QStringLiteral(
        "A crash report can help fix the problem. It contains technical details about the crash "
        "— the app’s version, your macOS version and what the app was doing — not your files. "
        "It’s sent by email, so you can see exactly what goes out."));
}

QString CrashPromptWindow::previewText(const QString &path)
{
    // A file that cannot be opened yields a sentence to show in place of the report.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(Kestrin couldn’t read the crash report.)");
    return QString::fromUtf8(file.readAll());
}

QQuickWindow *CrashPromptWindow::load(const QString &view, const QVariantMap &properties)
{
    // The type is registered and the engine made on the first load, then kept for later views.
    if (!m_engine) {
        qmlRegisterUncreatableType<CrashPromptWindow>("Kestrin", 1, 0, "CrashPromptWindow",
                                                      QStringLiteral("made by the offer"));
        m_engine = SettingsQml::makeEngine(this);
    }
    auto *window = new QQuickWindow;
    QQmlComponent component(m_engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Kestrin/Diagnostics/") + view),
                            QQmlComponent::PreferSynchronous);
    QObject *root =
        component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto *item = qobject_cast<QQuickItem *>(root);
    // A view that fails to load is logged and leaves an empty window, so callers get a valid
    // pointer but must check for the child item.
    if (!item) {
        Log::write(QStringLiteral("crash report: the view did not load: ") +
                   component.errorString());
        delete root;
        return window;
    }
    // Both parents are needed: the first ties the view's lifetime to the window, the second makes
    // it visible in the scene.
    root->setParent(window);
    item->setParentItem(window->contentItem());
    return window;
}

void CrashPromptWindow::build()
{
    SettingsTabState texts(AppSettings::shared(), {});
    m_window = load(QStringLiteral("CrashPromptView.qml"),
                    {{QStringLiteral("prompt"), QVariant::fromValue(this)},
                     {QStringLiteral("icon"), QVariant::fromValue(texts.appIcon())},
                     {QStringLiteral("title"), titleText()},
                     {QStringLiteral("body"), bodyText()}});
    // A title bar without controls and without a title.
    m_window->setFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_window->setTitle(QString());
    // Null when the view did not load; the window then keeps its default size.
    if (QQuickItem *view = m_window->contentItem()->childItems().value(0)) {
        const QSize size(qRound(view->implicitWidth()), qRound(view->implicitHeight()));
        view->setSize(size);
        // Equal minimum and maximum sizes keep the prompt from being resized.
        m_window->setMinimumSize(size);
        m_window->setMaximumSize(size);
        m_window->resize(size);
    }
    m_window->installEventFilter(this);
}

bool CrashPromptWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Close) return false;
    if (watched == m_window && !m_finished) {
        // Where the window manager closes it anyway, that is a Cancel.
        finish(false);
    } else if (watched == m_preview) {
        // Closing the preview leaves the prompt open; a later press makes a new one.
        m_preview->deleteLater();
        // deleteLater waits because the window is still handling this event. Clearing the pointer
        // now makes the next showPreview build a new window instead of raising the dying one.
        m_preview.clear();
    }
    // The close event still reaches the window; the filter only reacts to it.
    return false;
}

void CrashPromptWindow::showInFront()
{
    centre(*m_window);
    bringForward(*m_window);
}

void CrashPromptWindow::showPreview()
{
    // An open preview is raised as it is. Otherwise the report is read again for the new window.
    if (m_preview) {
        bringForward(*m_preview);
        return;
    }
    m_preview = load(QStringLiteral("CrashPreviewView.qml"),
                     {{QStringLiteral("text"), previewText(report.toLocalFile())},
                      {QStringLiteral("monospace"),
                       QVariant::fromValue(QFontDatabase::systemFont(QFontDatabase::FixedFont))}});
    m_preview->setTitle(QStringLiteral("Kestrin Crash Report"));
    m_preview->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    m_preview->resize(640, 480);
    // This window can be resized, so the view has to follow its size. With view as the context
    // object, the connections end when it is destroyed.
    if (QQuickItem *view = m_preview->contentItem()->childItems().value(0)) {
        view->setSize(m_preview->size());
        connect(m_preview, &QWindow::widthChanged, view, [view](int w) { view->setWidth(w); });
        connect(m_preview, &QWindow::heightChanged, view, [view](int h) { view->setHeight(h); });
    }
    m_preview->installEventFilter(this);
    centre(*m_preview);
    bringForward(*m_preview);
}

void CrashPromptWindow::finish(bool send)
{
    if (m_finished) return;
    // Set before anything is closed or called, so a second button press or a close event cannot
    // run done again.
    m_finished = true;
    // The close passes through eventFilter, which schedules the deletion and clears m_preview.
    if (m_preview) m_preview->close();
    if (m_window) {
        m_window->hide();
        RegularMode::leave(m_window);
    }
    // Comes last, after the prompt is hidden; an empty function is skipped.
    if (done) done(send);
}
