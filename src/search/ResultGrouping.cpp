#include "search/ResultGrouping.h"

#include "search/Paths.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace ResultGrouping {

namespace {

constexpr std::uint64_t hashStart = 0xcbf29ce484222325ull;
constexpr std::uint64_t rootHash = 0x84222325cbf29ce4ull;
inline std::uint64_t combine(std::uint64_t h, char16_t c)
{
    return (h ^ std::uint64_t(c)) * 0x100000001b3ull;
}

// Puts the smallest elements of [first, last) in order into [first, middle): a partial sort
// when only some are wanted, a plain sort (faster than a partial one) when all are.
template <typename It, typename Less> void sortFirst(It first, It middle, It last, const Less &less)
{
    if (middle == last)
        std::sort(first, last, less);
    else
        std::partial_sort(first, middle, last, less);
}

// The first `limit` rows of the grouping of `input` (standardised as `paths`) put in the order
// `before`, a strict order of positions.
template <typename Before>
QList<FolderResult> groupFirst(const QStringList &input, const std::vector<QString> &paths,
                               const Before &before, int maxChildren, qsizetype limit)
{
    const qsizetype n = input.size();
    if (n == 0 || limit <= 0) return {};
    // Path to its best-ranked position, by the hash of its text (equal hashes are told apart
    // by comparing the paths): an open-addressed table, at most half full.
    int bits = 4;
    while ((std::size_t(1) << bits) < std::size_t(n) * 2)
        ++bits;
    const std::size_t slots = std::size_t(1) << bits;
    // The hash's low bits depend on the characters' low bits alone: the slot takes its high ones.
    const auto home = [bits](std::uint64_t h) {
        return std::size_t((h * 0x9e3779b97f4a7c15ull) >> (64 - bits));
    };
    struct Slot
    {
        std::uint64_t hash = 0;
        qsizetype position = -1; // -1: empty
    };
    std::vector<Slot> table(slots);
    // The slot of the text, or the empty slot where it would go.
    const auto slotOf = [&](std::uint64_t h, QStringView text) -> Slot & {
        for (std::size_t at = home(h);; at = (at + 1) & (slots - 1)) {
            Slot &slot = table[at];
            if (slot.position < 0 ||
                (slot.hash == h && QStringView(paths[std::size_t(slot.position)]) == text))
                return slot;
        }
    };
    // One pass over each path gives the hash of the path and of each of its ancestors: the
    // prefixes that end before a separator, and the root for an absolute path (the paths are
    // standardised), shortest first. The hash runs over the characters after the root, so a
    // prefix's hash is the hash of the ancestor's own path.
    struct Prefix
    {
        qsizetype length;
        std::uint64_t hash;
    };
    std::vector<Prefix> prefixes;
    prefixes.reserve(std::size_t(n) * 8);
    std::vector<std::size_t> firstPrefix(static_cast<std::size_t>(n) + 1, 0);
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(n));
    for (qsizetype e = 0; e < n; ++e) {
        const QStringView path(paths[std::size_t(e)]);
        const char16_t *d = path.utf16();
        const qsizetype size = path.size();
        const bool absolute = size > 0 && d[0] == u'/';
        std::uint64_t h = absolute ? rootHash : hashStart;
        if (absolute && size > 1) prefixes.push_back({1, h});
        for (qsizetype k = absolute ? 1 : 0; k < size; ++k) {
            if (d[k] == u'/') prefixes.push_back({k, h});
            h = combine(h, d[k]);
        }
        hashes[std::size_t(e)] = h;
        firstPrefix[std::size_t(e) + 1] = prefixes.size();
        // A path given more than once stands at the place of its best-ranked copy.
        Slot &slot = slotOf(h, path);
        if (slot.position < 0)
            slot = Slot{h, e};
        else if (before(e, slot.position))
            slot.position = e;
    }

    // The top of a path is its highest ancestor among the results, or the path itself; which
    // one that is does not depend on the order. A group's lead is its best-ranked member.
    std::vector<qsizetype> topOf(static_cast<std::size_t>(n), -1); // -1: a repeat
    std::vector<qsizetype> lead(static_cast<std::size_t>(n), -1);  // by the top
    std::vector<std::size_t> firstChild(static_cast<std::size_t>(n) + 1, 0);
    std::vector<qsizetype> tops;
    for (qsizetype e = 0; e < n; ++e) {
        const QStringView path(paths[std::size_t(e)]);
        if (slotOf(hashes[std::size_t(e)], path).position != e) continue;
        qsizetype top = e;
        for (std::size_t k = firstPrefix[std::size_t(e)]; k < firstPrefix[std::size_t(e) + 1]; ++k)
            if (const qsizetype found =
                    slotOf(prefixes[k].hash, path.first(prefixes[k].length)).position;
                found >= 0) {
                top = found;
                break;
            }
        topOf[std::size_t(e)] = top;
        if (top == e)
            tops.push_back(e);
        else
            ++firstChild[std::size_t(top) + 1];
        qsizetype &l = lead[std::size_t(top)];
        if (l < 0 || before(e, l)) l = e;
    }
    // Every top's children side by side, in input order.
    for (qsizetype e = 0; e < n; ++e)
        firstChild[std::size_t(e) + 1] += firstChild[std::size_t(e)];
    std::vector<qsizetype> children(firstChild[std::size_t(n)]);
    {
        std::vector<std::size_t> fill(firstChild.begin(), firstChild.end() - 1);
        for (qsizetype e = 0; e < n; ++e)
            if (const qsizetype t = topOf[std::size_t(e)]; t >= 0 && t != e)
                children[fill[std::size_t(t)]++] = e;
    }

    // The groups in the order of their leads; each shows at least its top row, so no more
    // than `limit` groups are ever put in order.
    const std::size_t shownTops = std::min(tops.size(), std::size_t(limit));
    const auto byLead = [&](qsizetype a, qsizetype b) {
        return before(lead[std::size_t(a)], lead[std::size_t(b)]);
    };
    sortFirst(tops.begin(), tops.begin() + std::ptrdiff_t(shownTops), tops.end(), byLead);

    QList<FolderResult> out;
    out.reserve(std::min<qsizetype>(n, limit));
    const std::size_t most = std::size_t(std::max(0, maxChildren));
    for (std::size_t i = 0; i < shownTops && out.size() < limit; ++i) {
        const qsizetype t = tops[i];
        out.append(FolderResult{input[t], 0, std::nullopt});
        const auto first = children.begin() + std::ptrdiff_t(firstChild[std::size_t(t)]);
        const auto last = children.begin() + std::ptrdiff_t(firstChild[std::size_t(t) + 1]);
        const std::ptrdiff_t shown = std::min<std::ptrdiff_t>(
            {last - first, std::ptrdiff_t(most), std::ptrdiff_t(limit - out.size())});
        sortFirst(first, first + shown, last, before);
        for (auto k = first; k != first + shown; ++k)
            out.append(FolderResult{input[*k], 1, input[t]});
    }
    return out;
}

} // namespace

QList<FolderResult> group(const QStringList &ranked, int maxChildren)
{
    std::vector<QString> paths;
    paths.reserve(std::size_t(ranked.size()));
    for (const QString &path : ranked)
        paths.push_back(Paths::standardized(path));
    return groupFirst(ranked, paths, std::less<qsizetype>(), maxChildren, ranked.size());
}

QList<FolderResult> groupFirst(const QStringList &candidates, const SearchScope::Ranking &ranking,
                               int maxChildren, int limit)
{
    return groupFirst(
        candidates, ranking.paths(),
        [&ranking](qsizetype a, qsizetype b) { return ranking.before(a, b); }, maxChildren, limit);
}

} // namespace ResultGrouping
