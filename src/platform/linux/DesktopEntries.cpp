/*
 * Looks up installed applications by scanning the XDG data folders for .desktop files and parsing
 * them with read(). find() probes for one id and all() lists the readable entries; the window
 * class and file manager lookups build on these two. Folder order is precedence throughout, so the
 * first copy of an id settles it. Nothing is cached: a call goes to the disk again and sees its
 * present state. commandLine() stands apart, turning an Exec string into an argument list without
 * touching a file.
 */
#include "platform/linux/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTextStream>

namespace platform::desktop {

namespace {

// An empty variable counts as unset, and the personal folder goes first so that a user's copy of
// an entry wins over the system's.
QStringList dataDirs()
{
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    dirs << home;
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty()) system = QStringLiteral("/usr/local/share:/usr/share");
    dirs << system.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}

QStringList configDirs()
{
    QStringList dirs;
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.config");
    dirs << home;
    QString system = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (system.isEmpty()) system = QStringLiteral("/etc/xdg");
    dirs << system.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return dirs;
}

// Unescapes a string value (\s \n \t \r \\).
QString unescape(const QString &value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // The pre-increment consumes the escaped character, so "\\\\s" gives a backslash and an s,
        // not a backslash and a space. An unknown escape yields the bare character.
        const QChar n = value.at(++i);
        out += n == QLatin1Char('s')   ? QChar(' ')
               : n == QLatin1Char('n') ? QChar('\n')
               : n == QLatin1Char('t') ? QChar('\t')
               : n == QLatin1Char('r') ? QChar('\r')
                                       : n;
    }
    return out;
}

} // namespace

QStringList applicationDirs()
{
    QStringList dirs;
    for (const QString &d : dataDirs())
        dirs << d + QStringLiteral("/applications");
    return dirs;
}

std::optional<Entry> read(const QString &path, const QString &id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    Entry entry;
    entry.id = id;
    entry.path = path;
    // inGroup goes off again at the next header: groups such as [Desktop Action new] have their
    // own Name and Exec, which would otherwise overwrite the application's. sawGroup stays on and
    // tells an entry with few keys from a file that is no entry.
    bool inGroup = false, sawGroup = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        // The key is compared whole, so a translated key such as "Name[de]" matches nothing and
        // the plain Name stays.
        const QString key = line.left(eq).trimmed();
        const QString value = unescape(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.startupWMClass = value;
        else if (key == QLatin1String("MimeType"))
            entry.mimeTypes = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if (key == QLatin1String("Categories"))
            entry.categories = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if ((key == QLatin1String("Hidden") || key == QLatin1String("NoDisplay")) &&
                 value == QLatin1String("true"))
            entry.hidden = true;
    }
    if (!sawGroup) return std::nullopt;
    return entry;
}

std::optional<Entry> find(const QString &id)
{
    // The id becomes part of a path, so a slash or a leading dot is refused before it could lead
    // out of the application folders.
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
        return std::nullopt;
    for (const QString &dir : applicationDirs()) {
        const QString path = dir + QLatin1Char('/') + id + QStringLiteral(".desktop");
        // The first existing file ends the search even when read() gets nothing from it; all() has
        // the same rule.
        if (QFile::exists(path)) return read(path, id);
    }
    return std::nullopt;
}

QList<Entry> all()
{
    QList<Entry> entries;
    QSet<QString> seen;
    for (const QString &dir : applicationDirs()) {
        const QStringList files =
            QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString &file : files) {
            // Drops ".desktop", which is 8 characters: "pcmanfm.desktop" gives "pcmanfm".
            const QString id = file.chopped(8);
            if (seen.contains(id)) continue;
            // Marked before reading, so a hidden or unreadable copy in a more important folder
            // still masks those further down.
            seen.insert(id);
            if (auto e = read(dir + QLatin1Char('/') + file, id)) entries.append(*e);
        }
    }
    return entries;
}

QList<Entry> offered()
{
    QList<Entry> entries = all();
    entries.removeIf([](const Entry &e) {
        return e.hidden || e.name.isEmpty() || e.exec.isEmpty();
    });
    return entries;
}

// Two passes, because a declared StartupWMClass is stronger evidence than a similar id. The first
// tries the class before the instance, the second the reverse; letter case is ignored in both.
std::optional<QString> idForWindowClass(const QString &instance, const QString &className)
{
    const QList<Entry> entries = all();
    for (const QString &wanted : {className, instance}) {
        if (wanted.isEmpty()) continue;
        for (const Entry &e : entries)
            if (e.startupWMClass.compare(wanted, Qt::CaseInsensitive) == 0) return e.id;
    }
    // The id matches whole or by its last dotted part, so "org.kde.dolphin" is found for a window
    // called "dolphin".
    for (const QString &wanted : {instance, className}) {
        if (wanted.isEmpty()) continue;
        for (const Entry &e : entries)
            if (e.id.compare(wanted, Qt::CaseInsensitive) == 0 ||
                e.id.section(QLatin1Char('.'), -1).compare(wanted, Qt::CaseInsensitive) == 0)
                return e.id;
    }
    return std::nullopt;
}

std::optional<QString> defaultFileManager()
{
    const QString directory = QStringLiteral("inode/directory");
    // Files in order of authority: the configuration folders come before the application folders,
    // and within an application folder mimeapps.list comes before defaults.list.
    QStringList lists;
    for (const QString &d : configDirs())
        lists << d + QStringLiteral("/mimeapps.list");
    for (const QString &d : applicationDirs())
        lists << d + QStringLiteral("/mimeapps.list") << d + QStringLiteral("/defaults.list");
    for (const QString &path : lists) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        bool inDefaults = false;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inDefaults = line == QLatin1String("[Default Applications]");
                continue;
            }
            // The "=" is part of the comparison, so a longer type name that starts the same does
            // not match.
            if (!inDefaults || !line.startsWith(directory + QLatin1Char('='))) continue;
            for (const QString &file :
                 line.mid(directory.size() + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QString id = file.trimmed().endsWith(QLatin1String(".desktop"))
                                       ? file.trimmed().chopped(8)
                                       : file.trimmed();
                // The list may name applications that are no longer installed; these are passed
                // over for the next id, then the next file.
                if (find(id)) return id;
            }
        }
    }
    // No list gave an installed handler: take the first visible entry that declares it opens
    // folders.
    for (const Entry &e : all())
        if (!e.hidden && e.mimeTypes.contains(directory)) return e.id;
    return std::nullopt;
}

// Works in two steps: split the line into words, then replace field codes word by word. The target
// goes in after splitting, so spaces or quotes in it cannot break it apart. For example, viewer
// "my mode" %U with target /tmp/a b gives three arguments: viewer, my mode, /tmp/a b.
QStringList commandLine(const QString &exec, const QString &target)
{
    // Split into arguments: double quotes group, a backslash inside them escapes.
    QStringList words;
    QString word;
    // inWord is separate from the word's text so that "" still counts as an argument, an empty
    // one.
    bool quoted = false, inWord = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                // Only the quoting ends here, not the word: text that follows without a space
                // joins the same argument.
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = inWord = true;
        } else if (c.isSpace()) {
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unclosed quote makes the whole line unusable.
    if (quoted) return {};
    if (inWord) words << word;

    QStringList args;
    bool placed = false;
    for (const QString &w : words) {
        if (w == QLatin1String("%f") || w == QLatin1String("%F") || w == QLatin1String("%u") ||
            w == QLatin1String("%U")) {
            // The target is passed once; a second file code is dropped.
            if (!placed) args << target;
            placed = true;
            continue;
        }
        // "%%" is also two characters long, so it needs the exception to reach the replacement
        // below.
        if (w.size() == 2 && w.startsWith(QLatin1Char('%')) && w != QLatin1String("%%"))
            continue; // %i %c %k and the deprecated codes
        QString arg = w;
        arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
        args << arg;
    }
    // Tested before the target is appended, or a blank Exec line would return the target itself as
    // the program.
    if (args.isEmpty()) return {};
    if (!placed) args << target;
    return args;
}

} // namespace platform::desktop
