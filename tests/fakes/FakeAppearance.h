#pragma once
// A desktop appearance the test sets; observers hear of each change on the main queue of the
// installed dispatcher, as from the real desktop.

#include "platform/Appearance.h"
#include "platform/Dispatch.h"
#include "platform/Services.h"

#include <vector>

namespace fakes {

class FakeAppearance final : public platform::Appearance
{
public:
    platform::AppearanceState state;

    platform::AppearanceState current() override { return state; }
    void observe(std::function<void()> onChange) override
    {
        m_observers.push_back(std::move(onChange));
    }

    // Changes the state and tells every observer, even when nothing changed (the desktop may
    // repeat a setting).
    void set(const platform::AppearanceState &next)
    {
        state = next;
        for (const auto &observer : m_observers)
            platform::services().dispatch->main().async(observer);
    }
    int observerCount() const { return int(m_observers.size()); }

private:
    std::vector<std::function<void()>> m_observers;
};

} // namespace fakes
