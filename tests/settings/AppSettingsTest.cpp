/*
 * Checks how stored values turn into typed settings and back, over a fake store, notification
 * centre and workspace. The reading tests put raw values straight into the store and expect a
 * default, an empty list or a shortened one where the stored form does not fit. The writing tests
 * go through the setters, then look at both the raw store and the getters, and count the change
 * notifications. A last test covers the detection of the default mirror pair with the file system
 * replaced by a function.
 */
#include "settings/AppSettings.h"

#include "fakes/FakeDefaults.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ScopedServices.h"
#include "platform/NotificationCenter.h"
#include "platform/Services.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

class AppSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The set holds plain pointers to fixture members, so it must be dropped before they are;
        // TearDown does that.
        platform::Services set;
        set.defaults = &store;
        set.notifications = &centre;
        set.workspace = &workspace;
        m_installed.emplace(set);
        // Counts each didChange that reaches this centre, so a test can prove that a write
        // announces itself and a read does not.
        centre.observe(AppSettings::didChange, nullptr, [this] { ++notifications; });
    }
    void TearDown() override
    {
        // Both trees are deleted with all they hold, so that a detected pair cannot leak into the
        // next test. The home folder of the test run must therefore be a disposable one.
        m_installed.reset();
        QDir(QDir::homePath() + "/Tresorit").removeRecursively();
        QDir(QDir::homePath() + "/Library").removeRecursively();
    }

    // Creates the Tresorit folders so that the detected default pair exists.
    MirrorPair makeDetectedPair()
    {
        const QString home = QDir::homePath();
        QDir().mkpath(home + "/Tresorit");
        QDir().mkpath(home + "/Library/CloudStorage/Tresorit-me");
        // The source is the CloudStorage copy and the target the folder in the home folder, the
        // same way round as MirrorMap::defaultPairs returns them.
        return {home + "/Library/CloudStorage/Tresorit-me", home + "/Tresorit"};
    }

    // Goes past the setters, so a test can store types that AppSettings itself would not write.
    void put(const QString &key, const QVariant &value) { store.values().setObject(key, value); }

    fakes::FakeDefaults store;
    platform::NotificationCenter centre;
    fakes::FakeWorkspace workspace;
    // Built from the store above it, so `store` must stay declared first: members are initialised
    // in order of declaration.
    AppSettings settings{store.standard()};
    int notifications = 0;

private:
    std::optional<fakes::ScopedServices> m_installed;
};

TEST_F(AppSettingsTest, EmptyDomainReadsEveryDefault)
{
    // The folders must exist before mirroredFolders() is read, because the expected default is
    // found on disk and is not a constant.
    const MirrorPair detected = makeDetectedPair();
    EXPECT_EQ(settings.hotKeyCode(), 46u);
    EXPECT_EQ(settings.hotKeyModifiers(), 6144u);
    EXPECT_EQ(settings.highlightStyle(), Brand::Style::kestrin);
    EXPECT_TRUE(settings.useFrontDocument());
    EXPECT_TRUE(settings.playMoveSound());
    EXPECT_TRUE(settings.customLocations().isEmpty());
    EXPECT_TRUE(settings.excludedFolders().isEmpty());
    EXPECT_TRUE(settings.folderUsage().isEmpty());
    EXPECT_EQ(settings.mirroredFolders(), std::vector<MirrorPair>{detected});
    EXPECT_FALSE(store.values().object("mirroredFolders").isValid())
        << "the getter never stores the defaults";
}

TEST_F(AppSettingsTest, UnsignedNumbersOutsideTheTypeReadAsTheDefault)
{
    struct Row
    {
        QVariant stored;
        quint32 code;
    };
    // The limits are those of quint32: 4294967295 is the largest value and is kept, while
    // 4294967296 reads as the default instead of wrapping to 0. A double counts only if it is
    // whole, so 12.0 gives 12 but 12.5 does not, and -0.5 must not be cut to 0. A boolean or a
    // numeric string is refused, although QVariant could convert both.
    const Row rows[] = {
        {QVariant(), 46},
        {QVariant(qlonglong(12)), 12},
        {QVariant(12.0), 12},
        {QVariant(qlonglong(0)), 0},
        {QVariant(qlonglong(4294967295LL)), 4294967295u},
        {QVariant(qlonglong(4294967296LL)), 46},
        {QVariant(qlonglong(-1)), 46},
        {QVariant(12.5), 46},
        {QVariant(-0.5), 46},
        {QVariant(1e300), 46},
        {QVariant(std::nan("")), 46},
        {QVariant(true), 46},
        {QVariant(QStringLiteral("12")), 46},
    };
    for (const Row &row : rows) {
        put("hotKeyCode", row.stored);
        put("hotKeyModifiers", row.stored);
        // Both keys hold the same value but have different defaults. A row whose code is 46 was
        // absent or refused, so the modifiers must read 6144; a stored 12 must read 12 for both.
        // This holds only as long as no row stores a valid 46.
        const quint32 mods = row.stored.isValid() && row.code != 46 ? row.code : 6144;
        EXPECT_EQ(settings.hotKeyCode(), row.code) << row.stored.toString().toStdString();
        EXPECT_EQ(settings.hotKeyModifiers(), mods) << row.stored.toString().toStdString();
    }
}

TEST_F(AppSettingsTest, BooleansAndStyleDecodeOnlyTheirOwnType)
{
    struct Row
    {
        QVariant stored;
        bool flag;
    };
    // Both settings default to true, so only a real boolean false may turn them off. The number 0
    // and the string "false" would become false through QVariant::toBool; reading true shows that
    // no such conversion takes place.
    const Row booleans[] = {{QVariant(), true},
                            {QVariant(false), false},
                            {QVariant(true), true},
                            {QVariant(qlonglong(0)), true},
                            {QVariant(QStringLiteral("false")), true}};
    for (const Row &row : booleans) {
        put("useFrontDocument", row.stored);
        put("playMoveSound", row.stored);
        EXPECT_EQ(settings.useFrontDocument(), row.flag) << row.stored.toString().toStdString();
        EXPECT_EQ(settings.playMoveSound(), row.flag) << row.stored.toString().toStdString();
    }

    struct StyleRow
    {
        QVariant stored;
        Brand::Style style;
    };
    // The name must match exactly: another case or a trailing space gives the default style, as
    // does a number.
    const StyleRow styles[] = {{QVariant(), Brand::Style::kestrin},
                               {QVariant(QStringLiteral("system")), Brand::Style::system},
                               {QVariant(QStringLiteral("System")), Brand::Style::kestrin},
                               {QVariant(QStringLiteral("system ")), Brand::Style::kestrin},
                               {QVariant(QStringLiteral("kestrin")), Brand::Style::kestrin},
                               {QVariant(qlonglong(1)), Brand::Style::kestrin}};
    for (const StyleRow &row : styles) {
        put("highlightColour", row.stored);
        EXPECT_EQ(settings.highlightStyle(), row.style) << row.stored.toString().toStdString();
    }
}

TEST_F(AppSettingsTest, StringArraysWithOneBadElementReadAsEmpty)
{
    struct Row
    {
        QVariant stored;
        QStringList expected;
    };
    // One wrong element voids the whole list: "/a" followed by 3 reads as empty, not as "/a"
    // alone. A bare string is not taken as a list of one.
    const Row rows[] = {
        {QVariant(), {}},
        {QVariantList{"/a", "/b"}, {"/a", "/b"}},
        {QVariantList{"/a", qlonglong(3)}, {}},
        {QVariantList{"/a", QVariantList{"/b"}}, {}},
        {QVariant(QStringLiteral("/a")), {}},
    };
    for (const Row &row : rows) {
        put("customLocations", row.stored);
        put("excludedFolders", row.stored);
        EXPECT_EQ(settings.customLocations(), row.expected);
        EXPECT_EQ(settings.excludedFolders(), row.expected);
    }
}

TEST_F(AppSettingsTest, MirroredFoldersFallBackToDetectedPairsOnlyWhenAbsentOrMalformed)
{
    const MirrorPair detected = makeDetectedPair();
    const QVariantMap ab{{"source", "/a"}, {"target", "/b"}};
    const QVariantMap cd{{"source", "/c"}, {"target", "/d"}};
    struct Row
    {
        const char *what;
        QVariant stored;
        std::vector<MirrorPair> expected;
    };
    // Two kinds of damage are told apart. A wrong type anywhere, such as the number 5 as a target,
    // voids the array and brings back the detected pair. An element that merely lacks its target
    // is skipped, so the first and third pairs survive around it. An empty array is a valid value
    // meaning no mirrors, and must not bring the detected pair back.
    const Row rows[] = {
        {"absent", QVariant(), {detected}},
        {"empty array", QVariantList{}, {}},
        {"not an array", QVariant(QStringLiteral("/a")), {detected}},
        {"array holding a string", QVariantList{"/a"}, {detected}},
        {"a dictionary with a number",
         QVariantList{ab, QVariantMap{{"source", "/x"}, {"target", 5}}},
         {detected}},
        {"an element without target",
         QVariantList{ab, QVariantMap{{"source", "/x"}}, cd},
         {{"/a", "/b"}, {"/c", "/d"}}},
        {"extra string keys",
         QVariantList{QVariantMap{{"source", "/a"}, {"target", "/b"}, {"note", "n"}}},
         {{"/a", "/b"}}},
    };
    for (const Row &row : rows) {
        put("mirroredFolders", row.stored);
        EXPECT_EQ(settings.mirroredFolders(), row.expected) << row.what;
    }
}

TEST_F(AppSettingsTest, FolderUsageWithOneBadValueReadsAsEmpty)
{
    const QVariantMap good{{"count", 2.5}, {"lastUsed", 1000.25}};
    // lastUsed is stored in seconds since the epoch with a fraction: 1000.25 s is 1000250 ms.
    const FolderUsageEntry goodEntry{2.5, QDateTime::fromMSecsSinceEpoch(1000250, Qt::UTC)};
    struct Row
    {
        const char *what;
        QVariant stored;
        FolderUsageTable expected;
    };
    // A value of the wrong type empties the whole table, the good "/a" included. An entry whose
    // types are right but which cannot be used, with a time of 1e300 seconds or with no time at
    // all, is dropped alone and "/a" stays.
    const Row rows[] = {
        {"absent", QVariant(), {}},
        {"one entry", QVariantMap{{"/a", good}}, {{"/a", goodEntry}}},
        {"integer numbers",
         QVariantMap{{"/a", QVariantMap{{"count", qlonglong(3)}, {"lastUsed", qlonglong(60)}}}},
         {{"/a", FolderUsageEntry{3, QDateTime::fromSecsSinceEpoch(60, Qt::UTC)}}}},
        {"a value that is a string", QVariantMap{{"/a", good}, {"/b", "often"}}, {}},
        {"an inner string",
         QVariantMap{{"/a", good}, {"/b", QVariantMap{{"count", "2"}, {"lastUsed", 1.0}}}},
         {}},
        {"lastUsed beyond any date",
         QVariantMap{{"/a", good}, {"/b", QVariantMap{{"count", 1.0}, {"lastUsed", 1e300}}}},
         {{"/a", goodEntry}}},
        {"count without lastUsed",
         QVariantMap{{"/a", good}, {"/b", QVariantMap{{"count", 1.0}}}},
         {{"/a", goodEntry}}},
        {"not a dictionary", QVariantList{good}, {}},
    };
    for (const Row &row : rows) {
        put("folderUsage", row.stored);
        EXPECT_EQ(settings.folderUsage(), row.expected) << row.what;
    }
}

TEST_F(AppSettingsTest, EveryWriteStoresItsFormThenNotifiesOnce)
{
    QVariant seenAtNotification;
    // This observer reads the store from inside the notification, so it sees "system" only if the
    // value was stored first. It refers to a local variable, so nothing may post didChange after
    // the test body ends.
    centre.observe(AppSettings::didChange, nullptr,
                   [&] { seenAtNotification = store.values().object("highlightColour"); });
    settings.setHighlightStyle(Brand::Style::system);
    EXPECT_EQ(seenAtNotification, QVariant(QStringLiteral("system")))
        << "stored before the notification";
    EXPECT_EQ(settings.highlightStyle(), Brand::Style::system);
    settings.setHighlightStyle(Brand::Style::kestrin);
    EXPECT_EQ(store.values().object("highlightColour"), QVariant(QStringLiteral("kestrin")));

    const FolderUsageTable usage{
        {"/w", FolderUsageEntry{1.75, QDateTime::fromMSecsSinceEpoch(1781000000123, Qt::UTC)}}};
    const std::vector<MirrorPair> pairs{{"/m/1", "/t/1"}, {"/m/2", "/t/2"}};
    const std::vector<std::function<void()>> writes = {
        [&] { settings.setCustomLocations({"/x"}); },
        [&] { settings.setExcludedFolders({"/y", "/z"}); },
        [&] { settings.setMirroredFolders(pairs); },
        [&] { settings.setUseFrontDocument(false); },
        [&] { settings.setPlayMoveSound(false); },
        [&] { settings.setFolderUsage(usage); },
        [&] { settings.setFolderOpener("pcmanfm"); },
        [&] { settings.setRecentDestinations({"/1"}); },
        [&] { settings.setHotKeyCode(0); },
        [&] { settings.setHotKeyModifiers(4096); },
    };
    // The two style changes above were counted as well, so the count starts again here. The ten
    // writes below must then give exactly ten notifications.
    notifications = 0;
    for (const auto &write : writes)
        write();
    EXPECT_EQ(notifications, int(writes.size()));

    EXPECT_EQ(settings.customLocations(), QStringList{"/x"});
    EXPECT_EQ(settings.excludedFolders(), (QStringList{"/y", "/z"}));
    EXPECT_EQ(settings.mirroredFolders(), pairs);
    // A QVariantMap returns its keys sorted, so this comparison does not depend on the order of
    // writing and also proves that no third key is stored.
    EXPECT_EQ(store.values().object("mirroredFolders").toList().at(0).toMap().keys(),
              (QStringList{"source", "target"}));
    EXPECT_FALSE(settings.useFrontDocument());
    EXPECT_FALSE(settings.playMoveSound());
    EXPECT_EQ(settings.folderUsage(), usage);
    // The raw form is checked too: 1781000000123 ms must be stored as 1781000000.123 seconds, with
    // the milliseconds kept as the fraction.
    EXPECT_EQ(store.values()
                  .object("folderUsage")
                  .toMap()
                  .value("/w")
                  .toMap()
                  .value("lastUsed")
                  .toDouble(),
              1781000000.123);
    EXPECT_EQ(settings.folderOpener(), "pcmanfm");
    EXPECT_EQ(settings.hotKeyCode(), 0u);
    EXPECT_EQ(settings.hotKeyModifiers(), 4096u);
}

TEST_F(AppSettingsTest, RecentDestinationsKeepTheFirstFive)
{
    // The cut happens on writing: the store itself holds only "/1" to "/5", from the front of the
    // list. The shorter list afterwards replaces the stored one and is not merged with it.
    settings.setRecentDestinations({"/1", "/2", "/3", "/4", "/5", "/6", "/7"});
    EXPECT_EQ(store.values().stringArray("recentDestinations"),
              (QStringList{"/1", "/2", "/3", "/4", "/5"}));
    settings.setRecentDestinations({"/1", "/2"});
    EXPECT_EQ(store.values().stringArray("recentDestinations"), (QStringList{"/1", "/2"}));
}

TEST_F(AppSettingsTest, FolderOpenerDefaultIsFixedAtTheFirstReadWithoutNotifying)
{
    EXPECT_EQ(settings.folderOpener(), "com.apple.finder");
    // The getter stores the default it has just worked out, unlike the one for mirrored folders.
    // That stored value is why installing another file manager below changes nothing, and why the
    // count of notifications must still be 0.
    EXPECT_EQ(store.values().string("folderOpener"), "com.apple.finder");
    workspace.installed = {"spacefm"};
    EXPECT_EQ(settings.folderOpener(), "com.apple.finder")
        << "a later installation does not change it";
    EXPECT_EQ(notifications, 0);

    store.values().remove("folderOpener");
    // With the key removed, the next read chooses again. "thunar" wins although "spacefm" stands
    // before it here, so the preference does not come from the order of this list.
    workspace.installed = {"spacefm", "thunar", "com.apple.finder"};
    EXPECT_EQ(settings.folderOpener(), "thunar") << "the first in the known order";

    store.values().remove("folderOpener");
    platform::services().workspace = nullptr;
    EXPECT_EQ(settings.folderOpener(), "com.apple.finder") << "no workspace to ask";
}

TEST_F(AppSettingsTest, SharedInstanceFollowsTheInstalledStore)
{
    // The shared instance and the fixture's `settings` work on the same store, so what one writes
    // the other reads.
    AppSettings::shared().setHotKeyCode(7);
    EXPECT_EQ(settings.hotKeyCode(), 7u);
    fakes::FakeDefaults other;
    // The shared instance must look up the store at each use: after the swap it reads the empty
    // `other` and gives the default 46 instead of the 7 it stored before. Setting the pointer to
    // null next also means that no pointer to the local `other` is left behind.
    platform::services().defaults = &other;
    EXPECT_EQ(AppSettings::shared().hotKeyCode(), 46u);
    platform::services().defaults = nullptr;
    EXPECT_EQ(AppSettings::shared().hotKeyCode(), 46u) << "no store: every key reads as absent";
}

TEST(MirrorMapDefaultPairs, TresoritCopyInCloudStorage)
{
    const QString home = "/Users/u";
    const auto existsAll = [](const QString &p) {
        return p == "/Users/u/Tresorit" || p == "/Users/u/Library/CloudStorage/Tresorit-a";
    };
    const auto noHomeFolder = [](const QString &p) {
        return p == "/Users/u/Library/CloudStorage/Tresorit-a";
    };
    const auto firstMissing = [](const QString &p) {
        return p == "/Users/u/Tresorit" || p == "/Users/u/Library/CloudStorage/Tresorit-b";
    };
    // "Tresorit-b" comes first here on purpose. `existsAll` knows only the folder of "Tresorit-a"
    // and still gives a pair, while `firstMissing` knows only that of "Tresorit-b" and gives none.
    // Together they show that the first name in sorted order is picked, and only then checked for
    // existence.
    const QStringList names{"Tresorit-b", "Tresorit-a", "Dropbox"};
    EXPECT_EQ(MirrorMap::defaultPairs(home, names, existsAll),
              (std::vector<MirrorPair>{
                  {"/Users/u/Library/CloudStorage/Tresorit-a", "/Users/u/Tresorit"}}));
    // The cloud folder alone is not enough: the target in the home folder must exist too.
    EXPECT_TRUE(MirrorMap::defaultPairs(home, names, noHomeFolder).empty());
    EXPECT_TRUE(MirrorMap::defaultPairs(home, names, firstMissing).empty())
        << "only the first name counts";
    EXPECT_TRUE(MirrorMap::defaultPairs(home, {"Dropbox", "tresorit-a"}, existsAll).empty());
}

} // namespace
