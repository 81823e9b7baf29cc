#pragma once
// A plain accessibility tree for tests: elements with attribute values set by the test,
// parents wired by addChild, every read counted, and set/press answers chosen by the test.

#include "platform/Accessibility.h"

#include <QHash>
#include <atomic>
#include <functional>
#include <map>

namespace fakes {

class FakeAXElement final : public platform::AXElement,
                            public std::enable_shared_from_this<FakeAXElement>
{
public:
    static std::shared_ptr<FakeAXElement> make(const QString &role, const QString &title = {},
                                               const QString &identifier = {},
                                               const QString &subrole = {});

    // Building the tree.
    FakeAXElement &set(const QString &name, platform::AXValue value);
    std::shared_ptr<FakeAXElement> add(std::shared_ptr<FakeAXElement> child);

    // AXElement
    void setMessagingTimeout(double seconds) override { timeout = seconds; }
    platform::AXValue attribute(const QString &name) const override;
    bool setAttribute(const QString &name, const QString &value) override;
    bool performAction(const QString &action) override;
    bool isEqual(const platform::AXElement &other) const override { return &other == this; }

    // Observations and answers.
    mutable std::atomic<int> reads{0};
    double timeout = 0;
    bool acceptsValue = true;                        // whether setAttribute succeeds
    bool keepsValue = true;                          // whether a value set reads back
    QStringList actions;                             // actions performed
    std::function<bool(const QString &)> onAction;   // answers performAction when set
    QStringList valuesSet;                           // values set through setAttribute
    std::function<void(const QString &value)> onSet; // told of each value set, accepted or not
    // Computed attributes (for values that change over time in a test).
    std::map<QString, std::function<platform::AXValue()>> computed;

private:
    QHash<QString, platform::AXValue> m_values;
    QList<platform::AXElementRef> m_children;
    std::weak_ptr<FakeAXElement> m_parent;
};
using FakeAXRef = std::shared_ptr<FakeAXElement>;

// Applications by pid, and the trust answer.
class FakeAccessibility final : public platform::Accessibility
{
public:
    bool isTrusted() override { return trusted; }
    void requestTrust() override { trustRequested = true; }
    platform::AXElementRef systemWide() override { return system; }
    platform::AXElementRef application(qint32 pid) override;

    bool trusted = true;
    bool trustRequested = false;
    platform::AXElementRef system;
    QHash<qint32, FakeAXRef> apps;
};

} // namespace fakes
