#include "search/ResultGrouping.h"

#include "search/Paths.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ResultGrouping {

namespace {

// A hash of a path's text, built one character at a time, so that the hash of every prefix of a
// path comes out of one pass over it.
constexpr std::uint64_t hashStart = 0xcbf29ce484222325ull;
inline std::uint64_t hashStep(std::uint64_t h, char16_t c)
{
    return (h ^ c) * 0x100000001b3ull;
}

std::uint64_t hashOf(QStringView path)
{
    std::uint64_t h = hashStart;
    for (const QChar c : path)
        h = hashStep(h, c.unicode());
    return h;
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
    // comparing the paths).
    std::unordered_multimap<std::uint64_t, qsizetype> index;
    index.reserve(std::size_t(n));
    const auto find = [&](std::uint64_t h, QStringView text) -> qsizetype {
        const auto [first, last] = index.equal_range(h);
        qsizetype found = -1;
        for (auto it = first; it != last; ++it)
            if (QStringView(paths[std::size_t(it->second)]) == text &&
                (found < 0 || it->second < found))
                found = it->second;
        return found;
    };
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        hashes[std::size_t(i)] = hashOf(paths[std::size_t(i)]);
        if (find(hashes[std::size_t(i)], paths[std::size_t(i)]) < 0)
            index.emplace(hashes[std::size_t(i)], i);
    }

    // The top of a path is its highest ancestor among the results, or the path itself. The
    // paths are standardised, so its ancestors are the prefixes that end before a separator
    // (and the root, for an absolute path): one pass, shortest first, finds the highest.
    std::vector<qsizetype> tops;                                               // in rank order
    std::vector<std::vector<qsizetype>> children(static_cast<std::size_t>(n)); // by the top
    std::vector<qsizetype> lead(static_cast<std::size_t>(n), -1); // best member, by the top
    for (qsizetype e = 0; e < n; ++e) {
        const QStringView path(paths[std::size_t(e)]);
        if (find(hashes[std::size_t(e)], path) != e)
            continue; // a repeat of an earlier path: shown once, at its first place
        qsizetype top = e;
        std::uint64_t h = hashStart;
        for (qsizetype i = 0; i < path.size() && top == e; ++i) {
            const char16_t c = path[i].unicode();
            if (c == u'/' && i > 0) top = find(h, path.first(i));
            h = hashStep(h, c);
            if (c == u'/' && i == 0 && path.size() > 1) top = find(h, path.first(1));
            if (top < 0) top = e;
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
