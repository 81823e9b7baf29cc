#include "platform/linux/LinuxServices.h"

#include "platform/NotificationCenter.h"
#include "platform/linux/PlistDefaultsStore.h"
#include "platform/linux/XdgLoginItems.h"
#include "platform/qt/QtDispatch.h"
#include "platform/qt/SystemClock.h"

namespace platform {

struct LinuxServices::Impl
{
    QtDispatch dispatch;
    SystemClock clock;
    NotificationCenter notifications;
    PlistDefaultsStore defaults;
    XdgLoginItems loginItems;
};

LinuxServices::LinuxServices() : d(std::make_unique<Impl>())
{
    Services set;
    set.dispatch = &d->dispatch;
    set.clock = &d->clock;
    set.notifications = &d->notifications;
    set.defaults = &d->defaults;
    set.loginItems = &d->loginItems;
    install(set);
}

LinuxServices::~LinuxServices() { install(Services{}); }

} // namespace platform
