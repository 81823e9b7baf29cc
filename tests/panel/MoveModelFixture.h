/*
 * Runs a real MoveModel against recorded calls and controlled time. SetUp() installs the fake
 * services, a test fills in `recents` and any hooks it needs, and make() then builds the model
 * from services(). Calls going out of the model end up in the lists and counters below, which the
 * test reads after advancing the time. The test sends search answers back through deliver(). The
 * lists and counters last for the whole test, so a test that makes several models has to clear
 * what it compares.
 */
#pragma once
// A move model on virtual time with recording stand-ins for what it calls out to: searches the
// test answers by hand, recents, jumps, opened folders, sounds and bubbles. Listings and moves
// are real, in a temporary tree, unless a test replaces the mover.

#include "fakes/FakeDefaults.h"
#include "fakes/FaultyFileOps.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "panel/MoveModel.h"
#include "platform/Services.h"
#include "platform/linux/PosixFileOps.h"
#include "search/FolderListing.h"
#include "search/SearchSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace paneltest {

// One search the model asked for. It stays unanswered until deliver() calls the stored completion,
// so a test decides when results arrive and in what order.
struct SearchCall
{
    QString text;
    std::optional<QString> within;
    MoveModelServices::SearchCompletion completion;
};

struct Bubble
{
    QList<QUrl> moved;
    int total = 0;
    QString folderName;
};

class MoveModelTest : public ::testing::Test
{
protected:
    // Starts from the services already in place and replaces only four of them. The virtual time
    // serves as both dispatcher and clock, so timers and timestamps agree.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        platform::Services set = platform::services();
        set.dispatch = &vt;
        set.clock = &vt;
        set.defaults = &defaults;
        set.fileOps = &ops;
        installed.emplace(set);
        // Resolves symbolic links in the temporary path, so that paths built here can be compared
        // as plain text with resolved ones.
        root = QFileInfo(tmp.path()).canonicalFilePath();
    }

    void TearDown() override
    {
        // The model goes first, so that its destructor still runs with the fake services in place.
        model.reset();
        installed.reset();
    }

    // These functions capture the fixture and not the model, so they keep working after a test
    // destroys the model in the middle of a move.
    MoveModelServices services()
    {
        MoveModelServices s;
        s.search = [this](const QString &text, const std::optional<QString> &within,
                          MoveModelServices::SearchCompletion completion) {
            searches.push_back({text, within, std::move(completion)});
        };
        s.cancelSearch = [this] { ++cancels; };
        s.subfolders = [this](const QString &folder) {
            listed.append(folder);
            return FolderListing::subfolders(folder);
        };
        s.move = [this](const QList<QUrl> &files, const QUrl &folder,
                        const Mover::ResolveClash &resolve) {
            ++moves;
            // `mover` is looked up at each call, so a test may set it after make(). `needsKeys`
            // below is different: it is checked once, while the services are being built.
            return mover ? mover(files, folder, resolve) : Mover::move(files, folder, resolve);
        };
        s.askClash = [this](const QUrl &target, bool multiple) {
            clashes.push_back({target, multiple});
            return ClashAnswer{ClashChoice::skip, false};
        };
        s.jump = [this](const DialogTarget &target, const QString &folder) {
            jumps.push_back({target, folder});
        };
        if (needsKeys) {
            s.jumpNeedsKeys = [this](const DialogTarget &target) { return needsKeys(target); };
            s.putOnClipboard = [this](const QString &text) { clipboard.append(text); };
        }
        s.openFolder = [this](const QString &folder, const QString &app) {
            opened.push_back({folder, app});
        };
        s.openerApp = [] {
            return FileManagers::App{QStringLiteral("pcmanfm"), QStringLiteral("PCManFM")};
        };
        s.hotKeyDisplayString = [] { return QStringLiteral("⌃⌥M"); };
        s.appIcon = [this](const QString &name) {
            iconLookups.append(name);
            return QIcon();
        };
        s.playSuccess = [this] { ++sounds; };
        s.showBubble = [this](const QList<QUrl> &moved, int total, const QString &name) {
            bubbles.push_back({moved, total, name});
        };
        return s;
    }

    // Stores the recents before the model is constructed. A second call destroys the earlier
    // model, so references returned before are no longer valid.
    MoveModel &make()
    {
        SearchSettings::setRecentDestinations(recents);
        model = std::make_unique<MoveModel>(services());
        model->onClose = [this] { ++closes; };
        model->onRefocus = [this] { ++refocuses; };
        model->onLower = [this] { ++lowers; };
        model->onRestore = [this] { ++restores; };
        return *model;
    }

    // Typing that settles: the text, then the debounce.
    void type(const QString &text)
    {
        model->setQuery(text);
        vt.advance(0.1);
    }

    static QList<FolderResult> rows(const QStringList &paths)
    {
        QList<FolderResult> out;
        for (const QString &p : paths)
            out.append(FolderResult{p, 0, std::nullopt});
        return out;
    }

    // Answers search number `index` with top-level rows for `paths`.
    void deliver(std::size_t index, const QStringList &paths)
    {
        // A failed check leaves only this helper, not the calling test, which carries on without
        // the results.
        ASSERT_LT(index, searches.size());
        searches[index].completion(rows(paths));
        vt.drain();
    }

    QString at(const QString &rel) const { return root + u'/' + rel; }
    QString dir(const QString &rel) const
    {
        QDir().mkpath(at(rel));
        return at(rel);
    }
    QString file(const QString &rel)
    {
        QDir().mkpath(QFileInfo(at(rel)).path());
        QFile f(at(rel));
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function that returns a QString.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
        return at(rel);
    }
    static QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }
    static bool exists(const QString &path) { return QFileInfo::exists(path); }

    fakes::VirtualTime vt;
    fakes::FakeDefaults defaults;
    platform::PosixFileOps realOps;
    // Wraps `realOps`, which has to be declared above it because members are constructed in order
    // of declaration.
    fakes::FaultyFileOps ops{realOps};
    std::optional<fakes::ScopedServices> installed;
    QTemporaryDir tmp;
    QString root;

    std::unique_ptr<MoveModel> model;
    std::vector<SearchCall> searches;
    int cancels = 0;
    QStringList listed;
    // Counts calls of the mover, not files: moving three files at once adds one.
    int moves = 0;
    std::function<MoveOutcome(const QList<QUrl> &, const QUrl &, const Mover::ResolveClash &)>
        mover;
    std::vector<std::pair<QUrl, bool>> clashes;
    std::vector<std::pair<DialogTarget, QString>> jumps;
    std::function<bool(const DialogTarget &)> needsKeys; // unset: the model is not told
    QStringList clipboard;
    QStringList recents; // stored before each model is made
    std::vector<std::pair<QString, QString>> opened;
    QStringList iconLookups;
    int sounds = 0;
    std::vector<Bubble> bubbles;
    int closes = 0, refocuses = 0, lowers = 0, restores = 0;
};

} // namespace paneltest
