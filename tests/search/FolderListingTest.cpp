/*
 * Checks which subfolders of a real temporary folder are listed and in what order, how a path is
 * cut into crumbs relative to home, and when two browse states are equal. The listing tests build
 * their trees on disk through a shared fixture, which GoogleTest creates anew for each test, so no
 * tree leaks into the next one. The crumb and state tests compare plain values and need no
 * folders.
 */
#include "search/BrowseState.h"
#include "search/Crumb.h"
#include "search/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace {

class FolderListingTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    // mkpath also makes missing parents and succeeds on a folder that is already there, so calls
    // may come in any order. A failure is reported with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    QString mk(const QString &rel)
    {
        const QString p = tmp.path() + "/" + rel;
        EXPECT_TRUE(QDir().mkpath(p));
        return p;
    }
    QTemporaryDir tmp;
};

TEST_F(FolderListingTest, ListsVisibleFoldersInNaturalOrder)
{
    const QString base = mk("base");
    // The first four names must be left out by the listing itself, with Tool.APP in capitals to
    // show that case does not matter; Archive goes through the exclusions below. The rest fix the
    // order: a before B2 needs case ignored, and B2 before b10 and x9 before x10 need digits
    // compared as numbers.
    for (const char *d : {".git", "Photos.photoslibrary", "Tool.APP", "node_modules", "b10", "B2",
                          "a", "Archive", "x9", "x10"})
        mk(QString("base/") + d);
    QFile file(base + "/file.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A link to a folder is listed under its own path, not its target's; a link to nothing is left
    // out, like the plain file.
    ASSERT_EQ(::symlink((base + "/a").toUtf8().constData(), (base + "/link-to-a").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink((base + "/gone").toUtf8().constData(), (base + "/dangling").toUtf8().constData()), 0);

    const auto ex = SearchScope::Exclusions::make(tmp.path() + "/home", {base + "/Archive"});
    // The trailing separator must not show up in the results as a double one.
    EXPECT_EQ(FolderListing::subfolders(base + "/", ex),
              QStringList({base + "/a", base + "/B2", base + "/b10", base + "/link-to-a",
                           base + "/x9", base + "/x10"}));
}

TEST_F(FolderListingTest, InsideAnExcludedFolderListsNothing)
{
    // The hidden folder is the one being listed, and inner has an ordinary name, so the empty
    // result comes from where the listing starts, not from its children.
    const QString base = mk("base/.hidden");
    mk("base/.hidden/inner");
    EXPECT_TRUE(FolderListing::subfolders(base, SearchScope::Exclusions::make("/nohome", {})).isEmpty());
}

TEST_F(FolderListingTest, UnreadableMissingOrFileListsNothing)
{
    const auto ex = SearchScope::Exclusions::make("/nohome", {});
    EXPECT_TRUE(FolderListing::subfolders(tmp.path() + "/missing", ex).isEmpty());
    QFile file(tmp.path() + "/plain");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(FolderListing::subfolders(tmp.path() + "/plain", ex).isEmpty());

    const QString locked = mk("locked");
    mk("locked/inside");
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::Permissions()));
    if (::geteuid() != 0) {
        EXPECT_TRUE(FolderListing::subfolders(locked, ex).isEmpty());
    } else {
        // Permissions do not stop the superuser: list as an unprivileged user in a child, from
        // inside the temporary folder, beside a readable folder that shows the listing works.
        mk("open/inside");
        // The child is neither owner nor group, so the "other" bits decide what it can list.
        // QTemporaryDir makes its folder for the owner alone, hence the change to it as well.
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                         QFile::ExeOther;
        ASSERT_TRUE(QFile::setPermissions(tmp.path(), all));
        ASSERT_TRUE(QFile::setPermissions(tmp.path() + "/open", all));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The order matters: chdir while still superuser, so that the relative names below
            // need no access to the folders above, then the group before the user, since a process
            // that has given up its user id may no longer change its group.
            if (::chdir(tmp.path().toUtf8().constData()) != 0 || ::setgid(65534) != 0 ||
                ::setuid(65534) != 0)
                ::_exit(100);
            // Both counts travel in one exit status: 1 open and 0 locked give 10, a leak from the
            // locked folder would give 11, and a listing that never works gives 0. The cap of 99
            // keeps results apart from 100, a failed setup. _exit skips destructors, so the child
            // does not remove the parent's temporary folder.
            const auto open = FolderListing::subfolders("open", ex).size();
            const auto closed = FolderListing::subfolders("locked", ex).size();
            ::_exit(int(std::min<qsizetype>(open * 10 + closed, 99)));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 10) << "1 entry from the open folder, none from the locked";
    }
    // Without its owner's access back, the locked folder could not be emptied when the temporary
    // folder is removed.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(Crumb, Trails)
{
    using Trail = QList<Crumb>;
    const QString home = "/Users/u";
    EXPECT_EQ(Crumb::crumbs("/Users/u", home), Trail({{"~", "/Users/u"}}));
    EXPECT_EQ(Crumb::crumbs("/Users/u/", home), Trail({{"~", "/Users/u"}}));
    EXPECT_EQ(Crumb::crumbs("/Users/u/Documents/Work", home),
              Trail({{"~", "/Users/u"}, {"Documents", "/Users/u/Documents"},
                     {"Work", "/Users/u/Documents/Work"}}));
    EXPECT_EQ(Crumb::crumbs("/Volumes/Data", home),
              Trail({{"/", "/"}, {"Volumes", "/Volumes"}, {"Data", "/Volumes/Data"}}));
    // u2 starts with the letters of the home folder but is another folder, so the trail begins at
    // the root instead of "~".
    EXPECT_EQ(Crumb::crumbs("/Users/u2/x", home),
              Trail({{"/", "/"}, {"Users", "/Users"}, {"u2", "/Users/u2"}, {"x", "/Users/u2/x"}}));
    EXPECT_EQ(Crumb::crumbs("/", home), Trail({{"/", "/"}}));
    EXPECT_EQ(Crumb::crumbs("/Users/u/Work", "/Users/u/"), // a home given with a separator
              Trail({{"~", "/Users/u"}, {"Work", "/Users/u/Work"}}));
    EXPECT_EQ((Crumb{"Work", "/Users/u/Work"}).id(), "/Users/u/Work|Work");
    // With no path, the title stands in for it, so the id is still not empty.
    EXPECT_EQ((Crumb{"…", std::nullopt}).id(), "…|…");
}

TEST(BrowseState, EqualityComparesPathAndSnapshot)
{
    BrowseState a{{"/a", "/a/b"}, BrowseSnapshot{{FolderResult{"/x", 0, std::nullopt}}, "q", 1, false}};
    BrowseState b = a;
    EXPECT_EQ(a, b);
    // The copy differs in one field inside the snapshot, so equality has to look at the contents
    // and not just at whether a snapshot is there.
    b.snapshot->selectedIndex = 2;
    EXPECT_NE(a, b);
    b.snapshot.reset();
    EXPECT_NE(a, b);
    EXPECT_EQ(BrowseState{}, (BrowseState{{}, std::nullopt}));
}

} // namespace
