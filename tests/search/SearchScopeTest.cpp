/*
 * Checks where a folder search starts and which folders it leaves out. The scope list is built
 * against real temporary folders, since it depends on what exists on disk, while the exclusion
 * rules are judged on path text alone. The last test runs the variants that take no arguments,
 * which read the same two lists from stored settings and use the real home folder.
 */
#include "search/SearchScope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SearchScope, ScopesStartAtHomeAndDropDuplicatesAndNonFolders)
{
    QTemporaryDir tmp;
    const QString home = tmp.path() + "/home";
    QDir().mkpath(home + "/Projects");
    QDir().mkpath(tmp.path() + "/Shared");
    QFile file(home + "/notes.txt");
    // Opening for writing creates the file, which gives the list below a path that exists without
    // being a folder.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));

    EXPECT_EQ(SearchScope::scopes(home, {}, SearchScope::directoryExists), QStringList{home});

    const QStringList custom = {
        home,                                // the home folder again
        home + "/",                          // ... with a trailing separator
        tmp.path() + "/./home",              // ... with a "." component
        home + "/notes.txt",                 // a file
        tmp.path() + "/missing",             // nothing there
        "",                                  // an empty entry
        tmp.path() + "//Shared/",            // kept, standardised
        home + "/Projects/../Projects",      // kept, standardised
        tmp.path() + "/Shared",              // duplicate of an earlier custom location
    };
    // The first three entries all standardise to home and add nothing. Shared comes before
    // Projects because custom locations keep the order in which they were given, and its later
    // duplicate is dropped.
    EXPECT_EQ(SearchScope::scopes(home, custom, SearchScope::directoryExists),
              QStringList({home, tmp.path() + "/Shared", home + "/Projects"}));
}

TEST(SearchScope, ExclusionRules)
{
    // make drops the empty entry and standardises the rest. The stored /Users/u/Old// becomes
    // /Users/u/Old, and so covers /Users/u/Old/x below.
    const auto ex = SearchScope::Exclusions::make("/Users/u", {"/Users/u/Archive", "", "/Users/u/Old//"});
    EXPECT_EQ(ex.excludedFolders, QStringList({"/Users/u/Archive", "/Users/u/Old"}));
    // Library is excluded as a whole apart from what lies in CloudStorage and com~apple~CloudDocs.
    // Names are compared by whole components, so CloudStorageX gets no exception and LibraryBooks
    // is not taken for Library. The exceptions lift only the Library rule: a hidden folder inside
    // CloudStorage stays excluded.
    const std::pair<const char *, bool> cases[] = {
        {"/Users/u/Projects", false},
        {"/Users/u/Projects/.git/hooks", true},              // hidden component
        {"/Users/u/.config", true},
        {"/Users/u/web/node_modules/pkg", true},
        {"/Users/u/web/node_modules_old", false},
        {"/Users/u/Apps/Tool.APP/Contents", true},          // extension in lower case
        {"/Users/u/Photos Library.photoslibrary", true},
        {"/Users/u/my.app.notes", false},                    // only the last dot counts
        {"/Users/u/Build.Framework", true},
        {"/Users/u/Tool.Kext", true}, // the Kelvin sign lowers to k
        {"/Users/u/v1.2", false},
        {"/Users/u/Library", true},
        {"/Users/u/Library/", true},
        {"/Users/u/Library/Caches", true},
        {"/Users/u/Library/Mobile Documents/com~apple~CloudDocs", false},
        {"/Users/u/Library/Mobile Documents/com~apple~CloudDocs/Work", false},
        {"/Users/u/Library/Mobile Documents/other", true},
        {"/Users/u/Library/Mobile Documents", true},
        {"/Users/u/Library/CloudStorage/Dropbox/Work", false},
        {"/Users/u/Library/CloudStorageX", true},
        {"/Users/u/LibraryBooks", false},
        {"/Users/u/Library/CloudStorage/Dropbox/.cache", true}, // rule 1 still applies
        {"/Users/u/Archive", true},
        {"/Users/u/Archive/2020", true},
        {"/Users/u/Archive 2", false},
        {"/Users/u/Old/x", true},
        {"/Users/u/Library/../Archive", true},                 // judged on the standardised path
        {"/Users/u//Library/", true},
        {"/Users/u/.git/..", false},
        {"/Users/u/x/../.git", true},
        {"/Users/u2/Library", false},
        {"/", false},
    };
    for (const auto &[path, excluded] : cases)
        EXPECT_EQ(ex.isExcluded(QString::fromUtf8(path)), excluded) << path;

    // An empty stored exclusion excludes nothing.
    const auto onlyEmpty = SearchScope::Exclusions::make("/Users/u", {""});
    // An empty entry has to vanish rather than act as a prefix, because every path starts with the
    // empty string.
    EXPECT_TRUE(onlyEmpty.excludedFolders.isEmpty());
    EXPECT_FALSE(onlyEmpty.isExcluded("/Users/u/Work"));
}

TEST(SearchScope, ExclusionEdges)
{
    // A home folder given with a trailing separator still finds its Library.
    EXPECT_TRUE((SearchScope::Exclusions{"/home/u/", {}}).isExcluded("/home/u/Library/Caches"));

    // The root already ends in a slash. Matching on the folder plus another slash would look for
    // // and miss /home/u/Work, so this entry needs to cover every absolute path.
    const auto ex = SearchScope::Exclusions::make("/home/u", {"/"});
    EXPECT_TRUE(ex.isExcluded("/"));
    EXPECT_TRUE(ex.isExcluded("/home/u/Work"));
}

} // namespace

#include "fakes/FakeDefaults.h"
#include "fakes/ScopedServices.h"
#include "platform/Services.h"

namespace {

TEST(SearchScope, CurrentValuesComeFromTheStoredSettings)
{
    // Declared before installed, and so destroyed after it: the services point at this store for
    // as long as they are in place.
    fakes::FakeDefaults store;
    platform::Services set;
    set.defaults = &store;
    fakes::ScopedServices installed(set);

    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/extra");
    // The trailing slash and the second mention of home show that stored locations go through the
    // same clean-up as those passed in directly.
    store.values().setObject("customLocations", QVariantList{tmp.path() + "/extra/", QDir::homePath()});
    store.values().setObject("excludedFolders", QVariantList{"", QDir::homePath() + "/Old/"});
    EXPECT_EQ(SearchScope::scopes(), QStringList({QDir::homePath(), tmp.path() + "/extra"}));
    const auto ex = SearchScope::Exclusions::current();
    EXPECT_EQ(ex.home, QDir::homePath());
    EXPECT_EQ(ex.excludedFolders, QStringList{QDir::homePath() + "/Old"});

    // The 7 is not a string, so the whole list is ignored, the valid Old folder included, and
    // nothing is excluded by setting.
    store.values().setObject("excludedFolders", QVariantList{QDir::homePath() + "/Old", 7});
    EXPECT_TRUE(SearchScope::Exclusions::current().excludedFolders.isEmpty()); // malformed: none
}

} // namespace
