// The model on the application's own operations: the real folder search over the real folder
// index (virtual time), and listings, moves and the clash question on the real queues, where the
// worker thread hops to the main thread to ask.

#include "fakes/FakeDefaults.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "panel/MoveModel.h"
#include "platform/Services.h"
#include "platform/folderindex/FolderIndex.h"
#include "platform/linux/PosixFileOps.h"
#include "platform/qt/QtDispatch.h"
#include "platform/qt/SystemClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

// Returns the path even when creating it failed. The expectation records the failure but does not
// stop the test.
QString makeDir(const QString &path)
{
    EXPECT_TRUE(QDir().mkpath(path));
    return path;
}

QString makeFile(const QString &path)
{
    // Opening a file for writing does not create the folders above it, so they are made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // Opening for writing is enough to create the file, and it stays empty.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return path;
}

TEST(MoveModelWiring, TypingSearchesTheRealIndex)
{
    const QString home = QDir::homePath();
    const QString invoices = makeDir(home + "/Work/Invoices");
    makeDir(home + "/Work/Photos");
    fakes::VirtualTime vt;
    fakes::FakeDefaults defaults;
    // Starts from the services already installed and replaces only the ones this test controls.
    platform::Services set = platform::services();
    set.dispatch = &vt;
    set.clock = &vt;
    set.defaults = &defaults;
    fakes::ScopedServices installed(set);
    defaults.values().setObject("mirroredFolders", QVariantList());
    folderindex::FolderIndex::Options options;
    options.home = home;
    options.trackChanges = false;
    {
        // The inner scope settles the lifetimes: the model is declared after the index and so
        // destroyed before it, and both go before the services and the virtual time.
        folderindex::FolderIndex index(options);
        set.metadataIndex = &index;
        // The set is installed a second time, now that it holds the index.
        platform::install(set);

        MoveModel model;
        model.setQuery("invo");
        // Lets the 0.1 s typing wait run out. The drain then runs the work that the search queued.
        vt.advance(0.1);
        vt.drain();
        ASSERT_FALSE(model.resultsAreStale());
        // "invo" matches Invoices but neither Work nor Photos, so exactly one row is expected.
        ASSERT_EQ(model.results().size(), 1);
        EXPECT_EQ(model.results().first().url, invoices);
        EXPECT_EQ(model.selectedURL(), QUrl::fromLocalFile(invoices));
    }
}

class MoveModelRealQueues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services set = platform::services();
        set.dispatch = &dispatch;
        set.clock = &clock;
        set.defaults = &defaults;
        set.fileOps = &fileOps;
        installed.emplace(set);
        home = QDir::homePath();
    }
    void TearDown() override { installed.reset(); }

    // A bounded wait for background work to hand its answer to the main thread.
    template <typename Done> bool waitFor(Done done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000) {
            // The worker's question and its answer reach the main thread as events, so waiting
            // without processing them would never end the move.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        // Asks once more, so that an answer from the last round before the 10 s limit still
        // counts.
        return done();
    }

    platform::QtDispatch dispatch;
    platform::SystemClock clock;
    fakes::FakeDefaults defaults;
    platform::PosixFileOps fileOps;
    std::optional<fakes::ScopedServices> installed;
    QString home;
};

TEST_F(MoveModelRealQueues, ListingAndMoveWithAClashQuestion)
{
    const QString projects = makeDir(home + "/Projects");
    const QString target = makeDir(projects + "/Target");
    // The target already holds a file of the same name, which is what causes the clash.
    makeFile(target + "/doc.txt");
    const QString doc = makeFile(home + "/Inbox/doc.txt");

    MoveModelServices services = MoveModelServices::standard();
    std::thread::id askedOn;
    // Answers the clash without a window and notes which thread was asked.
    services.askClash = [&](const QUrl &, bool) {
        askedOn = std::this_thread::get_id();
        return ClashAnswer{ClashChoice::keepBoth, false};
    };
    MoveModel model(services);
    int closes = 0;
    model.onClose = [&] { ++closes; };
    model.setFiles({QUrl::fromLocalFile(doc)}, std::nullopt, std::nullopt);

    model.enter(QUrl::fromLocalFile(projects));
    ASSERT_TRUE(waitFor([&] { return !model.isLoading(); }));
    // Projects holds only Target, so the listing has one result.
    ASSERT_EQ(model.results().size(), 1);
    // After entering a folder the here row is selected, so one step down reaches Target.
    model.moveSelection(1);
    ASSERT_EQ(model.selectedURL(), QUrl::fromLocalFile(target));

    model.moveToSelected();
    // Holds at once, because the end of the move can only be seen after events are processed in
    // the wait below.
    EXPECT_TRUE(model.isBusy());
    ASSERT_TRUE(waitFor([&] { return !model.isBusy(); }));
    // The move runs on a worker, but the question has to be asked on the main thread, which is the
    // one running this test.
    EXPECT_EQ(askedOn, std::this_thread::get_id());
    // Keeping both puts a number before the suffix, so doc.txt arrives as "doc 2.txt" and the
    // source is gone.
    EXPECT_TRUE(QFileInfo::exists(target + "/doc 2.txt"));
    EXPECT_FALSE(QFileInfo::exists(doc));
    EXPECT_EQ(closes, 1);
}

} // namespace
