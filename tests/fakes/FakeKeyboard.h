#pragma once
// A keyboard whose layouts are tables from key code to text; counts translations and lets a
// test switch the layout, which tells the observers as the platform does.

#include "platform/Keyboard.h"

#include <map>
#include <vector>

namespace fakes {

class FakeKeyboard final : public platform::Keyboard
{
public:
    using Table = std::map<quint16, QString>;
    // The US layout's letters and digits at their key codes.
    static Table usLayout();

    Table current = usLayout();
    Table asciiCapable = usLayout();
    int translations = 0;

    QString translate(quint16 virtualKey, Layout layout) override
    {
        ++translations;
        const Table &t = layout == Layout::current ? current : asciiCapable;
        auto it = t.find(virtualKey);
        return it == t.end() ? QString() : it->second;
    }
    void observeLayoutChanges(std::function<void()> observer) override
    {
        observers.push_back(std::move(observer));
    }
    // Switches to another layout and tells the observers at once.
    void switchTo(Table layout)
    {
        current = std::move(layout);
        for (const auto &o : observers)
            o();
    }

    std::vector<std::function<void()>> observers;
};

} // namespace fakes
