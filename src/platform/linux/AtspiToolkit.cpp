/*
 * Turns what an AT-SPI element reports (role, states, name) into the product's terms, with the
 * toolkits' differences settled by fixed rules. toolkitFrom picks the Toolkit value that isShown,
 * impliedIdentifier, titleFrom and pickActive then take as an argument; axRole and textPartOf do
 * without it. The functions work on their arguments alone and keep no state, so calls may come in
 * any order. Where no rule fits, the optional results are empty and the caller must handle that.
 */
#include "platform/linux/AtspiToolkit.h"

#include "platform/linux/AtspiButtonNames.h"

#include <functional>

namespace platform::atspi {

Toolkit toolkitFrom(const QString &name, const QString &version)
{
    // "4.8.3" gives 4. A version that does not start with a number gives 0, which reads as gtk3
    // for GTK and as qt6 for Qt.
    const int major = version.section(QLatin1Char('.'), 0, 0).toInt();
    if (name.compare(QLatin1String("GTK"), Qt::CaseInsensitive) == 0)
        return major >= 4 ? Toolkit::gtk4 : Toolkit::gtk3;
    if (name.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0)
        return major == 5 ? Toolkit::qt5 : Toolkit::qt6;
    return name.isEmpty() ? Toolkit::unknown : Toolkit::other;
}

QString toolkitLabel(Toolkit toolkit)
{
    // AtspiDialogLocation::withoutKeys compares labels of this form whole ("GTK 3", "GTK 4") and
    // takes the word before the space as the toolkit's name, so the wording is more than display
    // text.
    switch (toolkit) {
    case Toolkit::gtk3:
        return QStringLiteral("GTK 3");
    case Toolkit::gtk4:
        return QStringLiteral("GTK 4");
    case Toolkit::qt5:
        return QStringLiteral("Qt 5");
    case Toolkit::qt6:
        return QStringLiteral("Qt 6");
    case Toolkit::other:
        return QStringLiteral("other");
    case Toolkit::unknown:
        break;
    }
    return {};
}

bool isShown(Toolkit toolkit, quint64 states)
{
    if (hasState(states, stateShowing)) return true;
    // A mask with only bit 30 set counts as shown in GTK 4 and as hidden for every other toolkit.
    return toolkit == Toolkit::gtk4 && hasState(states, stateVisible);
}

std::optional<QString> impliedIdentifier(Toolkit toolkit, uint r, const QString &name)
{
    if (r == roleFileChooser) return QStringLiteral("open-panel");
    if (toolkit == Toolkit::gtk4 && r == roleFiller &&
        name == QLatin1String("GtkFileChooserWidget"))
        return QStringLiteral("open-panel");
    return std::nullopt;
}

QString titleFrom(Toolkit toolkit, uint r, const QString &name)
{
    // Only GTK 4 push buttons are rewritten; elsewhere an underscore or ampersand may belong to
    // the name and stays.
    if (toolkit == Toolkit::gtk4 && r == rolePushButton) return withoutMnemonic(name);
    return name;
}

namespace {

bool isWindowRole(uint r)
{
    return r == roleFrame || r == roleWindow || r == roleDialog || r == roleFileChooser;
}

} // namespace

std::optional<qsizetype> pickActive(const QList<TopLevel> &topLevels, const ActiveWindow &active,
                                    Toolkit toolkit)
{
    // Both lists hold indices into topLevels, in its order, so the result can be used on the
    // caller's list directly. An empty active title leaves titled empty, and the choice falls to
    // size and number.
    QList<qsizetype> shown, titled;
    for (qsizetype i = 0; i < topLevels.size(); ++i) {
        const TopLevel &t = topLevels.at(i);
        if (!isWindowRole(t.role) || !isShown(toolkit, t.states)) continue;
        shown.append(i);
        if (!active.title.isEmpty() && t.name == active.title) titled.append(i);
    }
    const auto sized = [&](qsizetype i) {
        const TopLevel &t = topLevels.at(i);
        // Unread sizes are -1 on both sides; without the test for a positive width, two unread
        // sizes would count as equal.
        return active.width > 0 && t.width == active.width && t.height == active.height;
    };
    const auto first = [&](const QList<qsizetype> &among,
                           const std::function<bool(qsizetype)> &test) -> std::optional<qsizetype> {
        for (qsizetype i : among)
            if (test(i)) return i;
        return std::nullopt;
    };
    if (titled.size() == 1) return titled.first();
    if (titled.size() > 1) {
        // Example: for an active "Save" of 600x400 and shown top-levels 0 ("Save", 900x700) and 1
        // ("Save", 600x400), titled is {0, 1} and the size picks 1. With the active size unread,
        // the first modal one wins, or else 0.
        if (auto i = first(titled, sized)) return i;
        if (auto i = first(titled, [&](qsizetype i) {
                return hasState(topLevels.at(i).states, stateModal);
            }))
            return i;
        return titled.first();
    }
    // No top-level carries the window's title (a title the toolkit does not export).
    QList<qsizetype> ofSize;
    for (qsizetype i : shown)
        if (sized(i)) ofSize.append(i);
    // Two windows of the same size prove nothing, so the result is then none rather than a guess.
    if (ofSize.size() == 1) return ofSize.first();
    if (shown.size() == 1) return shown.first();
    return std::nullopt;
}

std::optional<qsizetype> textPartOf(uint r, quint64 states, const QList<Part> &children)
{
    // An editable combo box takes the text itself. Otherwise the first direct child that is an
    // editable text or entry is taken; deeper descendants are not looked at.
    if (r != roleComboBox || hasState(states, stateEditable)) return std::nullopt;
    for (qsizetype i = 0; i < children.size(); ++i) {
        const Part &c = children.at(i);
        if ((c.role == roleText || c.role == roleEntry) && hasState(c.states, stateEditable))
            return i;
    }
    return std::nullopt;
}

QString axRole(uint r, const RoleFacts &facts)
{
    // r is a plain uint, so the compiler does not warn about a Role without a case here: a role
    // added to the enum reads as AXUnknown until it gets one.
    switch (r) {
    case roleApplication:
        return QStringLiteral("AXApplication");
    case roleDialog:
    case roleAlert:
        return QStringLiteral("AXWindow");
    case roleFrame:
    case roleWindow:
    case roleFileChooser:
        // Only top-levels are windows; toolkits also give these roles to inner panes.
        return facts.topLevel ? QStringLiteral("AXWindow") : QStringLiteral("AXGroup");
    case rolePushButton:
        return QStringLiteral("AXButton");
    case roleToggleButton:
    case roleCheckBox:
        return QStringLiteral("AXCheckBox");
    case roleRadioButton:
    case rolePageTab:
        return QStringLiteral("AXRadioButton");
    case roleText:
    case roleEntry: {
        return hasState(facts.states, stateMultiLine) ? QStringLiteral("AXTextArea")
                                            : QStringLiteral("AXTextField");
    }
    case rolePasswordText:
        return QStringLiteral("AXTextField");
    // Only the combo box's own state counts. One whose editable line edit is a child, the case
    // textPartOf handles, still reads as AXPopUpButton.
    case roleComboBox: {
        return hasState(facts.states, stateEditable) ? QStringLiteral("AXComboBox")
                                           : QStringLiteral("AXPopUpButton");
    }
    case roleTable:
        return QStringLiteral("AXTable");
    case roleTree:
    case roleTreeTable:
        return QStringLiteral("AXOutline");
    case roleList:
    case roleListBox:
        return QStringLiteral("AXList");
    case roleTableCell:
        return QStringLiteral("AXCell");
    case roleTableRow:
    case roleListItem:
    case roleTreeItem:
        return QStringLiteral("AXRow");
    case roleLabel:
    case roleStatic:
    case roleCaption:
    case roleHeading:
    case roleParagraph:
        return QStringLiteral("AXStaticText");
    case roleMenuBar:
        return QStringLiteral("AXMenuBar");
    case roleMenu:
        return facts.menuBarItem ? QStringLiteral("AXMenuBarItem") : QStringLiteral("AXMenu");
    case rolePopupMenu:
        return QStringLiteral("AXMenu");
    case roleMenuItem:
        return facts.menuBarItem ? QStringLiteral("AXMenuBarItem") : QStringLiteral("AXMenuItem");
    case roleCheckMenuItem:
    case roleRadioMenuItem:
    case roleTearoffMenuItem:
        return QStringLiteral("AXMenuItem");
    case roleScrollPane:
        return QStringLiteral("AXScrollArea");
    case roleScrollBar:
        return QStringLiteral("AXScrollBar");
    case roleToolBar:
        return QStringLiteral("AXToolbar");
    case roleSplitPane:
        return QStringLiteral("AXSplitGroup");
    case rolePageTabList:
        return QStringLiteral("AXTabGroup");
    case roleSlider:
        return QStringLiteral("AXSlider");
    case roleSpinButton:
        return QStringLiteral("AXIncrementor");
    case roleProgressBar:
        return QStringLiteral("AXProgressIndicator");
    case roleImage:
    case roleIcon:
        return QStringLiteral("AXImage");
    case roleLink:
        return QStringLiteral("AXLink");
    case roleDocumentText:
        return QStringLiteral("AXTextArea");
    case roleDocumentWeb:
    case roleDocumentFrame:
        return QStringLiteral("AXWebArea");
    case rolePanel:
    case roleFiller:
    case roleGrouping:
    case roleSection:
    case roleViewport:
    case roleRootPane:
    case roleLayeredPane:
    case roleInternalFrame:
    case roleOptionPane:
    case roleEmbedded:
    case roleForm:
    case roleLandmark:
    case roleStatusBar:
        return QStringLiteral("AXGroup");
    default:
        return QStringLiteral("AXUnknown");
    }
}

} // namespace platform::atspi
