/*
 * Makes the desktop itself run this program with --show-panel, since no key is grabbed here.
 * Registering only hands out a number; the real work is describing or writing the desktop's
 * shortcut. The key's name and modifier bits pass through the DesktopShortcuts functions, which
 * build sway or GNOME text, and gsettings reads or stores the GNOME form. desktopShortcut compares
 * the stored text with what bindDesktopShortcut would write, so both must build it the same way.
 * Each gsettings run blocks the calling thread until it ends or times out.
 */
#include "platform/linux/CommandHotKeyRegistrar.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace platform::wayland {

namespace {

const QString mediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
// GSettings wants the path of a relocatable schema to begin and end with a slash. The same text is
// also looked up in the custom-keybindings list, so both uses must share this constant.
const QString ourPath =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kestrin/");

// Runs gsettings with these arguments (no shell); its standard output, or none on failure.
std::optional<QString> gsettings(const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty()) return std::nullopt;
    QProcess p;
    p.start(program, arguments);
    // Failing to start, running past 3 seconds, crashing and a nonzero exit code all end here as
    // none; the kill is for a process that is still running.
    if (!p.waitForFinished(3000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        return std::nullopt;
    }
    // Trimming drops the newline after the printed value, so callers can compare exact text. A
    // successful "set" prints nothing and gives an empty string, which still counts as success
    // because it is not none.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString program()
{
    const QString path = QCoreApplication::applicationFilePath();
    // The path is empty without an application object; the bare name then leaves the lookup to
    // PATH.
    return path.isEmpty() ? QStringLiteral("kestrin") : path;
}

QString desktop()
{
    return DesktopShortcuts::desktopFrom(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                         !qEnvironmentVariable("SWAYSOCK").isEmpty());
}

} // namespace

namespace DesktopShortcuts {

QString gnomeAccelerator(const QString &key, quint32 modifiers)
{
    QString out;
    // The order of the modifiers is fixed because desktopShortcut compares the whole string:
    // "<Alt><Control>m" would not match "<Control><Alt>m".
    if (modifiers & HotKeyRegistrar::controlKey) out += QStringLiteral("<Control>");
    if (modifiers & HotKeyRegistrar::optionKey) out += QStringLiteral("<Alt>");
    if (modifiers & HotKeyRegistrar::shiftKey) out += QStringLiteral("<Shift>");
    if (modifiers & HotKeyRegistrar::commandKey) out += QStringLiteral("<Super>");
    return out + key;
}

QString swayLine(const QString &key, quint32 modifiers, const QString &program)
{
    QStringList parts;
    if (modifiers & HotKeyRegistrar::commandKey) parts << QStringLiteral("Mod4");
    if (modifiers & HotKeyRegistrar::controlKey) parts << QStringLiteral("Ctrl");
    if (modifiers & HotKeyRegistrar::optionKey) parts << QStringLiteral("Mod1");
    if (modifiers & HotKeyRegistrar::shiftKey) parts << QStringLiteral("Shift");
    parts << key;
    return QStringLiteral("bindsym ") + parts.join(QLatin1Char('+')) + QStringLiteral(" exec ") +
           shellQuoted(program) + QStringLiteral(" --show-panel");
}

QString shellQuoted(const QString &text)
{
    QString out = text;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens the string again.
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString variantString(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\'') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QStringList variantPaths(const QString &text)
{
    // Paths of custom keybindings are object paths: no quote or backslash in them.
    QStringList out;
    qsizetype at = 0;
    // Takes the text between each pair of quotes. In "['/a/', '/b/']" the quotes at 1 and 5 give
    // /a/, the search goes on from 6, and those at 8 and 12 give /b/. "@as []" has no quote and
    // gives an empty list; an unclosed quote ends the scan.
    while ((at = text.indexOf(QLatin1Char('\''), at)) >= 0) {
        const qsizetype end = text.indexOf(QLatin1Char('\''), at + 1);
        if (end < 0) break;
        out << text.mid(at + 1, end - at - 1);
        at = end + 1;
    }
    return out;
}

QString desktopFrom(const QString &currentDesktop, bool swaySocket)
{
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The variable may list several names: "ubuntu:GNOME" gives GNOME. A listed name wins over the
    // sway socket, which counts only when neither name is found.
    for (const QString &n : names)
        if (n.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("GNOME");
    for (const QString &n : names)
        if (n.compare(QLatin1String("sway"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("sway");
    return swaySocket ? QStringLiteral("sway") : QString();
}

} // namespace DesktopShortcuts

CommandHotKeyRegistrar::CommandHotKeyRegistrar(std::function<QString(quint16)> keyName)
    : m_keyName(std::move(keyName))
{
}

qint32 CommandHotKeyRegistrar::installHandler(Handler handler)
{
    Q_UNUSED(handler); // the command calls the instance, not the handler
    return 0;
}

HotKeyRegistrar::Result CommandHotKeyRegistrar::registerHotKey(quint32 keyCode, quint32 modifiers,
                                                               quint32 signature, quint32 id)
{
    Q_UNUSED(keyCode);
    Q_UNUSED(modifiers);
    Q_UNUSED(signature);
    Q_UNUSED(id);
    // Nothing about the combination is kept, so a duplicate succeeds too and gets a handle of its
    // own. Handles start at 1.
    return {0, m_next++};
}

void CommandHotKeyRegistrar::unregisterHotKey(quint64 handle)
{
    // No registration is stored, so there is nothing to release; a binding already written to the
    // desktop's settings stays there.
    Q_UNUSED(handle);
}

std::optional<HotKeyRegistrar::DesktopShortcut>
CommandHotKeyRegistrar::desktopShortcut(quint32 keyCode, quint32 modifiers)
{
    DesktopShortcut s;
    s.desktop = desktop();
    s.command = DesktopShortcuts::shellQuoted(program()) + QStringLiteral(" --show-panel");
    // Without a key name the command is still filled in, but there is no sway line and GNOME is
    // not offered as bindable.
    const QString key = m_keyName ? m_keyName(quint16(keyCode)) : QString();
    if (s.desktop == QLatin1String("sway") && !key.isEmpty())
        s.configLine = DesktopShortcuts::swayLine(key, modifiers, program());
    if (s.desktop == QLatin1String("GNOME") && !key.isEmpty()) {
        s.bindable = true;
        const auto binding = gsettings({QStringLiteral("get"),
                                        mediaKeys + QStringLiteral(".custom-keybinding:") + ourPath,
                                        QStringLiteral("binding")});
        const auto list =
            gsettings({QStringLiteral("get"), mediaKeys, QStringLiteral("custom-keybindings")});
        // Both conditions are needed: the binding must hold exactly this combination, and our path
        // must be in the list of custom keybindings.
        s.bound = binding && list && DesktopShortcuts::variantPaths(*list).contains(ourPath) &&
                  *binding == DesktopShortcuts::variantString(
                                  DesktopShortcuts::gnomeAccelerator(key, modifiers));
    }
    return s;
}

bool CommandHotKeyRegistrar::bindDesktopShortcut(quint32 keyCode, quint32 modifiers)
{
    const QString key = m_keyName ? m_keyName(quint16(keyCode)) : QString();
    if (desktop() != QLatin1String("GNOME") || key.isEmpty()) return false;
    const auto list =
        gsettings({QStringLiteral("get"), mediaKeys, QStringLiteral("custom-keybindings")});
    // Stops before anything is written: the list is later set as a whole, and without the old one
    // the user's other keybindings would be lost.
    if (!list) return false;
    QStringList paths = DesktopShortcuts::variantPaths(*list);
    const QString schema = mediaKeys + QStringLiteral(".custom-keybinding:") + ourPath;
    const QString command =
        DesktopShortcuts::shellQuoted(program()) + QStringLiteral(" --show-panel");
    // The command is quoted twice, first for the command line and then as a GVariant literal:
    // 'kestrin' --show-panel becomes '\'kestrin\' --show-panel'. The path joins the list only
    // after all three values are stored, so a newly listed entry is complete.
    if (!gsettings({QStringLiteral("set"), schema, QStringLiteral("name"),
                    DesktopShortcuts::variantString(QStringLiteral("Kestrin"))}) ||
        !gsettings({QStringLiteral("set"), schema, QStringLiteral("command"),
                    DesktopShortcuts::variantString(command)}) ||
        !gsettings(
            {QStringLiteral("set"), schema, QStringLiteral("binding"),
             DesktopShortcuts::variantString(DesktopShortcuts::gnomeAccelerator(key, modifiers))}))
        return false;
    // Already listed, so the new values are enough and the path is not added twice.
    if (paths.contains(ourPath)) return true;
    paths << ourPath;
    QStringList quoted;
    for (const QString &p : paths)
        quoted << DesktopShortcuts::variantString(p);
    return gsettings({QStringLiteral("set"), mediaKeys, QStringLiteral("custom-keybindings"),
                      QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']')})
        .has_value();
}

} // namespace platform::wayland
