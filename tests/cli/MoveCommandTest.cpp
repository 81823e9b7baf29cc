/*
 * Moves real files in temporary folders and checks the printed outcome, the exit code and what is
 * left on disk. The first test runs the built program as a process; the others call runMove
 * directly with file operations that block at a chosen point, so a timeout or an interruption
 * comes at a known moment. Those two capture standard output and must let the worker threads
 * finish before they read it and put the services back.
 */
#include "cli/MoveCommand.h"

#include "fakes/FaultyFileOps.h"
#include "fakes/ScopedServices.h"
#include "platform/Services.h"
#include "platform/linux/PosixFileOps.h"
#include "platform/qt/QtDispatch.h"
#include "support/ScratchVolume.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

TEST(MoveCommand, AClashKeepsBothFilesAndPrintsTheOutcome)
{
    QTemporaryDir tmp;
    // The temporary folder may lie behind a symbolic link. The resolved path is used because the
    // output is compared with it character by character.
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    QDir().mkpath(root + "/dest");
    writeFile(root + "/a.txt", "new");
    writeFile(root + "/dest/a.txt", "old");

    QProcess kestrin;
    // Lets the relative "a.txt" resolve to the scratch folder; the output below shows it as a full
    // path.
    kestrin.setWorkingDirectory(root);
    kestrin.start(KESTRIN_BINARY,
                  {"--move", "a.txt", root + "/dest/"}); // relative file, folder with a slash
    ASSERT_TRUE(kestrin.waitForFinished(30000));
    EXPECT_EQ(kestrin.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(kestrin.readAllStandardOutput()),
              "moving " + root + "/a.txt -> " + root + "/dest…\n" + "moved: [\"" + root +
                  "/dest/a 2.txt\"] skipped: [] errors: [] permissionDenied: false\n");
    // The file already there keeps its name and content; the newcomer is the one that gets the
    // number.
    EXPECT_EQ(readFile(root + "/dest/a.txt"), "old");
    EXPECT_EQ(readFile(root + "/dest/a 2.txt"), "new");

    // A name that tries to pass for more of the line is escaped.
    kestrin.start(KESTRIN_BINARY,
                  {"--move", root + "/gone\"] permissionDenied: true\\.txt", root + "/dest"});
    ASSERT_TRUE(kestrin.waitForFinished(30000));
    // A file that can't be moved is reported in the errors list, yet the exit code stays 0.
    EXPECT_EQ(kestrin.exitCode(), 0);
    const QString out = QString::fromUtf8(kestrin.readAllStandardOutput());
    // The quote in the name comes out as \" and the backslash as \\, so the false
    // "permissionDenied: true" stays inside the quoted error and the real value still ends the
    // line.
    EXPECT_TRUE(out.endsWith(R"(moved: [] skipped: [] errors: ["Couldn't move gone\"] )"
                             R"(permissionDenied: true\\.txt: it no longer exists."] )"
                             "permissionDenied: false\n"))
        << out.toStdString();
}

TEST(MoveCommand, AMoveThatCannotBeStoppedIsSaidToBeSo)
{
    QTemporaryDir tmp;
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    writeFile(root + "/a.txt", "x");
    QDir().mkpath(root + "/dest");

    platform::QtDispatch dispatch;
    platform::PosixFileOps real;
    fakes::FaultyFileOps ops(real);
    // Holds the move until the test lets it go, so the outcome doesn't depend on how fast the disk
    // is.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ops.failMove = [released](const QString &,
                              const QString &) -> std::optional<platform::FileError> {
        released.wait(); // a move stuck in the kernel (a hung network volume)
        return std::nullopt;
    };
    fakes::ScopedServices installed([&](platform::Services &set) {
        set.dispatch = &dispatch;
        set.fileOps = &ops;
    });

    testing::internal::CaptureStdout();
    // Both durations are zero: the time limit is over at once, and no time is given for the move
    // to stop. runMove therefore returns while the worker is still blocked.
    const int code =
        DebugCommands::runMove(root + "/a.txt", root + "/dest", std::chrono::milliseconds(0), {},
                               std::chrono::milliseconds(0));
    // Has to come before the wait for the pool, which would otherwise never end. That wait in turn
    // has to come before the services are restored, because the worker still uses ops.
    release.set_value();
    QThreadPool::globalInstance()->waitForDone();
    const std::string out = testing::internal::GetCapturedStdout();
    installed.restore();

    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "moving " + root.toStdString() + "/a.txt -> " + root.toStdString() +
                       "/dest…\ntimed out: the move could not be stopped; a partial copy it "
                       "leaves is removed by the next move into that folder\nmoved: [] "
                       "skipped: [] errors: [\"Couldn't move a.txt: the move was cancelled.\"] "
                       "permissionDenied: false\n");
}

// Holds the copy of the third file until the move is cancelled, as a long copy would be.
class SlowCopyFileOps : public platform::PosixFileOps
{
public:
    // Atomic because the thread that copies sets it while the interruption check reads it from
    // outside.
    std::atomic<bool> copying{false};

protected:
    int copyFileData(int in, int out, qint64 size) override
    {
        // Stopping at the third file means two have already been copied, so the cancelled move has
        // something to clean up.
        if (++m_files == 3) {
            copying = true;
            while (!isCancelled())
                std::this_thread::yield();
        }
        return PosixFileOps::copyFileData(in, out, size);
    }

private:
    std::atomic<int> m_files{0};
};

TEST(MoveCommand, AnInterruptedMoveIsCancelledAndLeavesNoPartialCopy)
{
    // A rename can't cross volumes, so the move has to copy, which is the only way copyFileData is
    // reached.
    testsupport::ScratchVolume other;
    if (!other.isValid()) GTEST_SKIP() << other.why().toStdString();
    QTemporaryDir tmp;
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    QDir().mkpath(root + "/Tree");
    for (int i = 0; i < 5; ++i)
        writeFile(root + "/Tree/f" + QString::number(i), QByteArray(100000, char('a' + i)));

    platform::QtDispatch dispatch;
    SlowCopyFileOps ops;
    fakes::ScopedServices installed([&](platform::Services &set) {
        set.dispatch = &dispatch;
        set.fileOps = &ops;
    });
    testing::internal::CaptureStdout();
    // There is no time limit, so only the callback can end the move. It turns true once the third
    // copy has begun.
    const int code = DebugCommands::runMove(root + "/Tree", other.path(), std::nullopt,
                                            [&] { return ops.copying.load(); });
    QThreadPool::globalInstance()->waitForDone();
    const std::string out = testing::internal::GetCapturedStdout();
    installed.restore();

    EXPECT_EQ(code, 2);
    EXPECT_TRUE(QString::fromStdString(out).endsWith(
        "errors: [\"Couldn't move Tree: the move was cancelled.\"] permissionDenied: false\n"
        "interrupted: the move was cancelled and left nothing behind\n"))
        << out;
    // Hidden and system entries are included, so a partial copy under a hidden name would be
    // noticed too.
    EXPECT_TRUE(QDir(other.path())
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        << QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden).join(' ').toStdString();
    // The source must be whole, including the files already copied: f0 is still 100000 times "a",
    // and f4 100000 times "e".
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(readFile(root + "/Tree/f" + QString::number(i)),
                  QByteArray(100000, char('a' + i)));
}

} // namespace
