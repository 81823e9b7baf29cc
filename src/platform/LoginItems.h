#pragma once
// Launch at login for this application.

#include <QString>
#include <optional>

namespace platform {

class LoginItems
{
public:
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };
    virtual ~LoginItems() = default;
    virtual Status status() = 0;
    // Each returns an error text on failure, none on success.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
};

} // namespace platform
