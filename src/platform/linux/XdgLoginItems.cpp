/*
 * Turns launch at login on and off by writing or deleting one desktop entry in the autostart
 * folder. The file is the whole state: status() reads it afresh at each call, so changes made by
 * other programs show at once. registerItem() writes the entry with a command built by
 * execValue(), and unregisterItem() deletes it. Both return nothing on success and a message for
 * the user on failure.
 */
#include "platform/linux/XdgLoginItems.h"

#include "platform/linux/PlistDefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

// status() and unregisterItem() find the entry by this name alone, so after a change they would no
// longer see entries written under the old one.
const QString entryName = QStringLiteral("app.kestrin.Kestrin.desktop");

// Whether the [Desktop Entry] group sets Hidden=true, which turns an autostart entry off.
bool isHidden(const QByteArray &contents)
{
    bool inMainGroup = false;
    for (QByteArray line : contents.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            // Keys in other groups, such as desktop actions, must not count.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith('#')) continue;
        const qsizetype eq = line.indexOf('=');
        // The first Hidden key decides, and only the exact value "true" hides: "Hidden = true"
        // does, "Hidden=True" does not.
        if (eq > 0 && line.left(eq).trimmed() == "Hidden")
            return line.mid(eq + 1).trimmed() == "true";
    }
    return false;
}

} // namespace

XdgLoginItems::XdgLoginItems(QString folder, QString executable)
    : m_folder(std::move(folder)), m_executable(std::move(executable))
{
}

QString XdgLoginItems::defaultFolder()
{
    return PlistDefaultsStore::configFolder() + QStringLiteral("/autostart");
}

QString XdgLoginItems::runningExecutable()
{
    char path[PATH_MAX];
    // readlink() adds no terminating zero, so the length must come from its result. On failure the
    // path is empty, which registerItem() refuses.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? QFile::decodeName(QByteArray(path, n)) : QString();
}

QString XdgLoginItems::entryPath() const
{
    return m_folder + QLatin1Char('/') + entryName;
}

// Two layers, applied in the reverse of the order in which a reader removes them. /opt/a$b becomes
// "/opt/a\$b" after quoting and "/opt/a\\$b" after the string escapes; a backslash in the path
// ends up as four.
QString XdgLoginItems::execValue(const QString &program)
{
    // First the Exec quoting: the whole path in double quotes, with ", `, $ and \ escaped by a
    // backslash, and % doubled so it is no field code.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Then the escapes of any string value in the file.
    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

LoginItems::Status XdgLoginItems::status()
{
    QFile file(entryPath());
    // A file that exists but cannot be read also counts as not registered.
    if (!file.open(QIODevice::ReadOnly)) return Status::notRegistered;
    // The entry's command is not compared with m_executable, so an entry that starts another path
    // still counts as enabled.
    return isHidden(file.readAll()) ? Status::notRegistered : Status::enabled;
}

// Replaces an existing entry completely, so one switched off by Hidden=true is on again
// afterwards.
std::optional<QString> XdgLoginItems::registerItem()
{
    if (m_executable.isEmpty()) return QStringLiteral("The application's own path is unknown.");
    if (!QDir().mkpath(m_folder))
        return QStringLiteral("Could not create the folder %1.").arg(m_folder);
    // Writes to a temporary file that replaces the entry only on commit(), so a failure leaves the
    // old entry whole.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Kestrin\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n")
                              .arg(execValue(m_executable));
    file.write(entry.toUtf8());
    // Also reports an error from the write above, whose result is therefore not checked there.
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

std::optional<QString> XdgLoginItems::unregisterItem()
{
    const QByteArray path = QFile::encodeName(entryPath());
    // An entry that is already absent counts as success, so calling this twice does no harm.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        return QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}

} // namespace platform
