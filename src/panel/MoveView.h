#pragma once
// What the move panel's view shows and how it turns the navigation keys into model operations:
// the field's placeholder, the key hints, the shortened breadcrumb, the here row's text and the
// header's titles. The QML views draw these; they hold no rules of their own.

#include "panel/MoveModel.h"
#include "panel/SearchKey.h"
#include "search/Crumb.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace MoveView {

QString placeholder(PanelMode mode);
// "↩ move   ⌘O open   esc" and the rest of the table; `openerName` is the folder opener's name.
QString hints(PanelMode mode, bool browsing, bool folderSelected, const QString &openerName);
// Up to five crumbs: more are shown as the first, a "…" without a folder, and the last three.
QList<Crumb> shownCrumbs(const QList<Crumb> &crumbs);
// "Move here", "Open here" or "Go here".
QString hereVerb(PanelMode mode);
// The header of files to move: the one file's name, or "N files".
QString filesTitle(const QList<QUrl> &files);
// "Jump Save dialog to…" / "Jump Open dialog to…".
QString dialogSubtitle(bool isSave);
// The turn of each thumbnail in the header's stack (degrees) and its shift (points): nothing
// for a single file, else −3.5°, 3.5°, 10.5° and −5, 0, +5 points for indexes 0, 1, 2.
double thumbnailAngle(int index, int shown);
double thumbnailShift(int index, int shown);

// The search field's key callback: true when the key was consumed.
bool handle(MoveModel &model, SearchKey key, bool caretAtEnd);

} // namespace MoveView
