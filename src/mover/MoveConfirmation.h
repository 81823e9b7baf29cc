#pragma once
// The sentence of the confirmation after a move: "Moved “Report.pdf” to Invoices".

#include <QString>
#include <QStringList>

namespace MoveConfirmation {

// `movedNames`: last path components of the moved items; `total`: files the move started with.
QString text(const QStringList &movedNames, int total, const QString &folder);
// Names of 29 user-perceived characters or more become 14 + "…" + 13 of them.
QString shortened(const QString &name);

} // namespace MoveConfirmation
