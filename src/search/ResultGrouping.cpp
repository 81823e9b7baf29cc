#include "search/ResultGrouping.h"

#include "search/Paths.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// Equal texts, compared as memory: the call the string class makes costs more than the
// comparison of two paths that are nearly always equal when their hashes are.
inline bool sameText(QStringView a, QStringView b)
{
    return a.size() == b.size() &&
           (a.isEmpty() ||
            std::memcmp(a.utf16(), b.utf16(), std::size_t(a.size()) * sizeof(char16_t)) == 0);
}

// The grouping of `paths` (standardised) in the order `before`, a strict order of positions,
// over the positions not marked gone. The table of paths and ancestors is made once, so the
// rows can be worked out again when some folders turn out to be gone.
template <typename Before> class Grouper
{
public:
    struct Row
    {
        qsizetype position;
        qsizetype parent; // -1: a top row
    };

    Grouper(const std::vector<QString> &paths, const Before &before)
        : m_paths(paths), m_before(before), m_n(qsizetype(paths.size()))
    {
        // Path to its best-ranked position, by the hash of its text (equal hashes are told
        // apart by comparing the paths): an open-addressed table, at most half full.
        while ((std::size_t(1) << m_bits) < std::size_t(m_n) * 2)
            ++m_bits;
        m_table.resize(std::size_t(1) << m_bits);
        // One pass over each path gives the hash of the path and of each of its ancestors: the
        // prefixes that end before a separator, and the root for an absolute path (the paths
        // are standardised), shortest first. The hash runs over the characters after the root,
        // so a prefix's hash is the hash of the ancestor's own path.
        m_prefixes.reserve(std::size_t(m_n) * 8);
        m_firstPrefix.assign(std::size_t(m_n) + 1, 0);
        m_hashes.resize(std::size_t(m_n));
        for (qsizetype e = 0; e < m_n; ++e) {
            const QStringView path(m_paths[std::size_t(e)]);
            const char16_t *d = path.utf16();
            const qsizetype size = path.size();
            const bool absolute = size > 0 && d[0] == u'/';
            std::uint64_t h = absolute ? rootHash : hashStart;
            if (absolute && size > 1) m_prefixes.push_back({1, h});
            for (qsizetype k = absolute ? 1 : 0; k < size; ++k) {
                if (d[k] == u'/') m_prefixes.push_back({k, h});
                h = combine(h, d[k]);
            }
            m_hashes[std::size_t(e)] = h;
            m_firstPrefix[std::size_t(e) + 1] = m_prefixes.size();
            // A path given more than once stands at the place of its best-ranked copy.
            Slot &slot = slotOf(h, path);
            if (slot.position < 0)
                slot = Slot{h, e};
            else if (m_before(e, slot.position))
                slot.position = e;
        }
        m_gone.assign(std::size_t(m_n), 0);
    }

    // The position that stands for the path at `e`: its best-ranked copy.
    qsizetype standIn(qsizetype e) const
    {
        return const_cast<Grouper *>(this)
            ->slotOf(m_hashes[std::size_t(e)], m_paths[std::size_t(e)])
            .position;
    }
    // Leaves the path at `e` (every copy of it) out of the rows from now on.
    void markGone(qsizetype e) { m_gone[std::size_t(standIn(e))] = 1; }

    // The first `limit` rows; `leads` gets the best-ranked member of each group shown.
    std::vector<Row> rows(int maxChildren, qsizetype limit, std::vector<qsizetype> *leads = nullptr)
    {
        std::vector<Row> out;
        if (leads) leads->clear();
        if (m_n == 0 || limit <= 0) return out;
        // The top of a path is its highest ancestor among the results, or the path itself;
        // which one that is does not depend on the order. A group's lead is its best-ranked
        // member.
        std::vector<qsizetype> topOf(std::size_t(m_n), -1); // -1: a repeat, or gone
        std::vector<qsizetype> lead(std::size_t(m_n), -1);  // by the top
        std::vector<std::size_t> firstChild(std::size_t(m_n) + 1, 0);
        std::vector<qsizetype> tops;
        for (qsizetype e = 0; e < m_n; ++e) {
            if (m_gone[std::size_t(e)]) continue;
            const QStringView path(m_paths[std::size_t(e)]);
            if (slotOf(m_hashes[std::size_t(e)], path).position != e) continue;
            qsizetype top = e;
            for (std::size_t k = m_firstPrefix[std::size_t(e)];
                 k < m_firstPrefix[std::size_t(e) + 1]; ++k)
                if (const qsizetype found =
                        slotOf(m_prefixes[k].hash, path.first(m_prefixes[k].length)).position;
                    found >= 0 && !m_gone[std::size_t(found)]) {
                    top = found;
                    break;
                }
            topOf[std::size_t(e)] = top;
            if (top == e)
                tops.push_back(e);
            else
                ++firstChild[std::size_t(top) + 1];
            qsizetype &l = lead[std::size_t(top)];
            if (l < 0 || m_before(e, l)) l = e;
        }
        // Every top's children side by side, in input order.
        for (qsizetype e = 0; e < m_n; ++e)
            firstChild[std::size_t(e) + 1] += firstChild[std::size_t(e)];
        std::vector<qsizetype> children(firstChild[std::size_t(m_n)]);
        {
            std::vector<std::size_t> fill(firstChild.begin(), firstChild.end() - 1);
            for (qsizetype e = 0; e < m_n; ++e)
                if (const qsizetype t = topOf[std::size_t(e)]; t >= 0 && t != e)
                    children[fill[std::size_t(t)]++] = e;
        }

        // The groups in the order of their leads; each shows at least its top row, so no more
        // than `limit` groups are ever put in order.
        const std::size_t shownTops = std::min(tops.size(), std::size_t(limit));
        const auto byLead = [&](qsizetype a, qsizetype b) {
            return m_before(lead[std::size_t(a)], lead[std::size_t(b)]);
        };
        sortFirst(tops.begin(), tops.begin() + std::ptrdiff_t(shownTops), tops.end(), byLead);

        out.reserve(std::size_t(std::min(m_n, limit)));
        const std::size_t most = std::size_t(std::max(0, maxChildren));
        for (std::size_t i = 0; i < shownTops && qsizetype(out.size()) < limit; ++i) {
            const qsizetype t = tops[i];
            out.push_back({t, -1});
            if (leads) leads->push_back(lead[std::size_t(t)]);
            const auto first = children.begin() + std::ptrdiff_t(firstChild[std::size_t(t)]);
            const auto last = children.begin() + std::ptrdiff_t(firstChild[std::size_t(t) + 1]);
            const std::ptrdiff_t shown =
                std::min<std::ptrdiff_t>({last - first, std::ptrdiff_t(most),
                                          std::ptrdiff_t(limit - qsizetype(out.size()))});
            sortFirst(first, first + shown, last, m_before);
            for (auto k = first; k != first + shown; ++k)
                out.push_back({*k, t});
        }
        return out;
    }

private:
    struct Slot
    {
        std::uint64_t hash = 0;
        qsizetype position = -1; // -1: empty
    };
    struct Prefix
    {
        qsizetype length;
        std::uint64_t hash;
    };

    // The hash's low bits depend on the characters' low bits alone: the slot takes its high
    // ones.
    std::size_t home(std::uint64_t h) const
    {
        return std::size_t((h * 0x9e3779b97f4a7c15ull) >> (64 - m_bits));
    }
    // The slot of the text, or the empty slot where it would go.
    Slot &slotOf(std::uint64_t h, QStringView text)
    {
        const std::size_t mask = m_table.size() - 1;
        for (std::size_t at = home(h);; at = (at + 1) & mask) {
            Slot &slot = m_table[at];
            if (slot.position < 0 ||
                (slot.hash == h && sameText(m_paths[std::size_t(slot.position)], text)))
                return slot;
        }
    }

    const std::vector<QString> &m_paths;
    const Before &m_before;
    const qsizetype m_n;
    int m_bits = 4;
    std::vector<Slot> m_table;
    std::vector<Prefix> m_prefixes;
    std::vector<std::size_t> m_firstPrefix;
    std::vector<std::uint64_t> m_hashes;
    std::vector<char> m_gone; // by the position that stands for a path
};

template <typename Before>
QList<FolderResult> toResults(const QStringList &input,
                              const std::vector<typename Grouper<Before>::Row> &rows)
{
    QList<FolderResult> out;
    out.reserve(qsizetype(rows.size()));
    for (const auto &r : rows)
        out.append(r.parent < 0 ? FolderResult{input[r.position], 0, std::nullopt}
                                : FolderResult{input[r.position], 1, input[r.parent]});
    return out;
}

template <typename Before>
QList<FolderResult> groupFirst(const QStringList &input, const std::vector<QString> &paths,
                               const Before &before, int maxChildren, qsizetype limit)
{
    if (input.isEmpty() || limit <= 0) return {};
    Grouper<Before> grouper(paths, before);
    return toResults<Before>(input, grouper.rows(maxChildren, limit));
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

namespace ResultGrouping {

QList<FolderResult> groupFirstExisting(const QStringList &candidates,
                                       const SearchScope::Ranking &ranking, int maxChildren,
                                       int limit, const StillThere &exist)
{
    if (candidates.isEmpty() || limit <= 0) return {};
    const auto before = [&ranking](qsizetype a, qsizetype b) { return ranking.before(a, b); };
    using G = Grouper<decltype(before)>;
    G grouper(ranking.paths(), before);
    // What is known of each path, by the position that stands for it.
    enum : char { unknown, there, gone };
    std::vector<char> known(std::size_t(candidates.size()), unknown);
    std::vector<qsizetype> leads, ask;
    for (int round = 0;; ++round) {
        // The rows as they would be if every folder not known to be gone were there. They are
        // the rows of the folders that are there as soon as every row shown and the best member
        // of every group shown are there: a gone folder that is neither only ever stood for
        // rows that are not shown (a child beyond the limit, a group too far down).
        const std::vector<G::Row> rows = grouper.rows(maxChildren, limit, &leads);
        ask.clear();
        const auto consider = [&](qsizetype e) {
            const qsizetype s = grouper.standIn(e);
            if (known[std::size_t(s)] != unknown) return;
            known[std::size_t(s)] = there; // asked below; set right after
            ask.push_back(s);
        };
        for (const G::Row &r : rows)
            consider(r.position);
        for (const qsizetype l : leads)
            consider(l);
        if (ask.empty()) return toResults<decltype(before)>(candidates, rows);
        // Many gone folders in a row (a removed tree the index has not heard of yet): after two
        // rounds, everything not yet asked about is asked at once, so the rounds stay few.
        if (round >= 2)
            for (qsizetype e = 0; e < candidates.size(); ++e)
                if (grouper.standIn(e) == e) consider(e);
        const std::vector<bool> answers = exist(ask);
        bool found = false;
        for (std::size_t k = 0; k < ask.size(); ++k)
            if (k >= answers.size() || !answers[k]) {
                known[std::size_t(ask[k])] = gone;
                grouper.markGone(ask[k]);
                found = true;
            }
        // Everything asked about is there: the rows stand as they are.
        if (!found) return toResults<decltype(before)>(candidates, rows);
    }
}

} // namespace ResultGrouping
