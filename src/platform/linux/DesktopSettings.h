#pragma once
// What one source of desktop settings says about the appearance: the Settings portal, GTK's
// settings.ini, KDE's kdeglobals. Absent values mean the source says nothing about them.

#include <QColor>
#include <QHash>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace platform {

// The groups and keys of a desktop-style ini text (desktop entries, index.theme, settings.ini,
// kdeglobals): comment lines skipped, values kept as written.
using Ini = QHash<QString, QHash<QString, QString>>;
Ini parseIni(const QString &text);

struct DesktopSettings
{
    std::optional<bool> dark, increaseContrast, reduceMotion;
    std::optional<QColor> accent;
    std::optional<QString> iconTheme;
    bool operator==(const DesktopSettings &) const = default;

    // [Settings] gtk-application-prefer-dark-theme, a theme name ending in "-dark" or ":dark",
    // a HighContrast theme, gtk-enable-animations, gtk-icon-theme-name.
    static DesktopSettings fromGtk(const QString &settingsIni);
    // [General] ColorScheme (containing "Dark") and AccentColor, [Colors:Window]
    // BackgroundNormal (a dark window background), [KDE] AnimationDurationFactor=0,
    // [Icons] Theme.
    static DesktopSettings fromKde(const QString &kdeglobals);
    // The portal's values by "namespace/key": org.freedesktop.appearance color-scheme
    // (1 dark, 2 light), accent-color (r, g, b in 0..1), contrast (1 high); GNOME's
    // org.gnome.desktop.interface enable-animations and icon-theme,
    // org.gnome.desktop.a11y.interface high-contrast. "No preference" counts as absent.
    static DesktopSettings fromPortal(const QVariantMap &values);

    // The sources in order of precedence: the first with a value decides, except that the
    // files (after the portal) each may turn dark, contrast or reduced motion on.
    static DesktopSettings merge(const DesktopSettings &portal,
                                 const std::vector<DesktopSettings> &files);
};

} // namespace platform
