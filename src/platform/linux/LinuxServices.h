#pragma once
// The Linux set of platform services, built once in main and installed for the whole run: the
// X11 set, or in a native Wayland session the Wayland set (the window-bound services on the
// accessibility bus and the compositor's rules; the rest shared).

#include "platform/Services.h"

#include <memory>

namespace platform {

class LinuxServices
{
public:
    enum class Session { x11, wayland };
    explicit LinuxServices(Session session = Session::x11); // creates and installs every service
    ~LinuxServices(); // stops them, as stop() does

    // Stops the folder index and waits for the work it handed to the global queues; the other
    // services stay. Runs by itself when an application object is destroyed (before Qt takes
    // its thread pool away), for the application's quit and every command-line command alike.
    void stopBackgroundWork();
    // Stops the background work, uninstalls every service and ends them all. For a process about
    // to exit without unwinding (a command-line command), whose static teardown would otherwise
    // take the thread pool away from threads still using it.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
