/*
 * Checks how DialogJump recognises a file dialog, against a fake accessibility tree instead of a
 * live application. Each test builds elements and then asks one of four entry points: detect()
 * starts from an application and its focused or main window, inspect() judges a single window,
 * container() climbs parents, and dump() prints the tree as text. The fixture registers one
 * application element under pid 42, so a window is visible to detect() only once an attribute of
 * that element points at it. Time is virtual, so deadlines are exact.
 */
#include "dialogjump/DialogJump.h"
#include "fakes/FakeAXTree.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <optional>

using fakes::FakeAXElement;
using fakes::FakeAXRef;

namespace {

class DialogDetect : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One VirtualTime serves as both dispatcher and clock, so a deadline taken from
        // vt.uptime() is measured on the same time line the detection reads.
        platform::Services s;
        s.dispatch = &vt;
        s.clock = &vt;
        s.accessibility = &ax;
        installed.emplace(s);
        app = FakeAXElement::make(QStringLiteral("AXApplication"));
        ax.apps.insert(42, app);
    }
    // The installed services hold plain pointers to vt and ax. Member destruction runs in reverse
    // order and would destroy both before `installed`, so it is reset here while they still exist.
    void TearDown() override { installed.reset(); }

    // Makes `window` the app's focused window.
    FakeAXRef focus(FakeAXRef window)
    {
        // Two separate links: add() gives the window a parent, which container() climbs, while the
        // attribute is what detect() follows down from the application.
        app->add(window);
        app->set(QStringLiteral("AXFocusedWindow"), platform::AXElementRef(window));
        return window;
    }
    // The deadline is a point in uptime, not a duration; without one there is no time limit.
    std::optional<DialogTarget> detect(std::optional<double> deadline = std::nullopt)
    {
        return DialogJump::detect(platform::RunningApp{42, QStringLiteral("org.example.Editor"),
                                                       QStringLiteral("Editor"), 0},
                                  deadline);
    }

    std::optional<fakes::ScopedServices> installed;
    fakes::VirtualTime vt;
    fakes::FakeAccessibility ax;
    FakeAXRef app;
};

FakeAXRef button(const QString &title)
{
    return FakeAXElement::make(QStringLiteral("AXButton"), title);
}

} // namespace

TEST_F(DialogDetect, SaveSheetIsFoundAsItsOwnCandidateAfterTheWindow)
{
    FakeAXRef window =
        focus(FakeAXElement::make(QStringLiteral("AXWindow"), QStringLiteral("Report.txt")));
    window->add(FakeAXElement::make(QStringLiteral("AXTextArea")));
    FakeAXRef sheet = window->add(FakeAXElement::make(QStringLiteral("AXSheet")));
    // The evidence sits wholly inside the sheet: a browser plus a button titled "Open". No default
    // button is set, so isSave=false has to come from the scanned titles, with "Cancel" passed
    // over.
    sheet->add(FakeAXElement::make(QStringLiteral("AXBrowser")));
    sheet->add(button(QStringLiteral("Cancel")));
    sheet->add(button(QStringLiteral("Open")));
    const auto target = detect();
    ASSERT_TRUE(target);
    EXPECT_EQ(*target, (DialogTarget{42, QStringLiteral("Editor"), false}));
    EXPECT_EQ(target->description(),
              QStringLiteral("DialogTarget(pid: 42, appName: \"Editor\", isSave: false)"));
    EXPECT_DOUBLE_EQ(app->timeout, 0.5);

    // The same sheet's evidence does not make the window itself a dialog.
    EXPECT_EQ(DialogJump::inspect(window, std::nullopt), std::nullopt);
}

TEST_F(DialogDetect, DefaultButtonTitleDecidesAndOrdinaryAlertIsNone)
{
    struct Row
    {
        const char *defaultTitle;
        bool browser;
        // true is a save dialog, false an open dialog, and nullopt no file dialog at all.
        std::optional<bool> expected;
    } rows[] = {
        {"Export", true, true},
        {"Choose", true, false},
        {"Upload", true, false},
        {"Select", true, false},
        {"Insert", true, false},
        {"Attach", true, false},
        {"Open", true, false},
        {"Save", true, true},
        // a title outside the set leaves the scan's confirm title ("Save" below) in place
        {"Go", true, true},
        {"Save", false, std::nullopt}, // no browser, no panel id: an alert
    };
    for (const Row &row : rows) {
        FakeAXRef window = FakeAXElement::make(QStringLiteral("AXWindow"));
        if (row.browser) window->add(FakeAXElement::make(QStringLiteral("AXOutline")));
        // Each row has this "Save" button, so the scan alone would say save. For "Choose" the
        // default button overrides that and gives false; "Go" is not a known title, so the scan's
        // true stands.
        window->add(button(QStringLiteral("Save")));
        FakeAXRef def = window->add(button(QLatin1String(row.defaultTitle)));
        FakeAXRef cancel = window->add(button(QStringLiteral("Don't Save")));
        window->set(QStringLiteral("AXDefaultButton"), platform::AXElementRef(def));
        window->set(QStringLiteral("AXCancelButton"), platform::AXElementRef(cancel));
        EXPECT_EQ(DialogJump::inspect(window, std::nullopt), row.expected) << row.defaultTitle;
    }
}

TEST_F(DialogDetect, NoneWithoutWindowTrustAppOrTime)
{
    EXPECT_FALSE(detect()); // no focused or main window

    // With no buttons and no browser, the identifiers are the only evidence. The panel is not
    // added to the application either, so AXMainWindow is the only way to reach it.
    FakeAXRef panel =
        FakeAXElement::make(QStringLiteral("AXWindow"), {}, QStringLiteral("save-panel"));
    panel->add(FakeAXElement::make(QStringLiteral("AXTextField"), {},
                                   QStringLiteral("saveAsNameTextField")));
    app->set(QStringLiteral("AXMainWindow"), platform::AXElementRef(panel));
    ASSERT_TRUE(detect()); // the main window serves when none is focused
    EXPECT_TRUE(detect()->isSave);

    EXPECT_FALSE(DialogJump::detect(std::nullopt, std::nullopt));
    // The deadline equals the current uptime, so the boundary itself already counts as passed.
    EXPECT_FALSE(detect(vt.uptime())); // a deadline that has already passed
    // Cleared last, with the panel still in place: the same call succeeded above, so only the
    // missing trust can make it fail.
    ax.trusted = false;
    EXPECT_FALSE(detect());
}

TEST_F(DialogDetect, AppWithoutNameIsCalledApp)
{
    FakeAXRef panel =
        focus(FakeAXElement::make(QStringLiteral("AXWindow"), {}, QStringLiteral("open-panel")));
    // Both strings are empty, so the name must come from the fallback; the "open-panel" identifier
    // is enough to make the window a target.
    const auto target = DialogJump::detect(platform::RunningApp{42, {}, {}, 0}, std::nullopt);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->appName, QStringLiteral("app"));
}

TEST_F(DialogDetect, ContainerFollowsParentsToTheNearestSheetOrWindow)
{
    FakeAXRef window = focus(FakeAXElement::make(QStringLiteral("AXWindow")));
    FakeAXRef sheet = window->add(FakeAXElement::make(QStringLiteral("AXSheet")));
    FakeAXRef unreadable = sheet->add(FakeAXElement::make(QString()));
    unreadable->set(QStringLiteral("AXRole"), platform::AXValue()); // passed over
    FakeAXRef f = unreadable->add(FakeAXElement::make(QStringLiteral("AXTextField")));
    EXPECT_EQ(DialogJump::container(f), sheet);
    // The search starts at the parent, so a sheet is never its own container.
    EXPECT_EQ(DialogJump::container(sheet), window);
    EXPECT_EQ(DialogJump::container(window), nullptr); // the application is no container

    // 16 levels of groups: the window is out of reach.
    FakeAXRef deep = window;
    // With 15 groups, the window is the 16th parent of the leaf but the 15th of the innermost
    // group. The first lookup fails and the second succeeds, which pins the limit from both sides.
    for (int i = 0; i < 15; ++i)
        deep = deep->add(FakeAXElement::make(QStringLiteral("AXGroup")));
    FakeAXRef leaf = deep->add(FakeAXElement::make(QStringLiteral("AXTextField")));
    EXPECT_EQ(DialogJump::container(leaf), nullptr);
    EXPECT_EQ(DialogJump::container(deep), window);
}

TEST_F(DialogDetect, DumpLinesAndLimits)
{
    EXPECT_EQ(DialogJump::dump(42), QStringList{QStringLiteral("(no focused window)")});
    // No application is registered for pid 7, and the answer is the same line as for one without a
    // window.
    EXPECT_EQ(DialogJump::dump(7), QStringList{QStringLiteral("(no focused window)")});

    FakeAXRef window =
        focus(FakeAXElement::make(QStringLiteral("AXWindow"), QStringLiteral("Save"),
                                  QStringLiteral("save-panel"), QStringLiteral("AXDialog")));
    FakeAXRef group = window->add(FakeAXElement::make(QStringLiteral("AXGroup")));
    group->set(QStringLiteral("AXDescription"), QStringLiteral("toolbar"));
    group->add(
        FakeAXElement::make(QStringLiteral("AXTextField"), QString(), QStringLiteral("name")));
    // Two spaces of indent per level, and an attribute that is empty is left out, label included.
    EXPECT_EQ(DialogJump::dump(42),
              (QStringList{
                  QStringLiteral("AXWindow sub=AXDialog id=save-panel title=Save"),
                  QStringLiteral("  AXGroup desc=toolbar"),
                  QStringLiteral("    AXTextField id=name"),
              }));

    // Depth 8 is still listed, depth 9 is not.
    FakeAXRef chain = group;
    // The group is at depth 1, so the chain starts at 2 and each name matches its depth: L8 is
    // indented by 8 * 2 = 16 spaces.
    for (int depth = 2; depth <= 9; ++depth)
        chain = chain->add(FakeAXElement::make(QStringLiteral("L%1").arg(depth)));
    const QStringList lines = DialogJump::dump(42);
    EXPECT_TRUE(lines.contains(QString(16, QLatin1Char(' ')) + QStringLiteral("L8")));
    EXPECT_FALSE(lines.contains(QString(18, QLatin1Char(' ')) + QStringLiteral("L9")));

    // Adds 30 rows of 30 cells, 30 * 31 = 930 elements, well past the cap of 600 lines.
    for (int i = 0; i < 30; ++i) {
        FakeAXRef row = window->add(FakeAXElement::make(QStringLiteral("AXRow")));
        for (int j = 0; j < 30; ++j)
            row->add(FakeAXElement::make(QStringLiteral("AXCell")));
    }
    EXPECT_EQ(DialogJump::dump(42).size(), 600);
}
