#pragma once
// The installed set of platform services. `main` installs the Linux set; tests install fakes.
// Services are owned by whoever installs them and live until they are replaced.

#include <functional>

namespace platform {

class Dispatch;
class Clock;
class DefaultsStore;
class NotificationCenter;
class Workspace;
class Accessibility;
class KeyEvents;
class LoginItems;
class FileOps;
class Keyboard;
class HotKeyRegistrar;
class Pasteboard;
class DialogLocation;
class MetadataIndex;
class WindowSystem;
class Appearance;
class FileImageSource;
class Sound;

struct Services
{
    Dispatch *dispatch = nullptr;
    Clock *clock = nullptr;
    DefaultsStore *defaults = nullptr;
    NotificationCenter *notifications = nullptr;
    Workspace *workspace = nullptr;
    Accessibility *accessibility = nullptr;
    KeyEvents *keyEvents = nullptr;
    LoginItems *loginItems = nullptr;
    FileOps *fileOps = nullptr;
    Keyboard *keyboard = nullptr;
    HotKeyRegistrar *hotKeyRegistrar = nullptr;
    Pasteboard *pasteboard = nullptr;
    DialogLocation *dialogLocation = nullptr;
    MetadataIndex *metadataIndex = nullptr;
    WindowSystem *windowSystem = nullptr;
    Appearance *appearance = nullptr;
    FileImageSource *fileImages = nullptr;
    Sound *sound = nullptr;
};

Services &services();
void install(const Services &set);

// Runs `task` on the main thread and returns once it has run: inline on the main thread, or
// when no dispatcher is installed (command-line use before the application exists).
void runOnMain(const std::function<void()> &task);

} // namespace platform
