// The panel view's rules without pixels: the key hints and placeholders, the shortened
// breadcrumb, the header's thumbnail stack, the navigation keys and how the field routes them,
// the window's shortcuts, and names drawn as text whatever they hold.

#include "fakes/FakeWorkspace.h"
#include "fakes/ScopedServices.h"
#include "panel/MoveNSPanel.h"
#include "panel/MoveView.h"
#include "panel/MoveViewBridge.h"
#include "panel/SearchField.h"
#include "search/Crumb.h"

#include "panel/MoveModelFixture.h"

#include <gtest/gtest.h>

namespace {

using paneltest::MoveModelTest;

TEST(MoveViewText, HintsForEveryModeBrowsingAndSelection)
{
    struct Case
    {
        PanelMode mode;
        bool browsing, selected;
        const char *hints;
    };
    // The back hint depends on browsing alone. The right arrow's hint appears when browsing or
    // when a folder is selected, and the words for it and for Return follow the mode. Only move
    // mode lists the separate open shortcut.
    const Case cases[] = {
        {PanelMode::move, true, false, "← back   → browse   ↩ move   ⌘O open   esc"},
        {PanelMode::move, false, true, "→ browse   ↩ move   ⌘O open   esc"},
        {PanelMode::move, false, false, "↩ move   ⌘O open   esc"},
        {PanelMode::jump, true, true, "← back   → open   ↩ go   esc cancel"},
        {PanelMode::jump, false, true, "→ open   ↩ go   esc cancel"},
        {PanelMode::jump, false, false, "↩ go   esc cancel"},
        {PanelMode::open, true, false, "← back   → browse   ↩ open in PCManFM   esc"},
        {PanelMode::open, false, true, "→ browse   ↩ open in PCManFM   esc"},
        {PanelMode::open, false, false, "↩ open in PCManFM   esc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MoveView::hints(c.mode, c.browsing, c.selected, QStringLiteral("PCManFM")),
                  QString::fromUtf8(c.hints))
            << int(c.mode) << c.browsing << c.selected;
    EXPECT_EQ(MoveView::placeholder(PanelMode::move), QStringLiteral("Move to folder…"));
    EXPECT_EQ(MoveView::placeholder(PanelMode::open), QStringLiteral("Open folder…"));
    EXPECT_EQ(MoveView::placeholder(PanelMode::jump), QStringLiteral("Go to folder…"));
}

TEST(MoveViewText, MoreThanFiveCrumbsShowTheFirstAnEllipsisAndTheLastThree)
{
    const QList<Crumb> five =
        Crumb::crumbs(QStringLiteral("/home/u/a/b/c"), QStringLiteral("/home/u"));
    // The home folder is one crumb, so this path gives four: home, a, b and c. That is within the
    // limit of five, and the list stays as it is.
    ASSERT_EQ(five.size(), 4);
    EXPECT_EQ(MoveView::shownCrumbs(five), five);

    const QList<Crumb> six =
        Crumb::crumbs(QStringLiteral("/home/u/a/b/c/d/e"), QStringLiteral("/home/u"));
    // Home and a to e make six crumbs, one over the limit.
    ASSERT_EQ(six.size(), 6);
    const QList<Crumb> shown = MoveView::shownCrumbs(six);
    // Home, the ellipsis, c, d and e: only a and b are left out.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0], six[0]);
    EXPECT_EQ(shown[1].name, QStringLiteral("…"));
    EXPECT_FALSE(shown[1].url.has_value()); // cannot be pressed
    // Skips the first crumb and the ellipsis on one side, and home, a and b on the other, which
    // leaves the last three of both.
    EXPECT_EQ(shown.mid(2), six.mid(3));
}

TEST(MoveViewText, HeaderTitleAndTheThumbnailStack)
{
    const QUrl a = QUrl::fromLocalFile(QStringLiteral("/t/Report.pdf"));
    EXPECT_EQ(MoveView::filesTitle({a}), QStringLiteral("Report.pdf"));
    EXPECT_EQ(MoveView::filesTitle({a, a, a, a}), QStringLiteral("4 files"));
    // A single thumbnail lies straight and centred. The tilt and the shift are only for a stack.
    EXPECT_EQ(MoveView::thumbnailAngle(0, 1), 0.0);
    EXPECT_EQ(MoveView::thumbnailShift(0, 1), 0.0);
    // With three thumbnails the angle starts at -3.5 and grows by 7 for each, while the shift
    // grows by 5 and is centred on the middle one.
    const double angles[] = {-3.5, 3.5, 10.5}, shifts[] = {-5, 0, 5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MoveView::thumbnailAngle(i, 3), angles[i]);
        EXPECT_EQ(MoveView::thumbnailShift(i, 3), shifts[i]);
    }
    EXPECT_EQ(MoveView::dialogSubtitle(true), QStringLiteral("Jump Save dialog to…"));
    EXPECT_EQ(MoveView::dialogSubtitle(false), QStringLiteral("Jump Open dialog to…"));
}

TEST(SearchFieldKeys, OnlyTheSixUnmodifiedKeysAreNavigation)
{
    struct Case
    {
        int key;
        Qt::KeyboardModifiers mods;
        // No value means that the key is not navigation and stays with the text field.
        std::optional<SearchKey> expected;
    };
    // The keypad modifier only says where a key sits, so it is ignored: Down and Enter on the
    // keypad work like the others. Any other modifier takes the key out of navigation.
    const Case cases[] = {
        {Qt::Key_Up, Qt::NoModifier, SearchKey::up},
        {Qt::Key_Down, Qt::KeypadModifier, SearchKey::down},
        {Qt::Key_Left, Qt::NoModifier, SearchKey::left},
        {Qt::Key_Right, Qt::NoModifier, SearchKey::right},
        {Qt::Key_Return, Qt::NoModifier, SearchKey::submit},
        {Qt::Key_Enter, Qt::KeypadModifier, SearchKey::submit},
        {Qt::Key_Escape, Qt::NoModifier, SearchKey::cancel},
        {Qt::Key_Left, Qt::ShiftModifier, std::nullopt}, // extends the selection
        {Qt::Key_Right, Qt::ControlModifier, std::nullopt},
        {Qt::Key_P, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Tab, Qt::NoModifier, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SearchField::keyFor(c.key, c.mods), c.expected) << c.key;
}

TEST(SearchFieldKeys, CompositionKeepsEveryKeyAndSelectedTextIsNotAtTheEnd)
{
    int calls = 0;
    bool lastAtEnd = false;
    const SearchField::OnKey onKey = [&](SearchKey, bool atEnd) {
        ++calls;
        lastAtEnd = atEnd;
        // The handler takes every key it is offered, so a false result below comes from the
        // field's own rules.
        return true;
    };
    // During composition, Return and the arrows belong to the input method, for instance to choose
    // a candidate. The handler must not even be called.
    EXPECT_FALSE(SearchField::intercept(Qt::Key_Return, {}, true, 3, 0, 3, onKey));
    EXPECT_FALSE(SearchField::intercept(Qt::Key_Down, {}, true, 3, 0, 3, onKey));
    EXPECT_EQ(calls, 0);
    // The three numbers are the caret, the length of the selection and the length of the text: a
    // caret at 3 of 3 with nothing selected is at the end.
    EXPECT_TRUE(SearchField::intercept(Qt::Key_Right, {}, false, 3, 0, 3, onKey));
    EXPECT_TRUE(lastAtEnd);
    SearchField::intercept(Qt::Key_Right, {}, false, 3, 2, 3, onKey); // selection up to the end
    EXPECT_FALSE(lastAtEnd);
    // A caret at 1 of 3 is inside the text, so Right still has characters to pass.
    SearchField::intercept(Qt::Key_Right, {}, false, 1, 0, 3, onKey);
    EXPECT_FALSE(lastAtEnd);
    // A letter is not a navigation key and is left for typing.
    EXPECT_FALSE(SearchField::intercept(Qt::Key_A, {}, false, 0, 0, 0, onKey));
}

TEST(PanelWindowKeys, OnlyCtrlCommaAndCtrlOAreTheWindowsShortcuts)
{
    using E = MoveNSPanel::KeyEquivalent;
    EXPECT_EQ(MoveNSPanel::keyEquivalent(Qt::Key_Comma, Qt::ControlModifier), E::settings);
    EXPECT_EQ(MoveNSPanel::keyEquivalent(Qt::Key_O, Qt::ControlModifier), E::open);
    // The keypad modifier is ignored here as well, while an added Shift or Alt makes another
    // combination that the window leaves alone.
    EXPECT_EQ(MoveNSPanel::keyEquivalent(Qt::Key_O, Qt::ControlModifier | Qt::KeypadModifier),
              E::open);
    EXPECT_EQ(MoveNSPanel::keyEquivalent(Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier),
              E::none);
    EXPECT_EQ(MoveNSPanel::keyEquivalent(Qt::Key_O, Qt::ControlModifier | Qt::AltModifier),
              E::none);
    EXPECT_EQ(MoveNSPanel::keyEquivalent(Qt::Key_O, Qt::NoModifier), E::none);
    EXPECT_EQ(MoveNSPanel::keyEquivalent(Qt::Key_Comma, Qt::MetaModifier), E::none);
}

TEST(StyledNames, MarkupInANameIsDrawnAsText)
{
    const QString names[] = {QStringLiteral("<b>bold</b>"), QStringLiteral("Tom &amp; Jerry"),
                             QStringLiteral("a<br>b"), QStringLiteral("\"quoted\" & 'single'")};
    // With an empty query nothing is highlighted, so the result must be just the escaped name. A
    // name that already holds "&amp;" is escaped again, which makes it appear letter for letter.
    for (const QString &name : names) {
        const QString plain = MoveViewBridge::styledText(
            MatchHighlight::attributed(name, QString(), false, Brand::Style::kestrin), Qt::red);
        EXPECT_EQ(plain, name.toHtmlEscaped()) << name.toStdString();
    }
    const QString styled = MoveViewBridge::styledText(
        MatchHighlight::attributed(QStringLiteral("<b>Reports</b>"), QStringLiteral("rep"), true,
                                   Brand::Style::kestrin),
        QColor(0x8f, 0x5f, 0x26));
    // The match is found in the name as written, and the escaping is done around it: the name's
    // own tags become text, and only the tags added for the highlight remain markup. With the flag
    // set, the match is underlined and not coloured.
    EXPECT_EQ(styled, QStringLiteral("&lt;b&gt;<b><u>Rep</u></b>orts&lt;/b&gt;"));
    const QString accent = MoveViewBridge::styledText(
        MatchHighlight::attributed(QStringLiteral("Café"), QStringLiteral("cafe"), false,
                                   Brand::Style::kestrin),
        QColor(0x8f, 0x5f, 0x26));
    // Matching ignores case and accents, so "cafe" covers all of "Café" and the name keeps its own
    // spelling. With the flag off, the match takes the given colour.
    EXPECT_EQ(accent, QStringLiteral("<b><font color=\"#8f5f26\">Café</font></b>"));
    const QString system = MoveViewBridge::styledText(
        MatchHighlight::attributed(QStringLiteral("Reports"), QStringLiteral("rep"), true,
                                   Brand::Style::system),
        Qt::red);
    // The system style marks the match in bold only, with neither the underline nor the colour.
    EXPECT_EQ(system, QStringLiteral("<b>Rep</b>orts"));
}

// The key table over a real model.
class HandleTest : public MoveModelTest
{
};

// The message's settings button: this desktop has no page for reading the file manager's
// selection, so the panel says why instead of opening nothing.
TEST_F(HandleTest, ASettingsPageThisDesktopLacksIsExplainedInThePanel)
{
    fakes::FakeWorkspace workspace;
    // A copy of the fixture's services with only the workspace replaced, so the model still runs
    // on virtual time.
    platform::Services set = platform::services();
    set.workspace = &workspace;
    fakes::ScopedServices scoped(set);
    MoveModel &m = make();
    m.setFiles({}, TargetResolver::Notice::finderNotAuthorized, QStringLiteral("Finder"));
    MoveViewBridge bridge(&m);
    ASSERT_FALSE(bridge.actionTitle().isEmpty());
    // Kept to show that pressing the button changes the message, and that the explanation was not
    // there from the start.
    const QString before = bridge.messageDetail();
    bridge.openAction();
    EXPECT_TRUE(workspace.openedURLs.empty());
    EXPECT_TRUE(bridge.messageDetail().contains("accessibility bus"))
        << bridge.messageDetail().toStdString();
    EXPECT_NE(bridge.messageDetail(), before);
}

TEST_F(HandleTest, ArrowsMoveTheSelectionWithoutWrappingAndDropThePendingAction)
{
    MoveModel &m = make();
    // No rows: Up and Down change nothing but are consumed.
    EXPECT_TRUE(MoveView::handle(m, SearchKey::down, true));
    // An empty list keeps index 0, although there is no row there.
    EXPECT_EQ(m.selectedIndex(), 0);
    type(QStringLiteral("inv"));
    deliver(0, {dir(QStringLiteral("a/Invoices")), dir(QStringLiteral("b/Invoices 2"))});
    EXPECT_TRUE(MoveView::handle(m, SearchKey::up, true));
    EXPECT_EQ(m.selectedIndex(), 0);
    EXPECT_TRUE(MoveView::handle(m, SearchKey::down, true));
    // With two rows the second step down has nowhere to go: 0, 1, then 1 again. The key is still
    // consumed.
    EXPECT_TRUE(MoveView::handle(m, SearchKey::down, true));
    EXPECT_EQ(m.selectedIndex(), 1);

    // Return while the results are stale stores a pending action, which an arrow drops.
    m.setQuery(QStringLiteral("invo"));
    // The new text has not settled and the rows still answer "inv", so Return cannot act on them
    // yet and is remembered.
    EXPECT_TRUE(MoveView::handle(m, SearchKey::submit, true));
    EXPECT_TRUE(m.pending().has_value());
    MoveView::handle(m, SearchKey::up, true);
    EXPECT_FALSE(m.pending().has_value());
}

TEST_F(HandleTest, LeftGoesBackOnlyWithAnEmptyQueryAndRightEntersOnlyAtTheEnd)
{
    MoveModel &m = make();
    const QString invoices = dir(QStringLiteral("Invoices"));
    dir(QStringLiteral("Invoices/2024"));
    type(QStringLiteral("inv"));
    deliver(0, {invoices});
    // Not consuming the key lets the field move its caret instead.
    EXPECT_FALSE(MoveView::handle(m, SearchKey::right, false)); // caret inside the text
    EXPECT_TRUE(m.browse().path.isEmpty());
    EXPECT_TRUE(MoveView::handle(m, SearchKey::right, true));
    ASSERT_EQ(m.browse().path, QStringList{invoices});

    m.setQuery(QStringLiteral("  "));
    // The left arrow looks at the text as typed, not at the trimmed query, because the caret can
    // still move through the blanks.
    EXPECT_FALSE(MoveView::handle(m, SearchKey::left, true)); // blanks are not empty here
    EXPECT_EQ(m.browse().path, QStringList{invoices});
    m.setQuery(QString());
    // With no text left the arrow leaves the folder. It was the only one entered, so the path is
    // empty again.
    EXPECT_TRUE(MoveView::handle(m, SearchKey::left, true));
    EXPECT_TRUE(m.browse().path.isEmpty());
}

TEST_F(HandleTest, EscapeClosesExceptDuringAMove)
{
    MoveModel &m = make();
    EXPECT_TRUE(MoveView::handle(m, SearchKey::cancel, true));
    EXPECT_EQ(closes, 1);

    const QString file = this->file(QStringLiteral("a.txt"));
    const QString target = dir(QStringLiteral("Target"));
    m.setFiles({url(file)}, std::nullopt, std::nullopt);
    // Replaces the real move, so no file is touched. The model still goes through its busy state.
    mover = [](const QList<QUrl> &, const QUrl &, const Mover::ResolveClash &) {
        return MoveOutcome{};
    };
    m.move(url(target)); // the worker runs when time is drained; the move is busy until then
    ASSERT_TRUE(m.isBusy());
    // The key is consumed even though it closes nothing: the count stays at 1 and the status tells
    // the user to wait.
    EXPECT_TRUE(MoveView::handle(m, SearchKey::cancel, true));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(m.status(), QStringLiteral("Moving… please wait"));
}

} // namespace
