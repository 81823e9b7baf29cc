/*
 * Builds a bubble window for each move from one cached QML component, places it near the tray icon
 * and takes it away after a delay. show() dismisses the previous bubble, creates and positions the
 * new one, then hands over to scheduleFade(), which waits, fades and calls dismiss(). Delayed work
 * can't be cancelled, so each callback checks that `alive` still exists and that `generation` is
 * the one it was scheduled under. A click takes the shorter way: it reveals the items and
 * dismisses at once.
 */
#include "mover/MoveBubbleController.h"

#include "app/Log.h"
#include "mover/ClickView.h"
#include "mover/MoveConfirmation.h"
#include "panel/BrandPalette.h"
#include "panel/PanelChrome.h"
#include "panel/PanelMotion.h"
#include "panel/PanelQml.h"
#include "platform/Appearance.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"
#include "platform/WindowSystem.h"
#include "platform/Workspace.h"
#include "search/Paths.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kEdgeMargin = 8;    // from every screen edge
constexpr int kAnchorGap = 6;     // between the tray icon and the bubble
constexpr int kCornerMargin = 12; // from the right edge, without an anchor

bool reduceMotion()
{
    platform::Appearance *appearance = platform::services().appearance;
    return appearance && appearance->current().reduceMotion;
}

QQuickItem *rootOf(const BubblePanel *panel)
{
    // The QML root is the first child item of the window's content item, where show() puts it;
    // text() and clickView() read their values from its properties.
    if (!panel) return nullptr;
    const QList<QQuickItem *> items = panel->contentItem()->childItems();
    return items.isEmpty() ? nullptr : items.first();
}

} // namespace

MoveBubbleController &MoveBubbleController::shared()
{
    // Kept for the whole run: its windows must not outlive the application object at exit.
    static auto *controller = new MoveBubbleController;
    return *controller;
}

MoveBubbleController::MoveBubbleController() = default;

MoveBubbleController::~MoveBubbleController()
{
    // The window goes first, taking the QML root it owns with it, and then the component that root
    // was made from.
    delete panel.data();
    delete component;
}

void MoveBubbleController::prepare()
{
    // A component that failed to load is kept too, so the error is logged once and later calls to
    // show() stop at the isReady() test.
    if (component) return;
    PanelQml::registerTypes();
    component = new QQmlComponent(&PanelQml::engine(), PanelQml::moveBubbleUrl(),
                                  QQmlComponent::PreferSynchronous);
    if (component->isError())
        Log::write(QStringLiteral("move: the bubble did not load: ") + component->errorString());
}

void MoveBubbleController::show(const QList<QUrl> &moved, int total, const QString &folderName)
{
    // An empty list returns before dismiss(), so a bubble already on screen stays.
    if (moved.isEmpty()) return;
    dismiss();
    // Taken after dismiss(), which raises the generation itself; read earlier, the number would be
    // stale and the click and the fade would do nothing.
    const quint64 shown = ++generation;

    QStringList names;
    for (const QUrl &url : moved)
        names.append(Paths::lastComponent(Paths::standardized(url.toLocalFile())));
    const QString sentence = MoveConfirmation::text(names, total, folderName);

    prepare();
    if (!component || !component->isReady()) return;
    platform::WindowSystem *ws = platform::services().windowSystem;
    const bool translucent = !ws || ws->compositing();
    const QList<Screen> screens = currentScreens();
    // On a screen 1920 wide the sentence gets 1920 - 16 - 56 = 1848; the floor of 120 keeps the
    // width usable on a tiny screen.
    const int screenWidth = screens.isEmpty() ? 800 : screens.first().frame.width();

    auto *p = new BubblePanel;
    QObject *object = component->createWithInitialProperties(
        {{QStringLiteral("text"), sentence},
         {QStringLiteral("translucent"), translucent},
         // The tick, the gap and the margins beside the sentence, and the screen's edges.
         {QStringLiteral("maximumTextWidth"), std::max(120, screenWidth - 2 * kEdgeMargin - 56)}});
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        delete object;
        delete p;
        return;
    }
    // Two parents for two purposes: the window owns the root and deletes it, while the content
    // item makes it visible in the scene.
    root->setParent(p);
    root->setParentItem(p->contentItem());
    // Rounded up, so that a fractional implicit size does not cut off the last pixel row or
    // column.
    const QSize size(int(std::ceil(root->implicitWidth())), int(std::ceil(root->implicitHeight())));
    p->resize(size);
    if (!translucent) {
        // The mask clips to whole pixels: what the rounded edges leave uncovered inside it
        // shows the tint, not black.
        p->setMask(PanelChrome::roundedShape(size));
        p->setColor(BrandPalette::shared().opaquePanelTint());
    }

    QPointer<ClickView> clicks = qvariant_cast<ClickView *>(root->property("clickView"));
    std::weak_ptr<int> weak = alive;
    if (clicks) {
        QObject::connect(clicks, &ClickView::clicked, p, [this, weak, moved, shown] {
            // A window replaced by a newer bubble lives on until its deferred deletion, so a late
            // click on it must not dismiss the new one.
            if (!weak.lock() || generation != shown) return;
            QStringList paths;
            for (const QUrl &url : moved)
                paths.append(url.toLocalFile());
            platform::Services &s = platform::services();
            if (s.workspace && s.dispatch) {
                // Over D-Bus, and the file manager may take its time: not on the main thread.
                platform::Workspace *workspace = s.workspace;
                s.dispatch->global(platform::QoS::userInitiated).async([workspace, paths] {
                    workspace->reveal(paths);
                });
            } else if (s.workspace) {
                s.workspace->reveal(paths);
            }
            dismiss();
        });
    }

    // The native window has to exist before it is configured, and both that and the placing happen
    // before show(), so the bubble does not appear elsewhere first.
    p->create();
    if (ws) ws->configureNotification(*p);
    p->setPosition(placement(size, anchor ? anchor() : std::nullopt, screens));
    panel = p;
    fading = false;
    p->setOpacity(0);
    p->show();
    PanelMotion::appear(*p, root, reduceMotion());
    scheduleFade(shown, clicks, moved.size() == 1 ? singleItemDelay : severalItemsDelay);
}

void MoveBubbleController::scheduleFade(quint64 scheduled, QPointer<ClickView> view, double delay)
{
    platform::Dispatch *dispatch = platform::services().dispatch;
    // Without a dispatcher nothing is timed: the bubble stays until it is clicked, dismissed or
    // replaced.
    if (!dispatch) return;
    std::weak_ptr<int> weak = alive;
    dispatch->after(delay, dispatch->main(), [this, weak, scheduled, view] {
        if (!weak.lock() || generation != scheduled || !panel) return;
        // The pointer is looked at only when the delay ends: resting on a single item's bubble at
        // 4 seconds, it puts the next look at 5, and so on. Once the fade has begun, hovering no
        // longer stops it.
        if (view && view->isHovered()) {
            scheduleFade(scheduled, view, hoverRecheck);
            return;
        }
        fading = true;
        // The panel is the animation's parent, so a bubble removed in mid-fade takes the animation
        // with it.
        auto *animation = new QPropertyAnimation(panel.data(), "opacity", panel.data());
        animation->setStartValue(panel->opacity());
        animation->setEndValue(0.0);
        animation->setDuration(int(std::lround(fadeDuration * 1000)));
        animation->setEasingCurve(QEasingCurve::OutQuad);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        platform::Dispatch *d = platform::services().dispatch;
        if (!d) return;
        // The removal is timed separately, as long as the fade (0.25 s, 250 ms above); a bubble
        // shown meanwhile has a new generation and is left alone.
        d->after(fadeDuration, d->main(), [this, weak, scheduled] {
            if (weak.lock() && generation == scheduled) dismiss();
        });
    });
}

void MoveBubbleController::dismiss()
{
    // Raised even when no bubble is up, which voids whatever is still scheduled.
    ++generation;
    fading = false;
    if (!panel) return;
    BubblePanel *p = panel.data();
    // Cleared before the window is hidden, so state() reads none at once although the object still
    // exists.
    panel = nullptr;
    PanelMotion::stop(*p);
    p->hide();
    // Deferred, because dismiss() also runs inside the click handler of an item that belongs to
    // this window.
    p->deleteLater();
}

MoveBubbleController::State MoveBubbleController::state() const
{
    if (!panel) return State::none;
    return fading ? State::fading : State::shown;
}

QString MoveBubbleController::text() const
{
    const QQuickItem *root = rootOf(panel.data());
    return root ? root->property("text").toString() : QString();
}

ClickView *MoveBubbleController::clickView() const
{
    const QQuickItem *root = rootOf(panel.data());
    return root ? qvariant_cast<ClickView *>(root->property("clickView")) : nullptr;
}

QList<MoveBubbleController::Screen> MoveBubbleController::currentScreens()
{
    QList<Screen> screens;
    QScreen *primary = QGuiApplication::primaryScreen();
    // The primary screen must come first: show() takes its width from the first entry and
    // placement() falls back on it.
    if (primary) screens.append({primary->geometry(), primary->availableGeometry()});
    for (const QScreen *s : QGuiApplication::screens())
        if (s != primary) screens.append({s->geometry(), s->availableGeometry()});
    return screens;
}

QPoint MoveBubbleController::placement(QSize size, const std::optional<QRect> &anchor,
                                       const QList<Screen> &screens)
{
    const int w = size.width(), h = size.height();
    const Screen fallback{QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)};
    // An empty rectangle counts as no anchor. With a usable area 1920 wide from x = 0 and a bubble
    // 300 wide, x is 1920 - 300 - 12 = 1608.
    if (!anchor || anchor->isEmpty()) {
        const QRect v = screens.isEmpty() ? fallback.visibleFrame : screens.first().visibleFrame;
        return QPoint(v.x() + v.width() - w - kCornerMargin, v.y() + kAnchorGap);
    }

    const QRect a = *anchor;
    // The middle in halves of a point, so that odd sizes centre exactly.
    const int middleX2 = 2 * a.x() + a.width(), middleY2 = 2 * a.y() + a.height();
    const Screen *screen = screens.isEmpty() ? &fallback : &screens.first();
    for (const Screen &s : screens) {
        const QRect f = s.frame;
        // Left and top edges are inside, right and bottom ones outside, so a middle on the border
        // of two adjoining screens belongs to one of them only.
        if (2 * f.x() <= middleX2 && middleX2 < 2 * (f.x() + f.width()) && 2 * f.y() <= middleY2 &&
            middleY2 < 2 * (f.y() + f.height())) {
            screen = &s;
            break;
        }
    }
    const QRect f = screen->frame, v = screen->visibleFrame;

    int x = (middleX2 - w) / 2;
    int y = a.y() + a.height() + kAnchorGap; // hanging under the icon, as under a top panel
    const bool onScreenX = 2 * f.x() <= middleX2 && middleX2 < 2 * (f.x() + f.width());
    // With a left panel 64 wide, an icon at x = 20 and 24 wide has its doubled middle at 64, below
    // 128, so the bubble starts at 20 + 24 + 6 = 50.
    if (onScreenX && (middleX2 < 2 * v.x() || middleX2 >= 2 * (v.x() + v.width()))) {
        // A tray in a panel down the left or right side: beside the icon, level with it.
        x = middleX2 < 2 * v.x() ? a.x() + a.width() + kAnchorGap : a.x() - kAnchorGap - w;
        y = (middleY2 - h) / 2;
    } else if (middleY2 > f.y() * 2 + f.height()) {
        y = a.y() - kAnchorGap - h; // a panel at the bottom: over the icon
    }
    // For an icon at x = 1800, 24 wide, and a bubble of 300, x is (3624 - 300) / 2 = 1662, pulled
    // back to 1920 - 300 - 8 = 1612. The outer max wins when the bubble is larger than the screen,
    // keeping its left and top edges visible.
    x = std::max(f.x() + kEdgeMargin, std::min(x, f.x() + f.width() - w - kEdgeMargin));
    y = std::max(f.y() + kEdgeMargin, std::min(y, f.y() + f.height() - h - kEdgeMargin));
    return QPoint(x, y);
}
