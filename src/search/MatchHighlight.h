#pragma once
// Which characters of a folder's name match the query, and how the row draws them: the match
// found with the search's folding, preferring one that starts a word.

#include "panel/Brand.h"

#include <QList>
#include <QString>

namespace MatchHighlight {

// Half-open range of user-perceived characters (grapheme clusters) of the unfolded name.
struct Range
{
    int start = 0;
    int end = 0;
    bool operator==(const Range &) const = default;
};

// Sorted by start, disjoint and not touching, inside the name.
QList<Range> ranges(const QString &name, const QString &query);

// One styled run of the name: `range` in user-perceived characters, and the same run as
// UTF-16 offsets into `StyledName::text` for the view.
struct StyledRun
{
    Range range;
    int textStart = 0;
    int textEnd = 0;
    bool bold = false;
    bool underline = false;
    bool accent = false; // foreground colour Brand.accent
    bool operator==(const StyledRun &) const = default;
};

struct StyledName
{
    QString text;
    QList<StyledRun> runs; // only the emphasised runs; the rest is plain
    bool operator==(const StyledName &) const = default;
};

// Every match bold; unselected rows in the accent colour; the selected row underlined unless the
// highlight style is `system`.
StyledName attributed(const QString &name, const QString &query, bool selected, Brand::Style style);
// The same with the stored highlight style, read now.
StyledName attributed(const QString &name, const QString &query, bool selected);

} // namespace MatchHighlight
