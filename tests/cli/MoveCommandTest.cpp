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

#include <future>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

TEST(MoveCommand, AClashKeepsBothFilesAndPrintsTheOutcome)
{
    QTemporaryDir tmp;
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    QDir().mkpath(root + "/dest");
    writeFile(root + "/a.txt", "new");
    writeFile(root + "/dest/a.txt", "old");

    QProcess kestrin;
    kestrin.setWorkingDirectory(root);
    kestrin.start(KESTRIN_BINARY,
                  {"--move", "a.txt", root + "/dest/"}); // relative file, folder with a slash
    ASSERT_TRUE(kestrin.waitForFinished(30000));
    EXPECT_EQ(kestrin.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(kestrin.readAllStandardOutput()),
              "moving " + root + "/a.txt -> " + root + "/dest…\n" + "moved: [\"" + root +
                  "/dest/a 2.txt\"] skipped: [] errors: [] permissionDenied: false\n");
    EXPECT_EQ(readFile(root + "/dest/a.txt"), "old");
    EXPECT_EQ(readFile(root + "/dest/a 2.txt"), "new");

    // A name that tries to pass for more of the line is escaped.
    kestrin.start(KESTRIN_BINARY,
                  {"--move", root + "/gone\"] permissionDenied: true\\.txt", root + "/dest"});
    ASSERT_TRUE(kestrin.waitForFinished(30000));
    EXPECT_EQ(kestrin.exitCode(), 0);
    const QString out = QString::fromUtf8(kestrin.readAllStandardOutput());
    EXPECT_TRUE(out.endsWith(R"(moved: [] skipped: [] errors: ["Couldn't move gone\"] )"
                             R"(permissionDenied: true\\.txt: it no longer exists."] )"
                             "permissionDenied: false\n"))
        << out.toStdString();
}

TEST(MoveCommand, AMoveThatDoesNotEndInTimeGivesUp)
{
    QTemporaryDir tmp;
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    writeFile(root + "/a.txt", "x");
    QDir().mkpath(root + "/dest");

    platform::QtDispatch dispatch;
    platform::PosixFileOps real;
    fakes::FaultyFileOps ops(real);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ops.failMove = [released](const QString &,
                              const QString &) -> std::optional<platform::FileError> {
        released.wait(); // a move stuck behind a permission prompt
        return std::nullopt;
    };
    fakes::ScopedServices installed([&](platform::Services &set) {
        set.dispatch = &dispatch;
        set.fileOps = &ops;
    });

    testing::internal::CaptureStdout();
    const int code =
        DebugCommands::runMove(root + "/a.txt", root + "/dest", std::chrono::milliseconds(0));
    release.set_value();
    QThreadPool::globalInstance()->waitForDone();
    const std::string out = testing::internal::GetCapturedStdout();
    installed.restore();

    EXPECT_EQ(code, 2);
    // Gave up first; the move, once released, still finished its own line.
    EXPECT_EQ(out, "moving " + root.toStdString() + "/a.txt -> " + root.toStdString() +
                       "/dest…\ntimed out (likely waiting on a permission prompt)\nmoved: [\"" +
                       root.toStdString() +
                       "/dest/a.txt\"] skipped: [] errors: [] permissionDenied: false\n");
}

} // namespace
