#pragma once
// A recording login-item service: a settable status, the register / unregister calls made,
// and an optional error each call returns instead of changing the status.

#include "platform/LoginItems.h"

#include <vector>

namespace fakes {

class FakeLoginItems final : public platform::LoginItems
{
public:
    Status current = Status::notRegistered;
    std::optional<QString> failWith;
    std::vector<QString> calls; // "register", "unregister"

    Status status() override { return current; }
    std::optional<QString> registerItem() override
    {
        calls.push_back(QStringLiteral("register"));
        if (failWith) return failWith;
        current = Status::enabled;
        return std::nullopt;
    }
    std::optional<QString> unregisterItem() override
    {
        calls.push_back(QStringLiteral("unregister"));
        if (failWith) return failWith;
        current = Status::notRegistered;
        return std::nullopt;
    }
};

} // namespace fakes
