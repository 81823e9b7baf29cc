#include "search/FolderUsage.h"

#include "search/Folding.h"
#include "search/MirrorMap.h"
#include "search/Paths.h"
#include "search/Recents.h"
#include "search/SearchSettings.h"

#include "platform/Clock.h"
#include "platform/Services.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace FolderUsage {

double decay(const FolderUsageEntry &entry, const QDateTime &now)
{
    double days = entry.lastUsed.isValid() ? entry.lastUsed.msecsTo(now) / 1000.0 / secondsPerDay
                                           : 0.0;
    if (!(days > 0)) // negative (a use in the future) or not a number
        days = 0;
    return std::exp2(-days / halfLifeDays);
}

namespace {

// Paths::parent over a view of `path`: a prefix of it, or "/".
QStringView parentView(QStringView path)
{
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const qsizetype slash = end > 0 ? path.lastIndexOf(u'/', end - 1) : -1;
    if (slash < 0) return QStringView();
    if (slash == 0) return u"/";
    qsizetype cut = slash;
    while (cut > 1 && path[cut - 1] == u'/')
        --cut;
    return path.first(cut);
}

} // namespace

QHash<QStringView, double> boostsOver(const Table &usage, const QDateTime &now)
{
    QHash<QStringView, double> result;
    // Ancestors are prefixes of the table's own paths.
    QHash<QStringView, double> inherited;
    result.reserve(usage.size());
    for (auto it = usage.cbegin(); it != usage.cend(); ++it) {
        const QString &path = it.key();
        const double own = it.value().count * decay(it.value(), now) / countDivisor;
        result[path] = own;
        const double share = ancestorShare * own;
        QStringView a = parentView(path);
        if (a.isEmpty() || a == u"/") continue;
        while (a != u"/" && a != path) {
            inherited[a] += share;
            const QStringView up = parentView(a);
            if (up == a || up.isEmpty() || up == u"/") break;
            a = up;
        }
    }
    for (auto it = inherited.cbegin(); it != inherited.cend(); ++it)
        result[it.key()] += std::min(it.value(), ancestorCap);
    return result;
}

QHash<QString, double> boosts(const Table &usage, const QDateTime &now)
{
    const QHash<QStringView, double> over = boostsOver(usage, now);
    QHash<QString, double> result;
    result.reserve(over.size());
    for (auto it = over.cbegin(); it != over.cend(); ++it)
        result.insert(it.key().toString(), it.value());
    return result;
}

Table recording(const Table &usage, const QString &path, const QDateTime &now)
{
    Table table = usage;
    const auto found = table.constFind(path);
    const double count =
        found != table.cend() ? found->count * decay(*found, now) + 1.0 : 1.0;
    table.insert(path, FolderUsageEntry{count, now});
    if (table.size() <= tableLimit)
        return table;

    struct Scored
    {
        double score;
        const QString *path;
    };
    std::vector<Scored> scored;
    scored.reserve(table.size());
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const double score = it.value().count * decay(it.value(), now);
        // A malformed count must not break the ordering the sort relies on.
        scored.push_back({std::isnan(score) ? -INFINITY : score, &it.key()});
    }
    std::sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return Folding::compareScalars(*a.path, *b.path) < 0;
    });
    Table kept;
    for (int i = 0; i < tableLimit; ++i)
        kept.insert(*scored[i].path, table.value(*scored[i].path));
    return kept;
}

void recordUse(const QString &folder)
{
    Recents::add(folder);
    const QString path = Paths::standardized(MirrorMap::current().canonical(folder));
    const platform::Clock *clock = platform::services().clock;
    const QDateTime now = clock ? clock->now() : QDateTime::currentDateTimeUtc();
    SearchSettings::setFolderUsage(recording(SearchSettings::folderUsage(), path, now));
}

} // namespace FolderUsage
