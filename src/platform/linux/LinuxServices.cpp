#include "platform/linux/LinuxServices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

#include "platform/NotificationCenter.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/AtspiActiveWindow.h"
#include "platform/linux/AtspiDialogLocation.h"
#include "platform/linux/CanberraSound.h"
#include "platform/linux/ChosenHotKeyRegistrar.h"
#include "platform/linux/CommandHotKeyRegistrar.h"
#include "platform/linux/DesktopAppearance.h"
#include "platform/linux/FreedesktopFileImages.h"
#include "platform/linux/InstalledFolderIndex.h"
#include "platform/linux/KGlobalAccelHotKeyRegistrar.h"
#include "platform/linux/PlistDefaultsStore.h"
#include "platform/linux/PortalHotKeyRegistrar.h"
#include "platform/linux/PortalKeyEvents.h"
#include "platform/linux/PosixFileOps.h"
#include "platform/linux/QtPasteboard.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11HotKeyRegistrar.h"
#include "platform/linux/X11KeyEvents.h"
#include "platform/linux/X11Keyboard.h"
#include "platform/linux/X11WindowSystem.h"
#include "platform/linux/WaylandKeyboard.h"
#include "platform/linux/WaylandWindowSystem.h"
#include "platform/linux/WaylandWorkspace.h"
#include "platform/linux/WlrDataControlPasteboard.h"
#include "platform/linux/WlrVirtualKeyboard.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XdgLoginItems.h"
#include "platform/qt/QtDispatch.h"
#include "platform/qt/SystemClock.h"

#include <memory>
#include <mutex>
#include <optional>

namespace platform {

namespace {

// The desktop appearance, made at its first use on the main thread: it needs the application
// object (D-Bus, file watching), which `main` creates after the services. Its icon theme name
// goes to the file pictures; where the desktop names none, Qt's theme name, read once here.
class DeferredAppearance final : public Appearance
{
public:
    explicit DeferredAppearance(FreedesktopFileImages &images) : m_images(images) {}

    AppearanceState current() override
    {
        DesktopAppearance *real = ensure();
        return real ? real->current() : m_last;
    }
    void observe(std::function<void()> onChange) override
    {
        if (DesktopAppearance *real = ensure()) real->observe(std::move(onChange));
    }

private:
    DesktopAppearance *ensure()
    {
        if (m_real || m_finished) return m_real.get();
        m_real = std::make_unique<DesktopAppearance>();
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            m_qtTheme = QIcon::themeName();
        auto apply = [this](const QString &name) {
            m_images.setThemeName(name.isEmpty() ? m_qtTheme : name);
        };
        apply(m_real->iconTheme());
        m_real->observeIconTheme(apply);
        m_images.warmUp(72); // the panel's icon size: 36 points at scale 2
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] {
                // D-Bus and the watcher go before the application object does.
                m_last = m_real->current();
                m_finished = true;
                m_real.reset();
            });
        return m_real.get();
    }

    FreedesktopFileImages &m_images;
    std::unique_ptr<DesktopAppearance> m_real;
    AppearanceState m_last;
    bool m_finished = false;
    QString m_qtTheme;
};

FreedesktopFileImages::Options fileImageOptions()
{
    FreedesktopFileImages::Options options;
    // The settings files name the theme until the appearance (and the portal) is read.
    const DesktopSettings files = DesktopSettings::merge(
        {}, DesktopAppearance::readFiles(DesktopAppearance::defaultConfigHome()));
    options.themeName = files.iconTheme.value_or(QString());
    return options;
}

// The synthetic keys of a Wayland session, chosen at their first use once the application
// object exists: our own virtual keyboard where the compositor offers one (wlroots), else the
// portal's remote desktop where the portal offers it (GNOME, KDE), else the virtual keyboard,
// which then posts nothing. The portal's answer comes later; nothing waits for it.
class ChosenKeyEvents final : public KeyEvents
{
public:
    ChosenKeyEvents(KeyEvents &virtualKeyboard, wayland::PortalKeyEvents &portal)
        : m_virtualKeyboard(virtualKeyboard), m_portal(portal)
    {
    }

    bool postKey(quint16 virtualKey, quint64 flags) override
    {
        return chosen().postKey(virtualKey, flags);
    }
    bool postText(const QString &text) override { return chosen().postText(text); }
    quint64 heldModifiers() override { return chosen().heldModifiers(); }
    bool available() const override { return chosen().available(); }
    std::optional<Consent> consent() const override { return chosen().consent(); }
    void requestConsent() override { chosen().requestConsent(); }
    void endConsent() override { chosen().endConsent(); }
    void observeConsent(std::function<void()> onChange) override
    {
        // Observers of a session that is never chosen are simply never told anything.
        m_portal.observeConsent(std::move(onChange));
    }

private:
    KeyEvents &chosen() const
    {
        std::lock_guard lock(m_mutex);
        if (m_chosen) return *m_chosen;
        if (!QCoreApplication::instance()) return m_virtualKeyboard; // not yet: no bus to ask
        if (m_virtualKeyboard.available()) return *(m_chosen = &m_virtualKeyboard);
        // Until the portal answers, the virtual keyboard stands in: it posts nothing and asks
        // for nothing, and the consent's observers hear when the answer has come.
        const std::optional<bool> offered = m_portal.offered();
        if (!offered) return m_virtualKeyboard;
        m_chosen = *offered ? static_cast<KeyEvents *>(&m_portal) : &m_virtualKeyboard;
        return *m_chosen;
    }

    KeyEvents &m_virtualKeyboard;
    wayland::PortalKeyEvents &m_portal;
    mutable std::mutex m_mutex;
    mutable KeyEvents *m_chosen = nullptr;
};

} // namespace

// The window-bound services of an X11 session.
struct X11Set
{
    x11::X11Connection x11;
    x11::X11KeyEvents keyEvents{x11};
    x11::X11Keyboard keyboard{x11};
    x11::X11HotKeyRegistrar hotKeyRegistrar;
    QtPasteboard pasteboard{[this] { return x11.selectionOwner("CLIPBOARD"); }};
    x11::X11Workspace workspace{x11};
    x11::X11WindowSystem windowSystem{x11};
};

// The same in a Wayland session. The desktop side of the workspace (opening folders and
// addresses, application look-ups) is the X11 workspace's, which touches no display for those.
struct WaylandSet
{
    atspi::AtspiActiveWindow active;
    x11::X11Connection unused; // never opened: the desktop side asks no window
    x11::X11Workspace desktop{unused};
    wayland::WaylandWorkspace workspace{active, desktop};
    wayland::WaylandWindowSystem windowSystem;
    wayland::WaylandKeyboard keyboard;
    wayland::CommandHotKeyRegistrar commandHotKeys{
        [this](quint16 key) { return keyboard.keysymName(key); }};
    wayland::KGlobalAccelHotKeyRegistrar daemonHotKeys{
        {[this](quint16 key) { return keyboard.keysym(key); }, {}}};
    wayland::PortalHotKeyRegistrar portalHotKeys{
        {[this](quint16 key) { return keyboard.keysymName(key); }, {}}};
    wayland::ChosenHotKeyRegistrar hotKeyRegistrar{
        daemonHotKeys,
        portalHotKeys,
        commandHotKeys,
        {[this](std::function<void(bool)> done) {
             if (!wayland::KGlobalAccelKeys::isKdeDesktop(
                     qEnvironmentVariable("XDG_CURRENT_DESKTOP")))
                 done(false);
             else
                 daemonHotKeys.askReachable(std::move(done));
         },
         [this](std::function<void(bool)> done) {
             portalHotKeys.fetchVersion([done = std::move(done)](quint32 v) { done(v >= 1); });
         },
         [] { return QCoreApplication::instance() != nullptr; }}};
    wayland::WlrVirtualKeyboard virtualKeyboard; // none where the compositor offers none
    wayland::PortalKeyEvents portalKeys;         // asked for only on the user's click
    ChosenKeyEvents keyEvents{virtualKeyboard, portalKeys};
    // The compositor's data control (wlroots, KDE) where it offers it: readable at any time.
    std::unique_ptr<wayland::WlrDataControlPasteboard> dataControl =
        wayland::WlrDataControlPasteboard::create();
    QtPasteboard qtPasteboard; // else Qt's own: readable while one of our windows has the keyboard
};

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
    std::unique_ptr<X11Set> x11;
    std::unique_ptr<WaylandSet> wayland;
    std::optional<InstalledFolderIndex> folderIndex; // made once the dispatcher is installed
    FreedesktopFileImages fileImages{fileImageOptions()};
    DeferredAppearance appearance{fileImages};
    CanberraSound sound;
};

LinuxServices::LinuxServices(Session session) : d(std::make_unique<Impl>())
{
    Services set;
    set.dispatch = &d->dispatch;
    set.clock = &d->clock;
    set.notifications = &d->notifications;
    set.accessibility = &d->accessibility;
    set.dialogLocation = &d->dialogLocation;
    if (session == Session::wayland) {
        d->wayland = std::make_unique<WaylandSet>();
        WaylandSet &w = *d->wayland;
        d->accessibility.setActiveWindowSource([a = &w.active] { return a->facts(); });
        d->dialogLocation.setWithoutKeys(true);
        set.workspace = &w.workspace;
        set.keyEvents = &w.keyEvents;
        set.keyboard = &w.keyboard;
        set.hotKeyRegistrar = &w.hotKeyRegistrar;
        w.qtPasteboard.setReadableWithoutFocus(false);
        // A Shift tap, where keys can be sent (the remote desktop portal).
        w.qtPasteboard.setTapBeforeWrite(
            [keys = &w.keyEvents] { return keys->available() && keys->postKey(0x38, 0); });
        set.pasteboard = w.dataControl ? static_cast<Pasteboard *>(w.dataControl.get())
                                       : &w.qtPasteboard;
        set.windowSystem = &w.windowSystem;
    } else {
        d->x11 = std::make_unique<X11Set>();
        X11Set &x = *d->x11;
        d->accessibility.setActiveWindowSource(
            [c = &x.x11] { return x11::activeWindowFacts(*c); });
        set.workspace = &x.workspace;
        set.keyEvents = &x.keyEvents;
        set.keyboard = &x.keyboard;
        set.hotKeyRegistrar = &x.hotKeyRegistrar;
        set.pasteboard = &x.pasteboard;
        set.windowSystem = &x.windowSystem;
    }
    set.defaults = &d->defaults;
    set.loginItems = &d->loginItems;
    set.fileOps = &d->fileOps;
    set.fileImages = &d->fileImages;
    set.appearance = &d->appearance;
    set.sound = &d->sound;
    install(set);
    // The index makes its queue through the installed dispatcher, so it comes second.
    d->folderIndex.emplace();
}

LinuxServices::~LinuxServices()
{
    stop();
}

void LinuxServices::stopBackgroundWork()
{
    if (d && d->folderIndex) d->folderIndex->stop();
}

void LinuxServices::stop()
{
    if (!d) return;
    stopBackgroundWork();
    install(Services{});
    d.reset(); // the dispatcher's timer and queue threads end here
}

} // namespace platform
