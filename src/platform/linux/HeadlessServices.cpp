/*
 * Owns one set of services in Impl, publishes pointers to them through install(), and withdraws
 * those pointers before freeing the objects behind them.
 */
#include "platform/linux/HeadlessServices.h"

#include "platform/NotificationCenter.h"
#include "platform/Services.h"
#include "platform/linux/InstalledFolderIndex.h"
#include "platform/linux/PlistDefaultsStore.h"
#include "platform/linux/PosixFileOps.h"
#include "platform/qt/QtDispatch.h"
#include "platform/qt/SystemClock.h"

#include <optional>

namespace platform {

struct HeadlessServices::Impl
{
    QtDispatch dispatch;
    SystemClock clock;
    NotificationCenter notifications;
    PlistDefaultsStore defaults;
    PosixFileOps fileOps;
    std::optional<InstalledFolderIndex> folderIndex; // made once the dispatcher is installed
};

HeadlessServices::HeadlessServices() : d(std::make_unique<Impl>())
{
    Services set;
    set.dispatch = &d->dispatch;
    set.clock = &d->clock;
    set.notifications = &d->notifications;
    set.defaults = &d->defaults;
    set.fileOps = &d->fileOps;
    install(set);
    d->folderIndex.emplace();
}

void HeadlessServices::stopBackgroundWork()
{
    if (d && d->folderIndex) d->folderIndex->stop();
}

HeadlessServices::~HeadlessServices()
{
    stop();
}

void HeadlessServices::stop()
{
    // d is null after the first stop, so the destructor may follow an explicit stop() and do
    // nothing.
    if (!d) return;
    stopBackgroundWork();
    // The empty set goes in before reset(), so that the installed pointers never refer to freed
    // members.
    install(Services{});
    d.reset();
}

} // namespace platform
