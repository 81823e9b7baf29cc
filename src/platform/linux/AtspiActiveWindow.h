#pragma once
// The active window of a Wayland session, where the compositor tells no other client which
// window is in front: followed through the accessibility bus's activation events
// (window:activate / window:deactivate, object:state-changed:active), with a scan of every
// application's top-levels for the ACTIVE state when no event has named one yet. GTK 4.8 dialogs
// never report ACTIVE when asked but do send the state change, so the events come first.

#include "platform/linux/AtspiToolkit.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace platform::atspi {

// A top-level window as the accessibility bus names it.
struct WindowRef
{
    QString bus;  // the application's unique name on the accessibility bus
    QString path; // the window's object path
    qint32 pid = 0;
    QString title;
    bool operator==(const WindowRef &o) const { return bus == o.bus && path == o.path; }
};

// What the events say, kept as plain state: the window activated last, until it is deactivated.
// A deactivation of another window (which can arrive after the next one's activation) changes
// nothing.
class ActiveWindowState
{
public:
    void activated(const WindowRef &window) { m_current = window; }
    void deactivated(const WindowRef &window)
    {
        if (m_current && *m_current == window) m_current.reset();
    }
    // An application that left the bus takes its windows with it.
    void applicationGone(const QString &bus)
    {
        if (m_current && m_current->bus == bus) m_current.reset();
    }
    const std::optional<WindowRef> &current() const { return m_current; }

private:
    std::optional<WindowRef> m_current;
};

class AtspiActiveWindow
{
public:
    AtspiActiveWindow();
    ~AtspiActiveWindow();

    // Connects to the accessibility bus and asks the toolkits for the activation events. Main
    // thread, with the application object in place; later calls do nothing.
    void start();
    // The active window: the one the events named last, else the first top-level found in state
    // ACTIVE. Any thread; the scan makes short blocking requests.
    std::optional<WindowRef> current();
    // Called on the main thread when a window of another application becomes active.
    void observe(std::function<void(const WindowRef &)> observer);
    // The application's name on its accessibility root ("zenity", "kdialog"), empty when unknown.
    QString applicationName(const QString &bus);
    // Every application on the accessibility bus with its process, in the registry's order.
    std::vector<std::pair<QString, qint32>> applications();

    // As the accessibility adapter's active-window source wants it.
    std::optional<ActiveWindow> facts();

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace platform::atspi
