#pragma once
// The settings window's tabs, in order, with their identifiers, labels, system pictures and
// fixed content sizes. The Updates section has no tab of its own: it sits in Advanced.

#include <QSize>
#include <QString>
#include <array>
#include <optional>

enum class SettingsTab { general = 0, folders = 1, advanced = 2, about = 3 };

namespace SettingsTabs {

struct Info
{
    SettingsTab tab;
    QString identifier;
    QString label;
    QString iconName;
    QSize contentSize;
    bool scrolls;
};

const std::array<Info, 4> &all();
const Info &info(SettingsTab tab);
std::optional<SettingsTab> fromIdentifier(const QString &identifier);

} // namespace SettingsTabs
