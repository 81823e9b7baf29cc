/*
 * Exercises the PanelClassifier functions on hand-built data held in memory. Tree plays the
 * element tree: a test fills it root first, and its scan method gives the real scan callbacks that
 * look nodes up by index and count the reads, so a test can check what the walk reached as well as
 * what it found. The remaining tests enter at later stages, passing identifiers to
 * isPanelIdentifier, single elements to collect, and finished Signals to classify and explain.
 */
#include "dialogjump/PanelClassifier.h"

#include <gtest/gtest.h>

using namespace PanelClassifier;

namespace {

// A plain tree: nodes in an arena, addressed by index; every Info read is counted.
struct Tree
{
    // Children are held as indices, not pointers, because nodes may move in memory whenever the
    // vector grows.
    struct Node
    {
        Info info;
        std::vector<int> kids;
    };
    std::vector<Node> nodes;
    // Runs parallel to nodes, one counter per index. It is mutable because the const scan below
    // still has to count.
    mutable std::vector<int> reads;

    // Returns the new node's index for use as a later parent. The first node added must be the
    // root, as scan starts at index 0. The parent is looked up only after the push, which may have
    // moved the nodes.
    int add(Info info, int parent = -1)
    {
        nodes.push_back({std::move(info), {}});
        reads.push_back(0);
        const int id = int(nodes.size()) - 1;
        if (parent >= 0) nodes[parent].kids.push_back(id);
        return id;
    }
    // The defaults are the limits the tests rely on, depth 7 and 400 elements, with a clock that
    // never expires. An empty result means the walk gave up, which differs from a Signals with
    // nothing set.
    std::optional<Signals> scan(
        int maxDepth = 7, int maxVisited = 400,
        std::function<bool()> expired = [] { return false; }) const
    {
        // The namespace has to be spelled out, since inside Tree the plain name finds this member
        // function first.
        return PanelClassifier::scan<int>(
            0,
            [this](const int &n) {
                // Only reads of an element's Info count; asking for its children leaves the
                // counter alone.
                ++reads[n];
                return nodes[n].info;
            },
            [this](const int &n) { return nodes[n].kids; }, maxDepth, maxVisited, expired);
    }
};

// Info is filled by position: role, subrole, identifier, title. The two helpers below leave the
// title empty, so only buttons made here carry one.
Info button(const QString &title)
{
    return {QStringLiteral("AXButton"), {}, {}, title};
}
Info field(const QString &identifier = {}, const QString &subrole = {})
{
    return {QStringLiteral("AXTextField"), subrole, identifier, {}};
}
Info role(const QString &r, const QString &identifier = {})
{
    return {r, {}, identifier, {}};
}

} // namespace

TEST(PanelClassifier, ScanGathersEvidenceFromRolesIdentifiersAndTitles)
{
    Tree t;
    const int root = t.add(role(QStringLiteral("AXWindow"), QStringLiteral("NSSavePanel")));
    const int group = t.add(role(QStringLiteral("AXGroup")), root);
    t.add(field(QStringLiteral("saveAsNameTextField")), group);
    t.add(role(QStringLiteral("AXOutline")), group);
    t.add(button(QStringLiteral("Cancel")), group);
    t.add(button(QStringLiteral("Open")), group);
    t.add(button(QStringLiteral("Save")), group); // the first confirming button in walk order wins
    const auto s = t.scan();
    ASSERT_TRUE(s);
    // The whole struct is compared, so evidence the tree does not hold, such as the root's default
    // and cancel buttons, must stay unset too.
    Signals expected;
    expected.hasPanelID = expected.hasBrowser = expected.hasNameFieldID =
        expected.hasPlainTextField = true;
    expected.hasCancelTitle = true;
    expected.confirmTitle = QStringLiteral("Open");
    EXPECT_EQ(*s, expected);
}

TEST(PanelClassifier, PanelIdentifiers)
{
    // Case does not matter, and the unhyphenated names also match inside a longer identifier, as
    // in "myopenpanel2".
    for (const char *id : {"save-panel", "OPEN-PANEL", "NSSavePanel", "nsopenpanel", "SaveAsSheet",
                           "com.app.SavePanelView", "myopenpanel2"})
        EXPECT_TRUE(isPanelIdentifier(QLatin1String(id))) << id;
    // The hyphenated names do not match as part of a longer one: "open-panels-x" contains
    // "open-panel" and is still refused.
    for (const char *id : {"", "save panel", "panel", "nssave", "open-panels-x"})
        EXPECT_FALSE(isPanelIdentifier(QLatin1String(id))) << id;
}

// The two flags are checked separately. A combo box counts as a plain text field, while a text
// area named "NameField" sets neither flag, so a fitting identifier is not enough without a
// fitting role.
TEST(PanelClassifier, TextFieldsSearchAndSecureFieldsAreNotPlain)
{
    struct Row
    {
        Info info;
        bool plain;
        bool nameField;
    } rows[] = {
        {field(), true, false},
        {field({}, QStringLiteral("AXSearchField")), false, false},
        {field({}, QStringLiteral("AXSecureTextField")), false, false},
        {{QStringLiteral("AXComboBox"), {}, QStringLiteral("fileNameField"), {}}, true, true},
        {field(QStringLiteral("namefield")), true, false}, // the name-field test keeps case
        {role(QStringLiteral("AXTextArea"), QStringLiteral("NameField")), false, false},
    };
    for (const Row &row : rows) {
        // collect adds to the Signals it is given, so each row starts with a new one to keep out
        // the evidence of the row before.
        Signals s;
        collect(row.info, s);
        EXPECT_EQ(s.hasPlainTextField, row.plain)
            << row.info.subrole.toStdString() << row.info.identifier.toStdString();
        EXPECT_EQ(s.hasNameFieldID, row.nameField) << row.info.identifier.toStdString();
    }
}

TEST(PanelClassifier, ClassifyCases)
{
    // Builds Signals from short words so that the table stays readable. A word not listed here
    // sets nothing, so a new flag needs its own line.
    auto sig = [](std::initializer_list<const char *> flags,
                  std::optional<QString> confirm = std::nullopt) {
        Signals s;
        for (const char *f : flags) {
            const QLatin1String n(f);
            if (n == QLatin1String("id")) s.hasPanelID = true;
            if (n == QLatin1String("browser")) s.hasBrowser = true;
            if (n == QLatin1String("name")) s.hasNameFieldID = true;
            if (n == QLatin1String("plain")) s.hasPlainTextField = true;
            if (n == QLatin1String("default")) s.rootHasDefaultButton = true;
            if (n == QLatin1String("cancelButton")) s.rootHasCancelButton = true;
            if (n == QLatin1String("cancel")) s.hasCancelTitle = true;
        }
        s.confirmTitle = confirm;
        return s;
    };
    // The classifier's three answers: true is a Save dialog, false an Open dialog, and no value
    // means not a file dialog.
    const std::optional<bool> save = true, open = false, none = std::nullopt;
    // Neighbouring rows often differ by one piece of evidence, to show what tips the answer.
    // Browser and Cancel alone give none; the confirm title "Open" makes that Open; a name field
    // on top makes it Save, although the title still says "Open".
    struct Row
    {
        const char *what;
        Signals s;
        std::optional<bool> expected;
    } rows[] = {
        // panel id with a name field is Save whatever the buttons
        {"id+name", sig({"id", "name"}), save},
        {"id+name+buttons", sig({"id", "name", "default", "cancelButton"}, QStringLiteral("Open")),
         save},
        {"id+name+browser+cancel", sig({"id", "name", "browser", "cancel"}), save},
        // an ordinary alert
        {"alert", sig({"default", "cancelButton", "plain"}, QStringLiteral("Save")), none},
        {"root buttons+name, no id/browser", sig({"default", "cancelButton", "name"}), none},
        {"root buttons+browser",
         sig({"default", "cancelButton", "browser"}, QStringLiteral("Choose")), open},
        // browser and Cancel: needs supporting evidence
        {"browser+cancel alone", sig({"browser", "cancel", "plain"}), none},
        {"browser+cancel+name alone", sig({"browser", "cancel", "name"}), none},
        {"browser+cancel+Open", sig({"browser", "cancel"}, QStringLiteral("Open")), open},
        {"browser+cancel+name+Open", sig({"browser", "cancel", "name"}, QStringLiteral("Open")),
         save},
        {"browser+cancel+root buttons+plain",
         sig({"browser", "cancel", "default", "cancelButton", "plain"}), save},
        // panel id alone, decided by title
        {"id, no title, plain", sig({"id", "plain"}), save},
        {"id, no title, no plain", sig({"id"}), open},
        {"id, Export", sig({"id"}, QStringLiteral("Export")), save},
        {"id, Save", sig({"id"}, QStringLiteral("Save")), save},
        {"id, Attach, plain", sig({"id", "plain"}, QStringLiteral("Attach")), open},
        {"nothing", sig({"plain", "browser"}, QStringLiteral("Open")), none},
    };
    for (const Row &row : rows)
        EXPECT_EQ(classify(row.s), row.expected) << row.what;
}

TEST(PanelClassifier, ScanStopsAtDepthSevenAndFourHundredElements)
{
    // A chain nine deep: the element at depth 8 is never read, the one at depth 7 is.
    Tree chain;
    int at = chain.add(role(QStringLiteral("AXWindow")));
    for (int depth = 1; depth <= 8; ++depth)
        at = chain.add(role(QStringLiteral("AXGroup")), at);
    // Nodes were added from the top down, so index equals depth: at is 8 here and at - 1 is 7.
    // Each of the two gets evidence of its own kind, which shows which one was read.
    chain.nodes[at].info = field(QStringLiteral("NameField"));
    chain.nodes[at - 1].info = role(QStringLiteral("AXOutline"));
    const auto s = chain.scan();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->hasBrowser);
    EXPECT_FALSE(s->hasNameFieldID);
    EXPECT_EQ(chain.reads[at], 0);

    // 1 + 20 + 20*20 elements, breadth first: element 401 (index 400) is never read.
    Tree wide;
    // Added level by level, so index order is also breadth-first order: the root is 0, the groups
    // are 1 to 20 and the buttons 21 to 420.
    wide.add(role(QStringLiteral("AXWindow")));
    for (int i = 0; i < 20; ++i)
        wide.add(role(QStringLiteral("AXGroup")), 0);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            wide.add(button(QStringLiteral("x")), 1 + i);
    // Index 399 is the 400th element, the last within the limit, so its Cancel is found while the
    // Open right after it is not.
    wide.nodes[399].info = button(QStringLiteral("Cancel"));
    wide.nodes[400].info = button(QStringLiteral("Open"));
    const auto w = wide.scan();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->hasCancelTitle);
    EXPECT_FALSE(w->confirmTitle);
    EXPECT_GT(wide.reads[399], 0);
    EXPECT_EQ(wide.reads[400], 0);

    // Clears the counts of the walk above, so that the zero checked below belongs to the next
    // scan.
    std::fill(wide.reads.begin(), wide.reads.end(), 0);
    // A limit of no elements yields empty evidence, not a missing result; only expiry is expected
    // to give the latter.
    EXPECT_EQ(wide.scan(7, 0), Signals{});
    EXPECT_EQ(wide.reads[0], 0);
}

TEST(PanelClassifier, ScanLeavesOutSheetsOfTheRootAndGivesUpWhenExpired)
{
    Tree t;
    const int root = t.add(role(QStringLiteral("AXWindow")));
    // The browser inside this sheet shows that the whole branch is left out, not just the sheet
    // element itself.
    const int sheet = t.add(role(QStringLiteral("AXSheet"), QStringLiteral("save-panel")), root);
    t.add(role(QStringLiteral("AXBrowser")), sheet);
    const int group = t.add(role(QStringLiteral("AXGroup")), root);
    t.add(role(QStringLiteral("AXSheet"), QStringLiteral("open-panel")),
          group); // deeper sheets count
    const auto s = t.scan();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->hasBrowser);
    EXPECT_TRUE(s->hasPanelID);

    int checks = 0;
    // The third check reports expiry, so the walk ends after two elements and returns no value
    // instead of the evidence gathered so far.
    EXPECT_FALSE(t.scan(7, 400, [&] { return ++checks > 2; }));
    EXPECT_EQ(checks, 3); // checked before each element
}

TEST(PanelClassifier, ExplainNamesTheEvidenceAndTheDecidingRule)
{
    Signals kde; // KDE's Save dialog
    kde.hasBrowser = kde.hasPlainTextField = kde.hasCancelTitle = true;
    kde.rootHasDefaultButton = kde.rootHasCancelButton = true;
    kde.confirmTitle = QStringLiteral("Save");
    Signals gtk4; // a GTK 4 Open dialog: the chooser's filler, no default button
    gtk4.hasPanelID = gtk4.hasCancelTitle = gtk4.rootHasCancelButton = true;
    gtk4.confirmTitle = QStringLiteral("Open");
    Signals message; // a message dialog with an entry and Cancel / Save
    // Only the cancel button is set on the root, so rule 1, which needs the default button as
    // well, does not apply.
    message.hasPlainTextField = message.hasCancelTitle = message.rootHasCancelButton = true;
    message.confirmTitle = QStringLiteral("Save");
    Signals alert;
    alert.rootHasDefaultButton = alert.rootHasCancelButton = true;
    // The evidence comes out in a fixed order, whatever order the flags were set in. The root's
    // cancel button and a button titled "Cancel" are separate evidence, so both can appear in one
    // line.
    const struct
    {
        Signals signals;
        const char *explained;
    } cases[] = {
        {kde, "browser, text field, default button, cancel button, \"Cancel\" button, confirm "
              "title \"Save\"; rule 2 (browser and \"Cancel\"): Save"},
        {gtk4, "panel id, cancel button, \"Cancel\" button, confirm title \"Open\"; rule 3 (panel "
               "id): Open"},
        {message, "text field, cancel button, \"Cancel\" button, confirm title \"Save\"; rule 3, "
                  "no panel id, no browser with \"Cancel\" and no default and cancel buttons: not "
                  "a file dialog"},
        {alert, "default button, cancel button; rule 1 (default and cancel buttons), no panel id "
                "and no browser: not a file dialog"},
        {Signals{}, "no evidence; rule 3, no panel id, no browser with \"Cancel\" and no default "
                    "and cancel buttons: not a file dialog"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(explain(c.signals), QString::fromUtf8(c.explained));
}
