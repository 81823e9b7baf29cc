/*
 * Checks the log file through its bytes on disk: the stamp on a line, rotation by size, order
 * across threads and the escaping of text that could pass for another line. Tests share one file,
 * so the fixture removes it and its old copy first. Each test that writes lines calls flush()
 * before it reads, because a line may not have reached the disk when write() returns.
 */
#include "app/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A file that cannot be opened reads as empty, so a missing log shows up as a failed comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, qsizetype size, char fill)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(size, fill));
}

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Lines still pending from an earlier test must land before the files are removed, or they
        // could turn up in this test's log.
        Log::flush();
        QFile::remove(Log::url());
        QFile::remove(Log::url() + ".1");
    }
};

TEST_F(LogTest, TestRunsWriteToTheTemporaryFolder)
{
    EXPECT_EQ(Log::url(), QDir::tempPath() + "/Kestrin-tests.log");
}

TEST_F(LogTest, FirstLineCreatesTheFileWithUtcTimeOfDayStamp)
{
    Log::write("test: hello=1 ünïcode");
    Log::flush();
    const QString text = QString::fromUtf8(readAll(Log::url()));
    // Anchored at both ends, so the whole file has to be this one line.
    static const QRegularExpression line(R"(^\d\d:\d\d:\d\d\.\d\d\dZ test: hello=1 ünïcode\n$)");
    EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
}

TEST_F(LogTest, RotatesOnlyAboveTheLimitAndReplacesTheOldCopy)
{
    const QString path = Log::url();
    writeBytes(path + ".1", 10, 'o');
    writeBytes(path, Log::maxBytes, 'x');
    // A size equal to the limit must not rotate, so the ten old bytes in the .1 copy survive.
    Log::rotateIfNeeded(path, Log::maxBytes);
    EXPECT_EQ(QFileInfo(path).size(), Log::maxBytes) << "exactly the limit stays";
    EXPECT_EQ(readAll(path + ".1"), QByteArray(10, 'o'));

    // One byte more is enough. No rotation is asked for here, so write() has to do it before
    // adding its line.
    writeBytes(path, Log::maxBytes + 1, 'x');
    Log::write("after: rotation");
    Log::flush();
    EXPECT_EQ(QFileInfo(path + ".1").size(), Log::maxBytes + 1) << "old .1 replaced";
    EXPECT_TRUE(readAll(path).endsWith(" after: rotation\n"));
    EXPECT_EQ(readAll(path).count('\n'), 1) << "the new file holds just that line";
}

TEST_F(LogTest, LinesFromSeveralThreadsAreWholeAndInCallOrder)
{
    constexpr int threads = 6, perThread = 300;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                Log::write(
                    QStringLiteral("t: thread=%1 seq=%2 %3").arg(t).arg(i).arg(QString(50, 'z')));
        });
    for (auto &th : pool)
        th.join();
    Log::write("t: last");
    Log::flush();
    const QList<QByteArray> lines = readAll(Log::url()).split('\n');
    // 6 threads of 300 lines make 1800; the last line and the empty piece after the final line
    // feed bring it to 1802.
    ASSERT_EQ(lines.size(), threads * perThread + 2); // + "last" + the empty tail
    std::vector<int> next(threads, 0);
    // One digit is enough for threads 0 to 5; with more than ten threads the pattern would stop
    // matching.
    static const QRegularExpression re(R"(^\S+ t: thread=(\d) seq=(\d+) z{50}$)");
    for (int i = 0; i < threads * perThread; ++i) {
        const auto m = re.match(QString::fromUtf8(lines[i]));
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        const int t = m.captured(1).toInt();
        // Threads may interleave freely, but within one thread the numbers must run 0, 1, 2
        // without a gap or a repeat.
        EXPECT_EQ(m.captured(2).toInt(), next[t]++) << "per-thread call order";
    }
    // Written after the joins, so it must follow every line of the pool.
    EXPECT_TRUE(lines[threads * perThread].endsWith(" t: last"));
}

// A name with a line break and a time stamp in it must not forge a line of its own, in a
// list or anywhere else in a message; list items cannot close their quotes early either.
TEST_F(LogTest, NoTextForgesALineOrAListItem)
{
    const QString forged = QStringLiteral("a.txt\n09:41:07.532Z move: done");
    const QStringList items{forged, QStringLiteral("b\", \"c"),
                            QStringLiteral("back\\slash\ttab\rret")};
    // In the raw string \n is a backslash and a letter, so the expected text has no real line
    // break.
    EXPECT_EQ(Log::list(items),
              QStringLiteral(
                  R"(["a.txt\n09:41:07.532Z move: done", "b\", \"c", "back\\slash\ttab\rret"])"));
    EXPECT_EQ(Log::list(QList<QUrl>{QUrl::fromLocalFile("/tmp/x\ny")}),
              QStringLiteral(R"(["/tmp/x\ny"])"));
    Log::write("move: to=/tmp files=" + Log::list(items));
    // Outside a list there are no quotes to protect, but line feeds, carriage returns and the
    // Unicode line separator still have to be escaped.
    Log::write("finder: AppleScript error " + forged + QChar(0x2028) + "x\r\ny");
    Log::flush();
    const QList<QByteArray> lines = readAll(Log::url()).split('\n');
    ASSERT_EQ(lines.size(), 3) << "two lines and the final line feed";
    EXPECT_TRUE(lines[1].endsWith(
        R"( finder: AppleScript error a.txt\n09:41:07.532Z move: done\u2028x\r\ny)"))
        << lines[1].toStdString();
    EXPECT_FALSE(lines[0].contains('\r'));
}

TEST_F(LogTest, ALoneSurrogateDropsOnlyThatLine)
{
    // Half of a surrogate pair has no valid UTF-8 form, so this line cannot be written; the next
    // one must still get through.
    Log::write(QString("bad: ") + QChar(0xD800));
    Log::write("good: line");
    Log::flush();
    const QByteArray text = readAll(Log::url());
    EXPECT_EQ(text.count('\n'), 1);
    EXPECT_TRUE(text.endsWith(" good: line\n"));
}

} // namespace
