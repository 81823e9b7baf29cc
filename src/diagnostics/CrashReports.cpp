/*
 * Picks the latest recent report from a folder listing, asks the user about it through a
 * replaceable hook, and passes the answer on to the mail code; separately, it rewrites reports so
 * that raw frame offsets gain function names. The offer runs from offerAfterLaunch through newest
 * and present to decide, and the date saved under lastSeenKey carries over to the next launch.
 * Naming runs from symbolicateAll through symbolicate, which checks build ids before it runs
 * addr2line. Both halves meet in the file's modification date, which selects reports and so has to
 * survive a rewrite.
 */
#include "diagnostics/CrashReports.h"

#include "app/Log.h"
#include "app/RegularMode.h"
#include "diagnostics/CrashPromptWindow.h"
#include "diagnostics/Diagnostics.h"
#include "platform/DefaultsStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstring>
#include <elf.h>
#include <map>

namespace CrashReports {

// The window is stored in prompt before it is shown, so that decide finds it there when the answer
// arrives. Assigning a new window destroys one that is still held.
Present present = [](const QUrl &report, std::function<void(bool)> done) {
    prompt = std::make_unique<CrashPromptWindow>(report, std::move(done));
    prompt->build();
    RegularMode::enter();
    prompt->showInFront();
};
std::unique_ptr<CrashPromptWindow> prompt;

QString directory()
{
    // Worked out once, so a later change of the variable has no effect. A relative value is
    // ignored, as the XDG rules ask, and the folder under the home directory is used instead.
    static const QString path = [] {
        QString state = qEnvironmentVariable("XDG_STATE_HOME");
        if (!state.startsWith(u'/')) state = QDir::homePath() + QStringLiteral("/.local/state");
        return state + QStringLiteral("/kestrin/DiagnosticReports");
    }();
    return path;
}

QList<Entry> list(const QString &dir)
{
    QList<Entry> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QDateTime modified = info.lastModified();
        // An entry without a readable date stays in the list with no date, and newest and
        // symbolicateAll then pass over it.
        out.append({info.fileName(), QUrl::fromLocalFile(info.absoluteFilePath()),
                    modified.isValid() ? std::optional<QDateTime>(modified) : std::nullopt});
    }
    return out;
}

bool isReportName(const QString &name)
{
    // The comparison is case-sensitive: "Kestrin-a.crash" counts, "kestrin-a.crash" and
    // "Kestrin-a.crash.txt" do not.
    return (name.startsWith(QLatin1String("Kestrin-")) ||
            name.startsWith(QLatin1String("Kestrin_"))) &&
           (name.endsWith(QLatin1String(".ips")) || name.endsWith(QLatin1String(".crash")));
}

std::optional<QUrl> newest(const QList<Entry> &entries, const std::optional<QDateTime> &since,
                           const QDateTime &now)
{
    std::optional<QUrl> kept;
    QDateTime keptDate;
    for (const Entry &entry : entries) {
        if (!isReportName(entry.name) || !entry.modified) continue;
        const QDateTime &date = *entry.modified;
        // The age is in seconds and exactly maxAge still passes. A date later than now gives a
        // negative age, so it passes too.
        if (double(date.msecsTo(now)) / 1000.0 > maxAge) continue;
        // Strictly later: the report whose own date was stored by decide is not offered again.
        if (since && !(date > *since)) continue;
        // The listing is not sorted, so the whole of it is compared. With dates of 10:00, 12:00
        // and 12:00 the second entry is kept, because an equal date does not replace it.
        if (!kept || date > keptDate) {
            kept = entry.url;
            keptDate = date;
        }
    }
    return kept;
}

std::optional<QUrl> newest(const QString &dir, const std::optional<QDateTime> &since,
                           const QDateTime &now)
{
    return newest(list(dir), since, now);
}

QString crashSubject(const QString &appVersion)
{
    const QString bundleVersion = QStringLiteral(KESTRIN_VERSION);
    return QStringLiteral("Kestrin crash report (") + appVersion + QStringLiteral(" build ") +
           (bundleVersion.isEmpty() ? QStringLiteral("?") : bundleVersion) + u')';
}

void decide(platform::DefaultsDomain &defaults, const QDateTime &reportDate, const QUrl &report,
            bool send)
{
    // Stored before the mail is prepared, so a report counts as answered even when declined or
    // when the preparation fails later.
    defaults.setObject(lastSeenKey, reportDate);
    Log::write(QStringLiteral("crash report ") +
               (send ? QStringLiteral("sent") : QStringLiteral("declined")));
    // The decision comes from the prompt's own button: it goes once that has returned.
    if (prompt) prompt.release()->deleteLater();
    if (!send) return;
    // The callback runs only when the files are ready; on failure prepare shows its own alert and
    // nothing is composed.
    Diagnostics::prepare(report, [](const QList<QUrl> &files, const QString &appVersion) {
        Diagnostics::compose(files, crashSubject(appVersion));
    });
}

void offerAfterLaunch(platform::DefaultsDomain &defaults, const QString &dir, const QDateTime &now)
{
    const QVariant stored = defaults.object(lastSeenKey);
    // A missing value, one of another type and an invalid date are all treated as a first check,
    // so reports that already exist then are not offered.
    if (stored.typeId() != QMetaType::QDateTime || !stored.toDateTime().isValid()) {
        defaults.setObject(lastSeenKey, now);
        return;
    }
    const std::optional<QUrl> report = newest(dir, stored.toDateTime(), now);
    if (!report) return;
    // newest returns only the URL, so the date is read again here. The file may have gone in
    // between, and then no offer is made.
    const QDateTime date = QFileInfo(report->toLocalFile()).lastModified();
    if (!date.isValid()) return;
    Log::write(QStringLiteral("crash report found; offering to send it"));
    // The answer comes after this function has returned, so the closure holds copies of the date
    // and URL. It holds only a pointer to defaults, which has to outlive the prompt.
    platform::DefaultsDomain *store = &defaults;
    const QUrl url = *report;
    present(url, [store, date, url](bool send) { decide(*store, date, url, send); });
}

// --- Symbols -----------------------------------------------------------------------------------

QString buildId(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    Elf64_Ehdr header{};
    // Only 64-bit ELF files whose program header entries have the size of the struct read below
    // are accepted; a short read counts as no build id.
    if (file.read(reinterpret_cast<char *>(&header), sizeof header) != sizeof header ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr))
        return {};
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr ph{};
        if (!file.seek(qint64(header.e_phoff + i * sizeof ph)) ||
            file.read(reinterpret_cast<char *>(&ph), sizeof ph) != sizeof ph)
            return {};
        // A file can have several note segments, so the search goes on past those without the id.
        // The size limit keeps a damaged header from causing a huge read.
        if (ph.p_type != PT_NOTE || ph.p_filesz > 65536) continue;
        if (!file.seek(qint64(ph.p_offset))) return {};
        const QByteArray notes = file.read(qint64(ph.p_filesz));
        qsizetype at = 0;
        while (at + qsizetype(sizeof(Elf64_Nhdr)) <= notes.size()) {
            Elf64_Nhdr note{};
            std::memcpy(&note, notes.constData() + at, sizeof note);
            const qsizetype name = at + qsizetype(sizeof note);
            // Name and description are each padded to 4 bytes. For a GNU note at 0 the header
            // takes 12 bytes and the name 4, so the description starts at 16; with 20 bytes of id
            // the next note starts at 36.
            const qsizetype desc = name + ((note.n_namesz + 3) & ~3u);
            // A note that claims more bytes than were read ends the search in this segment.
            if (desc + qsizetype(note.n_descsz) > notes.size()) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                notes.mid(name, 4) == QByteArray("GNU", 4))
                return QString::fromLatin1(notes.mid(desc, note.n_descsz).toHex());
            at = desc + ((note.n_descsz + 3) & ~3u);
        }
    }
    return {};
}

namespace {

struct Frame
{
    int line; // index in the report's lines
    QString module;
    quint64 offset;
    bool returnAddress; // every frame but the first: the call is the byte before
};

// Function and source line for each offset, from addr2line; empty strings where it knows none.
QList<QString> lookUp(const QString &path, const QList<quint64> &offsets)
{
    // With -f, addr2line prints two lines for each address, the function and then the source
    // position; -C turns C++ symbols into readable names.
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"), path};
    for (const quint64 offset : offsets)
        arguments.append(QStringLiteral("0x") + QString::number(offset, 16));
    QProcess process;
    process.start(QStringLiteral("addr2line"), arguments, QIODevice::ReadOnly);
    // When the tool is absent or takes too long the result is an empty list, and the caller then
    // names nothing for this module.
    if (!process.waitForStarted(3000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(500);
        return {};
    }
    const QStringList out = QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n');
    QList<QString> names;
    for (qsizetype i = 0; i < offsets.size(); ++i) {
        const QString function = out.value(2 * i).trimmed();
        QString where = out.value(2 * i + 1).trimmed();
        if (function.isEmpty() || function == QLatin1String("??")) {
            names.append(QString());
            continue;
        }
        where = where.section(QStringLiteral(" (discriminator"), 0, 0);
        names.append(where.startsWith(QLatin1String("??"))
                         ? function
                         : function + QStringLiteral(" (") + where + u')');
    }
    return names;
}

} // namespace

bool symbolicate(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QDateTime modified = QFileInfo(path).lastModified();
    QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
    in.close();
    // The marker line written below keeps a report from being processed twice, which would append
    // the names again.
    if (lines.contains(QStringLiteral("Symbols: filled in by Kestrin"))) return false;

    // Matches lines such as "3 kestrin + 0x0000000000001235": frame number, module name, which may
    // contain spaces, and exactly 16 lower-case hex digits.
    static const QRegularExpression framePattern(
        QStringLiteral("^(\\d+) +(\\S.*) \\+ 0x([0-9a-f]{16})$"));
    QList<Frame> frames;
    std::map<QString, std::pair<QString, QString>> modules; // name -> build id, path
    qsizetype backtraceLine = -1;
    bool inModules = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.startsWith(QLatin1String("Backtrace"))) backtraceLine = i;
        if (line == QLatin1String("Modules:")) {
            inModules = true;
            continue;
        }
        if (inModules) {
            // Fields are separated by two spaces: name, build id, path. A path that itself
            // contains two spaces is split as well, so everything from the third field on is
            // joined again.
            const QStringList fields = line.split(QStringLiteral("  "));
            if (fields.size() >= 3)
                modules[fields[0]] = {fields[1], fields.mid(2).join(QStringLiteral("  "))};
            continue;
        }
        const QRegularExpressionMatch m = framePattern.match(line);
        if (!m.hasMatch()) continue;
        frames.append({int(i), m.captured(2), m.captured(3).toULongLong(nullptr, 16),
                       m.captured(1) != QLatin1String("0")});
    }
    if (frames.isEmpty() || backtraceLine < 0) return false;

    // Grouped so that addr2line runs once for a module instead of once for a frame.
    std::map<QString, QList<int>> byModule; // indexes into frames
    for (int i = 0; i < frames.size(); ++i)
        byModule[frames[i].module].append(i);
    bool named = false;
    QStringList skipped;
    for (const auto &[module, indexes] : byModule) {
        const auto found = modules.find(module);
        if (found == modules.end()) continue;
        const auto &[id, file] = found->second;
        // An id of "-" skips the comparison. Otherwise a differing build is left unnamed, since
        // its offsets would lead to the wrong functions.
        if (id != QLatin1String("-") && buildId(file) != id) {
            skipped.append(module);
            continue;
        }
        QList<quint64> offsets;
        // A return address can already belong to the next source line or function, so 0x1235 is
        // looked up as 0x1234. Frame 0 is looked up unchanged.
        for (const int i : indexes)
            offsets.append(frames[i].offset - (frames[i].returnAddress ? 1 : 0));
        const QList<QString> names = lookUp(file, offsets);
        for (qsizetype k = 0; k < names.size() && k < indexes.size(); ++k) {
            if (names[k].isEmpty()) continue;
            lines[frames[indexes[k]].line] += QStringLiteral("  ") + names[k];
            named = true;
        }
    }
    // A skipped module alone is enough to write the file: the note about it is new, and the marker
    // then stops further attempts.
    if (!named && skipped.isEmpty()) return false;
    QString note = QStringLiteral("Symbols: filled in by Kestrin");
    // Inserted only after the names are appended, because the line indexes stored in frames would
    // no longer fit once lines have moved.
    lines.insert(backtraceLine, note);
    if (!skipped.isEmpty())
        lines.insert(backtraceLine + 1, QStringLiteral("Not named (another build on disk now): ") +
                                            skipped.join(QStringLiteral(", ")));

    // QSaveFile replaces the report only on commit, so a failed write leaves the old text in
    // place.
    QSaveFile out(path);
    const QByteArray bytes = lines.join(u'\n').toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!out.commit()) return false;
    // Its date says when the crash was: the offer and the stored date go by it.
    QFile done(path);
    // ReadWrite rather than WriteOnly, which would empty the file that was just written.
    if (done.open(QIODevice::ReadWrite))
        done.setFileTime(modified, QFileDevice::FileModificationTime);
    return true;
}

void symbolicateAll(const QString &dir, const QDateTime &now)
{
    // The listing is complete before the first rewrite, so files replaced in the loop do not
    // disturb it. Names ending in ".ips" are left alone.
    for (const Entry &entry : list(dir)) {
        if (!entry.name.endsWith(QLatin1String(".crash")) || !isReportName(entry.name) ||
            !entry.modified || double(entry.modified->msecsTo(now)) / 1000.0 > maxAge)
            continue;
        if (symbolicate(entry.url.toLocalFile()))
            Log::write(QStringLiteral("crash report: symbols filled in file=") + entry.name);
    }
}

} // namespace CrashReports
