/*
 * Checks the one-time copy of settings from an old defaults domain into the current one, first
 * with in-memory fakes and then with real plist files in a temporary directory. Each fixture
 * installs its store as the process-wide defaults service, so runAtLaunch() finds both domains by
 * itself, while migrate() is handed them directly. The flag migratedFromBrisel in the new domain
 * decides whether a later run does anything, so the tests look at that flag, the copied values and
 * the log together.
 */
#include "settings/SettingsMigration.h"

#include "app/Log.h"
#include "fakes/FakeDefaults.h"
#include "fakes/ScopedServices.h"
#include "platform/Services.h"
#include "platform/linux/PlistDefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Flushes first so that lines still pending are in the file before it is read. A log file that
// cannot be opened gives an empty string, so a check that some text is absent also passes when
// nothing was logged at all.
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
        // Pending lines of an earlier test are written out before the file is removed. In the
        // other order they could land in the new file and upset the count of log lines.
        Log::flush();
        QFile::remove(Log::url());
    }
    void TearDown() override { m_installed.reset(); }

    fakes::FakeDefaults store;
    // Bound to the store above, so it must stay declared after it.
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

    // Three of the five old keys are copied: hotKeyCode, folderUsage and highlightColour.
    // hotKeyModifiers is already set to 4096 in the new domain and somethingElse is not listed, so
    // neither counts.
    EXPECT_EQ(SettingsMigration::migrate(*old, now), 3);
    EXPECT_EQ(now.object("hotKeyCode"), QVariant(qlonglong(12)));
    EXPECT_EQ(now.object("hotKeyModifiers"), QVariant(qlonglong(4096)))
        << "the new domain's value stays";
    EXPECT_EQ(now.object("folderUsage"), usage);
    EXPECT_EQ(now.object("highlightColour"), QVariant(qlonglong(3)));
    EXPECT_FALSE(now.object("somethingElse").isValid());
    EXPECT_TRUE(now.boolean("migratedFromBrisel"));

    // A key that appears in the old domain after the first run stays there: the flag set by that
    // run makes the second call return 0.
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
    // Comparing the number of writes also catches a second launch that stores the same flag again,
    // which a look at the values would miss.
    const int writesBefore = now.writes();
    SettingsMigration::runAtLaunch();
    EXPECT_EQ(logText().count("Settings migration"), 1);
    EXPECT_EQ(now.writes(), writesBefore);
}

TEST_F(SettingsMigrationTest, MissingOldDomainOnlyMarksTheMigrationDone)
{
    SettingsMigration::runAtLaunch();
    EXPECT_TRUE(now.boolean("migratedFromBrisel"));
    // The full key list shows that no empty or default values were stored beside the flag.
    EXPECT_EQ(now.keys(), QStringList{"migratedFromBrisel"});
    EXPECT_FALSE(logText().contains("Settings migration"));
}

// The same launch on real settings files.
class SettingsMigrationFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::Services set;
        set.defaults = &store;
        m_installed.emplace(set);
        Log::flush();
        QFile::remove(Log::url());
    }
    void TearDown() override { m_installed.reset(); }
    QString pathOf(const QString &domain) const { return dir.path() + "/" + domain + ".plist"; }
    void write(const QString &domain, const QByteArray &bytes)
    {
        QFile f(pathOf(domain));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString &domain) const
    {
        QFile f(pathOf(domain));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    platform::PlistDefaultsStore store{dir.path()};

private:
    std::optional<fakes::ScopedServices> m_installed;
};

TEST_F(SettingsMigrationFilesTest, ABinaryOldDomainIsMigrated)
{
    // {"hotKeyCode": 12, "customLocations": ["/Users/u/Work"]} in the binary format.
    write("app.brisel.Brisel",
          QByteArray::fromHex("62706c6973743030d2010203045a686f744b6579436f64655f100f637573746f"
                              "6d4c6f636174696f6e73100ca1055d2f55736572732f752f576f726b080d182a"
                              "2c2e000000000000010100000000000000060000000000000000000000000000"
                              "003c"));
    SettingsMigration::runAtLaunch();
    auto now = store.standard();
    EXPECT_EQ(now->object("hotKeyCode"), QVariant(qlonglong(12)));
    EXPECT_EQ(now->stringArray("customLocations"), QStringList{"/Users/u/Work"});
    EXPECT_TRUE(now->boolean("migratedFromBrisel"));
    EXPECT_TRUE(logText().contains("Settings migration from Brisel: 2 keys migrated"));
}

TEST_F(SettingsMigrationFilesTest, AnOldDomainThatCannotBeReadIsTriedAgainLater)
{
    // The XML stops inside the dict, so the old settings exist but cannot be parsed. That differs
    // from a missing domain, which marks the migration as done: here the flag must stay unset, or
    // the next launch would not try again.
    write("app.brisel.Brisel", "<plist><dict><key>hotKeyCode</key>");
    SettingsMigration::runAtLaunch();
    EXPECT_FALSE(store.standard()->boolean("migratedFromBrisel"));
    EXPECT_TRUE(logText().contains("app.brisel.Brisel cannot be read"));
    EXPECT_EQ(read("app.brisel.Brisel"), "<plist><dict><key>hotKeyCode</key>");

    write("app.brisel.Brisel",
          "<plist><dict><key>hotKeyCode</key><integer>12</integer></dict></plist>");
    SettingsMigration::runAtLaunch();
    EXPECT_EQ(store.standard()->object("hotKeyCode"), QVariant(qlonglong(12)));
    EXPECT_TRUE(store.standard()->boolean("migratedFromBrisel"));
}

TEST_F(SettingsMigrationFilesTest, CurrentSettingsThatCannotBeReadBlockTheMigrationWithoutAWrite)
{
    // The last closing tag is misspelt, which makes the whole file unreadable although its values
    // look fine. The old domain holds 40 for the same key, and a migration that took the current
    // settings for empty would replace the user's 12.
    const QByteArray typo = "<plist><dict><key>hotKeyCode</key><integer>12</integer>"
                            "<key>playMoveSound</key><false/></dict></plst>";
    write("app.kestrin.Kestrin", typo);
    write("app.brisel.Brisel",
          "<plist><dict><key>hotKeyCode</key><integer>40</integer></dict></plist>");
    SettingsMigration::runAtLaunch();
    EXPECT_EQ(read("app.kestrin.Kestrin"), typo) << "the user's file is left as it is";
    // The unreadable file must not be moved aside under another name either.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.corrupt-*"}, QDir::Files), QStringList{});
    EXPECT_TRUE(logText().contains("skipped, the current settings cannot be read"));
    EXPECT_FALSE(logText().contains("keys migrated"));
}

} // namespace
