/*
 * Holds the values the settings tabs show and edit. The constructor copies them from AppSettings;
 * after that each setter updates its copy, writes the store and emits changed(), so a change made
 * to the store elsewhere does not show here. The folder opener picker rests on three methods that
 * must agree: openers() lays out the rows, openerIndex() finds the selected one, and
 * chooseOpener() takes a row's tag back. The remaining methods supply the version, icon and links
 * and hand diagnostics on.
 */
#include "settings/SettingsTabState.h"

#include "diagnostics/Diagnostics.h"

#include "app/ProductLinks.h"
#include "panel/BrandPalette.h"
#include "platform/PlatformNames.h"
#include "platform/Services.h"
#include "platform/Workspace.h"
#include "settings/AppChooser.h"
#include "settings/AppSettings.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>

namespace {

QIcon applicationIcon(const QString &id)
{
    platform::Workspace *w = platform::services().workspace;
    return w ? w->applicationIcon(id) : QIcon();
}

} // namespace

SettingsTabState::ChooseApp SettingsTabState::standardChooser()
{
    return &AppChooser::choose;
}

SettingsTabState::SettingsTabState(AppSettings &settings, ChooseApp chooseApp, QObject *parent)
    : QObject(parent), m_settings(settings), m_chooseApp(std::move(chooseApp)),
      m_playSound(settings.playMoveSound()), m_highlight(int(settings.highlightStyle())),
      m_useFrontDocument(settings.useFrontDocument())
{
    // The stored id goes into the candidate search, while the opener shown is what resolve makes
    // of it; nothing is written back here.
    const QString stored = settings.folderOpener();
    m_candidates = FileManagers::installedCandidates(stored);
    m_opener = FileManagers::resolve(stored).id;
}

void SettingsTabState::setPlaySound(bool on)
{
    // An unchanged value stops here, so a control bound to the property causes neither a write nor
    // a changed() loop.
    if (on == m_playSound) return;
    m_playSound = on;
    m_settings.setPlayMoveSound(on);
    Q_EMIT changed();
}

void SettingsTabState::setHighlight(int style)
{
    if (style == m_highlight) return;
    m_highlight = style;
    m_settings.setHighlightStyle(Brand::Style(style));
    Q_EMIT changed();
}

void SettingsTabState::setUseFrontDocument(bool on)
{
    if (on == m_useFrontDocument) return;
    m_useFrontDocument = on;
    m_settings.setUseFrontDocument(on);
    Q_EMIT changed();
}

QVariantList SettingsTabState::openers() const
{
    auto entry = [](const QString &tag, const QString &name, const QIcon &icon, bool divider) {
        return QVariantMap{{QStringLiteral("tag"), tag},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("icon"), QVariant::fromValue(icon)},
                           {QStringLiteral("hasIcon"), !icon.isNull()},
                           {QStringLiteral("divider"), divider}};
    };
    const FileManagers::App finder = FileManagers::finder();
    QVariantList list{entry(FileManagers::finderId, onScreen(finder.name),
                            applicationIcon(FileManagers::finderId), false)};
    for (const FileManagers::App &app : m_candidates)
        list.append(entry(app.id, app.name, applicationIcon(app.id), false));
    // The divider is the row with an empty tag, which chooseOpener ignores.
    list.append(entry(QString(), QString(), QIcon(), true));
    list.append(entry(otherAppTag, QStringLiteral("Other App…"), QIcon(), false));
    return list;
}

int SettingsTabState::openerIndex() const
{
    // Finder takes row 0, so the candidate at index 2 is row 3; an opener that is not among the
    // candidates falls back to row 0.
    for (int i = 0; i < m_candidates.size(); ++i)
        if (m_candidates[i].id == m_opener) return i + 1;
    return 0;
}

void SettingsTabState::chooseOpener(const QString &tag)
{
    if (tag.isEmpty()) return;
    if (tag != otherAppTag) {
        m_opener = tag;
        m_settings.setFolderOpener(tag);
        Q_EMIT changed();
        return;
    }
    // A missing chooser counts as cancelled. Only an installed application is stored, and the
    // candidates are then built again so that the picker's rows follow the new opener.
    const std::optional<QString> chosen = m_chooseApp ? m_chooseApp() : std::nullopt;
    if (chosen && !chosen->isEmpty() && FileManagers::isInstalled(*chosen)) {
        m_opener = *chosen;
        m_settings.setFolderOpener(*chosen);
        m_candidates = FileManagers::installedCandidates(*chosen);
    }
    // Cancelled or not an application: the picker goes back to the entry it showed.
    Q_EMIT changed();
}

QString SettingsTabState::versionLine(const QString &shortVersion, const QString &bundleVersion)
{
    // Version "0.1.0" with an empty bundle version gives "Version 0.1.0 (?)".
    auto orMissing = [](const QString &v) { return v.isEmpty() ? QStringLiteral("?") : v; };
    return QStringLiteral("Version ") + orMissing(shortVersion) + QStringLiteral(" (") +
           orMissing(bundleVersion) + u')';
}

QString SettingsTabState::versionLine() const
{
    return versionLine(QStringLiteral(KESTRIN_VERSION), QStringLiteral(KESTRIN_VERSION));
}

QIcon SettingsTabState::appIcon() const
{
    QIcon icon = QIcon::fromTheme(QStringLiteral("app.kestrin.Kestrin"));
    if (icon.isNull()) icon = QGuiApplication::windowIcon();
    if (!icon.isNull()) return icon;
    // A rounded tile in the brand's colour with the initial, until the package installs one.
    QPixmap tile(192, 192);
    // A new pixmap's content is undefined; clearing it keeps the area outside the rounded tile
    // see-through.
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 192);
    const QColor accent = BrandPalette::shared().accent();
    fill.setColorAt(0, accent.lighter(125));
    fill.setColorAt(1, accent.darker(115));
    p.setBrush(fill);
    p.setPen(Qt::NoPen);
    // A margin of 12 on each side leaves 192 - 24 = 168 for the tile.
    p.drawRoundedRect(QRectF(12, 12, 168, 168), 38, 38);
    QFont font;
    font.setPixelSize(110);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // The text box starts 4 pixels higher than the tile, which lifts the centred letter by as
    // much.
    p.drawText(QRectF(12, 8, 168, 168), Qt::AlignCenter, QStringLiteral("K"));
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(tile);
}

QString SettingsTabState::onScreen(const QString &text) const
{
    return PlatformNames::onScreen(text);
}

QVariantList SettingsTabState::links()
{
    const auto link = [](const QString &title, const QString &address) {
        // The explicit QVariant keeps each pair as one nested list.
        return QVariant(QVariantList{title, address});
    };
    return {link(QStringLiteral("Website"), ProductLinks::website()),
            link(QStringLiteral("Support"), QStringLiteral("mailto:") + ProductLinks::supportAddress()),
            link(QStringLiteral("Privacy"), ProductLinks::privacy()),
            link(QStringLiteral("Terms"), ProductLinks::terms())};
}

void SettingsTabState::sendDiagnostics()
{
    Diagnostics::send();
}

void SettingsTabState::saveDiagnostics()
{
    Diagnostics::save();
}
