#pragma once
// The accessibility interface over AT-SPI 2: the accessibility bus reached through QtDBus on
// a connection of its own, usable from the main thread and background queues at once, every
// request bounded by its element's messaging timeout. The translation from AT-SPI roles,
// states, names, ids, actions and relations into the product's attributes is documented in
// AtspiAccessibility.cpp.

#include "platform/Accessibility.h"
#include "platform/linux/AtspiToolkit.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class AtspiAccessibility final : public Accessibility
{
public:
    AtspiAccessibility();
    ~AtspiAccessibility() override;

    // Trusted: the accessibility bus runs and org.a11y.Status.IsEnabled is on.
    bool isTrusted() override;
    // Turns org.a11y.Status.IsEnabled on (toolkits that watch it start exporting their trees).
    void requestTrust() override;
    AXElementRef systemWide() override;
    AXElementRef application(qint32 pid) override;

    // The toolkit of the application's accessibility tree ("GTK", "Qt", ...), empty when
    // unknown.
    QString toolkitName(qint32 pid);
    // The same with its major version ("GTK 4", "Qt 5"), empty when unknown.
    QString toolkitLabel(qint32 pid);

    // The window manager's active window (its process, title and size), for toolkits that mark
    // no top-level as active. Called from any thread.
    void setActiveWindowSource(std::function<std::optional<atspi::ActiveWindow>()> source);

    // A menu item's shortcut as the product reads it, from an AT-SPI key binding
    // ("c;<Alt>e:c;<Control>c" from GTK, "Ctrl+Shift+C" from Qt): the key upper-cased and the
    // modifier bits of "AXMenuItemCmdModifiers" (Ctrl standing for Command). None when the
    // binding names no shortcut.
    struct MenuShortcut
    {
        QString key;
        qint64 modifiers = 0;
        bool operator==(const MenuShortcut &) const = default;
    };
    static std::optional<MenuShortcut> menuShortcut(const QString &binding);

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace platform
