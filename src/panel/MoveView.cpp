/*
 * Turns the panel's mode and browsing state into the short texts and thumbnail offsets the view
 * draws, and the search field's keys into calls on the model. The functions keep no state: their
 * results rest on the arguments alone, and only handle() changes anything, through the model it is
 * given. Its return value decides whether the field still gets the key.
 */
#include "panel/MoveView.h"

#include "search/Paths.h"

namespace MoveView {

QString placeholder(PanelMode mode)
{
    switch (mode) {
    case PanelMode::move:
        return QStringLiteral("Move to folder…");
    case PanelMode::open:
        return QStringLiteral("Open folder…");
    case PanelMode::jump:
        return QStringLiteral("Go to folder…");
    }
    // Reached only by a value outside the enumeration; with no default case above, a compiler can
    // warn when a new mode is not handled.
    return {};
}

QString hints(PanelMode mode, bool browsing, bool folderSelected, const QString &openerName)
{
    const QString gap = QStringLiteral("   ");
    QString lead;
    QString rest;
    switch (mode) {
    case PanelMode::move:
        lead = browsing ? QStringLiteral("← back   → browse   ") : QStringLiteral("→ browse   ");
        rest = QStringLiteral("↩ move   ⌘O open   esc");
        break;
    case PanelMode::jump:
        lead = browsing ? QStringLiteral("← back   → open   ") : QStringLiteral("→ open   ");
        rest = QStringLiteral("↩ go   esc cancel");
        break;
    case PanelMode::open:
        lead = browsing ? QStringLiteral("← back   → browse   ") : QStringLiteral("→ browse   ");
        rest = QStringLiteral("↩ open in ") + openerName + gap + QStringLiteral("esc");
        break;
    }
    // While browsing the lead stays even with no folder selected, since it also carries the way
    // back. In jump mode, not browsing but with a folder selected, the line reads "→ open   ↩ go
    // esc cancel".
    return (browsing || folderSelected ? lead : QString()) + rest;
}

QList<Crumb> shownCrumbs(const QList<Crumb> &crumbs)
{
    if (crumbs.size() <= 5) return crumbs;
    // Six crumbs become the first, "…" and the fourth to sixth, so the mark stands for at least
    // two hidden folders, never for just one.
    QList<Crumb> shown{crumbs.first(), Crumb{QStringLiteral("…"), std::nullopt}};
    shown.append(crumbs.mid(crumbs.size() - 3));
    return shown;
}

QString hereVerb(PanelMode mode)
{
    switch (mode) {
    case PanelMode::move:
        return QStringLiteral("Move here");
    case PanelMode::open:
        return QStringLiteral("Open here");
    case PanelMode::jump:
        return QStringLiteral("Go here");
    }
    return {};
}

QString filesTitle(const QList<QUrl> &files)
{
    if (files.size() == 1) return Paths::lastComponent(files.first().toLocalFile());
    return QString::number(files.size()) + QStringLiteral(" files");
}

QString dialogSubtitle(bool isSave)
{
    return QStringLiteral("Jump ") + (isSave ? QStringLiteral("Save") : QStringLiteral("Open")) +
           QStringLiteral(" dialog to…");
}

double thumbnailAngle(int index, int shown)
{
    return shown > 1 ? 7.0 * index - 3.5 : 0.0;
}

double thumbnailShift(int index, int shown)
{
    return shown > 1 ? 5.0 * index - 5.0 : 0.0;
}

bool handle(MoveModel &model, SearchKey key, bool caretAtEnd)
{
    switch (key) {
    case SearchKey::up:
        model.moveSelection(-1);
        return true;
    case SearchKey::down:
        model.moveSelection(1);
        return true;
    case SearchKey::left:
        // With text in the field the arrow must move the caret, so the key is left to the field;
        // even a single space counts as text here.
        if (!model.query().isEmpty()) return false;
        model.back();
        return true;
    case SearchKey::right: {
        const std::optional<FolderResult> folder = model.selectedFolder();
        if (!caretAtEnd || !folder) return false;
        // The result's url is treated as a plain path, so a "#" or "?" in a folder's name stays
        // part of the name.
        model.enter(QUrl::fromLocalFile(folder->url));
        return true;
    }
    case SearchKey::submit:
        // Called whatever the mode is; telling move, open and jump apart is left to the model.
        model.moveToSelected();
        return true;
    case SearchKey::cancel:
        model.cancel();
        return true;
    }
    return false;
}

} // namespace MoveView
