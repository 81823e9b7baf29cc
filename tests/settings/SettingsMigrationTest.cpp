#include "settings/SettingsMigration.h"

#include "app/Log.h"
#include "fakes/FakeDefaults.h"
#include "fakes/ScopedServices.h"
#include "platform/Services.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace {

QString logText()
{
    Log::flush();
    QFile f(Log::url());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class SettingsMigrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services set;
        set.defaults = &store;
        m_installed.emplace(set);
        Log::flush();
        QFile::remove(Log::url());
    }
    void TearDown() override { m_installed.reset(); }

    fakes::FakeDefaults store;
    fakes::FakeDomain &now = store.values();

private:
    std::optional<fakes::ScopedServices> m_installed;
};

TEST_F(SettingsMigrationTest, CopiesOnlyListedKeysTheNewDomainLacksUnchanged)
{
    auto old = store.addDomain("app.brisel.Brisel");
    const QVariant usage = QVariantMap{{"/a", QVariantMap{{"count", 1.0}, {"lastUsed", 5.0}}}};
    old->setObject("hotKeyCode", qlonglong(12));
    old->setObject("hotKeyModifiers", qlonglong(256));
    old->setObject("folderUsage", usage);
    old->setObject("highlightColour", qlonglong(3)); // copied whatever its type
    old->setObject("somethingElse", "not listed");
    now.setObject("hotKeyModifiers", qlonglong(4096));

    EXPECT_EQ(SettingsMigration::migrate(*old, now), 3);
    EXPECT_EQ(now.object("hotKeyCode"), QVariant(qlonglong(12)));
    EXPECT_EQ(now.object("hotKeyModifiers"), QVariant(qlonglong(4096)))
        << "the new domain's value stays";
    EXPECT_EQ(now.object("folderUsage"), usage);
    EXPECT_EQ(now.object("highlightColour"), QVariant(qlonglong(3)));
    EXPECT_FALSE(now.object("somethingElse").isValid());
    EXPECT_TRUE(now.boolean("migratedFromBrisel"));

    old->setObject("excludedFolders", QVariantList{"/x"});
    EXPECT_EQ(SettingsMigration::migrate(*old, now), 0) << "once only";
    EXPECT_FALSE(now.object("excludedFolders").isValid());
}

TEST_F(SettingsMigrationTest, LaunchLogsTheCountEvenForNoKeysAndThenNeverAgain)
{
    auto old = store.addDomain("app.brisel.Brisel");
    SettingsMigration::runAtLaunch();
    EXPECT_TRUE(logText().endsWith("Settings migration from Brisel: 0 keys migrated\n"))
        << logText().toStdString();
    EXPECT_TRUE(now.boolean("migratedFromBrisel"));

    old->setObject("hotKeyCode", qlonglong(1));
    const int writesBefore = now.writes();
    SettingsMigration::runAtLaunch();
    EXPECT_EQ(logText().count("Settings migration"), 1);
    EXPECT_EQ(now.writes(), writesBefore);
}

TEST_F(SettingsMigrationTest, MissingOldDomainOnlyMarksTheMigrationDone)
{
    SettingsMigration::runAtLaunch();
    EXPECT_TRUE(now.boolean("migratedFromBrisel"));
    EXPECT_EQ(now.keys(), QStringList{"migratedFromBrisel"});
    EXPECT_FALSE(logText().contains("Settings migration"));
}

} // namespace
