/*
 * Turns a stored settings address into either a command to start or a sentence for the user. The
 * address's query picks a pane, and the pane with each desktop name picks rows of a fixed table.
 * Within a row the first installed way wins, and if nothing matches, the pane's explanation is the
 * answer. The one-argument page() only supplies the session's desktop and real look-ups, so the
 * choice itself depends on nothing but its arguments.
 */
#include "platform/SettingsPages.h"

#include <QStandardPaths>

namespace SettingsPages {

namespace {

enum class Pane { accessibility, automation, fullDiskAccess, other };

// Looks for a marker in the part after the question mark, with case respected.
// "...?Privacy_Accessibility" gives Pane::accessibility, and an address with no query or an
// unlisted marker gives Pane::other.
Pane paneOf(const QUrl &url)
{
    const QString query = url.query();
    if (query.contains(QLatin1String("Privacy_Accessibility"))) return Pane::accessibility;
    if (query.contains(QLatin1String("Privacy_Automation"))) return Pane::automation;
    if (query.contains(QLatin1String("Privacy_AllFiles"))) return Pane::fullDiskAccess;
    return Pane::other;
}

// One way to open a page: the command, and the desktop entry that shows the page is there
// (empty when the program alone tells).
struct Way
{
    QStringList command;
    QString entry;
};

struct Row
{
    const char *desktop; // an XDG_CURRENT_DESKTOP name, compared without case
    Pane pane;
    std::vector<Way> ways; // the first that is installed
};

// Built once, on the first call, and then shared, so the returned reference stays valid. No row
// has the automation or fullDiskAccess pane, so those two end in explanation() on every desktop.
const std::vector<Row> &table()
{
    static const std::vector<Row> rows{
        {"GNOME",
         Pane::accessibility,
         {{{"gnome-control-center", "accessibility"}, "gnome-accessibility-panel"},
          {{"gnome-control-center", "universal-access"}, "gnome-universal-access-panel"}}},
        {"GNOME", Pane::other, {{{"gnome-control-center"}, {}}}},
        {"KDE",
         Pane::accessibility,
         {{{"systemsettings", "kcm_access"}, {}}, {{"systemsettings5", "kcm_access"}, {}}}},
        {"KDE", Pane::other, {{{"systemsettings"}, {}}, {{"systemsettings5"}, {}}}},
        {"XFCE", Pane::accessibility, {{{"xfce4-accessibility-settings"}, {}}}},
        {"XFCE", Pane::other, {{{"xfce4-settings-manager"}, {}}}},
        {"X-Cinnamon", Pane::accessibility, {{{"cinnamon-settings", "accessibility"}, {}}}},
        {"X-Cinnamon", Pane::other, {{{"cinnamon-settings"}, {}}}},
        {"MATE", Pane::accessibility, {{{"mate-at-properties"}, {}}}},
        {"MATE", Pane::other, {{{"mate-control-center"}, {}}}},
        {"LXQt", Pane::other, {{{"lxqt-config"}, {}}}},
    };
    return rows;
}

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// pane that has no sentence. Pane::other leaves the switch for the general sentence at the end.
QString explanation(Pane pane)
{
    switch (pane) {
    case Pane::accessibility:
        return QStringLiteral("This desktop has no accessibility settings page: the "
                              "accessibility bus (at-spi2-core) has to be installed and running.");
    case Pane::automation:
        return QStringLiteral("There is nothing to allow in Settings here: Kestrin reads the "
                              "file manager's selection through the accessibility bus.");
    case Pane::fullDiskAccess:
        return QStringLiteral("This system has no Full Disk Access setting: the folder's own "
                              "permissions decide what Kestrin may move.");
    case Pane::other:
        break;
    }
    return QStringLiteral("This desktop has no matching settings page.");
}

} // namespace

// Only the scheme counts here. An address with this scheme and an unknown query still passes, and
// page() then treats it as Pane::other.
bool isSettingsPage(const QUrl &url)
{
    return url.scheme().compare(scheme, Qt::CaseInsensitive) == 0;
}

Page page(const QUrl &url, const QString &currentDesktop, const Installed &installed)
{
    const Pane pane = paneOf(url);
    // "ubuntu:GNOME" becomes "ubuntu" and "GNOME": the first matches no row, so the second
    // decides. An empty value gives no names, and the result is the explanation.
    const QStringList desktops = currentDesktop.split(u':', Qt::SkipEmptyParts);
    for (const QString &desktop : desktops) {
        for (const Row &row : table()) {
            // The pane has to match exactly, with no fallback to a desktop's general row. LXQt has
            // only a Pane::other row, so an accessibility request there gets the explanation
            // instead of lxqt-config.
            if (row.pane != pane ||
                desktop.compare(QLatin1String(row.desktop), Qt::CaseInsensitive) != 0)
                continue;
            for (const Way &way : row.ways) {
                // Calling an empty std::function would throw, so a missing look-up counts as "not
                // installed". Every way in the table needs a non-empty command, because first() is
                // taken without a check.
                if (!installed.program || !installed.program(way.command.first())) continue;
                // Both GNOME ways start the same program, so finding it does not tell which panel
                // exists. The desktop entry decides between "accessibility" and
                // "universal-access".
                if (!way.entry.isEmpty() &&
                    (!installed.desktopEntry || !installed.desktopEntry(way.entry)))
                    continue;
                return Page{way.command, {}};
            }
        }
    }
    return Page{{}, explanation(pane)};
}

Page page(const QUrl &url)
{
    const Installed installed{
        [](const QString &program) {
            return !QStandardPaths::findExecutable(program).isEmpty();
        },
        [](const QString &entry) {
            // The table holds entry ids without the suffix, while locate() needs the whole file
            // name and returns an empty string when it finds none.
            return !QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                           entry + QStringLiteral(".desktop"))
                        .isEmpty();
        }};
    return page(url, qEnvironmentVariable("XDG_CURRENT_DESKTOP"), installed);
}

} // namespace SettingsPages
