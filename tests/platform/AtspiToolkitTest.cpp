#include "platform/linux/AtspiToolkit.h"
#include "dialogjump/PanelClassifier.h"
#include "platform/linux/AtspiButtonNames.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// Trees recorded from real dialogs over AT-SPI (GTK 4.8.3, Qt 5.15.8 with KDE Frameworks 5.103),
// one element a line: the AT-SPI role number, the state mask in hexadecimal, the name. Each is
// read the way the adapter reads it (the toolkit's rules for shown elements, implied ids,
// titles and roles) and then classified.

namespace {

using namespace platform::atspi;

// GTK 4 FileChooserDialog in Save mode: nothing is SHOWING, no button IS_DEFAULT.
const char *const gtk4Save = R"(
16 41000000 "Save Report"
  39 61000000 ""
    39 61000000 ""
      20 41000000 "GtkFileChooserWidget"
        39 61000000 ""
          39 61000000 ""
            39 41004000 ""
              29 41000000 "Name:"
              61 41001880 "Name:"
          39 61000000 ""
            20 41004800 "GtkPaned"
              20 41000000 "GtkPlacesSidebar"
                49 41000800 ""
              20 41000000 "GtkPanedHandle"
              39 61000000 ""
                39 41000000 ""
                39 41004000 ""
    39 41004000 ""
      39 41004000 ""
        43 41000800 "_Cancel Cancel"
          29 41000000 "Cancel"
        43 41000800 "_Save Save"
          29 41000000 "Save"
)";

// GTK 4 MessageDialog with an entry and Cancel / Save buttons.
const char *const gtk4Message = R"(
16 41000000 "Save Changes"
  39 61000000 ""
    39 61000000 ""
      39 41004000 ""
        39 61000000 ""
          29 41000000 "Save the changes under a new name?"
          61 41001880 "GtkEntry"
    39 41004000 ""
      39 41004000 ""
        43 41000800 "_Cancel Cancel"
          29 41000000 "Cancel"
        43 41000800 "_Save Save"
          29 41000000 "Save"
)";

// A GTK 4 main window and its modal Open dialog: neither top-level is ACTIVE.
const char *const gtk4Modal = R"(
23 43000000 "Report Editor"
16 41010000 "Open Report"
  39 61000000 ""
    39 61000000 ""
      20 41000000 "GtkFileChooserWidget"
        39 61000000 ""
          39 61000000 ""
            20 41004800 "GtkPaned"
              20 41000000 "GtkPlacesSidebar"
                49 41000800 ""
              20 41000000 "GtkPanedHandle"
              39 61000000 ""
                39 41000000 ""
                39 41004000 ""
    39 41004000 ""
      39 41004000 ""
        43 41000800 "_Cancel Cancel"
          29 41000000 "Cancel"
        43 40000800 "_Open Open"
          29 41000000 "Open"
)";

// KDE's file widget in Save mode (kdialog with the KDE platform theme); toolbar left out.
const char *const kdeSave = R"(
16 43200102 "Save As"
  20 43000100 ""
    29 80043000100 "Name:"
    11 43001900 "draft.txt"
      31 c3000100 ""
        32 53400900 "draft.txt"
      61 43001980 ""
        43 43000100 ""
    29 80043000100 "Filter:"
    11 43000900 "All Files "
      31 c3000100 ""
        32 53400900 "All Files "
      61 43000980 ""
        43 43000100 ""
    7 42000800 "Automatically select filename extension"
    53 43000100 ""
      23 43000100 "Places"
        31 c3000100 ""
          32 53400900 "Home"
        20 43000100 ""
      20 43000100 ""
        20 43000100 ""
          43 1000100 ""
          43 1000900 ""
          43 1000900 ""
          11 1000900 "/home/user/start/"
            31 c3000100 ""
              32 53400900 "/home/user/start/"
            61 1000980 ""
              43 1000100 ""
          7 43000900 "Edit mode"
          43 43000900 "/"
          43 43000900 "home"
          43 43000900 "user"
          43 43000900 "start"
        20 43000900 ""
          53 43000100 ""
            65 c3000100 ""
              57 43000100 "Name"
              57 43000100 "Size"
              57 43000100 "Date"
              57 43000100 "Permissions"
              57 43000100 "Owner"
              57 43000100 "Group"
              57 43000100 "Type"
            67 1000100 ""
          42 80001000100 ""
      67 43000100 ""
      67 1000100 ""
  20 1000100 ""
  39 43000100 ""
    43 8043000900 "Save"
    43 43000900 "Cancel"
)";

struct Node
{
    uint role = 0;
    quint64 states = 0;
    QString name;
    std::vector<std::shared_ptr<Node>> children;
};
using NodeRef = std::shared_ptr<Node>;

// The top-levels of a recorded tree.
std::vector<NodeRef> parse(const char *text)
{
    std::vector<NodeRef> roots;
    std::vector<std::pair<int, NodeRef>> open; // indentation, node
    for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) continue;
        const int indent = int(line.size() - line.trimmed().size());
        const QString rest = line.trimmed();
        auto node = std::make_shared<Node>();
        node->role = rest.section(QLatin1Char(' '), 0, 0).toUInt();
        node->states = rest.section(QLatin1Char(' '), 1, 1).toULongLong(nullptr, 16);
        node->name = rest.section(QLatin1Char('"'), 1, 1);
        while (!open.empty() && open.back().first >= indent)
            open.pop_back();
        (open.empty() ? roots : open.back().second->children).push_back(node);
        open.emplace_back(indent, node);
    }
    return roots;
}

// What the classifier gets from a recorded window, read with the toolkit's rules.
std::optional<bool> classifyRecorded(const NodeRef &window, Toolkit toolkit)
{
    using namespace PanelClassifier;
    const std::function<Info(const NodeRef &)> info = [&](const NodeRef &n) {
        RoleFacts facts;
        facts.topLevel = n == window;
        facts.states = n->states;
        return Info{axRole(n->role, facts), QString(),
                    impliedIdentifier(toolkit, n->role, n->name).value_or(QString()),
                    titleFrom(toolkit, n->role, n->name)};
    };
    const std::function<std::vector<NodeRef>(const NodeRef &)> children = [&](const NodeRef &n) {
        std::vector<NodeRef> out;
        for (const NodeRef &c : n->children)
            if (isShown(toolkit, c->states)) out.push_back(c);
        return out;
    };
    auto found = scan<NodeRef>(window, info, children, 7, 400, [] { return false; });
    if (!found) return std::nullopt;
    // The root's default and cancel buttons, as the adapter finds them among shown elements.
    NodeRef defaultButton, cancelButton;
    std::function<void(const NodeRef &)> walk = [&](const NodeRef &n) {
        for (const NodeRef &c : children(n)) {
            if (c->role == rolePushButton && hasState(c->states, stateIsDefault) && !defaultButton)
                defaultButton = c;
            if (c->role == rolePushButton && isCancelName(c->name) && !cancelButton)
                cancelButton = c;
            walk(c);
        }
    };
    walk(window);
    found->rootHasDefaultButton = defaultButton != nullptr;
    found->rootHasCancelButton = cancelButton != nullptr;
    if (defaultButton) {
        const QString title = titleFrom(toolkit, defaultButton->role, defaultButton->name);
        if (confirmTitles().contains(title)) found->confirmTitle = title;
    }
    return classify(*found);
}

TEST(AtspiToolkit, RecordedDialogsAreClassifiedWithTheirToolkitsRules)
{
    const struct
    {
        const char *what;
        const char *tree;
        qsizetype topLevel;
        Toolkit toolkit;
        std::optional<bool> isSave;
    } cases[] = {
        {"GTK 4 Save", gtk4Save, 0, Toolkit::gtk4, true},
        // Read as GTK 3 (SHOWING only), nothing inside the dialog would be seen.
        {"GTK 4 Save read as GTK 3", gtk4Save, 0, Toolkit::gtk3, std::nullopt},
        {"GTK 4 Open, modal on a window", gtk4Modal, 1, Toolkit::gtk4, false},
        {"GTK 4 main window", gtk4Modal, 0, Toolkit::gtk4, std::nullopt},
        {"GTK 4 message dialog with an entry and Cancel/Save", gtk4Message, 0, Toolkit::gtk4,
         std::nullopt},
        {"KDE Save", kdeSave, 0, Toolkit::qt5, true},
    };
    for (const auto &c : cases) {
        const auto roots = parse(c.tree);
        ASSERT_LT(c.topLevel, qsizetype(roots.size())) << c.what;
        EXPECT_EQ(classifyRecorded(roots.at(size_t(c.topLevel)), c.toolkit), c.isSave) << c.what;
    }
}

TEST(AtspiToolkit, TheWindowManagersActiveWindowPicksTheTopLevel)
{
    QList<TopLevel> topLevels;
    for (const NodeRef &n : parse(gtk4Modal))
        topLevels.append({n->role, n->states, n->name});
    const struct
    {
        const char *title;
        int width, height;
        std::optional<qsizetype> picked;
    } cases[] = {
        {"Open Report", -1, -1, 1},
        {"Report Editor", -1, -1, 0},
        {"Another Title", -1, -1, std::nullopt}, // two shown top-levels, none fits
        {"", -1, -1, std::nullopt},
    };
    for (const auto &c : cases) {
        ActiveWindow active{1, QString::fromUtf8(c.title), c.width, c.height};
        EXPECT_EQ(pickActive(topLevels, active, Toolkit::gtk4), c.picked) << c.title;
    }
    // With sizes read, a window whose title the toolkit does not export is found by its size,
    // and a lone shown window is the one.
    topLevels[0].width = 700, topLevels[0].height = 500;
    topLevels[1].width = 800, topLevels[1].height = 600;
    EXPECT_EQ(pickActive(topLevels, {1, QStringLiteral("Untitled"), 800, 600}, Toolkit::gtk4), 1);
    EXPECT_EQ(pickActive(topLevels.mid(1), {1, QStringLiteral("Untitled"), 1, 1}, Toolkit::gtk4),
              0);
}

TEST(AtspiToolkit, AFocusedComboBoxGivesItsEditableTextAsTheField)
{
    // KDE's "Name:" combo box, focused and not editable, holds the line edit that is.
    const NodeRef window = parse(kdeSave).at(0);
    const NodeRef nameCombo = window->children.at(0)->children.at(1);
    const NodeRef filterCombo = window->children.at(0)->children.at(3);
    const auto parts = [](const NodeRef &n) {
        QList<Part> out;
        for (const NodeRef &c : n->children)
            out.append({c->role, c->states});
        return out;
    };
    EXPECT_EQ(textPartOf(nameCombo->role, nameCombo->states, parts(nameCombo)), 1);
    EXPECT_EQ(textPartOf(filterCombo->role, filterCombo->states, parts(filterCombo)), 1);
    // An editable combo box is the field itself; a text has no part to stand in for it.
    const NodeRef text = nameCombo->children.at(1);
    EXPECT_EQ(
        textPartOf(nameCombo->role, nameCombo->states | (1ull << stateEditable), parts(nameCombo)),
        std::nullopt);
    EXPECT_EQ(textPartOf(text->role, text->states, {}), std::nullopt);
    // A combo box with no editable text inside (a plain drop-down) keeps the focus itself.
    QList<Part> listOnly = parts(nameCombo).mid(0, 1);
    EXPECT_EQ(textPartOf(nameCombo->role, nameCombo->states, listOnly), std::nullopt);
}

TEST(AtspiToolkit, ToolkitFromTheApplicationsNameAndVersion)
{
    const struct
    {
        const char *name, *version;
        Toolkit toolkit;
    } cases[] = {
        {"GTK", "4.8.3", Toolkit::gtk4},  {"GTK", "3.24.37", Toolkit::gtk3},
        {"GTK", "", Toolkit::gtk3},       {"Qt", "5.15.8", Toolkit::qt5},
        {"Qt", "6.4.2", Toolkit::qt6},    {"gtk", "4.12.0", Toolkit::gtk4},
        {"Gecko", "115", Toolkit::other}, {"", "", Toolkit::unknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toolkitFrom(QString::fromLatin1(c.name), QString::fromLatin1(c.version)),
                  c.toolkit)
            << c.name << " " << c.version;
}

} // namespace
