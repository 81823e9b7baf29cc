/*
 * Checks how crash reports are recognised, chosen, offered after launch and given function names.
 * The choice is tested on lists made in memory against a fixed time, so the edges of the time
 * window are exact. The offer tests use real files with set dates, a fake defaults domain for the
 * last date seen, and a replacement for CrashReports::present that keeps the answer callback until
 * the test calls it. The last test lets the running test executable play the crashed program, so
 * its build ID and offsets are real.
 */
#include "diagnostics/CrashReports.h"

#include "app/Log.h"
#include "fakes/FakeDefaults.h"
#include "fakes/LogLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// No file is behind the URL: the choice works from the name and date given here.
CrashReports::Entry entry(const QString &name, std::optional<QDateTime> modified)
{
    return {name, QUrl::fromLocalFile(QStringLiteral("/reports/") + name), modified};
}

TEST(CrashReportsTest, OnlyKestrinReportsCount)
{
    // A name needs "Kestrin" with a dash or underscore at the start and ".crash" or ".ips" at the
    // end, both in this exact case. Nothing is required in between, so "Kestrin-.ips" counts.
    const std::pair<const char *, bool> cases[] = {
        {"Kestrin-2026-05-30-101500.crash", true},
        {"Kestrin_2026-05-30-101500_host.ips", true},
        {"Kestrin-.ips", true},
        {"Kestrin.ips", false},        // no dash or underscore
        {"kestrin-2026.crash", false}, // case-sensitive
        {"Other-2026.crash", false},   // another application
        {"Kestrin-2026.crash.txt", false},
        {"Kestrin-2026.IPS", false},
        {"Kestrin-2026.diag", false},
    };
    for (const auto &[name, counts] : cases)
        EXPECT_EQ(CrashReports::isReportName(QString::fromUtf8(name)), counts) << name;
}

TEST(CrashReportsTest, NewestKeepsTheThirtyDayWindowAndTheLowerBound)
{
    // 30 days are 30 × 86,400 = 2,592,000 seconds.
    const QDateTime exactly30 = kNow.addSecs(-2592000);
    const QDateTime past30 = kNow.addSecs(-2592001);
    // Exactly 30 days still counts; a second more does not.
    EXPECT_EQ(CrashReports::newest({entry("Kestrin-a.crash", exactly30)}, std::nullopt, kNow),
              QUrl::fromLocalFile("/reports/Kestrin-a.crash"));
    EXPECT_FALSE(CrashReports::newest({entry("Kestrin-a.crash", past30)}, std::nullopt, kNow));
    // An older lower bound does not widen the window: a report of 31 days ago stays out although
    // it is later than a bound one year back.
    EXPECT_FALSE(CrashReports::newest({entry("Kestrin-a.crash", kNow.addDays(-31))},
                                      kNow.addYears(-1), kNow));
    // A date in the future qualifies.
    EXPECT_TRUE(
        CrashReports::newest({entry("Kestrin-a.crash", kNow.addDays(2))}, std::nullopt, kNow));

    // `since` is a strict lower bound; an unreadable date and other names are skipped.
    const QDateTime t = kNow.addDays(-1);
    // With t as the bound, "old" is 10 seconds too early and "at" equals the bound, so both drop
    // out. "later" is one millisecond past it and wins; the entry of the other application has a
    // newer date but the wrong name.
    const QList<CrashReports::Entry> entries{
        entry("Kestrin-old.crash", t.addSecs(-10)), entry("Kestrin-at.ips", t),
        entry("Kestrin-nodate.crash", std::nullopt), entry("Other-new.crash", kNow),
        entry("Kestrin-later.ips", t.addMSecs(1))};
    EXPECT_EQ(CrashReports::newest(entries, t, kNow),
              QUrl::fromLocalFile("/reports/Kestrin-later.ips"));
    // Raising the bound to the date of the newest report leaves nothing, which is what stops a
    // report already seen from coming back.
    EXPECT_FALSE(CrashReports::newest(entries, t.addMSecs(1), kNow));
    EXPECT_EQ(CrashReports::newest(entries, std::nullopt, kNow),
              QUrl::fromLocalFile("/reports/Kestrin-later.ips"));

    // Of two with the same date, the first in the listing wins, whichever it is.
    EXPECT_EQ(CrashReports::newest({entry("Kestrin-b.crash", t), entry("Kestrin-a.crash", t)},
                                   std::nullopt, kNow),
              QUrl::fromLocalFile("/reports/Kestrin-b.crash"));
    // The same two entries swapped, to show that the name does not decide the tie.
    EXPECT_EQ(CrashReports::newest({entry("Kestrin-a.crash", t), entry("Kestrin-b.crash", t)},
                                   std::nullopt, kNow),
              QUrl::fromLocalFile("/reports/Kestrin-a.crash"));
    // This overload takes a folder; one that does not exist gives no report rather than an error.
    EXPECT_FALSE(CrashReports::newest(QStringLiteral("/nonexistent/reports"), std::nullopt, kNow));
}

// Stands in for the question to the user. The replacement is stored in a variable shared by the
// whole process and captures this fixture, so TearDown has to put the old one back before the
// fixture is gone.
class CrashOfferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = CrashReports::present;
        CrashReports::present = [this](const QUrl &report, std::function<void(bool)> done) {
            offered.append(report);
            // Kept instead of called, so that a test can look at the stored date between the offer
            // and the answer.
            decideWith = std::move(done);
        };
    }
    void TearDown() override { CrashReports::present = saved; }

    // Creates a report whose modification date is the given one, which is the date the offer goes
    // by.
    QString report(const QString &name, const QDateTime &modified)
    {
        const QString path = dir.path() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Process: Kestrin\n");
        f.flush(); // a later flush would date the file now
        EXPECT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
        return path;
    }

    QTemporaryDir dir;
    fakes::FakeDomain defaults{QStringLiteral("app.kestrin.Kestrin")};
    QList<QUrl> offered;
    std::function<void(bool)> decideWith;
    CrashReports::Present saved;
};

TEST_F(CrashOfferTest, TheFirstCheckStoresNowAndOffersNothing)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    report("Kestrin-1.crash", now.addSecs(-60));
    // The report is a minute old and well inside the window, yet with no stored date there is no
    // telling whether it is new. The check just sets the starting point for later launches.
    CrashReports::offerAfterLaunch(defaults, dir.path(), now);
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(defaults.object(CrashReports::lastSeenKey).toDateTime(), now);

    // A value that is not a date counts as none.
    defaults.setObject(CrashReports::lastSeenKey, QStringLiteral("yesterday"));
    CrashReports::offerAfterLaunch(defaults, dir.path(), now);
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(defaults.object(CrashReports::lastSeenKey).toDateTime(), now);
}

TEST_F(CrashOfferTest, TheNewestReportIsOfferedOnceAndItsDateStoredWhicheverTheAnswer)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Two reports are later than this date and inside the window; the one of 40 days ago fails on
    // both counts.
    const QDateTime seen = now.addDays(-3);
    defaults.setObject(CrashReports::lastSeenKey, seen);
    report("Kestrin-older.crash", now.addDays(-2));
    const QString newer = report("Kestrin_newer.ips", now.addDays(-1));
    report("Kestrin-ancient.crash", now.addDays(-40));

    fakes::LogLines log;
    CrashReports::offerAfterLaunch(defaults, dir.path(), now);
    // Fatal on failure, since the next line reads the first element and the callback called
    // further down is set by the offer.
    ASSERT_EQ(offered.size(), 1);
    ASSERT_EQ(offered.first().toLocalFile().toStdString(), newer.toStdString());
    EXPECT_EQ(log.lines("crash report"), QStringList{"crash report found; offering to send it"});
    // Nothing is stored until the user answers.
    EXPECT_EQ(defaults.object(CrashReports::lastSeenKey).toDateTime(), seen);

    // Declining stores the date just as accepting would be expected to, so a refusal is not asked
    // again. The expected date is read back from the file, because a file system may keep times
    // less finely than QDateTime.
    decideWith(false);
    EXPECT_EQ(defaults.object(CrashReports::lastSeenKey).toDateTime(),
              QFileInfo(newer).lastModified());
    EXPECT_EQ(log.lines("crash report").value(1), "crash report declined");

    // Neither the same report nor the older one comes again; the stored date stays.
    offered.clear();
    // The stored date is that of the newer report. As the bound is strict, that report is excluded
    // along with the one a day older.
    const QVariant stored = defaults.object(CrashReports::lastSeenKey);
    CrashReports::offerAfterLaunch(defaults, dir.path(), now);
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(defaults.object(CrashReports::lastSeenKey), stored);
}

// Kept out of line so that it stays a function with its own address. It is not called here: its
// address goes into the report and its name is expected back.
[[gnu::noinline]] int symbolicatedTarget(int x)
{
    return x * 3 + 1;
}

TEST(CrashSymbolsTest, FramesOfTheSameBuildGetTheirFunctionNames)
{
    // A program that cannot be started also gives a non-zero result, so a missing tool skips the
    // test instead of failing it.
    if (QProcess::execute(QStringLiteral("addr2line"), {QStringLiteral("--version")}) != 0)
        GTEST_SKIP() << "addr2line is not installed (scripts/install-deps)";
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void *>(&symbolicatedTarget), &info), 0);
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QString id = CrashReports::buildId(self);
    ASSERT_EQ(id.size(), 40);
    // Subtracting the load address gives an offset that stays the same wherever the program is
    // loaded: a function at 0x555555560010 in a module loaded at 0x555555554000 has offset 0xc010.
    const auto offset = quint64(reinterpret_cast<quintptr>(&symbolicatedTarget) -
                                reinterpret_cast<quintptr>(info.dli_fbase));
    // The first 16 is the field width, the second the number base.
    const QString hex = QStringLiteral("0x%1").arg(offset, 16, 16, QLatin1Char('0'));
    const QString name = QFileInfo(self).fileName();

    QTemporaryDir dir;
    // Writes a report with two frames but a module line for the first one alone, so the build of
    // "elsewhere.so" is unknown.
    const auto write = [&](const QString &file, const QString &buildId) {
        const QString path = dir.path() + u'/' + file;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("Reason: SIGSEGV (signal 11)\n\nBacktrace (crashing thread):\n0   " + name +
                 " + " + hex + "\n1   elsewhere.so + 0x0000000000001000\n\nModules:\n" + name +
                 "  " + buildId + "  " + self + "\n")
                    .toUtf8());
        f.flush();
        f.setFileTime(kNow, QFileDevice::FileModificationTime);
        return path;
    };
    const QString same = write(QStringLiteral("Kestrin-same.crash"), id);
    ASSERT_TRUE(CrashReports::symbolicate(same));
    QFile f(same);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The name has to follow on the same line as the frame, as the dot does not match a line feed.
    // The frame text is escaped because its plus sign and dots mean something else in a pattern.
    EXPECT_TRUE(text.contains(QRegularExpression(
        "\n0   " + QRegularExpression::escape(name + " + " + hex) + "  .*symbolicatedTarget")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("1   elsewhere.so + 0x0000000000001000\n"));
    EXPECT_EQ(QFileInfo(same).lastModified(), kNow); // the crash's date stays
    EXPECT_FALSE(CrashReports::symbolicate(same));   // once only

    // A module rebuilt since the crash names nothing: its offsets mean other code now.
    const QString other = write(QStringLiteral("Kestrin-other.crash"), QString(40, u'0'));
    // The build ID in this report has the usual length but is not that of the file on disk, so the
    // frame must stay unnamed and the report must say why.
    CrashReports::symbolicate(other);
    QFile g(other);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QString otherText = QString::fromUtf8(g.readAll());
    EXPECT_FALSE(otherText.contains("symbolicatedTarget"));
    EXPECT_TRUE(otherText.contains("Not named (another build on disk now): " + name));
}

} // namespace
