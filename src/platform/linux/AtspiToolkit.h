#pragma once
// What differs between the toolkits behind an AT-SPI tree, as plain rules over what one request
// reads: which states make an element count as shown, what an element without an id stands for,
// how a button's name reads as its title, which top-level is the window in front when the
// toolkit marks none active, and which element inside a focused composite widget takes the
// text. The adapter (AtspiAccessibility.cpp) asks these rules; they hold no connection.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace platform::atspi {

enum class Toolkit { unknown, gtk3, gtk4, qt5, qt6, other };

// From the application root's ToolkitName and Version ("GTK" "4.8.3", "Qt" "5.15.8").
Toolkit toolkitFrom(const QString &name, const QString &version);
// "GTK 4", "Qt 5", ... for logs and the tree dump; empty for unknown.
QString toolkitLabel(Toolkit toolkit);

// AT-SPI role and state numbers.
enum Role : uint {
    roleAlert = 2,
    roleCheckBox = 7,
    roleCheckMenuItem = 8,
    roleComboBox = 11,
    roleDialog = 16,
    roleFileChooser = 19,
    roleFiller = 20,
    roleFrame = 23,
    roleIcon = 26,
    roleImage = 27,
    roleInternalFrame = 28,
    roleLabel = 29,
    roleLayeredPane = 30,
    roleList = 31,
    roleListItem = 32,
    roleMenu = 33,
    roleMenuBar = 34,
    roleMenuItem = 35,
    roleOptionPane = 36,
    rolePageTab = 37,
    rolePageTabList = 38,
    rolePanel = 39,
    rolePasswordText = 40,
    rolePopupMenu = 41,
    roleProgressBar = 42,
    rolePushButton = 43,
    roleRadioButton = 44,
    roleRadioMenuItem = 45,
    roleRootPane = 46,
    roleScrollBar = 48,
    roleScrollPane = 49,
    roleSlider = 51,
    roleSpinButton = 52,
    roleSplitPane = 53,
    roleStatusBar = 54,
    roleTable = 55,
    roleTableCell = 56,
    roleTearoffMenuItem = 59,
    roleText = 61,
    roleToggleButton = 62,
    roleToolBar = 63,
    roleTree = 65,
    roleTreeTable = 66,
    roleViewport = 68,
    roleWindow = 69,
    roleHeading = 83,
    roleParagraph = 73,
    roleApplication = 75,
    roleEmbedded = 78,
    roleEntry = 79,
    roleCaption = 81,
    roleDocumentFrame = 82,
    roleSection = 85,
    roleForm = 87,
    roleLink = 88,
    roleTableRow = 90,
    roleTreeItem = 91,
    roleDocumentText = 94,
    roleDocumentWeb = 95,
    roleListBox = 98,
    roleGrouping = 99,
    roleLandmark = 110,
    roleStatic = 116,
};

enum State : int {
    stateModal = 16,
    stateActive = 1,
    stateEditable = 7,
    stateFocused = 12,
    stateManagesDescendants = 31,
    stateMultiLine = 17,
    stateShowing = 25,
    stateVisible = 30,
    stateIsDefault = 39,
};

inline bool hasState(quint64 mask, State s)
{
    return (mask >> s) & 1u;
}

// What the product's role of an element depends on besides its AT-SPI role.
struct RoleFacts
{
    bool topLevel = false;    // a child of the application root
    quint64 states = 0;       // EDITABLE, MULTI_LINE
    bool menuBarItem = false; // a MENU or MENU_ITEM whose parent is the menu bar
};
// The product's "AXRole" for an AT-SPI role: DIALOG, ALERT and top-level FRAME, WINDOW and
// FILE_CHOOSER are windows, the same roles on inner panes groups, and so on.
QString axRole(uint role, const RoleFacts &facts);

// Whether an element in these states is on screen. GTK 4 sets SHOWING on nothing inside a
// dialog: VISIBLE is all it says.
bool isShown(Toolkit toolkit, quint64 states);

// The identifier an element reads as when the toolkit gives it none. A file chooser says what
// it is by its role (GTK 3, Qt) or, in GTK 4, by a filler named after its widget type; either
// reads as the open panel's identifier, and Save or Open is left to the rest of the evidence.
std::optional<QString> impliedIdentifier(Toolkit toolkit, uint role, const QString &name);

// The title an element's accessible name reads as: GTK 4 names a button after its mnemonic
// and its label ("_Save Save"), which reads "Save".
QString titleFrom(Toolkit toolkit, uint role, const QString &name);

// A top-level window of the application as the window manager and the tree both see it.
struct TopLevel
{
    uint role = 0;
    quint64 states = 0;
    QString name;
    int width = -1, height = -1; // from Component.GetExtents; -1 when unread
};
// The window manager's active window: its title and size.
struct ActiveWindow
{
    qint32 pid = 0;
    QString title;
    int width = -1, height = -1;
};
// The index of the top-level that is the active window when no top-level is in state ACTIVE
// (GTK 4): a shown one whose name is the window's title, preferring one of the window's size,
// then a modal one; with no title match, the only shown one of that size, or the only shown one.
// None when nothing fits.
std::optional<qsizetype> pickActive(const QList<TopLevel> &topLevels, const ActiveWindow &active,
                                    Toolkit toolkit);

// A child of a focused element, for the rule below.
struct Part
{
    uint role = 0;
    quint64 states = 0;
};
// When a focused composite widget is not itself the text field, the part that is: KDE's
// "Name:" combo box has the focus while the editable line edit inside it takes the text. The
// index of that child, or none.
std::optional<qsizetype> textPartOf(uint role, quint64 states, const QList<Part> &children);

} // namespace platform::atspi
