#include "search/ResultGrouping.h"

#include "search/Paths.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace ResultGrouping {

QList<FolderResult> group(const QStringList &ranked, int maxChildren)
{
    const qsizetype n = ranked.size();
    std::vector<QString> paths;
    paths.reserve(n);
    QHash<QString, qsizetype> index;
    index.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        paths.push_back(Paths::standardized(ranked[i]));
        index.insert(paths.back(), i); // replaced below by the first position
    }
    for (qsizetype i = n - 1; i >= 0; --i)
        index[paths[i]] = i;

    // The top of a path is its highest ancestor among the results, or the path itself: the
    // chain of nearest result-ancestors always ends there.
    std::vector<qsizetype> tops;      // positions of top rows, in rank order
    QHash<qsizetype, std::vector<qsizetype>> children; // by the top's position
    QHash<qsizetype, qsizetype> lead; // best-ranked member of each group, by the top's position
    for (qsizetype e = 0; e < n; ++e) {
        if (index.value(paths[e]) != e)
            continue; // a repeat of an earlier path: shown once, at its first place
        qsizetype top = e;
        QString a = Paths::parent(paths[e]);
        while (!a.isEmpty()) {
            const auto hit = index.constFind(a);
            if (hit != index.cend())
                top = *hit;
            const QString up = Paths::parent(a);
            if (up == a)
                break;
            a = up;
        }
        if (top == e)
            tops.push_back(e);
        else
            children[top].push_back(e);
        const auto l = lead.constFind(top);
        lead[top] = l == lead.cend() ? e : std::min(*l, e);
    }
    std::stable_sort(tops.begin(), tops.end(),
                     [&](qsizetype a, qsizetype b) { return lead.value(a) < lead.value(b); });

    QList<FolderResult> out;
    out.reserve(n);
    const qsizetype limit = std::max(0, maxChildren);
    for (const qsizetype t : tops) {
        out.append(FolderResult{ranked[t], 0, std::nullopt});
        const auto kids = children.constFind(t);
        if (kids == children.cend())
            continue;
        for (qsizetype k = 0; k < qsizetype(kids->size()) && k < limit; ++k)
            out.append(FolderResult{ranked[(*kids)[k]], 1, ranked[t]});
    }
    return out;
}

} // namespace ResultGrouping
