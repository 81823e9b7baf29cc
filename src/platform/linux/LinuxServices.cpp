#include "platform/linux/LinuxServices.h"

#include "platform/NotificationCenter.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/AtspiDialogLocation.h"
#include "platform/linux/MinimalWorkspace.h"
#include "platform/qt/QtDispatch.h"
#include "platform/qt/SystemClock.h"

namespace platform {

struct LinuxServices::Impl
{
    QtDispatch dispatch;
    SystemClock clock;
    NotificationCenter notifications;
    AtspiAccessibility accessibility;
    AtspiDialogLocation dialogLocation{accessibility};
    MinimalWorkspace workspace;
};

LinuxServices::LinuxServices() : d(std::make_unique<Impl>())
{
    Services set;
    set.dispatch = &d->dispatch;
    set.clock = &d->clock;
    set.notifications = &d->notifications;
    set.accessibility = &d->accessibility;
    set.dialogLocation = &d->dialogLocation;
    set.workspace = &d->workspace;
    install(set);
}

LinuxServices::~LinuxServices() { install(Services{}); }

} // namespace platform
