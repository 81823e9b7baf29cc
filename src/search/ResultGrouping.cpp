#include "search/ResultGrouping.h"

#include "search/Paths.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ResultGrouping {

namespace {

constexpr std::uint64_t hashStart = 0xcbf29ce484222325ull;
constexpr std::uint64_t rootHash = 0x84222325cbf29ce4ull;
inline std::uint64_t combine(std::uint64_t h, std::size_t part)
{
    return (h ^ std::uint64_t(part)) * 0x100000001b3ull + (h >> 29);
}

} // namespace

QList<FolderResult> group(const QStringList &ranked, int maxChildren)
{
    const qsizetype n = ranked.size();
    std::vector<QString> paths;
    paths.reserve(std::size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        paths.push_back(Paths::standardized(ranked[i]));
    // Path to its first position, by the hash of its text (equal hashes are told apart by
    // comparing the paths): an open-addressed table, at most half full.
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
    const auto find = [&](std::uint64_t h, QStringView text) -> qsizetype {
        for (std::size_t at = home(h);; at = (at + 1) & (slots - 1)) {
            const Slot &slot = table[at];
            if (slot.position < 0) return -1;
            if (slot.hash == h && QStringView(paths[std::size_t(slot.position)]) == text)
                return slot.position;
        }
    };
    const auto insert = [&](std::uint64_t h, qsizetype position) {
        std::size_t at = home(h);
        while (table[at].position >= 0)
            at = (at + 1) & (slots - 1);
        table[at] = Slot{h, position};
    };
    // One pass over each path gives the hash of the path and of each of its ancestors: the
    // prefixes that end before a separator, and the root for an absolute path (the paths are
    // standardised), shortest first. A prefix's hash is its parent's combined with the hash
    // of its last component, so equal texts always hash alike.
    struct Prefix
    {
        qsizetype length;
        std::uint64_t hash;
    };
    std::vector<Prefix> prefixes;
    std::vector<std::size_t> firstPrefix(static_cast<std::size_t>(n) + 1, 0);
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(n));
    for (qsizetype e = 0; e < n; ++e) {
        const QStringView path(paths[std::size_t(e)]);
        const bool absolute = path.startsWith(u'/');
        std::uint64_t h = absolute ? rootHash : hashStart;
        qsizetype from = absolute ? 1 : 0;
        if (absolute && path.size() > 1) prefixes.push_back({1, h});
        while (from < path.size()) {
            const qsizetype slash = path.indexOf(u'/', from);
            const qsizetype end = slash < 0 ? path.size() : slash;
            h = combine(h, qHash(path.sliced(from, end - from)));
            if (slash < 0) break;
            prefixes.push_back({slash, h});
            from = slash + 1;
        }
        hashes[std::size_t(e)] = h;
        firstPrefix[std::size_t(e) + 1] = prefixes.size();
        if (find(h, path) < 0) insert(h, e);
    }

    // The top of a path is its highest ancestor among the results, or the path itself.
    std::vector<qsizetype> tops;                                               // in rank order
    std::vector<std::vector<qsizetype>> children(static_cast<std::size_t>(n)); // by the top
    std::vector<qsizetype> lead(static_cast<std::size_t>(n), -1); // best member, by the top
    for (qsizetype e = 0; e < n; ++e) {
        const QStringView path(paths[std::size_t(e)]);
        if (find(hashes[std::size_t(e)], path) != e)
            continue; // a repeat of an earlier path: shown once, at its first place
        qsizetype top = e;
        for (std::size_t k = firstPrefix[std::size_t(e)]; k < firstPrefix[std::size_t(e) + 1]; ++k)
            if (const qsizetype found = find(prefixes[k].hash, path.first(prefixes[k].length));
                found >= 0) {
                top = found;
                break;
            }
        if (top == e)
            tops.push_back(e);
        else
            children[std::size_t(top)].push_back(e);
        qsizetype &l = lead[std::size_t(top)];
        l = l < 0 ? e : std::min(l, e);
    }
    std::stable_sort(tops.begin(), tops.end(), [&](qsizetype a, qsizetype b) {
        return lead[std::size_t(a)] < lead[std::size_t(b)];
    });

    QList<FolderResult> out;
    out.reserve(n);
    const std::size_t limit = std::size_t(std::max(0, maxChildren));
    for (const qsizetype t : tops) {
        out.append(FolderResult{ranked[t], 0, std::nullopt});
        const auto &kids = children[std::size_t(t)];
        for (std::size_t k = 0; k < kids.size() && k < limit; ++k)
            out.append(FolderResult{ranked[kids[k]], 1, ranked[t]});
    }
    return out;
}

} // namespace ResultGrouping
