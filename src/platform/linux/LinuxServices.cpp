#include "platform/linux/LinuxServices.h"

#include "platform/NotificationCenter.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11HotKeyRegistrar.h"
#include "platform/linux/X11KeyEvents.h"
#include "platform/linux/X11Keyboard.h"
#include "platform/qt/QtDispatch.h"
#include "platform/qt/SystemClock.h"

namespace platform {

struct LinuxServices::Impl
{
    QtDispatch dispatch;
    SystemClock clock;
    NotificationCenter notifications;
    x11::X11Connection x11;
    x11::X11KeyEvents keyEvents{x11};
    x11::X11Keyboard keyboard{x11};
    x11::X11HotKeyRegistrar hotKeyRegistrar;
    QtPasteboard pasteboard;
};

LinuxServices::LinuxServices() : d(std::make_unique<Impl>())
{
    Services set;
    set.dispatch = &d->dispatch;
    set.clock = &d->clock;
    set.notifications = &d->notifications;
    set.keyEvents = &d->keyEvents;
    set.keyboard = &d->keyboard;
    set.hotKeyRegistrar = &d->hotKeyRegistrar;
    set.pasteboard = &d->pasteboard;
    install(set);
}

LinuxServices::~LinuxServices() { install(Services{}); }

} // namespace platform
