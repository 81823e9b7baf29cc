/*
 * Builds the sentence from the number of names and the total, with long names cut in the middle so
 * that their start and ending stay readable.
 */
#include "mover/MoveConfirmation.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace MoveConfirmation {

QString shortened(const QString &name)
{
    // Cut only between user-perceived characters, so that no accent or emoji is split.
    QList<int> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary())
        bounds.append(int(at));
    const int count = bounds.size(); // boundaries after each character
    if (count < 29) return name;
    // With 30 characters, the head ends after the 14th and the tail starts after the 17th, leaving
    // 13.
    const int headEnd = bounds.at(13);
    const int tailStart = bounds.at(count - 14);
    return name.left(headEnd) + QStringLiteral("…") + name.mid(tailStart);
}

QString text(const QStringList &movedNames, int total, const QString &folder)
{
    const QString f = shortened(folder);
    const int n = int(movedNames.size());
    // Tested before the single name, so one file of three reads "Moved 1 of 3 files to Invoices".
    // The folder is added after arg(), so a "%1" in its name stays as it is.
    if (n < total) return QStringLiteral("Moved %1 of %2 files to ").arg(n).arg(total) + f;
    if (n == 1)
        return QStringLiteral("Moved “") + shortened(movedNames.first()) + QStringLiteral("” to ") +
               f;
    return QStringLiteral("Moved %1 files to ").arg(n) + f;
}

} // namespace MoveConfirmation
