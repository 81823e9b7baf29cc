// The settings window over a settings file that a person edits by hand while it is open, and
// over folder names that look like markup or run right to left.

#include "settings/SettingsWindowController.h"

#include "fakes/FakeHotKeyRegistrar.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/NotificationCenter.h"
#include "platform/linux/PlistDefaultsStore.h"
#include "settings/AppSettings.h"
#include "settings/HotKeyText.h"
#include "settings/SettingsNSWindow.h"
#include "settings/SettingsVM.h"

#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The body is inserted as it is, so it must be whole key and value pairs, with markup characters
// already escaped.
QByteArray plist(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "</dict>\n</plist>\n";
}

// Every text item under `item`, shown or not.
void collectTexts(QQuickItem *item, QList<QQuickItem *> &out)
{
    if (!item) return;
    // Matching by the start of the class name is needed because types derived in QML carry a
    // suffix after it. The prefix also takes in QQuickTextInput and QQuickTextEdit, so text in
    // editable fields is found as well.
    if (QByteArray(item->metaObject()->className()).startsWith("QQuickText") &&
        item->property("text").isValid())
        out.append(item);
    for (QQuickItem *child : item->childItems()) collectTexts(child, out);
}

class SettingsBadInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, but TearDown still runs;
        // resetting an empty optional there does no harm.
        ASSERT_TRUE(dir.isValid());
        m_installed.emplace([this](platform::Services &s) {
            s.defaults = &store;
            s.notifications = &centre;
            s.workspace = &workspace;
            s.hotKeyRegistrar = &registrar;
            s.loginItems = &login;
            s.dispatch = &time;
            s.clock = &time;
        });
    }
    void TearDown() override
    {
        // The controller goes first, while the services that its window and view model work with
        // are still installed.
        controller.reset();
        m_installed.reset();
    }

    QString path() const { return store.pathFor(platform::PlistDefaultsStore::standardName); }
    // Writes the file as an editor would, then makes sure its time differs from the last read.
    void editByHand(const QByteArray &bytes)
    {
        QThread::msleep(20); // file times, not timers: the store tells edits apart by them
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is closed when `f` goes out of scope, so the bytes are written out before the
        // caller refreshes.
        f.write(bytes);
    }
    QByteArray onDisk() const
    {
        QFile f(path());
        // A file that cannot be opened reads as empty, which makes the comparisons with the edited
        // text fail.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QList<QQuickItem *> texts()
    {
        QList<QQuickItem *> out;
        collectTexts(controller->window()->contentItem(), out);
        return out;
    }

    QTemporaryDir dir;
    platform::PlistDefaultsStore store{dir.path()};
    platform::NotificationCenter centre;
    fakes::FakeWorkspace workspace;
    fakes::FakeHotKeyRegistrar registrar;
    fakes::FakeLoginItems login;
    fakes::VirtualTime time;
    // Built together with the fixture, before SetUp installs the services, so a test may show the
    // window only in its body.
    std::optional<SettingsWindowController> controller{std::in_place};

private:
    std::optional<fakes::ScopedServices> m_installed;
};

TEST_F(SettingsBadInputTest, AHandEditedFileShowsDefaultsAndIsLeftAsItIs)
{
    // A valid file is loaded first. The later checks then prove that the old folder leaves the
    // window when its key turns bad, and is not simply kept.
    editByHand(plist("<key>customLocations</key><array><string>/data/projects</string></array>\n"
                     "<key>hotKeyCode</key><integer>40</integer>\n"));
    controller->show(SettingsTab::folders);
    SettingsVM &vm = controller->vm();
    vm.refresh();
    // Queued work runs on virtual time, so nothing that refresh() put off has happened until the
    // queue is drained.
    time.drain();
    EXPECT_EQ(vm.locations(), QStringList{"/data/projects"});

    // Wrong types everywhere, the lists missing or not lists, a key of the user's own.
    const QByteArray edited = plist("<key>customLocations</key><string>/data/projects</string>\n"
                                    "<key>mirroredFolders</key><integer>7</integer>\n"
                                    "<key>hotKeyCode</key><string>M</string>\n"
                                    "<key>hotKeyModifiers</key><array/>\n"
                                    "<key>playMoveSound</key><string>loud</string>\n"
                                    "<key>myNote</key><string>keep me</string>\n");
    editByHand(edited);
    vm.refresh(); // as when the window becomes active again
    time.drain();
    EXPECT_TRUE(vm.locations().isEmpty());
    EXPECT_TRUE(vm.excluded().isEmpty());
    // The expected pairs are read through a second AppSettings because the defaults depend on
    // which folders exist on the machine.
    EXPECT_EQ(vm.mirrored(), AppSettings(store.standard()).mirroredFolders())
        << "the defaults of a list that is not one";
    EXPECT_EQ(vm.hotkeyText(),
              HotKeyText::onScreen(AppSettings::defaultHotKeyCode, AppSettings::defaultHotKeyModifiers))
        << "the default hotkey";
    // Each tab is opened before the file is compared, so that a control which writes its value
    // back while loading would be caught.
    for (const char *tab : {"general", "folders", "advanced", "about"})
        controller->select(QString::fromLatin1(tab));
    time.drain();
    EXPECT_EQ(onDisk(), edited) << "showing and refreshing write nothing";

    // The user's own change writes its key; the rest stays as the user left it.
    vm.addMirror(QStringLiteral("/cloud/w"), QStringLiteral("/w"));
    const QByteArray after = onDisk();
    // Proves that the change reached the file; without it, the checks for untouched keys would
    // also pass if nothing had been written.
    EXPECT_NE(after, edited);
    EXPECT_TRUE(after.contains("<string>/cloud/w</string>"));
    // The second condition accepts the value wherever it stands, so the test does not depend on
    // how the rewritten file is laid out.
    EXPECT_TRUE(after.contains("<key>customLocations</key>\n\t<string>/data/projects</string>") ||
                after.contains("<string>/data/projects</string>"));
    EXPECT_TRUE(after.contains("<string>keep me</string>"));
    // The playMoveSound value of the wrong type must survive too: the default shown in its place
    // is not written over it.
    EXPECT_TRUE(after.contains("<string>loud</string>"));
}

TEST_F(SettingsBadInputTest, FolderNamesShowAsTheirOwnText)
{
    const QStringList names{QStringLiteral("/data/<b>bold</b>"), QStringLiteral("/data/a &amp; b"),
                            QStringLiteral("/data/مجلد المشاريع"),
                            QStringLiteral("/data/<img src=x>")};
    AppSettings settings(store.standard());
    // All four names are custom locations, so each has at least one place to appear; the next two
    // calls put three of them into the other lists as well.
    settings.setCustomLocations(names);
    settings.setExcludedFolders({names[0]});
    settings.setMirroredFolders({MirrorPair{names[2], names[1]}});
    controller->show(SettingsTab::folders);
    controller->vm().refresh();
    time.drain();

    for (const QString &name : names) {
        int shown = 0;
        for (QQuickItem *text : texts()) {
            const QString value = text->property("text").toString();
            // A text may hold more than the name, so containing it is enough. The name must be
            // there unescaped: "a &amp; b" may not turn into "a & b".
            if (!value.contains(name)) continue;
            ++shown;
            // The text property returns its source even when it is drawn as rich text, so a
            // matching string proves nothing about what the user sees. Only the plain text format
            // makes the tags appear as typed.
            EXPECT_EQ(text->property("textFormat").toInt(), 0 /* Text.PlainText */)
                << value.toStdString();
        }
        // Without this check the test would pass for a name that is missing from the window, since
        // the loop would have compared nothing.
        EXPECT_GE(shown, 1) << name.toStdString() << " is shown";
    }
}

} // namespace
