#pragma once
// The confirmation bubble after a move: "Moved “Report.pdf” to Invoices" under the tray icon
// (or in the top right corner), gone after 4 seconds (6 for several items) unless the pointer
// rests on it; a click shows the moved items in the file manager. One bubble at a time; it
// never takes the keyboard and never activates us. One shared instance; main thread only.

#include "mover/BubblePanel.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class ClickView;
class QQmlComponent;

class MoveBubbleController
{
public:
    static MoveBubbleController &shared();
    MoveBubbleController();
    ~MoveBubbleController();
    MoveBubbleController(const MoveBubbleController &) = delete;
    MoveBubbleController &operator=(const MoveBubbleController &) = delete;

    // Where the tray icon is, in screen coordinates; none when there is no icon or the tray does
    // not say. The application delegate sets it at launch.
    std::function<std::optional<QRect>()> anchor = [] { return std::nullopt; };
    // The bubble on screen, if any.
    QPointer<BubblePanel> panel;
    // Increased whenever a bubble is shown or dismissed; a scheduled fade acts only while the
    // generation it was scheduled under is current.
    quint64 generation = 0;

    static constexpr double singleItemDelay = 4, severalItemsDelay = 6;
    static constexpr double hoverRecheck = 1, fadeDuration = 0.25;

    // `moved`: the moved items at their new places; `total`: the files the move started with.
    void show(const QList<QUrl> &moved, int total, const QString &folderName);
    // Removes the bubble now.
    void dismiss();

    enum class State { none, shown, fading };
    State state() const;
    // The shown bubble's text and its click layer (empty and null without a bubble).
    QString text() const;
    ClickView *clickView() const;

    // Where a bubble of `size` goes, top-left. `screens` lists the main screen first. With an
    // anchor: centred 6 points under it (over it when the icon sits in the lower half of its
    // screen, beside it when it sits in a side panel), never closer than 8 points to an edge
    // of the screen whose frame holds the anchor's middle (else the main screen). Without an
    // anchor: 12 points from the right and 6 from the top of the main screen's usable area.
    struct Screen
    {
        QRect frame;
        QRect visibleFrame; // without panels and docks
    };
    static QPoint placement(QSize size, const std::optional<QRect> &anchor,
                            const QList<Screen> &screens);

private:
    void prepare();
    void scheduleFade(quint64 scheduled, QPointer<ClickView> view, double delay);
    static QList<Screen> currentScreens();

    QQmlComponent *component = nullptr;
    bool fading = false;
    std::shared_ptr<int> alive = std::make_shared<int>(0); // held weakly by scheduled work
};
