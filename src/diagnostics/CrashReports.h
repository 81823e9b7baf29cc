#pragma once
// The crash reports Kestrin left in earlier runs ($XDG_STATE_HOME/kestrin/DiagnosticReports/,
// written by CrashHandler): the newest one for the diagnostics, and the offer, shortly after a
// later launch, to send a new one, once per report. Main thread, except symbolicate.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class DefaultsDomain;
}
class CrashPromptWindow;

namespace CrashReports {

inline const QString lastSeenKey = QStringLiteral("lastCrashReportSeen");
constexpr double maxAge = 2592000; // 30 days, in seconds

// The crash report folder, worked out on first use.
QString directory();

// One entry of the folder's listing.
struct Entry
{
    QString name;
    QUrl url;
    std::optional<QDateTime> modified; // none when it cannot be read
};
// The folder's entries in the order of its listing (hidden ones too); empty when unreadable.
QList<Entry> list(const QString &directory);

// Whether a file name is one of Kestrin's reports: "Kestrin-" or "Kestrin_", ".ips" or ".crash".
bool isReportName(const QString &name);
// The newest qualifying report (see isReportName, at most 30 days old, later than `since`);
// of two with the same date, the first listed.
std::optional<QUrl> newest(const QList<Entry> &entries, const std::optional<QDateTime> &since,
                           const QDateTime &now);
std::optional<QUrl> newest(const QString &directory, const std::optional<QDateTime> &since,
                           const QDateTime &now);

// After launch: the first check stores `now` and offers nothing; later ones offer the newest
// report after the stored date in a prompt.
void offerAfterLaunch(platform::DefaultsDomain &defaults, const QString &directory,
                      const QDateTime &now);
// The user's answer: the report's date is stored whichever it is; Send mails the diagnostics
// with a copy of the report.
void decide(platform::DefaultsDomain &defaults, const QDateTime &reportDate, const QUrl &report,
            bool send);
// The mail's subject for a crash report.
QString crashSubject(const QString &appVersion);

// Shows the prompt for a report; `done` gets the answer. Replaced by tests.
using Present = std::function<void(const QUrl &report, std::function<void(bool send)> done)>;
extern Present present;
// The prompt now on screen, or none.
extern std::unique_ptr<CrashPromptWindow> prompt;

// Fills in the function names (and source lines) of a report's frames, where the modules on
// disk are the ones that crashed (same build id); keeps the file's modification date. Returns
// false when the report was left as it was. Blocks for the symboliser: not on the main thread.
bool symbolicate(const QString &path);
// The same for every report of the folder no older than 30 days.
void symbolicateAll(const QString &directory, const QDateTime &now);
// The GNU build id of an ELF file on disk, in hexadecimal; empty when it has none.
QString buildId(const QString &path);

} // namespace CrashReports
