/*
 * Checks the diagnostics report and its way to the user: the text, the log lines in it, the file
 * names, the messages, the mail link, the copies on the Desktop and the preparation of the files.
 * Text functions are called directly with fixed input. Tests that touch the system point HOME,
 * XDG_CONFIG_HOME or TMPDIR at temporary folders and put them back, since the environment is
 * shared by the whole process. Fakes replace the workspace, defaults, clock and queues; with the
 * fake queues, prepared files arrive after the virtual time is drained. Alerts are found among the
 * visible top-level windows and closed again.
 */
#include "diagnostics/Diagnostics.h"
#include "diagnostics/CrashHandler.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <map>

namespace {

// Fixed values for the report. The switches are mixed and one count is zero, so that "on", "off"
// and "0" all appear in the output.
DiagnosticsInput sample()
{
    DiagnosticsInput in;
    in.appVersion = QStringLiteral("1.2.0");
    in.build = QStringLiteral("42");
    in.macOS = QStringLiteral("Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64");
    in.model = QStringLiteral("ThinkPad X1");
    in.architecture = QStringLiteral("x86_64");
    in.locale = QStringLiteral("de_DE");
    in.language = QStringLiteral("de");
    in.accessibility = QStringLiteral("granted");
    in.fullDiskAccess = QStringLiteral("not applicable on Linux");
    in.finderAutomation = QStringLiteral("unknown");
    in.loginItem = true;
    in.hotkey = QStringLiteral("Ctrl+Alt+M");
    in.searchLocations = 3;
    in.excludedFolders = 0;
    in.mirroredFolders = 12;
    in.moveFrontDocument = false;
    in.playSound = true;
    in.automaticUpdates = QStringLiteral("off");
    // No line feed at the end: the report adds the last one itself.
    in.logTail = QStringLiteral("09:41:07.532Z flow: start\n09:41:07.900Z panel: shown");
    return in;
}

TEST(DiagnosticsReportTest, FixedInputGivesTheReportByteForByte)
{
    // The labels are fixed text: "macOS" and "Mac" stay even when the values describe a Linux
    // machine. Version and build share a line, as do model and architecture.
    const QByteArray expected = "Kestrin diagnostics\n"
                                "\n"
                                "App\n"
                                "Version: 1.2.0 (42)\n"
                                "\n"
                                "System\n"
                                "macOS: Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64\n"
                                "Mac: ThinkPad X1 (x86_64)\n"
                                "Locale: de_DE\n"
                                "Language: de\n"
                                "\n"
                                "Permissions\n"
                                "Accessibility: granted\n"
                                "Full Disk Access: not applicable on Linux\n"
                                "Finder automation: unknown\n"
                                "Open at login: on\n"
                                "\n"
                                "Settings (counts only)\n"
                                "Hotkey: Ctrl+Alt+M\n"
                                "Custom search locations: 3\n"
                                "Excluded folders: 0\n"
                                "Mirrored folders: 12\n"
                                "Move front document: off\n"
                                "Play sound: on\n"
                                "Automatic update checks: off\n"
                                "\n"
                                "Recent log (last 400 lines)\n"
                                "09:41:07.532Z flow: start\n"
                                "09:41:07.900Z panel: shown\n";
    EXPECT_EQ(Diagnostics::report(sample()).toUtf8(), expected);

    // Without log lines the section says so instead of ending after its heading.
    DiagnosticsInput empty = sample();
    empty.logTail.clear();
    EXPECT_TRUE(Diagnostics::report(empty).endsWith(
        QStringLiteral("Recent log (last 400 lines)\n(empty)\n")));
}

// Gives "c1\nc2\n" for prefix "c" and count 2. The closing line feed leaves an empty piece when
// the text is split, which must not take up a place in the tail.
QString numbered(const QString &prefix, int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += prefix + QString::number(i) + u'\n';
    return text;
}

TEST(DiagnosticsReportTest, LogTailTakesTheRestFromThePreviousLog)
{
    // 10 current lines and 1,000 previous ones: the last 390 previous, then the 10.
    const QStringList tail =
        Diagnostics::logTail(numbered(QStringLiteral("c"), 10), numbered(QStringLiteral("p"), 1000))
            .split(u'\n');
    // The limit is 400 when none is passed. The 10 current lines leave room for 390, and the last
    // 390 of 1,000 start at 1,000 - 390 + 1 = 611.
    ASSERT_EQ(tail.size(), 400);
    EXPECT_EQ(tail.first(), "p611");
    EXPECT_EQ(tail.at(389), "p1000");
    EXPECT_EQ(tail.at(390), "c1");
    EXPECT_EQ(tail.last(), "c10");

    // A long current log needs nothing of the previous one; empty lines never count.
    const QStringList only =
        Diagnostics::logTail(numbered(QStringLiteral("c"), 450), QStringLiteral("p1\n"))
            .split(u'\n');
    EXPECT_EQ(only.size(), 400);
    // 450 - 400 = 50 lines are cut from the start, so the tail begins with the 51st.
    EXPECT_EQ(only.first(), "c51");
    // The lines are joined again without a line feed at the end.
    EXPECT_EQ(Diagnostics::logTail(QStringLiteral("a\n\n\nb\n"), std::nullopt, 400), "a\nb");
    EXPECT_EQ(Diagnostics::logTail(QString(), std::nullopt, 400), "");
    // With a limit of 1 and nothing in the current log, the last line of the previous log fills
    // the place.
    EXPECT_EQ(Diagnostics::logTail(QString(), QStringLiteral("x\ny"), 1), "y");
}

TEST(DiagnosticsReportTest, FileNamesFollowTheFixedPattern)
{
    // The name stops at the minute and the seconds are cut, not rounded: 14:12:59 gives 1412.
    EXPECT_EQ(Diagnostics::fileName(QDateTime(QDate(2025, 3, 7), QTime(14, 12, 59))),
              "Kestrin-Diagnostics-2025-03-07-1412.txt");
    EXPECT_EQ(Diagnostics::fileName(QDateTime(QDate(2026, 12, 31), QTime(0, 5))),
              "Kestrin-Diagnostics-2026-12-31-0005.txt");

    // The crash handler's version writes into a buffer of the caller, takes seconds since 1970 and
    // gives UTC with the seconds included.
    char name[64];
    CrashHandler::fileName(name, sizeof name, 0);
    EXPECT_STREQ(name, "Kestrin-1970-01-01-000000.crash");
    CrashHandler::fileName(name, sizeof name, 1741356779); // 2025-03-07 14:12:59 UTC
    EXPECT_STREQ(name, "Kestrin-2025-03-07-141259.crash");
    // A leap day in a century year: 2000 is divisible by 400 and so has a 29 February.
    CrashHandler::fileName(name, sizeof name, 951825600); // 2000-02-29 12:00:00 UTC
    EXPECT_STREQ(name, "Kestrin-2000-02-29-120000.crash");
    // 12 bytes hold 11 characters and the closing NUL, here "Kestrin-197". The result is the
    // length written, not the length the full name would have had.
    char small[12];
    EXPECT_EQ(CrashHandler::fileName(small, sizeof small, 0), sizeof small - 1); // cut, ended
    EXPECT_EQ(small[sizeof small - 1], '\0');
    // The address is padded to 16 digits; with "0x" and the closing NUL that takes 19 of the 24
    // bytes.
    char address[24];
    CrashHandler::hex(address, sizeof address, 0xc2db5);
    EXPECT_STREQ(address, "0x00000000000c2db5");
}

TEST(DiagnosticsTextsTest, OneFileIsSingularTwoArePlural)
{
    const QString one = QStringLiteral("Kestrin-Diagnostics-2025-03-07-1412.txt");
    const QString two = QStringLiteral("Kestrin-2025-03-07-141000.crash");
    // Taken from the build setting, so the expected texts follow whatever address the program was
    // built with.
    const QString address = QStringLiteral(KESTRIN_SUPPORT_ADDRESS);

    EXPECT_EQ(Diagnostics::savedTitle(1), "Diagnostics file saved");
    EXPECT_EQ(Diagnostics::savedTitle(2), "Diagnostics files saved");
    EXPECT_EQ(Diagnostics::savedText({one}),
              one + " is on your Desktop (shown in Finder). Please email it to " + address +
                  " from any email app, with a few words about what happened.");
    // Two names change more than the noun: "is" becomes "are" and "it" becomes "them", so the
    // sentences are compared whole.
    EXPECT_EQ(Diagnostics::savedText({one, two}),
              one + " and " + two +
                  " are on your Desktop (shown in Finder). Please email them to " + address +
                  " from any email app, with a few words about what happened.");

    EXPECT_EQ(Diagnostics::dragTitle(1), "Drag the file into your email");
    EXPECT_EQ(Diagnostics::dragTitle(2), "Drag the files into your email");
    EXPECT_EQ(Diagnostics::dragText({one}),
              "Kestrin opened a new email to " + address + " in your email app and saved " + one +
                  " to your Desktop (shown in Finder). Please drag the file into the email "
                  "before sending.");
    EXPECT_EQ(Diagnostics::dragText({one, two}),
              "Kestrin opened a new email to " + address + " in your email app and saved " + one +
                  " and " + two +
                  " to your Desktop (shown in Finder). Please drag the files into the email "
                  "before sending.");
    // Just the beginning is compared; the rest of the question can change without breaking this
    // test.
    EXPECT_TRUE(Diagnostics::sendQuestionText().startsWith("Kestrin will open an email to " +
                                                           address + " with a diagnostics"));
}

TEST(DiagnosticsTextsTest, TheMailLinkKeepsEveryNameInsideItsField)
{
    // A file name with "&body=" must not become a field of its own.
    const QUrl url = Diagnostics::mailtoUrl(QStringLiteral("Kestrin diagnostics (1.0)"),
                                            {QStringLiteral("a&body=x.txt"), QStringLiteral("b")});
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), KESTRIN_SUPPORT_ADDRESS);
    // The query is split at each unescaped "&" before anything is decoded, just as a mail
    // application would do it.
    const QUrlQuery query(url);
    // Two items, subject and body. Left unescaped, the "&" in the file name would start a second
    // body field and make three.
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Kestrin diagnostics (1.0)");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded),
              Diagnostics::mailtoBody({QStringLiteral("a&body=x.txt"), QStringLiteral("b")}));
    EXPECT_TRUE(
        Diagnostics::mailtoBody({"a", "b"}).endsWith("Please attach a and b from your Desktop."));
}

// The variables are passed in as a lookup function, so the cases run without changing the
// environment of the process.
TEST(DiagnosticsSystemTest, LocaleAndLanguageComeFromTheEnvironment)
{
    struct Case
    {
        std::map<std::string, QString> env;
        QString locale;
        QString language;
    };
    // LC_ALL goes before LANG, and so does LC_MESSAGES. The encoding and a modifier such as
    // "@latin" are cut off. LANGUAGE changes the language but not the locale, and the first entry
    // of its list counts: "pt_BR:en" gives "pt". Under the C locale LANGUAGE is ignored, and with
    // nothing set the locale is C.
    const Case cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, "de_DE", "de"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "fr_CA.UTF-8"}}, "fr_CA", "fr"},
        {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "pt_BR:en"}}, "en_GB", "pt"},
        {{{"LC_MESSAGES", "sr_RS.UTF-8@latin"}, {"LANG", "en_US.UTF-8"}}, "sr_RS", "sr"},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, "C", "unknown"},
        {{}, "C", "unknown"},
    };
    for (const Case &c : cases) {
        // A variable missing from the case gives a null string, standing for one that is not set.
        const auto env = [&c](const char *name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? QString() : it->second;
        };
        EXPECT_EQ(Diagnostics::localeName(env), c.locale);
        EXPECT_EQ(Diagnostics::firstLanguage(env), c.language) << c.locale.toStdString();
    }
}

// A home of its own whose Desktop is named in its XDG user dirs, for the length of a test.
class ScopedDesktop
{
public:
    // The old values are read before the body replaces them. For a variable that is not set
    // qgetenv gives a null array, which the destructor relies on.
    ScopedDesktop() : m_config(qgetenv("XDG_CONFIG_HOME")), m_home(qgetenv("HOME"))
    {
        // Not named "Desktop", so a copy can land here only if the folder is looked up in
        // user-dirs.dirs and not guessed from the home folder.
        desktop = root.path() + QStringLiteral("/Schreibtisch");
        source = root.path() + QStringLiteral("/tmp");
        const QString config = root.path() + QStringLiteral("/config");
        for (const QString &dir : {desktop, source, config})
            QDir().mkpath(dir);
        // Closed when the constructor ends, so the entry is on disk before a test asks for the
        // Desktop.
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\n");
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        // HOME too: were the Desktop not found, the home folder would take the copies.
        qputenv("HOME", root.path().toUtf8());
    }
    ~ScopedDesktop()
    {
        // A variable that was not set is removed again, because an empty value is not the same as
        // none.
        if (m_config.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_config);
        qputenv("HOME", m_home);
    }
    // The file is closed on return, so its content is complete when the caller uses the URL.
    QUrl make(const QString &path, const QByteArray &content) const
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return QUrl::fromLocalFile(path);
    }

    QTemporaryDir root;
    QString desktop;
    QString source;

private:
    QByteArray m_config;
    QByteArray m_home;
};

TEST(DiagnosticsDeliveryTest, CopiesGoToTheDesktopAndAClashKeepsTheSource)
{
    ScopedDesktop home;
    const QUrl report = home.make(home.source + "/report.txt", "new");
    const QUrl crash = home.make(home.source + "/Kestrin-1.crash", "crash");
    // Same name as the crash report but other content, to tell afterwards whether it was
    // overwritten.
    home.make(home.desktop + "/Kestrin-1.crash", "already there");

    const QList<QUrl> copies = Diagnostics::copyToDesktop({report, crash});
    // The result keeps the number and order of the input. Where a copy could not be made, the
    // source URL takes its place, so the caller still has a file to show for each entry.
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0].toLocalFile(), home.desktop + "/report.txt");
    EXPECT_EQ(copies[1], crash);
    QFile kept(home.desktop + "/Kestrin-1.crash");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "already there");
}

TEST(DiagnosticsDeliveryTest, WithoutAMailAppThatTakesAttachmentsTheUserIsAskedToDragThem)
{
    ScopedDesktop home;
    // The answer depends on the default mail application of the machine, and this test covers just
    // the way without attachments.
    if (Diagnostics::defaultMailAppTakesAttachments())
        GTEST_SKIP() << "this machine's mail application takes attachments";
    // Declared before the services that point to it, so it is destroyed after they have been put
    // back.
    fakes::FakeWorkspace workspace;
    fakes::ScopedServices installed([&](platform::Services &s) { s.workspace = &workspace; });
    const QUrl report = home.make(home.source + "/Kestrin-Diagnostics-2026-06-01-1200.txt", "r");
    const QUrl crash = home.make(home.source + "/Kestrin-1.crash", "c");

    // Copies both files to the Desktop, reveals the copies, opens a mail link and shows the alert.
    // The alert does not block: the call returns while it is still open.
    Diagnostics::compose({report, crash}, QStringLiteral("Kestrin crash report (1.0 build 1.0)"));

    const QStringList copies{home.desktop + "/Kestrin-Diagnostics-2026-06-01-1200.txt",
                             home.desktop + "/Kestrin-1.crash"};
    // One call with both copies, not one call for each file, and the paths are those on the
    // Desktop rather than the sources.
    EXPECT_EQ(workspace.revealed, std::vector<QStringList>{copies});
    ASSERT_EQ(workspace.openedURLs.size(), 1u);
    const QUrlQuery query(workspace.openedURLs[0]);
    // The subject passed to compose reaches the link unchanged, brackets and spaces included.
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded),
              "Kestrin crash report (1.0 build 1.0)");
    EXPECT_TRUE(query.queryItemValue("body", QUrl::FullyDecoded)
                    .endsWith("Please attach Kestrin-Diagnostics-2026-06-01-1200.txt and "
                              "Kestrin-1.crash from your Desktop."));
    // The alert is not handed back by compose, so it is searched for among the open windows.
    QMessageBox *alert = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) alert = box;
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Drag the files into your email");
    EXPECT_TRUE(alert->informativeText().contains("Please drag the files into the email"));
    // An alert left open could be found by a later test that searches in the same way.
    alert->close();
}

} // namespace

namespace {

// Runs the preparation with fake defaults and with one virtual time serving as both clock and
// queues, so nothing happens until a test drains it. The fakes are declared before m_installed:
// they exist when the services are pointed at them and are destroyed after the services are
// restored. TMPDIR is saved first because the tests change it.
class DiagnosticsPrepareTest : public ::testing::Test
{
protected:
    DiagnosticsPrepareTest()
        : m_tmp(qgetenv("TMPDIR")), m_installed([this](platform::Services &s) {
              s.defaults = &store;
              s.dispatch = &time;
              s.clock = &time;
          })
    {
    }
    ~DiagnosticsPrepareTest() override
    {
        if (m_tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_tmp);
    }

    fakes::FakeDefaults store;
    fakes::VirtualTime time;
    QTemporaryDir root;

private:
    QByteArray m_tmp;
    fakes::ScopedServices m_installed;
};

TEST_F(DiagnosticsPrepareTest, TheReportComesFirstAndTheCrashReportCopySecond)
{
    // The folder for the prepared files is made below TMPDIR, so everything written here goes away
    // with the temporary folder.
    qputenv("TMPDIR", root.path().toUtf8());
    QFile crash(root.path() + QStringLiteral("/Kestrin-2026-05-31-080000.crash"));
    ASSERT_TRUE(crash.open(QIODevice::WriteOnly));
    crash.write("Reason: SIGSEGV (signal 11)\n");
    // Closed before the call, so the report is on disk in full when it is copied.
    crash.close();

    // Optional, so that "not answered yet" differs from an answer with an empty list.
    std::optional<QList<QUrl>> files;
    QString version;
    Diagnostics::prepare(QUrl::fromLocalFile(crash.fileName()),
                         [&](const QList<QUrl> &made, const QString &appVersion) {
                             files = made;
                             version = appVersion;
                         });
    EXPECT_FALSE(files) << "the work is done on a queue, the answer on the main queue";
    // Runs the queued work and then the answer that this work posts to the main queue.
    time.drain();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 2);
    const QFileInfo report(files->at(0).toLocalFile());
    EXPECT_TRUE(report.fileName().startsWith("Kestrin-Diagnostics-"));
    // The files get a folder of their own below TMPDIR instead of lying loose in it. The crash
    // report is copied there under its old name.
    EXPECT_TRUE(report.absolutePath().startsWith(root.path() + "/KestrinDiagnostics-"));
    EXPECT_EQ(QFileInfo(files->at(1).toLocalFile()).fileName(), "Kestrin-2026-05-31-080000.crash");
    EXPECT_EQ(QFileInfo(files->at(1).toLocalFile()).absolutePath(), report.absolutePath());
    EXPECT_EQ(version, KESTRIN_VERSION);
    QFile text(report.filePath());
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    // The literals are joined by the compiler, which works because KESTRIN_VERSION is itself a
    // string literal.
    EXPECT_TRUE(text.readAll().startsWith("Kestrin diagnostics\n\nApp\nVersion: " KESTRIN_VERSION));
}

TEST_F(DiagnosticsPrepareTest, AFailureShowsTheAlertAndCallsNothing)
{
    // The temporary folder is a file: no folder can be made in it.
    const QString blocked = root.path() + QStringLiteral("/not-a-folder");
    // Opening for writing is enough to create the file; it stays empty.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("TMPDIR", blocked.toUtf8());

    bool called = false;
    // No crash report is passed, so the report alone is being prepared and the folder is what
    // fails.
    Diagnostics::prepare(std::nullopt,
                         [&](const QList<QUrl> &, const QString &) { called = true; });
    // Both the failing work and the alert wait in the queue until here.
    time.drain();
    EXPECT_FALSE(called);
    QMessageBox *alert = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) alert = box;
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Couldn’t send diagnostics");
    // What follows the colon is the reason for the failure, which can differ between systems, so
    // it is not compared.
    EXPECT_TRUE(
        alert->informativeText().startsWith("Kestrin couldn’t prepare the diagnostics file: "));
    alert->close();
}

} // namespace
