/*
 * Gathers facts about the app, the system, the settings and the log into one text, writes it to a
 * temporary folder, together with a copy of a crash report if there is one, and delivers the files
 * to the Desktop or to a mail program. save and send choose the crash report and call prepare,
 * which runs collect and report on a background queue and returns to the main queue with either
 * the finished files or an alert. From there saveToDesktop or compose takes over; compose falls
 * back to Desktop copies and a mail link when the files cannot be attached. collect goes to the
 * main thread for the settings and permissions, so the background work depends on that thread
 * being free to answer.
 */
#include "diagnostics/Diagnostics.h"

#include "app/Log.h"
#include "app/ProductLinks.h"
#include "diagnostics/CrashReports.h"
#include "diagnostics/DiagnosticsAlerts.h"
#include "platform/Accessibility.h"
#include "platform/Dispatch.h"
#include "platform/LoginItems.h"
#include "platform/PlatformNames.h"
#include "platform/Services.h"
#include "platform/Workspace.h"
#include "settings/AppSettings.h"
#include "settings/HotKeyText.h"
#include "welcome/WelcomeModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QSaveFile>
#include <QUuid>

#include <sys/utsname.h>

namespace Diagnostics {

// May stay empty; collect then reports the update checks as off. It is called on the main thread.
std::function<bool()> automaticUpdateChecks;

namespace {

// Keeps a label in the report from standing there without a value.
QString orMissing(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("?") : value;
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString joined(const QStringList &names)
{
    // Meant for short lists: two names give "a and b", three would give "a and b and c". prepare
    // delivers at most two files.
    return names.join(QStringLiteral(" and "));
}

QStringList namesOf(const QList<QUrl> &files)
{
    QStringList names;
    for (const QUrl &file : files)
        names.append(QFileInfo(file.toLocalFile()).fileName());
    return names;
}

QStringList pathsOf(const QList<QUrl> &files)
{
    QStringList paths;
    for (const QUrl &file : files)
        paths.append(file.toLocalFile());
    return paths;
}

// Non-empty lines, in order.
QStringList lines(const QString &text)
{
    QStringList out;
    for (const QString &line : text.split(u'\n'))
        if (!line.isEmpty()) out.append(line);
    return out;
}

// Returning none keeps a file that cannot be opened apart from one that is empty; logTail and
// systemVersion take none to mean that there is nothing to read.
std::optional<QString> readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

// Wraps the Qt call in the signature that localeName and firstLanguage expect, so that they can be
// given another source of variables.
QString environment(const char *name)
{
    return qEnvironmentVariable(name);
}

// A program's first line of output, or none when it cannot run or fails.
std::optional<QString> firstLineOf(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments, QIODevice::ReadOnly);
    // The caller is blocked meanwhile: up to 2 seconds for the start, 3 for the run and half a
    // second after the kill. The last wait lets the killed process end before its QProcess object
    // is destroyed.
    if (!process.waitForStarted(2000) || !process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(500);
        return std::nullopt;
    }
    // Output from a program that crashed or returned an error code is discarded, even if its first
    // line looks usable.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString line = out.section(u'\n', 0, 0).trimmed();
    // A blank first line counts as no answer, so callers need not check for an empty string.
    if (line.isEmpty()) return std::nullopt;
    return line;
}

} // namespace

QString report(const DiagnosticsInput &in)
{
    // Only formats what it is given and reads nothing itself, so the same input gives the same
    // text. The labels are fixed: "macOS" is followed by whatever systemVersion returned.
    QString r;
    r += QStringLiteral("Kestrin diagnostics\n\nApp\nVersion: ") + in.appVersion +
         QStringLiteral(" (") + in.build + u')';
    r += QStringLiteral("\n\nSystem\nmacOS: ") + in.macOS + QStringLiteral("\nMac: ") + in.model +
         QStringLiteral(" (") + in.architecture + QStringLiteral(")\nLocale: ") + in.locale +
         QStringLiteral("\nLanguage: ") + in.language;
    r += QStringLiteral("\n\nPermissions\nAccessibility: ") + in.accessibility +
         QStringLiteral("\nFull Disk Access: ") + in.fullDiskAccess +
         QStringLiteral("\nFinder automation: ") + in.finderAutomation +
         QStringLiteral("\nOpen at login: ") + onOff(in.loginItem);
    r += QStringLiteral("\n\nSettings (counts only)\nHotkey: ") + in.hotkey +
         QStringLiteral("\nCustom search locations: ") + QString::number(in.searchLocations) +
         QStringLiteral("\nExcluded folders: ") + QString::number(in.excludedFolders) +
         QStringLiteral("\nMirrored folders: ") + QString::number(in.mirroredFolders) +
         QStringLiteral("\nMove front document: ") + onOff(in.moveFrontDocument) +
         QStringLiteral("\nPlay sound: ") + onOff(in.playSound) +
         QStringLiteral("\nAutomatic update checks: ") + in.automaticUpdates;
    // The heading states the limit, not the number of lines found, so a shorter log appears under
    // the same heading.
    r += QStringLiteral("\n\nRecent log (last ") + QString::number(logTailLines) +
         QStringLiteral(" lines)\n") +
         (in.logTail.isEmpty() ? QStringLiteral("(empty)") : in.logTail) + u'\n';
    return r;
}

QString fileName(const QDateTime &localTime)
{
    // The fixed locale keeps the digits and the format the same whatever language the user has
    // set. The time goes down to the minute, 14:07 becoming 1407, so two reports made within one
    // minute share a name.
    return QStringLiteral("Kestrin-Diagnostics-") +
           QLocale(QStringLiteral("en_US_POSIX"))
               .toString(localTime, QStringLiteral("yyyy-MM-dd-HHmm")) +
           QStringLiteral(".txt");
}

QString logTail(const QString &current, const std::optional<QString> &previous, int count)
{
    // Blank lines are dropped before counting, so they do not use up the limit.
    QStringList tail = lines(current);
    if (tail.size() > count) tail = tail.mid(tail.size() - count);
    if (tail.size() < count && previous) {
        QStringList before = lines(*previous);
        // The older log only fills what the current one leaves free. With a count of 5 and 3
        // current lines, the last 2 lines of the older log are put in front, which keeps the order
        // in time.
        const qsizetype wanted = count - tail.size();
        if (before.size() > wanted) before = before.mid(before.size() - wanted);
        tail = before + tail;
    }
    return tail.join(u'\n');
}

QString hotkeyName()
{
    const AppSettings &settings = AppSettings::shared();
    // As this desktop writes it (Ctrl+Alt+M): the user reads the report too.
    return HotKeyText::onScreen(settings.hotKeyCode(), settings.hotKeyModifiers());
}

QString systemVersion()
{
    QString name;
    if (const auto text = readText(QStringLiteral("/etc/os-release"))) {
        for (const QString &line : text->split(u'\n')) {
            if (!line.startsWith(QLatin1String("PRETTY_NAME="))) continue;
            // 12 is the length of "PRETTY_NAME=". The loop does not stop at the first match, so if
            // the key is repeated the last one counts, as it would when a shell reads the file.
            name = line.mid(12).trimmed();
            // Quotes are removed only as a matching pair. The length check is there because in a
            // value of a single quote character the first and last are the same one.
            if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'\'') &&
                name.back() == name.front())
                name = name.mid(1, name.size() - 2);
        }
    }
    // Covers an unreadable file, a file without the key and an empty value.
    if (name.isEmpty()) name = QStringLiteral("Linux");
    utsname uts{};
    // If uname fails, the name goes out without a kernel part.
    if (::uname(&uts) == 0)
        name += QStringLiteral(", kernel ") + QString::fromLocal8Bit(uts.release);
    return name;
}

QString machineModel()
{
    // The file comes from the firmware's DMI tables and does not exist on machines without them;
    // those are reported as unknown.
    const auto text = readText(QStringLiteral("/sys/class/dmi/id/product_name"));
    const QString model = text ? text->trimmed() : QString();
    return model.isEmpty() ? QStringLiteral("unknown") : model;
}

// Decided when the program is built, so it tells what the program was compiled for: a 32-bit x86
// build says i386 even on a 64-bit kernel.
QString architecture()
{
#if defined(__x86_64__)
    return QStringLiteral("x86_64");
#elif defined(__aarch64__)
    return QStringLiteral("arm64");
#elif defined(__i386__)
    return QStringLiteral("i386");
#elif defined(__arm__)
    return QStringLiteral("arm");
#elif defined(__riscv) && __riscv_xlen == 64
    return QStringLiteral("riscv64");
#elif defined(__powerpc64__)
    return QStringLiteral("ppc64");
#else
    return QStringLiteral("unknown");
#endif
}

namespace {

// "de_DE.UTF-8@euro" -> "de_DE"; "" for nothing.
QString bareLocale(const QString &value)
{
    QString v = value.section(u'@', 0, 0).section(u'.', 0, 0);
    return v.trimmed();
}

} // namespace

QString localeName(const std::function<QString(const char *)> &env)
{
    // The order is the precedence POSIX gives these variables. A variable that is unset or blank
    // is passed over, so with only LANG set to "de_DE.UTF-8" the result is "de_DE".
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString v = bareLocale(env(name));
        if (!v.isEmpty()) return v;
    }
    return QStringLiteral("C");
}

QString firstLanguage(const std::function<QString(const char *)> &env)
{
    // LANGUAGE is a list in order of preference; it counts only with a real locale set, as
    // gettext reads it.
    const QString locale = localeName(env);
    // The encoding has already been cut off, so "C.UTF-8" counts as plain too.
    const bool plain = locale == u'C' || locale == QLatin1String("POSIX");
    if (!plain)
        for (const QString &entry : env("LANGUAGE").split(u':')) {
            // The first usable entry decides, reduced to its language: "pt_BR:en" gives "pt".
            // Empty entries are skipped, and if none is left the locale itself is used below,
            // "de_DE" giving "de".
            const QString v = bareLocale(entry);
            if (!v.isEmpty()) return v.section(u'_', 0, 0);
        }
    if (plain) return QStringLiteral("unknown");
    return locale.section(u'_', 0, 0);
}

DiagnosticsInput collect()
{
    // Has to run where blocking is acceptable: it reads files and waits for the main thread.
    // prepare calls it from a background queue.
    DiagnosticsInput in;
    in.appVersion = orMissing(QStringLiteral(KESTRIN_VERSION));
    in.build = orMissing(QStringLiteral(KESTRIN_VERSION));
    in.macOS = systemVersion();
    in.model = machineModel();
    in.architecture = architecture();
    in.locale = localeName(&environment);
    in.language = firstLanguage(&environment);
    in.fullDiskAccess = QStringLiteral("not applicable on Linux");
    // As the Welcome window checks it, without asking.
    const std::optional<bool> finder = WelcomeModel::standardCheck()(false);
    // No answer from the check is reported as unknown, which is kept apart from a refusal.
    in.finderAutomation = !finder   ? QStringLiteral("unknown")
                          : *finder ? QStringLiteral("granted")
                                    : QStringLiteral("not granted");

    // The settings, the permissions and the update setting as the windows read them: on the
    // main thread.
    const auto readOnMain = [&in] {
        platform::Services &s = platform::services();
        // The service pointers may be null; a missing service is reported as not granted here and
        // as off for the login item.
        in.accessibility = s.accessibility && s.accessibility->isTrusted()
                               ? QStringLiteral("granted")
                               : QStringLiteral("not granted");
        in.loginItem =
            s.loginItems && s.loginItems->status() == platform::LoginItems::Status::enabled;
        in.hotkey = hotkeyName();
        const AppSettings &settings = AppSettings::shared();
        // Only the sizes are taken, so no folder path from these settings gets into the report.
        in.searchLocations = int(settings.customLocations().size());
        in.excludedFolders = int(settings.excludedFolders().size());
        in.mirroredFolders = int(settings.mirroredFolders().size());
        in.moveFrontDocument = settings.useFrontDocument();
        in.playSound = settings.playMoveSound();
        in.automaticUpdates = onOff(automaticUpdateChecks && automaticUpdateChecks());
    };
    // The closure writes into the local variable in by reference, so it has to have finished
    // before the lines below go on and the function returns.
    platform::runOnMain(readOnMain);

    Log::flush(); // every line written before is on disk
    const QString path = Log::url();
    // The file ending in ".1" supplies older lines when the current log is short. Either file may
    // be missing: an unreadable current log counts as empty.
    in.logTail = logTail(readText(path).value_or(QString()), readText(path + QStringLiteral(".1")));
    return in;
}

void prepare(const std::optional<QUrl> &crash, Completion completion)
{
    // Returns before the work is done. The completion gets the files and the app version on the
    // main queue, and only if every step succeeded.
    platform::Dispatch *dispatch = platform::services().dispatch;
    // Without a dispatcher the request ends here, with neither a completion nor an alert.
    if (!dispatch) return;
    // Everything is captured by value because the caller's arguments may be gone by the time the
    // block runs.
    dispatch->global(platform::QoS::userInitiated).async([dispatch, crash, completion] {
        const DiagnosticsInput input = collect();
        const QString text = report(input);
        QList<QUrl> files;
        QString error;
        // A new folder for each request, so files of the same name from an earlier one cannot
        // block the write or the copy.
        const QString folder = QDir::tempPath() + QStringLiteral("/KestrinDiagnostics-") +
                               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!QDir().mkpath(folder)) {
            error =
                QStringLiteral("The folder “") + folder + QStringLiteral("” could not be created.");
        } else {
            QSaveFile file(folder + u'/' + fileName(QDateTime::currentDateTime()));
            const QByteArray bytes = text.toUtf8();
            // The file gets its final name only at commit, so an interrupted write leaves no
            // partial report under that name.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
                !file.commit())
                error = file.errorString();
            else
                files.append(QUrl::fromLocalFile(file.fileName()));
        }
        // The crash report is copied only once the diagnostics are written. If that copy fails the
        // whole request counts as failed, although the first file exists.
        if (error.isEmpty() && crash) {
            const QString source = crash->toLocalFile();
            const QString target = folder + u'/' + QFileInfo(source).fileName();
            QFile copy(source);
            if (copy.copy(target))
                files.append(QUrl::fromLocalFile(target));
            else
                error = copy.errorString();
        }
        const QString version = input.appVersion;
        // Back to the main queue, because the alert and the completions open windows.
        dispatch->main().async([files, version, error, completion] {
            if (!error.isEmpty()) {
                Log::write(QStringLiteral("diagnostics: could not prepare the report: ") + error);
                DiagnosticsAlerts::show(DiagnosticsAlerts::prepareFailed(error));
                return;
            }
            // Calling an empty std::function would throw, so a request without a completion simply
            // ends.
            if (completion) completion(files, version);
        });
    });
}

void save()
{
    // No lower date limit is passed, so a report that the user has already been asked about is
    // included as well.
    const std::optional<QUrl> crash =
        CrashReports::newest(CrashReports::directory(), std::nullopt, QDateTime::currentDateTime());
    prepare(crash, [](const QList<QUrl> &files, const QString &) { saveToDesktop(files); });
}

void send()
{
    QMessageBox *question = DiagnosticsAlerts::sendQuestion();
    // The answer arrives later through the signal, so this is connected before the question is
    // shown at the end of the function.
    QObject::connect(question, &QMessageBox::finished, question, [question] {
        // The choice is read while the box still exists. The box is then deleted through the event
        // loop, since it is still emitting its signal at this point.
        const auto choice = DiagnosticsAlerts::choice(*question);
        question->deleteLater();
        if (choice == DiagnosticsAlerts::SendChoice::cancel) return;
        // Looked up after the answer, so a report that appeared while the question was open is
        // included.
        const std::optional<QUrl> crash = CrashReports::newest(
            CrashReports::directory(), std::nullopt, QDateTime::currentDateTime());
        prepare(crash, [choice](const QList<QUrl> &files, const QString &appVersion) {
            if (choice == DiagnosticsAlerts::SendChoice::saveFile)
                saveToDesktop(files);
            else
                compose(files, QStringLiteral("Kestrin diagnostics (") + appVersion + u')');
        });
    });
    DiagnosticsAlerts::show(question);
}

QString sendQuestionText()
{
    return QStringLiteral("Kestrin will open an email to ") + ProductLinks::supportAddress() +
           QStringLiteral(" with a diagnostics file attached, and the most recent crash report "
                          "if there is one. The diagnostics include your Mac and macOS "
                          "version, Kestrin’s settings and recent activity (including file and "
                          "folder names). Nothing is sent until you send it yourself.");
}

QString mailBody()
{
    // For mail with the files already attached; compose passes it through PlatformNames before
    // use.
    return QStringLiteral("Please describe what happened and what you expected:\n\n\n—\nThe "
                          "attached file contains technical details about your Mac and "
                          "Kestrin’s recent activity, including file and folder names.");
}

QString mailtoBody(const QStringList &names)
{
    // The link made by mailtoUrl carries no attachments, so this text tells the user which files
    // to add by hand.
    return QStringLiteral("Please describe what happened and what you expected:\n\n\n—\nPlease "
                          "attach ") +
           joined(names) + QStringLiteral(" from your Desktop.");
}

QString dragTitle(int count)
{
    // A count of 0 or 1 gives the singular, as in savedTitle.
    return QStringLiteral("Drag the ") +
           (count > 1 ? QStringLiteral("files") : QStringLiteral("file")) +
           QStringLiteral(" into your email");
}

QString dragText(const QStringList &names)
{
    return QStringLiteral("Kestrin opened a new email to ") + ProductLinks::supportAddress() +
           QStringLiteral(" in your email app and saved ") + joined(names) +
           QStringLiteral(" to your Desktop (shown in Finder). Please drag ") +
           (names.size() > 1 ? QStringLiteral("the files") : QStringLiteral("the file")) +
           QStringLiteral(" into the email before sending.");
}

QString savedTitle(int count)
{
    return count > 1 ? QStringLiteral("Diagnostics files saved")
                     : QStringLiteral("Diagnostics file saved");
}

QString savedText(const QStringList &names)
{
    const bool several = names.size() > 1;
    return joined(names) + u' ' + (several ? QStringLiteral("are") : QStringLiteral("is")) +
           QStringLiteral(" on your Desktop (shown in Finder). Please email ") +
           (several ? QStringLiteral("them") : QStringLiteral("it")) + QStringLiteral(" to ") +
           ProductLinks::supportAddress() +
           QStringLiteral(" from any email app, with a few words about what happened.");
}

QUrl mailtoUrl(const QString &subject, const QStringList &names)
{
    // Every reserved character encoded, so that no text can end the field it stands in.
    const auto encode = [](const QString &text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    QUrl url(QStringLiteral("mailto:") + ProductLinks::supportAddress());
    // Both values are encoded before they are joined, so "A & B" goes in as "A%20%26%20B" and the
    // only bare "&" is the one between subject and body. Line breaks in the body become "%0A".
    url.setQuery(QStringLiteral("subject=") + encode(subject) + QStringLiteral("&body=") +
                 encode(mailtoBody(names)));
    return url;
}

std::optional<QString> desktopFolder()
{
    // The configured folder may not exist, so it is checked before use, and the home folder takes
    // its place. None is returned only if that is missing as well.
    if (const auto dir = firstLineOf(QStringLiteral("xdg-user-dir"), {QStringLiteral("DESKTOP")}))
        if (QFileInfo(*dir).isDir()) return *dir;
    const QString home = QDir::homePath();
    if (!home.isEmpty() && QFileInfo(home).isDir()) return home;
    return std::nullopt;
}

QList<QUrl> copyToDesktop(const QList<QUrl> &files)
{
    const std::optional<QString> desktop = desktopFolder();
    // With no folder to copy to, callers go on with the original files in the temporary folder.
    if (!desktop) return files;
    QList<QUrl> out;
    // The result has the same length and order as the input, and each entry points to a file's
    // copy or, if copying failed, to its source, so some entries can lie on the Desktop and others
    // not.
    for (const QUrl &file : files) {
        const QString source = file.toLocalFile();
        const QString target = *desktop + u'/' + QFileInfo(source).fileName();
        // QFile::copy never replaces a file of that name: the source is named instead.
        out.append(QFile::copy(source, target) ? QUrl::fromLocalFile(target) : file);
    }
    return out;
}

void saveToDesktop(const QList<QUrl> &files)
{
    // Everything after this uses the returned list, so the file manager, the log and the message
    // all refer to where the files really are.
    const QList<QUrl> copies = copyToDesktop(files);
    if (platform::Workspace *w = platform::services().workspace) w->reveal(pathsOf(copies));
    const QStringList names = namesOf(copies);
    Log::write(QStringLiteral("diagnostics: saved files=") + Log::list(pathsOf(copies)));
    DiagnosticsAlerts::show(
        DiagnosticsAlerts::message(savedTitle(int(copies.size())), savedText(names)));
}

bool defaultMailAppTakesAttachments()
{
    // xdg-email hands attachments to these clients on their own command lines; with any other
    // it opens a mail link, which drops them.
    const auto handler =
        firstLineOf(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                 QStringLiteral("x-scheme-handler/mailto")});
    // If the query fails, attachments are taken to be impossible and compose uses the mail link.
    if (!handler) return false;
    const QString id = handler->toLower();
    // The handler is the name of a desktop file, often with a prefix or suffix:
    // "org.kde.kmail2.desktop" matches through "kmail". It was put in lower case because the names
    // here are.
    for (const char *client : {"thunderbird", "icedove", "evolution", "kmail"})
        if (id.contains(QLatin1String(client))) return true;
    return false;
}

void compose(const QList<QUrl> &files, const QString &subject)
{
    // This runs xdg-mime and waits for it, so the calling thread, the main one when called from
    // prepare, is held up for that time.
    if (defaultMailAppTakesAttachments()) {
        QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), subject,
                              QStringLiteral("--body"), PlatformNames::onScreen(mailBody())};
        // The option is repeated for each file, and the address comes last as the recipient.
        for (const QUrl &file : files)
            arguments << QStringLiteral("--attach") << file.toLocalFile();
        arguments << ProductLinks::supportAddress();
        // An argument list, never a shell line: no file name can become a command.
        if (QProcess::startDetached(QStringLiteral("xdg-email"), arguments)) {
            // Reaching this means only that xdg-email was started; whether a message window opened
            // is not known here.
            Log::write(QStringLiteral("diagnostics: email composed with attachments"));
            return;
        }
    }
    // Reached when the mail program is not one of the known ones and also when xdg-email cannot be
    // started, so the user gets the files either way.
    const QList<QUrl> copies = copyToDesktop(files);
    if (platform::Workspace *w = platform::services().workspace) {
        // The files are shown as well as the mail opened, because the user has to drag them into
        // the message.
        w->reveal(pathsOf(copies));
        w->openURL(mailtoUrl(subject, namesOf(copies)));
    }
    Log::write(QStringLiteral("diagnostics: email opened; files on the Desktop=") +
               Log::list(pathsOf(copies)));
    const QStringList names = namesOf(copies);
    // Shown even when there is no workspace service to open the mail, since it also names the
    // address and the files.
    DiagnosticsAlerts::show(
        DiagnosticsAlerts::message(dragTitle(int(copies.size())), dragText(names)));
}

} // namespace Diagnostics
