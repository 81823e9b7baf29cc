#include "diagnostics/CrashHandler.h"
#include "diagnostics/Diagnostics.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <map>

namespace {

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
    in.logTail = QStringLiteral("09:41:07.532Z flow: start\n09:41:07.900Z panel: shown");
    return in;
}

TEST(DiagnosticsReportTest, FixedInputGivesTheReportByteForByte)
{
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

    DiagnosticsInput empty = sample();
    empty.logTail.clear();
    EXPECT_TRUE(Diagnostics::report(empty).endsWith(
        QStringLiteral("Recent log (last 400 lines)\n(empty)\n")));
}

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
    EXPECT_EQ(only.first(), "c51");
    EXPECT_EQ(Diagnostics::logTail(QStringLiteral("a\n\n\nb\n"), std::nullopt, 400), "a\nb");
    EXPECT_EQ(Diagnostics::logTail(QString(), std::nullopt, 400), "");
    EXPECT_EQ(Diagnostics::logTail(QString(), QStringLiteral("x\ny"), 1), "y");
}

TEST(DiagnosticsReportTest, FileNamesFollowTheFixedPattern)
{
    EXPECT_EQ(Diagnostics::fileName(QDateTime(QDate(2025, 3, 7), QTime(14, 12, 59))),
              "Kestrin-Diagnostics-2025-03-07-1412.txt");
    EXPECT_EQ(Diagnostics::fileName(QDateTime(QDate(2026, 12, 31), QTime(0, 5))),
              "Kestrin-Diagnostics-2026-12-31-0005.txt");

    char name[64];
    CrashHandler::fileName(name, sizeof name, 0);
    EXPECT_STREQ(name, "Kestrin-1970-01-01-000000.crash");
    CrashHandler::fileName(name, sizeof name, 1741356779); // 2025-03-07 14:12:59 UTC
    EXPECT_STREQ(name, "Kestrin-2025-03-07-141259.crash");
    CrashHandler::fileName(name, sizeof name, 951825600); // 2000-02-29 12:00:00 UTC
    EXPECT_STREQ(name, "Kestrin-2000-02-29-120000.crash");
    char small[12];
    EXPECT_EQ(CrashHandler::fileName(small, sizeof small, 0), sizeof small - 1); // cut, ended
    EXPECT_EQ(small[sizeof small - 1], '\0');
    char address[24];
    CrashHandler::hex(address, sizeof address, 0xc2db5);
    EXPECT_STREQ(address, "0x00000000000c2db5");
}

TEST(DiagnosticsTextsTest, OneFileIsSingularTwoArePlural)
{
    const QString one = QStringLiteral("Kestrin-Diagnostics-2025-03-07-1412.txt");
    const QString two = QStringLiteral("Kestrin-2025-03-07-141000.crash");
    const QString address = QStringLiteral(KESTRIN_SUPPORT_ADDRESS);

    EXPECT_EQ(Diagnostics::savedTitle(1), "Diagnostics file saved");
    EXPECT_EQ(Diagnostics::savedTitle(2), "Diagnostics files saved");
    EXPECT_EQ(Diagnostics::savedText({one}),
              one + " is on your Desktop (shown in Finder). Please email it to " + address +
                  " from any email app, with a few words about what happened.");
    EXPECT_EQ(Diagnostics::savedText({one, two}),
              one + " and " + two + " are on your Desktop (shown in Finder). Please email them to " +
                  address + " from any email app, with a few words about what happened.");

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
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Kestrin diagnostics (1.0)");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded),
              Diagnostics::mailtoBody({QStringLiteral("a&body=x.txt"), QStringLiteral("b")}));
    EXPECT_TRUE(Diagnostics::mailtoBody({"a", "b"}).endsWith("Please attach a and b from your Desktop."));
}

TEST(DiagnosticsSystemTest, LocaleAndLanguageComeFromTheEnvironment)
{
    struct Case
    {
        std::map<std::string, QString> env;
        QString locale;
        QString language;
    };
    const Case cases[] = {
        {{{"LANG", "de_DE.UTF-8"}}, "de_DE", "de"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "fr_CA.UTF-8"}}, "fr_CA", "fr"},
        {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "pt_BR:en"}}, "en_GB", "pt"},
        {{{"LC_MESSAGES", "sr_RS.UTF-8@latin"}, {"LANG", "en_US.UTF-8"}}, "sr_RS", "sr"},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, "C", "unknown"},
        {{}, "C", "unknown"},
    };
    for (const Case &c : cases) {
        const auto env = [&c](const char *name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? QString() : it->second;
        };
        EXPECT_EQ(Diagnostics::localeName(env), c.locale);
        EXPECT_EQ(Diagnostics::firstLanguage(env), c.language) << c.locale.toStdString();
    }
}

TEST(DiagnosticsDeliveryTest, CopiesGoToTheDesktopAndAClashKeepsTheSource)
{
    QTemporaryDir root;
    const QString desktop = root.path() + QStringLiteral("/Schreibtisch");
    const QString config = root.path() + QStringLiteral("/config");
    QDir().mkpath(desktop);
    QDir().mkpath(config);
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\n");
    dirs.close();
    // HOME too: were the Desktop not found, the home folder would take the copies.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME"), savedHome = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("HOME", root.path().toUtf8());

    const QString source = root.path() + QStringLiteral("/tmp");
    QDir().mkpath(source);
    const auto make = [](const QString &path, const QByteArray &content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    make(source + "/report.txt", "new");
    make(source + "/Kestrin-1.crash", "crash");
    make(desktop + "/Kestrin-1.crash", "already there");

    const QList<QUrl> copies = Diagnostics::copyToDesktop(
        {QUrl::fromLocalFile(source + "/report.txt"), QUrl::fromLocalFile(source + "/Kestrin-1.crash")});
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    qputenv("HOME", savedHome);

    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0].toLocalFile(), desktop + "/report.txt");
    EXPECT_EQ(copies[1].toLocalFile(), source + "/Kestrin-1.crash");
    QFile kept(desktop + "/Kestrin-1.crash");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "already there");
}

} // namespace
