#pragma once
// The diagnostics report: a plain-text account of the version, the system, the permissions,
// the counts of the folder settings and the end of the activity log, written to a fresh
// temporary folder with a copy of the newest crash report, then mailed (the user sends it) or
// saved to the Desktop. Nothing is sent by Kestrin itself.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

struct DiagnosticsInput
{
    QString appVersion;
    QString build;
    QString macOS;        // the system: its name and kernel release
    QString model;        // the machine model, "unknown" when unreadable
    QString architecture; // of this build
    QString locale;
    QString language;
    QString accessibility;    // "granted" / "not granted"
    QString fullDiskAccess;   // no such permission here: says so
    QString finderAutomation; // "granted" / "not granted" / "unknown"
    bool loginItem = false;
    QString hotkey;
    int searchLocations = 0;
    int excludedFolders = 0;
    int mirroredFolders = 0;
    bool moveFrontDocument = false;
    bool playSound = false;
    QString automaticUpdates; // "on" / "off"
    QString logTail;
};

namespace Diagnostics {

constexpr int logTailLines = 400;

// "Send Diagnostics…": the question, then the mail or the file. Main thread.
void send();
// The report files in a fresh temporary folder (the report first, then the copy of `crash`),
// built on a global user-initiated queue; `completion` runs on the main queue. A failure shows
// the "Couldn’t send diagnostics" alert instead.
using Completion = std::function<void(const QList<QUrl> &files, const QString &appVersion)>;
void prepare(const std::optional<QUrl> &crash, Completion completion);
// "Save Diagnostics…": the newest crash report, the files, then saveToDesktop.
void save();

DiagnosticsInput collect();
QString report(const DiagnosticsInput &input);
QString fileName(const QDateTime &localTime);
QString logTail(const QString &current, const std::optional<QString> &previous,
                int lines = logTailLines);
QString hotkeyName();

// The system's values on this machine.
QString systemVersion(); // "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64"
QString machineModel();  // DMI product name
QString architecture();  // "x86_64", "arm64", ...
// From the environment (LC_ALL, LC_MESSAGES, LANG, LANGUAGE): "de_DE" and "de", "unknown".
QString localeName(const std::function<QString(const char *)> &env);
QString firstLanguage(const std::function<QString(const char *)> &env);

// Delivery. compose mails through xdg-email with attachments where the mail client takes them,
// otherwise copies to the Desktop, opens a mail link and asks the user to attach the files.
void compose(const QList<QUrl> &files, const QString &subject);
void saveToDesktop(const QList<QUrl> &files);
QList<QUrl> copyToDesktop(const QList<QUrl> &files);
// The Desktop folder (`xdg-user-dir DESKTOP`, else the home folder), or none.
std::optional<QString> desktopFolder();
// Whether the default mail application takes attachments from xdg-email.
bool defaultMailAppTakesAttachments();

// The texts, for the files' names in order.
QString sendQuestionText();
QString mailBody();
QString mailtoBody(const QStringList &names);
QString dragTitle(int count);
QString dragText(const QStringList &names);
QString savedTitle(int count);
QString savedText(const QStringList &names);
QUrl mailtoUrl(const QString &subject, const QStringList &names);

// The automatic-update setting, "on" or "off", read on the main thread; the update checker sets
// this when it is made. Without one, checks read "off".
extern std::function<bool()> automaticUpdateChecks;

} // namespace Diagnostics
