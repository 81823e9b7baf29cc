/*
 * Finds the parts of a name that a query matches and turns them into styled runs. The name is
 * folded one grapheme cluster at a time, so each folded character can be traced back to its
 * cluster; the folded query is then sought as a whole and, failing that, word by word. Hits go
 * back to cluster ranges, which are sorted and merged, and attributed converts these to UTF-16
 * offsets by working out the same cluster boundaries again.
 */
#include "search/MatchHighlight.h"

#include "search/Folding.h"
#include "search/SearchSettings.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace MatchHighlight {

namespace {

// UTF-16 offsets of the grapheme-cluster boundaries of `text`, first 0, last text.size().
std::vector<int> graphemeBoundaries(const QString &text)
{
    std::vector<int> bounds{0};
    if (text.isEmpty())
        return bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        bounds.push_back(int(finder.position()));
    // Callers index this list with a range's end, so the end of the text has to be in it.
    if (bounds.back() != text.size())
        bounds.push_back(int(text.size()));
    return bounds;
}

std::vector<char32_t> codePoints(QStringView text)
{
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (qsizetype i = 0, next = 0; i < text.size(); i = next)
        out.push_back(Folding::codePointAt(text, i, &next));
    return out;
}

// The chosen occurrence of `s` in `f`: the first that starts a word, else the first; -1 if none.
long chosenOccurrence(const std::vector<char32_t> &f, const std::vector<char32_t> &s)
{
    // A query made only of combining marks folds to nothing; without this test it would match at
    // index 0 with zero length.
    if (s.empty() || s.size() > f.size())
        return -1;
    long first = -1;
    for (std::size_t i = 0; i + s.size() <= f.size(); ++i) {
        if (!std::equal(s.begin(), s.end(), f.begin() + long(i)))
            continue;
        // In "foobar bar" the search for "bar" passes over index 3 and returns 7.
        if (i == 0 || !Folding::isLetterOrNumber(f[i - 1]))
            return long(i);
        if (first < 0)
            first = long(i);
    }
    return first;
}

} // namespace

QList<Range> ranges(const QString &name, const QString &query)
{
    const QString q = query.trimmed();
    if (q.isEmpty() || name.isEmpty())
        return {};

    // The name folded cluster by cluster, each folded character remembering its cluster.
    const std::vector<int> bounds = graphemeBoundaries(name);
    std::vector<char32_t> f;
    std::vector<int> origin;
    f.reserve(name.size());
    origin.reserve(name.size());
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        // Folding can lengthen a cluster: "Straße" becomes seven characters with origins 0, 1, 2,
        // 3, 4, 4, 5.
        const QString folded =
            Folding::fold(QStringView(name).mid(bounds[k], bounds[k + 1] - bounds[k]));
        for (char32_t c : codePoints(folded)) {
            f.push_back(c);
            origin.push_back(int(k));
        }
    }

    std::vector<std::pair<long, long>> candidates;
    const std::vector<char32_t> g = codePoints(Folding::fold(q));
    if (const long i = chosenOccurrence(f, g); i >= 0) {
        candidates.push_back({i, i + long(g.size())});
    } else {
        // Split at every white-space character, not just the blank.
        const QString simplified = q.simplified();
        for (const QStringView word : QStringView(simplified).split(u' ', Qt::SkipEmptyParts)) {
            const std::vector<char32_t> w = codePoints(Folding::fold(word));
            // Words without a match are left out; the others are still marked.
            if (const long j = chosenOccurrence(f, w); j >= 0)
                candidates.push_back({j, j + long(w.size())});
        }
    }

    QList<Range> mapped;
    // The last matched character is at b - 1, and its cluster counts in full: "ss" in "Straße" is
    // 4 to 6 in folded characters, which gives clusters 4 to 5.
    for (const auto &[a, b] : candidates)
        mapped.append(Range{origin[std::size_t(a)], origin[std::size_t(b - 1)] + 1});
    // Words were found in query order, while the merge below looks only at the last range.
    std::stable_sort(mapped.begin(), mapped.end(),
                     [](const Range &x, const Range &y) { return x.start < y.start; });
    QList<Range> merged;
    for (const Range &r : std::as_const(mapped)) {
        // Touching ranges join too: 0–3 and 3–5 become 0–5. The maximum keeps a longer range from
        // being shortened by one nested in it.
        if (!merged.isEmpty() && r.start <= merged.last().end)
            merged.last().end = std::max(merged.last().end, r.end);
        else
            merged.append(r);
    }
    return merged;
}

StyledName attributed(const QString &name, const QString &query, bool selected, Brand::Style style)
{
    StyledName out{name, {}};
    const QList<Range> found = ranges(name, query);
    if (found.isEmpty())
        return out;
    const std::vector<int> bounds = graphemeBoundaries(name);
    for (const Range &r : found) {
        StyledRun run;
        run.range = r;
        run.textStart = bounds[std::size_t(r.start)];
        run.textEnd = bounds[std::size_t(r.end)];
        run.bold = true;
        run.accent = !selected;
        run.underline = selected && style != Brand::Style::system;
        out.runs.append(run);
    }
    return out;
}

StyledName attributed(const QString &name, const QString &query, bool selected)
{
    // Only the selected row depends on the style; unselected rows need no settings read.
    return attributed(name, query, selected,
                      selected ? SearchSettings::highlightStyle() : Brand::Style::kestrin);
}

} // namespace MatchHighlight
