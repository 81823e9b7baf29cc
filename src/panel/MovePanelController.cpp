#include "panel/MovePanelController.h"

#include "app/Log.h"
#include "app/RegularMode.h"
#include "panel/BrandPalette.h"
#include "panel/MoveModel.h"
#include "panel/MoveNSPanel.h"
#include "panel/MoveViewBridge.h"
#include "panel/PanelChrome.h"
#include "panel/PanelMotion.h"
#include "panel/PanelQml.h"
#include "platform/Appearance.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"
#include "platform/WindowSystem.h"
#include "platform/Workspace.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QScreen>

#include <cmath>
#include <utility>

namespace {

const QString kOriginKey = QStringLiteral("movePanelOrigin");
// The point of a saved origin that must lie on a screen: on the panel's centre line, 20 points
// below its top edge.
constexpr int kTestX = PanelChrome::width / 2;
constexpr int kTestY = 20;

bool isOurWindow(quint64 id)
{
    if (!id) return false;
    for (const QWindow *w : QGuiApplication::allWindows())
        if (w->handle() && w->winId() == id) return true;
    return false;
}

bool reduceMotion()
{
    platform::Appearance *appearance = platform::services().appearance;
    return appearance && appearance->current().reduceMotion;
}

} // namespace

MovePanelController &MovePanelController::shared()
{
    static MovePanelController controller;
    return controller;
}

MovePanelController::MovePanelController() = default;

MovePanelController::~MovePanelController() = default;

void MovePanelController::show(const QList<QUrl> &files,
                               std::optional<TargetResolver::Notice> notice,
                               const std::optional<QString> &appName)
{
    const bool wasCopying = std::exchange(copying, false);
    present([&](MoveModel &m) {
        if (wasCopying) m.setCopyingSelection(false);
        m.setFiles(files, notice, appName);
    });
}

void MovePanelController::showCopying(const QString &appName)
{
    present([&](MoveModel &m) {
        // A panel busy moving files stays so: the wait must not end that work's busy state. One
        // already waiting for a copy (the hotkey pressed again) waits on, for this copy.
        if (!copying) copying = !m.isBusy();
        if (copying) m.setCopyingSelection(true, appName);
    });
}

namespace {

// Looks every 0.02 seconds, on the main thread, until `test` holds or `timeout` has passed.
bool waitOnMain(const std::function<bool()> &test, double timeout)
{
    platform::Clock &clock = *platform::services().clock;
    const double deadline = clock.uptime() + timeout;
    for (;;) {
        bool held = false;
        platform::runOnMain([&] { held = test(); });
        if (held) return true;
        if (clock.uptime() >= deadline) return false;
        clock.sleep(0.02);
    }
}

} // namespace

SysSelectionCopier::KeyboardHandover MovePanelController::keyboardHandover()
{
    // The compositor gives the keyboard to a window as it maps and back to the one before when
    // it goes: hiding the panel is how it hands the keyboard back. The limit allows for a main
    // thread still busy drawing the panel's first frames (a second, without a GPU).
    constexpr double limit = 2.0;
    return {[this] {
                platform::runOnMain([this] {
                    if (!panel || (panel->isVisible() && panel->isActive())) return;
                    panel->setOpacity(1);
                    refocus();
                });
                return waitOnMain([this] { return panel && panel->isActive(); }, limit);
            },
            [this] {
                platform::runOnMain([this] {
                    if (panel) panel->hide();
                });
                return waitOnMain([] { return QGuiApplication::focusWindow() == nullptr; }, limit);
            }};
}

void MovePanelController::showDialogJump(const DialogTarget &target)
{
    present([&](MoveModel &m) { m.setDialog(target); });
}

void MovePanelController::prepare()
{
    if (component) return;
    PanelQml::registerTypes();
    engine = &PanelQml::engine();
    component = new QQmlComponent(engine, PanelQml::moveViewUrl(), QQmlComponent::PreferSynchronous,
                                  engine);
    if (component->isError())
        Log::write(QStringLiteral("panel: the view did not load: ") + component->errorString());
}

void MovePanelController::present(const std::function<void(MoveModel &)> &configure)
{
    platform::WindowSystem *ws = platform::services().windowSystem;
    if (panel && panel->isVisible() && model) {
        configure(*model);
        closing = false;
        PanelMotion::stop(*panel);
        panel->setOpacity(1);
        refocus();
        return;
    }

    prepare();
    auto *p = new MoveNSPanel;
    auto *m = new MoveModel(services(), p);
    configure(*m);

    // A tool window: it can take the keyboard but never becomes a main window.
    p->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    p->setTitle(QStringLiteral("Kestrin"));
    QSurfaceFormat format = p->format();
    format.setAlphaBufferSize(8);
    p->setFormat(format);
    p->setColor(Qt::transparent);
    p->resize(PanelChrome::width, PanelChrome::height);
    const bool translucent = !ws || ws->compositing();
    if (!translucent) {
        // Clipped to its shape, and cleared with its own tint, so that the rounded edge blends
        // into the panel and not into black.
        p->setMask(PanelChrome::roundedShape(p->size()));
        p->setColor(BrandPalette::shared().opaquePanelTint());
    }

    wire(*p, *m);

    auto *bridge = new MoveViewBridge(m, p);
    bridge->setTranslucent(translucent);
    QQuickItem *content = nullptr;
    if (component && component->isReady()) {
        QObject *root = component->createWithInitialProperties(
            {{QStringLiteral("view"), QVariant::fromValue(bridge)}});
        content = qobject_cast<QQuickItem *>(root);
        if (root) root->setParent(p);
        if (content) content->setParentItem(p->contentItem());
    }
    QPointer<MoveNSPanel> weakPanel(p);
    QObject::connect(bridge, &MoveViewBridge::dragRequested, p, [this, weakPanel] {
        if (!weakPanel) return;
        weakPanel->setProperty("kestrin.userMoved", true);
        weakPanel->startSystemMove();
    });

    QObject::connect(p, &MoveNSPanel::willClose, p, [this] { panelWillClose(); });
    place(*p);
    auto storeOrigin = [weakPanel] {
        // Only where the user dragged it: the placement itself is not stored.
        if (!weakPanel || !weakPanel->property("kestrin.userMoved").toBool()) return;
        AppSettings::shared().d().setObject(kOriginKey, pointString(weakPanel->position()));
    };
    QObject::connect(p, &QWindow::xChanged, p, storeOrigin);
    QObject::connect(p, &QWindow::yChanged, p, storeOrigin);

    const quint64 active = ws ? ws->activeWindow() : 0;
    previousActive = isOurWindow(active) ? previousActive : active;
    panel = p;
    model = m;
    closing = false;
    p->setOpacity(0);
    p->show();
    if (ws) {
        ws->configurePanel(*p);
        ws->observeKeyFocusLoss(*p, [weakPanel, ws] {
            if (!weakPanel) return;
            // Which window took the keyboard from the shown panel: the line tells a user's
            // click from a program that activates itself.
            if (weakPanel->isVisible()) {
                const quint64 window = ws->activeWindow();
                platform::Workspace *workspace = platform::services().workspace;
                const auto front = workspace ? workspace->frontmost() : std::nullopt;
                Log::write(QStringLiteral("panel: lost the keyboard to window=0x") +
                           QString::number(window, 16) + QStringLiteral(" pid=") +
                           QString::number(front ? front->pid : 0));
            }
            weakPanel->resignKey();
        });
    }
    refocus();
    PanelMotion::appear(*p, content, reduceMotion());

    // The window manager answers the activation a moment later: the line tells what it did.
    auto logShown = [weakPanel] {
        if (!weakPanel || weakPanel->property("kestrin.logged").toBool()) return;
        weakPanel->setProperty("kestrin.logged", true);
        Log::write(QStringLiteral("panel: shown key=") +
                   (weakPanel->isActive() ? QStringLiteral("true") : QStringLiteral("false")) +
                   QStringLiteral(" active=") +
                   (QGuiApplication::applicationState() == Qt::ApplicationActive
                        ? QStringLiteral("true")
                        : QStringLiteral("false")));
    };
    if (p->isActive()) {
        logShown();
    } else {
        QObject::connect(p, &QWindow::activeChanged, p, logShown);
        if (platform::Dispatch *d = platform::services().dispatch)
            d->after(1.0, d->main(), logShown);
    }
}

void MovePanelController::wire(MoveNSPanel &p, MoveModel &m)
{
    QPointer<MoveModel> weakModel(&m);
    QPointer<MoveNSPanel> weakPanel(&p);
    p.onSettingsShortcut = [this, weakPanel] {
        keepActiveOnClose = true;
        if (weakPanel) weakPanel->closePanel();
        keepActiveOnClose = false;
        showSettings();
    };
    p.onOpenShortcut = [weakModel] { return weakModel ? weakModel->openSelected() : false; };
    p.closeOnResign = [weakModel] { return !weakModel || !weakModel->isBusy(); };
    p.onCancel = [weakModel] {
        if (weakModel) weakModel->cancel();
    };
    p.closeAnimated = [this] { closeAnimated(); };

    m.onRefocus = [this, weakPanel] {
        if (weakPanel && weakPanel == panel) refocus();
    };
    m.onLower = [weakPanel] {
        if (!weakPanel) return;
        weakPanel->setFlag(Qt::WindowStaysOnTopHint, false);
        weakPanel->setOpacity(0.3);
    };
    m.onRestore = [weakPanel] {
        if (!weakPanel) return;
        weakPanel->setFlag(Qt::WindowStaysOnTopHint, true);
        weakPanel->setOpacity(1);
    };
    m.onClose = [this] { closeAnimated(); };
}

void MovePanelController::refocus()
{
    if (!panel) return;
    panel->show();
    panel->raise();
    if (platform::WindowSystem *ws = platform::services().windowSystem)
        ws->activate(*panel);
    else
        panel->requestActivate();
}

void MovePanelController::closeAnimated()
{
    if (!panel || closing) return;
    closing = true;
    const quint64 fade = ++fadeGeneration;
    QPointer<MoveNSPanel> p = panel;
    PanelMotion::fadeOut(*panel, [this, p, fade] {
        // A presentation during the fade, or a later fade, has the last word.
        if (!closing || fade != fadeGeneration || !p) return;
        closing = false;
        p->closePanel();
    });
}

void MovePanelController::panelWillClose()
{
    QPointer<MoveNSPanel> closed = panel;
    panel = nullptr;
    model = nullptr;
    closing = false;
    if (closed) closed->deleteLater(); // the model goes with it; its pending work finds it gone
    if (keepActiveOnClose) return;
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w != closed.data() && w->isVisible() && RegularMode::canBecomeMain(*w)) return;
    // Back to the window the user came from, if it is still there.
    if (platform::WindowSystem *ws = platform::services().windowSystem;
        ws && ws->activateWindow(previousActive))
        Log::write(QStringLiteral("panel: closed, the keyboard back to window=0x") +
                   QString::number(previousActive, 16));
}

void MovePanelController::place(MoveNSPanel &p)
{
    QList<Screen> screens;
    for (const QScreen *s : QGuiApplication::screens())
        screens.append({s->geometry(), s->availableGeometry()});
    std::optional<QPoint> saved;
    if (const auto text = AppSettings::shared().d().string(kOriginKey)) saved = parsePoint(*text);
    if (const auto origin = placement(saved, screens, QCursor::pos())) p.setPosition(*origin);
}

std::optional<QPoint> MovePanelController::placement(const std::optional<QPoint> &saved,
                                                     const QList<Screen> &screens, QPoint pointer)
{
    if (saved) {
        const QPoint test = *saved + QPoint(kTestX, kTestY);
        for (const Screen &s : screens)
            if (s.frame.contains(test)) return *saved;
    }
    if (screens.isEmpty()) return std::nullopt;
    const Screen *chosen = &screens.first();
    for (const Screen &s : screens)
        if (s.frame.contains(pointer)) {
            chosen = &s;
            break;
        }
    const QRect v = chosen->visibleFrame;
    return QPoint(v.x() + v.width() / 2 - PanelChrome::width / 2,
                  v.y() + int(std::lround(v.height() / 5.0)));
}

QString MovePanelController::pointString(QPoint point)
{
    return QStringLiteral("{%1, %2}").arg(point.x()).arg(point.y());
}

std::optional<QPoint> MovePanelController::parsePoint(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*\\{\\s*(-?[0-9]+(?:\\.[0-9]*)?)\\s*,\\s*(-?[0-9]+(?:\\.[0-9]*)?)\\s*\\}\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const double x = m.captured(1).toDouble(), y = m.captured(2).toDouble();
    if (std::abs(x) > 1e6 || std::abs(y) > 1e6) return std::nullopt;
    return QPoint(int(std::lround(x)), int(std::lround(y)));
}
