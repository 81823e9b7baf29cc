/*
 * Keeps the one table of tabs, built on the first call and handed out by reference, and looks tabs
 * up in it by enum value or by identifier.
 */
#include "settings/SettingsTab.h"

namespace SettingsTabs {

const std::array<Info, 4> &all()
{
    static const std::array<Info, 4> tabs = {{
        {SettingsTab::general, QStringLiteral("general"), QStringLiteral("General"),
         QStringLiteral("gearshape"), QSize(520, 484), false},
        {SettingsTab::folders, QStringLiteral("folders"), QStringLiteral("Folders"),
         QStringLiteral("folder"), QSize(520, 700), true},
        {SettingsTab::advanced, QStringLiteral("advanced"), QStringLiteral("Advanced"),
         QStringLiteral("slider.horizontal.3"), QSize(520, 300), false},
        {SettingsTab::about, QStringLiteral("about"), QStringLiteral("About"),
         QStringLiteral("info.circle"), QSize(520, 500), false},
    }};
    return tabs;
}

const Info &info(SettingsTab tab)
{
    // The enum value is the index, so the table must stay in enum order: advanced is 2 and finds
    // the third entry.
    return all()[size_t(tab)];
}

std::optional<SettingsTab> fromIdentifier(const QString &identifier)
{
    for (const Info &i : all())
        if (i.identifier == identifier) return i.tab;
    return std::nullopt;
}

} // namespace SettingsTabs
