#pragma once
// The Linux set of platform services, built once in main and installed for the whole run.

#include "platform/Services.h"

#include <memory>

namespace platform {

class LinuxServices
{
public:
    LinuxServices();  // creates and installs every service
    ~LinuxServices(); // uninstalls them

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
