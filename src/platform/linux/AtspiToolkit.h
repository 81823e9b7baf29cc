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

// AT-SPI role and state numbers these rules read.
namespace role {
constexpr uint comboBox = 11;
constexpr uint dialog = 16;
constexpr uint fileChooser = 19;
constexpr uint filler = 20;
constexpr uint frame = 23;
constexpr uint pushButton = 43;
constexpr uint text = 61;
constexpr uint window = 69;
constexpr uint entry = 79;
} // namespace role
namespace state {
constexpr int active = 1;
constexpr int editable = 7;
constexpr int focused = 12;
constexpr int modal = 16;
constexpr int showing = 25;
constexpr int visible = 30;
} // namespace state

inline bool hasState(quint64 mask, int s)
{
    return (mask >> s) & 1u;
}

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
