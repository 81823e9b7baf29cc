#pragma once
// The Linux services a command without any window needs ("--search"): the dispatcher, the
// clock, the notification centre, the settings store, the file operations and the folder index,
// built as LinuxServices builds them. Nothing here touches the display or the graphical
// libraries, so such a command starts as quickly as a plain command-line tool.

#include <memory>

namespace platform {

class HeadlessServices
{
public:
    HeadlessServices();  // creates and installs the services
    ~HeadlessServices(); // stops them, as stop() does

    // Stops the folder index and waits for the work it handed to the global queues; runs by
    // itself when the application object goes.
    void stopBackgroundWork();
    // As LinuxServices::stop: the folder index first, then the work it left, then the rest.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
