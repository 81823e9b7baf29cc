#include "platform/linux/AtspiToolkit.h"

#include "platform/linux/AtspiButtonNames.h"

#include <functional>

namespace platform::atspi {

Toolkit toolkitFrom(const QString &name, const QString &version)
{
    const int major = version.section(QLatin1Char('.'), 0, 0).toInt();
    if (name.compare(QLatin1String("GTK"), Qt::CaseInsensitive) == 0)
        return major >= 4 ? Toolkit::gtk4 : Toolkit::gtk3;
    if (name.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0)
        return major == 5 ? Toolkit::qt5 : Toolkit::qt6;
    return name.isEmpty() ? Toolkit::unknown : Toolkit::other;
}

QString toolkitLabel(Toolkit toolkit)
{
    switch (toolkit) {
    case Toolkit::gtk3:
        return QStringLiteral("GTK 3");
    case Toolkit::gtk4:
        return QStringLiteral("GTK 4");
    case Toolkit::qt5:
        return QStringLiteral("Qt 5");
    case Toolkit::qt6:
        return QStringLiteral("Qt 6");
    case Toolkit::other:
        return QStringLiteral("other");
    case Toolkit::unknown:
        break;
    }
    return {};
}

bool isShown(Toolkit toolkit, quint64 states)
{
    if (hasState(states, state::showing)) return true;
    return toolkit == Toolkit::gtk4 && hasState(states, state::visible);
}

std::optional<QString> impliedIdentifier(Toolkit toolkit, uint r, const QString &name)
{
    if (r == role::fileChooser) return QStringLiteral("open-panel");
    if (toolkit == Toolkit::gtk4 && r == role::filler &&
        name == QLatin1String("GtkFileChooserWidget"))
        return QStringLiteral("open-panel");
    return std::nullopt;
}

QString titleFrom(Toolkit toolkit, uint r, const QString &name)
{
    if (toolkit == Toolkit::gtk4 && r == role::pushButton) return withoutMnemonic(name);
    return name;
}

namespace {

bool isWindowRole(uint r)
{
    return r == role::frame || r == role::window || r == role::dialog || r == role::fileChooser;
}

} // namespace

std::optional<qsizetype> pickActive(const QList<TopLevel> &topLevels, const ActiveWindow &active,
                                    Toolkit toolkit)
{
    QList<qsizetype> shown, titled;
    for (qsizetype i = 0; i < topLevels.size(); ++i) {
        const TopLevel &t = topLevels.at(i);
        if (!isWindowRole(t.role) || !isShown(toolkit, t.states)) continue;
        shown.append(i);
        if (!active.title.isEmpty() && t.name == active.title) titled.append(i);
    }
    const auto sized = [&](qsizetype i) {
        const TopLevel &t = topLevels.at(i);
        return active.width > 0 && t.width == active.width && t.height == active.height;
    };
    const auto first = [&](const QList<qsizetype> &among,
                           const std::function<bool(qsizetype)> &test) -> std::optional<qsizetype> {
        for (qsizetype i : among)
            if (test(i)) return i;
        return std::nullopt;
    };
    if (titled.size() == 1) return titled.first();
    if (titled.size() > 1) {
        if (auto i = first(titled, sized)) return i;
        if (auto i = first(titled, [&](qsizetype i) {
                return hasState(topLevels.at(i).states, state::modal);
            }))
            return i;
        return titled.first();
    }
    // No top-level carries the window's title (a title the toolkit does not export).
    QList<qsizetype> ofSize;
    for (qsizetype i : shown)
        if (sized(i)) ofSize.append(i);
    if (ofSize.size() == 1) return ofSize.first();
    if (shown.size() == 1) return shown.first();
    return std::nullopt;
}

std::optional<qsizetype> textPartOf(uint r, quint64 states, const QList<Part> &children)
{
    if (r != role::comboBox || hasState(states, state::editable)) return std::nullopt;
    for (qsizetype i = 0; i < children.size(); ++i) {
        const Part &c = children.at(i);
        if ((c.role == role::text || c.role == role::entry) && hasState(c.states, state::editable))
            return i;
    }
    return std::nullopt;
}

} // namespace platform::atspi
