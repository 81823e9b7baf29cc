// "--search" as a whole process over a temporary home folder.
#include "cli/SearchCommand.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Outcome
{
    QString out, err;
    int code = -1;
};

// Runs the built executable to its end. Cache and config folders sit below the given home too, so
// two calls with the same home share one index and the real home of whoever runs the tests is left
// alone.
Outcome kestrinSearch(const QString &home, const QString &text)
{
    QProcess kestrin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    kestrin.setProcessEnvironment(env);
    kestrin.start(KESTRIN_BINARY, {"--search", text});
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in this function.
    EXPECT_TRUE(kestrin.waitForFinished(60000));
    return {QString::fromUtf8(kestrin.readAllStandardOutput()),
            QString::fromUtf8(kestrin.readAllStandardError()), kestrin.exitCode()};
}

} // namespace

TEST(SearchCommand, printsThirtyRowsThenTheCountAndBuildsTheIndexOnlyOnce)
{
    QTemporaryDir tmp;
    // Symbolic links in the temporary path are resolved first, because the rows below are compared
    // as text with paths built from home.
    const QString home = QFileInfo(tmp.path()).canonicalFilePath();
    // Two digits with a leading zero, 00 to 43, make text order the same as number order.
    for (int i = 0; i < 44; ++i)
        QDir().mkpath(home + QStringLiteral("/Reports %1").arg(i, 2, 10, QLatin1Char('0')));
    // The 45th match lies inside the first folder and is expected right below it, indented by four
    // spaces.
    QDir().mkpath(home + "/Reports 00/Reports inside");

    const Outcome first = kestrinSearch(home, "reports");
    EXPECT_EQ(first.code, 0);
    QStringList lines = first.out.split('\n');
    ASSERT_EQ(lines.size(), 32) << first.out.toStdString(); // 30 rows, the count, the last line feed
    EXPECT_EQ(lines.at(0), home + "/Reports 00");
    EXPECT_EQ(lines.at(1), "    " + home + "/Reports 00/Reports inside");
    EXPECT_EQ(lines.at(2), home + "/Reports 01");
    // The count covers the matches, 44 + 1 = 45, not the 30 rows printed.
    EXPECT_EQ(lines.at(30), "(45 results)");
    EXPECT_EQ(lines.at(31), "");
    EXPECT_TRUE(first.err.contains("building the folder index")) << first.err.toStdString();

    // The persisted index answers the next run: no build, the same listing.
    const Outcome second = kestrinSearch(home, "reports");
    EXPECT_EQ(second.out, first.out);
    EXPECT_FALSE(second.err.contains("building")) << second.err.toStdString();
}

TEST(SearchCommand, outputListsAtMostThirtyRowsWithGroupedOnesIndented)
{
    QList<FolderResult> results;
    // The second field is 0 for even and 1 for odd numbers, and 1 is what indents a row.
    for (int i = 0; i < 31; ++i)
        results.append({QStringLiteral("/h/%1").arg(i), i % 2, std::nullopt});
    const QStringList lines = DebugCommands::searchOutput(results);
    ASSERT_EQ(lines.size(), 31);
    EXPECT_EQ(lines.at(0), "/h/0");
    EXPECT_EQ(lines.at(1), "    /h/1");
    // Index 29 is the last row allowed; "/h/30" is dropped but still counted.
    EXPECT_EQ(lines.at(29), "    /h/29");
    EXPECT_EQ(lines.at(30), "(31 results)");
    EXPECT_EQ(DebugCommands::searchOutput({}), QStringList{"(0 results)"});
}
