#pragma once
// A recording window system for tests: the active window the test sets, a record of every
// activation, and the key-focus losses the test sends.

#include "platform/WindowSystem.h"

#include <QPointer>
#include <QWindow>

#include <vector>

namespace fakes {

class FakeWindowSystem final : public platform::WindowSystem
{
public:
    quint64 active = 0;
    bool composited = true;
    std::vector<QWindow *> activated;     // our windows given the keyboard
    std::vector<quint64> activatedOthers; // other windows given the focus back
    int panelsConfigured = 0;
    std::vector<QWindow *> notifications; // windows made notifications

    // Another window takes the keyboard from every watched window.
    void loseKeyFocus()
    {
        auto watches = m_watches;
        for (auto &[window, lost] : watches)
            if (window) lost();
    }

    void configurePanel(QWindow &) override { ++panelsConfigured; }
    void configureNotification(QWindow &window) override { notifications.push_back(&window); }
    void activate(QWindow &window) override { activated.push_back(&window); }
    quint64 activeWindow() override { return active; }
    bool activateWindow(quint64 window) override
    {
        activatedOthers.push_back(window);
        return window != 0;
    }
    bool compositing() override { return composited; }
    void observeKeyFocusLoss(QWindow &window, std::function<void()> lost) override
    {
        m_watches.emplace_back(&window, std::move(lost));
    }

private:
    std::vector<std::pair<QPointer<QWindow>, std::function<void()>>> m_watches;
};

} // namespace fakes
