// The status item's menu through the delegate's own launch: its entries, the hotkey's title and
// problem entry as registrations succeed or fail, the update entries on the menu's
// about-to-show, and where each entry leads.

#include "app/AppDelegate.h"
#include "app/RegularMode.h"
#include "app/StatusIcon.h"

#include "fakes/FakeAppearance.h"
#include "fakes/FakeDefaults.h"
#include "fakes/FakeHotKeyRegistrar.h"
#include "fakes/FakeKeyboard.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/LogLines.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "hotkey/HotKey.h"
#include "panel/BrandPalette.h"
#include "panel/MovePanelController.h"
#include "platform/NotificationCenter.h"
#include "settings/AppSettings.h"
#include "settings/SettingsWindowController.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The delegate with the real status item and hotkey; the steps other work fills in do nothing.
class MenuDelegate : public AppDelegate
{
public:
    int flows = 0;

protected:
    // With no update checker made, the delegate's checkForUpdates and pendingUpdateVersion are not
    // filled in by the launch. "Check for Updates…" therefore starts hidden, and the update test
    // sets both callbacks itself.
    void createUpdateChecker() override {}
    void anchorBubble() override {}
    void showWelcome() override {}
    void offerCrashReport() override {}
    void preparePanel() override {}
};

// A menu entry reduced to what a test compares, so a whole menu can be checked as one vector.
struct Entry
{
    QString title;
    QString shortcut;
    bool visible;
    // The defaulted comparison covers each field, so a hidden entry differs from a shown one with
    // the same title.
    bool operator==(const Entry &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Entry's namespace.
// Without it a failed comparison would print raw bytes instead of titles.
void PrintTo(const Entry &e, std::ostream *os)
{
    *os << '{' << e.title.toStdString() << " | " << e.shortcut.toStdString() << " | "
        << (e.visible ? "shown" : "hidden") << '}';
}

class StatusMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hotkey's state is static and outlives a test, so it is cleared here as well as in
        // TearDown.
        HotKey::resetForTesting();
        // The set holds plain pointers to the fixture's members, which must outlive its
        // installation.
        platform::Services set;
        set.dispatch = &vt;
        set.clock = &vt;
        set.defaults = &store;
        set.notifications = &centre;
        set.workspace = &workspace;
        set.loginItems = &loginItems;
        set.hotKeyRegistrar = &registrar;
        set.keyboard = &keyboard;
        set.appearance = &appearance;
        // The services are installed only once the set is complete. The optional lets TearDown end
        // the installation at a chosen point instead of at destruction.
        m_services.emplace(set);
        // Written before launch(), so the launch finds the flag already set.
        store.values().setBool("didFirstLaunchSetup", true);
    }
    void TearDown() override
    {
        // The order matters. The delegate goes first, while the services it was launched with are
        // still installed. The appearance is put back before the palette refreshes, or the dark
        // state of one test would carry over. The services go last, because the steps before may
        // still need them.
        delegate.reset();
        appearance.state = {};
        BrandPalette::shared().refresh(); // the process-wide palette back to light
        // The controller is process-wide, so its callback would otherwise outlive the delegate
        // just destroyed.
        MovePanelController::shared().showSettings = [] {};
        RegularMode::setMainMenuFactory({}); // the launch's main menu, with its window shortcuts
        HotKey::resetForTesting();
        m_services.reset();
    }

    MenuDelegate &launch()
    {
        delegate = std::make_unique<MenuDelegate>();
        delegate->applicationDidFinishLaunching();
        // Runs what the launch posted to the virtual dispatcher; only after this is the menu ready
        // to be compared.
        vt.drain();
        return *delegate;
    }
    // The menu as a person sees it: separators as "—".
    std::vector<Entry> entries() const
    {
        // Hidden entries are included and the menu's order is kept, so positions match
        // statusMenu->actions().
        std::vector<Entry> out;
        for (QAction *a : delegate->statusMenu->actions())
            out.push_back({a->isSeparator() ? QStringLiteral("—") : a->text(),
                           a->shortcut().toString(), a->isVisible()});
        return out;
    }
    std::vector<Entry> shown() const
    {
        std::vector<Entry> out;
        for (const Entry &e : entries())
            if (e.visible) out.push_back(e);
        return out;
    }
    // Finds the first entry with exactly this title, or gives nullptr. The move entry's title
    // changes with the hotkey, so the tests reach that one through moveMenuItem instead.
    QAction *entry(const QString &title) const
    {
        for (QAction *a : delegate->statusMenu->actions())
            if (a->text() == title) return a;
        return nullptr;
    }
    // Sends the signal the menu gives before it opens, without putting a popup on the screen.
    void open() { Q_EMIT delegate->statusMenu->aboutToShow(); }

    fakes::VirtualTime vt;
    fakes::FakeDefaults store;
    platform::NotificationCenter centre;
    fakes::FakeWorkspace workspace;
    fakes::FakeLoginItems loginItems;
    fakes::FakeHotKeyRegistrar registrar;
    fakes::FakeKeyboard keyboard;
    fakes::FakeAppearance appearance;
    // Declared after the fakes, so it is destroyed before them even if TearDown did not reset it.
    std::unique_ptr<MenuDelegate> delegate;

private:
    std::optional<fakes::ScopedServices> m_services;
};

TEST_F(StatusMenuTest, TheDefaultHotKeyTitlesTheFirstEntryAndEveryEntryIsInPlace)
{
    launch();
    // The hotkey is part of the first visible title, and that entry's own shortcut stays empty,
    // unlike "Settings…" and "Quit Kestrin", which carry real menu shortcuts. The update entry has
    // no title until there is a version to name.
    const std::vector<Entry> expected = {
        {"", "", false},
        {"—", "", false},
        {"Move File…  Ctrl+Alt+M", "", true},
        {"Shortcut unavailable — choose another in Settings…", "", false},
        {"Check for Updates…", "", false}, // no update checker yet
        {"Send Diagnostics…", "", true},
        {"Settings…", "Ctrl+,", true},
        {"—", "", true},
        {"Quit Kestrin", "Ctrl+Q", true},
    };
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(delegate->moveMenuItem, delegate->statusMenu->actions().at(2));
    EXPECT_EQ(delegate->updateItems, delegate->statusMenu->actions().mid(0, 2));
    EXPECT_EQ(delegate->updateAvailableItem, delegate->updateItems.front());

    ASSERT_NE(delegate->statusItem, nullptr);
    EXPECT_EQ(delegate->statusItem->toolTip(), "Kestrin");
    EXPECT_FALSE(delegate->statusItem->icon().isNull());
    EXPECT_EQ(delegate->statusItem->contextMenu(), delegate->statusMenu.get());
}

TEST_F(StatusMenuTest, ATakenHotKeyShowsTheProblemEntryUntilAReRegistrationSucceeds)
{
    // Must come before launch(), since that is when the default hotkey is first registered.
    registrar.taken.insert({HotKey::defaultKeyCode, HotKey::defaultModifiers});
    launch();
    EXPECT_EQ(shown(),
              (std::vector<Entry>{{"Move File…", "", true},
                                  {"Shortcut unavailable — choose another in Settings…", "", true},
                                  {"Send Diagnostics…", "", true},
                                  {"Settings…", "Ctrl+,", true},
                                  {"—", "", true},
                                  {"Quit Kestrin", "Ctrl+Q", true}}));
    fakes::LogLines log;
    // This entry leads to the general tab, whereas the plain "Settings…" entry logs no tab.
    entry("Shortcut unavailable — choose another in Settings…")->trigger();
    EXPECT_EQ(log.lines("settings:"), QStringList{"settings: open tab=general"});

    // The user picks another shortcut; the settings observer registers it.
    AppSettings::shared().setHotKeyModifiers(HotKey::control | HotKey::shift);
    // The observer's work waits in the virtual dispatcher; until it is drained the menu still
    // shows the old state.
    vt.drain();
    EXPECT_EQ(delegate->moveMenuItem->text(), "Move File…  Ctrl+Shift+M");
    EXPECT_FALSE(delegate->hotKeyProblemItem->isVisible());
    EXPECT_FALSE(HotKey::primaryUnavailable);
    // One grab in all: the taken default left none behind and the new shortcut added its own.
    EXPECT_EQ(registrar.grabs.size(), 1u);
}

TEST_F(StatusMenuTest, APendingUpdateShowsOnlyWhenTheMenuOpens)
{
    launch();
    std::optional<QString> pending = QStringLiteral("2.1");
    int checks = 0;
    // Captures the local by reference, so resetting it later changes what the delegate is told
    // without setting the callback again.
    delegate->pendingUpdateVersion = [&] { return pending; };
    delegate->checkForUpdates = [&] { ++checks; };
    EXPECT_FALSE(delegate->updateAvailableItem->isVisible()) << "nothing changes before it opens";

    open();
    const std::vector<Entry> all = entries();
    // Only the first five of the nine entries depend on updates or the hotkey.
    const std::vector<Entry> top(all.begin(), all.begin() + 5);
    EXPECT_EQ(top,
              (std::vector<Entry>{{"Update Available — Kestrin 2.1…", "", true},
                                  {"—", "", true},
                                  {"Move File…  Ctrl+Alt+M", "", true},
                                  {"Shortcut unavailable — choose another in Settings…", "", false},
                                  {"Check for Updates…", "", true}}));
    delegate->updateAvailableItem->trigger();
    entry("Check for Updates…")->trigger();
    EXPECT_EQ(checks, 2) << "both entries ask the update checker to check now";

    pending.reset();
    // The menu is not told when the pending version goes away; the entry stays until the next
    // about-to-show asks again.
    EXPECT_TRUE(delegate->updateAvailableItem->isVisible());
    open();
    EXPECT_FALSE(delegate->updateItems.at(0)->isVisible());
    EXPECT_FALSE(delegate->updateItems.at(1)->isVisible());
}

TEST_F(StatusMenuTest, TheEntriesLeadToTheFlowTheSettingsAndTheDiagnostics)
{
    launch();
    fakes::LogLines log;
    delegate->moveMenuItem->trigger();
    EXPECT_EQ(log.lines("flow:").size(), 1) << "Move File… runs the hotkey flow";
    entry("Settings…")->trigger();
    MovePanelController::shared().showSettings(); // the panel's gear
    entry("Send Diagnostics…")->trigger();
    // Two lines, one from the menu entry and one from the panel's gear: both take the same way and
    // name no tab.
    EXPECT_EQ(log.lines("settings:"), QStringList({"settings: open", "settings: open"}));
    // The question comes first; Cancel prepares nothing.
    QMessageBox *question = nullptr;
    // The trigger returns while the question is still open, so the box has to be looked for among
    // the top-level windows.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) question = box;
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), "Send Diagnostics?");
    QStringList buttons;
    for (QAbstractButton *b : question->buttons())
        buttons.append(b->text());
    EXPECT_EQ(buttons, QStringList({"Create Email", "Cancel", "Save File Instead"}));
    EXPECT_EQ(question->defaultButton()->text(), "Create Email");
    question->escapeButton()->click();
    // No event loop runs in the test, so deletions put off with deleteLater have to be delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(log.lines("diagnostics:").isEmpty());
    // The settings window goes as the user closes it, leaving regular mode for the tests after.
    ASSERT_TRUE(SettingsWindowController::shared().window());
    SettingsWindowController::shared().window()->close();
}

// The colour of the symbol's opaque pixels in the tray icon.
QSet<QRgb> iconColours(const QIcon &icon)
{
    QSet<QRgb> out;
    const QImage image = icon.pixmap(22, 22).toImage();
    // Only fully opaque pixels count: the smoothed edges are partly transparent, and their stored
    // colour may be rounded. A symbol in one colour therefore gives a set with a single element.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() == 255) out.insert(image.pixelColor(x, y).rgb());
    return out;
}

TEST_F(StatusMenuTest, TheTrayIconFollowsTheDesktopsAppearance)
{
    // Brings the shared palette in line with this test's fake appearance before the launch draws
    // the icon.
    BrandPalette::shared().refresh();
    launch();
    EXPECT_EQ(iconColours(delegate->statusItem->icon()), QSet<QRgb>{StatusIcon::tint(false).rgb()});
    appearance.state.dark = true;
    // Changing the fake's state alone announces nothing; the refresh is what makes the icon
    // already in the tray change, with no new launch.
    BrandPalette::shared().refresh();
    EXPECT_EQ(iconColours(delegate->statusItem->icon()), QSet<QRgb>{StatusIcon::tint(true).rgb()});
}

// The symbol is drawn in one colour that stands out on the panel: dark on light, light on dark.
TEST(StatusIconTest, TheSymbolTakesTheColourOfTheAppearance)
{
    for (bool dark : {false, true}) {
        const QImage image = StatusIcon::make(dark).pixmap(22, 22).toImage();
        ASSERT_FALSE(image.isNull());
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() < 255) continue;
                ++opaque;
                EXPECT_EQ(c.rgb(), StatusIcon::tint(dark).rgb()) << x << "," << y;
            }
        // Without this count an empty image would pass, since the loop would find no pixel to
        // compare.
        EXPECT_GT(opaque, 40) << "the symbol is drawn";
    }
    // Lightness runs from 0 to 255, so the bounds keep the two tints far apart: below 80 for the
    // light desktop, above 200 for the dark one.
    EXPECT_LT(StatusIcon::tint(false).lightness(), 80);
    EXPECT_GT(StatusIcon::tint(true).lightness(), 200);
}

} // namespace
