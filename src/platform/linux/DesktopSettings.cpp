/*
 * Turns the text of GTK and KDE settings files, and the portal's values, into DesktopSettings,
 * then merges them into one. Each from... function fills in just what its source states and leaves
 * the rest absent. That difference between "off" and "not stated" is what merge() relies on: a
 * stated portal value closes the question, while an absent one passes it on to the files. The
 * functions work on text and values handed to them and keep no state.
 */
#include "platform/linux/DesktopSettings.h"

#include <QHash>
#include <QStringList>

namespace platform {

// Keys ahead of the first header land in the group with the empty name, and a repeated key keeps
// its last value.
Ini parseIni(const QString &text)
{
    Ini groups;
    QString group;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Just the outer brackets go, so a nested KDE header like [Colors:Window][Inactive]
            // becomes a group of its own, "Colors:Window][Inactive", and does not mix with
            // "Colors:Window".
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first "=" divides, so a value may contain more of them; a line with no key before it
        // is ignored.
        if (eq > 0) groups[group].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return groups;
}

namespace {

// Any other text, including that of a missing key, is absent rather than false.
std::optional<bool> boolean(const QString &value)
{
    const QString v = value.toLower();
    if (v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes"))
        return true;
    if (v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no"))
        return false;
    return std::nullopt;
}

// Takes "r,g,b" in 0..255. Parts after the third are ignored; a missing, non-numeric or
// out-of-range part rejects the whole colour.
std::optional<QColor> rgbList(const QString &value)
{
    const QStringList parts = value.split(QLatin1Char(','));
    if (parts.size() < 3) return std::nullopt;
    int c[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        c[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || c[i] < 0 || c[i] > 255) return std::nullopt;
    }
    return QColor(c[0], c[1], c[2]);
}

} // namespace

DesktopSettings DesktopSettings::fromGtk(const QString &settingsIni)
{
    DesktopSettings s;
    const auto settings = parseIni(settingsIni).value(QStringLiteral("Settings"));
    const QString theme = settings.value(QStringLiteral("gtk-theme-name"));
    if (!theme.isEmpty()) {
        const QString lower = theme.toLower();
        // A named theme gives an answer either way: "Adwaita-dark" sets dark to true, "Adwaita" to
        // false.
        s.dark = lower.endsWith(QLatin1String("-dark")) || lower.endsWith(QLatin1String(":dark")) ||
                 lower == QLatin1String("highcontrastinverse");
        if (lower.startsWith(QLatin1String("highcontrast"))) s.increaseContrast = true;
    }
    // The preference can turn dark on but not off: "Adwaita-dark" with a preference of 0 stays
    // dark, "Adwaita" with 1 becomes dark.
    if (auto prefer = boolean(settings.value(QStringLiteral("gtk-application-prefer-dark-theme"))))
        s.dark = s.dark.value_or(false) || *prefer;
    if (auto animations = boolean(settings.value(QStringLiteral("gtk-enable-animations"))))
        s.reduceMotion = !*animations;
    const QString icons = settings.value(QStringLiteral("gtk-icon-theme-name"));
    if (!icons.isEmpty()) s.iconTheme = icons;
    return s;
}

DesktopSettings DesktopSettings::fromKde(const QString &kdeglobals)
{
    DesktopSettings s;
    const Ini ini = parseIni(kdeglobals);
    const auto general = ini.value(QStringLiteral("General"));
    const QString scheme = general.value(QStringLiteral("ColorScheme"));
    if (!scheme.isEmpty()) s.dark = scheme.contains(QLatin1String("Dark"), Qt::CaseInsensitive);
    // The window colour catches dark schemes whose name does not say so. A background of 35,38,41
    // has lightness (41 + 35) / 2 / 255, about 0.15, and counts as dark. A light colour does not
    // undo a name containing "Dark".
    if (auto window = rgbList(
            ini.value(QStringLiteral("Colors:Window")).value(QStringLiteral("BackgroundNormal"))))
        s.dark = s.dark.value_or(false) || window->lightnessF() < 0.5;
    if (auto accent = rgbList(general.value(QStringLiteral("AccentColor")))) s.accent = accent;
    bool ok = false;
    const double factor = ini.value(QStringLiteral("KDE"))
                              .value(QStringLiteral("AnimationDurationFactor"))
                              .toDouble(&ok);
    // ok is false for a missing key, which keeps its 0 from being read as "no animations".
    if (ok) s.reduceMotion = factor == 0;
    const QString icons = ini.value(QStringLiteral("Icons")).value(QStringLiteral("Theme"));
    if (!icons.isEmpty()) s.iconTheme = icons;
    return s;
}

DesktopSettings DesktopSettings::fromPortal(const QVariantMap &values)
{
    DesktopSettings s;
    auto value = [&](const char *key) { return values.value(QString::fromLatin1(key)); };
    const QVariant scheme = value("org.freedesktop.appearance/color-scheme");
    if (scheme.isValid()) {
        const uint v = scheme.toUInt();
        // Other values, such as 0 for no preference, leave dark absent so that the files can
        // decide.
        if (v == 1 || v == 2) s.dark = v == 1;
    }
    const QVariant accent = value("org.freedesktop.appearance/accent-color");
    if (accent.isValid()) {
        const QVariantList rgb = accent.toList();
        if (rgb.size() == 3) {
            double c[3];
            // One bad component drops the whole accent, so a half-filled c is never used.
            bool valid = true;
            for (int i = 0; i < 3; ++i) {
                bool ok = false;
                c[i] = rgb[i].toDouble(&ok);
                valid = valid && ok && c[i] >= 0 && c[i] <= 1; // out of range: not set
            }
            if (valid) s.accent = QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]));
        }
    }
    const QVariant contrast = value("org.freedesktop.appearance/contrast");
    if (contrast.isValid() && contrast.toUInt() == 1) s.increaseContrast = true;
    const QVariant highContrast = value("org.gnome.desktop.a11y.interface/high-contrast");
    // GNOME's own key is asked just when the shared one did not report high contrast. A false here
    // is a stated value, so merge() will not ask the files.
    if (!s.increaseContrast && highContrast.isValid()) s.increaseContrast = highContrast.toBool();
    const QVariant animations = value("org.gnome.desktop.interface/enable-animations");
    if (animations.isValid()) s.reduceMotion = !animations.toBool();
    const QString icons = value("org.gnome.desktop.interface/icon-theme").toString();
    if (!icons.isEmpty()) s.iconTheme = icons;
    return s;
}

// The portal's value stands even when it is false. Where it has none, the switches combine over
// all files, while accent and icon theme come from the first file that names one.
DesktopSettings DesktopSettings::merge(const DesktopSettings &portal,
                                       const std::vector<DesktopSettings> &files)
{
    DesktopSettings out = portal;
    // Files saying false, nothing, true give true; with no file stating the field the result stays
    // absent. The member pointer lets the three switches share this loop.
    auto anyOn = [&](std::optional<bool> DesktopSettings::*field) -> std::optional<bool> {
        std::optional<bool> result;
        for (const DesktopSettings &f : files)
            if (f.*field) result = result.value_or(false) || *(f.*field);
        return result;
    };
    if (!out.dark) out.dark = anyOn(&DesktopSettings::dark);
    if (!out.increaseContrast) out.increaseContrast = anyOn(&DesktopSettings::increaseContrast);
    if (!out.reduceMotion) out.reduceMotion = anyOn(&DesktopSettings::reduceMotion);
    for (const DesktopSettings &f : files) {
        if (!out.accent && f.accent) out.accent = f.accent;
        if (!out.iconTheme && f.iconTheme) out.iconTheme = f.iconTheme;
    }
    return out;
}

} // namespace platform
