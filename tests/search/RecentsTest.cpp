/*
 * Checks the recent-destinations list at two levels. The pure functions are fed literal paths and
 * a fake existence check; the settings-backed calls run over an in-memory store, a virtual clock
 * and real temporary folders. The stored tests share a fixture that installs its fakes as the
 * platform services before each test, so what add and recordUse write lands in the store that the
 * test then inspects.
 */
#include "search/FolderUsage.h"
#include "search/Recents.h"

#include "fakes/FakeDefaults.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/NotificationCenter.h"
#include "platform/Services.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(Recents, AddingMovesToTheFrontAndCapsAtFive)
{
    QStringList list;
    for (const char *f : {"/A", "/B", "/C", "/D", "/E", "/F"})
        list = Recents::adding(list, f);
    EXPECT_EQ(list, QStringList({"/F", "/E", "/D", "/C", "/B"}));
    // An entry already in the list moves to the front and the others keep their order. The next
    // two cases show that /B/ matches /B, and that an older double of the added path goes as well.
    EXPECT_EQ(Recents::adding({"/A", "/B", "/C"}, "/B"), QStringList({"/B", "/A", "/C"}));
    EXPECT_EQ(Recents::adding({"/A", "/B"}, "/B/"), QStringList({"/B", "/A"}));
    EXPECT_EQ(Recents::adding({"/A", "/B", "/A"}, "/A"), QStringList({"/A", "/B"}));
}

TEST(Recents, ListingSkipsGoneFoldersAndCollapsesMirrors)
{
    // Both /S/w and /T/w exist, so /S/w goes because the mirror maps it to /T/w, not because it is
    // missing. The merged row takes the earlier of the two places.
    const QSet<QString> dirs = {"/A", "/C", "/T", "/T/w", "/S/w"};
    const auto exists = [dirs](const QString &p) { return dirs.contains(p); };
    EXPECT_EQ(Recents::listing({"/A", "/gone", "/C"}, MirrorMap{}, exists),
              QStringList({"/A", "/C"}));
    const MirrorMap mirrors{{MirrorPair{"/S", "/T"}}};
    EXPECT_EQ(Recents::listing({"/A", "/S/w", "/C", "/T/w"}, mirrors, exists),
              QStringList({"/A", "/T/w", "/C"}));
}

// The settings-backed operations, over an in-memory store and real folders.
class StoredRecentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services set;
        set.defaults = &store;
        set.notifications = &centre;
        set.clock = &time;
        set.dispatch = &time;
        installed.emplace(set);
        // The write to the store just below comes after this observer, yet three adds are expected
        // to give exactly 3: writing to the fake store directly is not counted.
        centre.observe(QStringLiteral("AppSettingsDidChange"), nullptr, [this] { ++notified; });
        store.values().setObject("mirroredFolders", QVariantList{}); // no detected pairs
    }
    // installed is declared before the fakes and would be destroyed after them. Resetting it here
    // takes the services down while the objects they point to are alive.
    void TearDown() override { installed.reset(); }
    QString mk(const QString &name)
    {
        const QString p = tmp.path() + "/" + name;
        QDir().mkpath(p);
        return p;
    }

    std::optional<fakes::ScopedServices> installed;
    fakes::FakeDefaults store;
    platform::NotificationCenter centre;
    fakes::VirtualTime time;
    QTemporaryDir tmp;
    int notified = 0;
};

TEST_F(StoredRecentsTest, AddStoresStandardPathsAndListSkipsDeletedOnes)
{
    const QString a = mk("a"), b = mk("b"), c = mk("c");
    Recents::add(a);
    Recents::add(b + "/");
    Recents::add(c);
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(store.values().object("recentDestinations"), QVariant(QVariantList{c, b, a}));
    QDir(b).removeRecursively();
    EXPECT_EQ(Recents::list(), QStringList({c, a}));
    EXPECT_EQ(store.values().object("recentDestinations").toList().size(), 3); // still stored

    // One element that is not a string makes the whole list read as empty, valid a included, so
    // the next add stores c alone.
    store.values().setObject("recentDestinations", QVariantList{a, 42}); // malformed
    EXPECT_TRUE(Recents::list().isEmpty());
    Recents::add(c);
    EXPECT_EQ(store.values().object("recentDestinations"), QVariant(QVariantList{c}));
}

TEST_F(StoredRecentsTest, RecordingAUseGoesToTheMirrorTarget)
{
    const QString copy = mk("copy/Work"), target = mk("main/Work");
    store.values().setObject(
        "mirroredFolders",
        QVariantList{QVariantMap{{"source", tmp.path() + "/copy"}, {"target", tmp.path() + "/main"}}});
    FolderUsage::recordUse(copy + "/");
    time.advance(86400 * 30);
    FolderUsage::recordUse(target);

    // The recents keep both paths while usage is keyed by the mirror target alone. The two recents
    // become one row only when list reads them.
    EXPECT_EQ(store.values().object("recentDestinations"), QVariant(QVariantList{target, copy}));
    const QVariantMap usage = store.values().object("folderUsage").toMap();
    ASSERT_EQ(usage.keys(), QStringList{target});
    const QVariantMap entry = usage.value(target).toMap();
    EXPECT_DOUBLE_EQ(entry.value("count").toDouble(), 1.5); // 1 decayed over a half-life, + 1
    EXPECT_DOUBLE_EQ(entry.value("lastUsed").toDouble(), time.now().toMSecsSinceEpoch() / 1000.0);
    EXPECT_EQ(Recents::list(), QStringList{target});
}

} // namespace
