#include "platform/linux/LinuxServices.h"

#include <QDir>

#include "platform/NotificationCenter.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/AtspiDialogLocation.h"
#include "platform/linux/PlistDefaultsStore.h"
#include "platform/linux/PosixFileOps.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11HotKeyRegistrar.h"
#include "platform/linux/X11KeyEvents.h"
#include "platform/linux/XdgLoginItems.h"
#include "platform/linux/X11Keyboard.h"
#include "platform/linux/X11WindowSystem.h"
#include "platform/linux/X11Workspace.h"
#include "platform/folderindex/FolderIndex.h"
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
    PlistDefaultsStore defaults;
    XdgLoginItems loginItems;
    PosixFileOps fileOps;
    x11::X11Connection x11;
    x11::X11KeyEvents keyEvents{x11};
    x11::X11Keyboard keyboard{x11};
    x11::X11HotKeyRegistrar hotKeyRegistrar;
    QtPasteboard pasteboard{[this] { return x11.selectionOwner("CLIPBOARD"); }};
    x11::X11Workspace workspace{x11};
    x11::X11WindowSystem windowSystem{x11};
    std::unique_ptr<folderindex::FolderIndex> folderIndex;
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
    set.defaults = &d->defaults;
    set.loginItems = &d->loginItems;
    set.fileOps = &d->fileOps;
    set.keyEvents = &d->keyEvents;
    set.keyboard = &d->keyboard;
    set.hotKeyRegistrar = &d->hotKeyRegistrar;
    set.pasteboard = &d->pasteboard;
    set.windowSystem = &d->windowSystem;
    install(set);
    // The index makes its queue through the installed dispatcher, so it comes second.
    folderindex::FolderIndex::Options index;
    index.cacheFile = folderindex::FolderIndex::defaultCacheFile();
    index.home = QDir::homePath();
    d->folderIndex = std::make_unique<folderindex::FolderIndex>(index);
    set.metadataIndex = d->folderIndex.get();
    install(set);
}

LinuxServices::~LinuxServices()
{
    install(Services{});
    d->folderIndex.reset(); // before the dispatcher it uses
}

} // namespace platform
