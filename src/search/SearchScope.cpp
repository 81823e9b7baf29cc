#include "search/SearchScope.h"

#include "search/Folding.h"
#include "search/Paths.h"
#include "search/SearchSettings.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace SearchScope {

bool directoryExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

const QSet<QString> &packageExtensions()
{
    static const QSet<QString> set = {
        QStringLiteral("app"),        QStringLiteral("bundle"),      QStringLiteral("framework"),
        QStringLiteral("photoslibrary"), QStringLiteral("xcodeproj"), QStringLiteral("xcworkspace"),
        QStringLiteral("plugin"),     QStringLiteral("kext"),        QStringLiteral("pkg"),
    };
    return set;
}

QStringList scopes(const QString &home, const QStringList &customLocations,
                   const DirectoryExists &exists)
{
    QStringList result;
    QSet<QString> taken;
    QStringList candidates{home};
    candidates += customLocations;
    for (const QString &candidate : std::as_const(candidates)) {
        if (candidate.isEmpty())
            continue;
        const QString path = Paths::standardized(candidate);
        if (taken.contains(path) || !exists(path))
            continue;
        taken.insert(path);
        result.append(path);
    }
    return result;
}

Exclusions Exclusions::make(const QString &home, const QStringList &storedExcludedFolders)
{
    Exclusions e;
    e.home = home;
    for (const QString &path : storedExcludedFolders)
        if (!path.isEmpty())
            e.excludedFolders.append(Paths::standardized(path));
    return e;
}

namespace {

bool isPackageName(QStringView component)
{
    const qsizetype dot = component.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QStringView ext = component.mid(dot + 1);
    if (ext.size() < 3 || ext.size() > 13) // the shortest and longest of the set
        return false;
    for (const QString &known : packageExtensions())
        if (ext.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool Exclusions::isExcluded(const QString &rawPath) const
{
    const QString path = Paths::standardized(rawPath);
    const QStringView p(path);

    // 1. Hidden, node_modules and package components, anywhere in the path.
    qsizetype start = 0;
    const qsizetype n = p.size();
    while (start < n) {
        qsizetype end = p.indexOf(u'/', start);
        if (end < 0)
            end = n;
        if (end > start) {
            const QStringView c = p.mid(start, end - start);
            if (c.startsWith(u'.') || c == u"node_modules" || isPackageName(c))
                return true;
        }
        start = end + 1;
    }

    // 2. The user's Library, apart from iCloud Drive and the cloud-storage providers.
    if (!home.isEmpty()) {
        const QString library = Paths::standardized(home + QStringLiteral("/Library"));
        if (Paths::isSameOrInside(p, library)) {
            const QString icloud = library + QStringLiteral("/Mobile Documents/com~apple~CloudDocs");
            const QString cloudStorage = library + QStringLiteral("/CloudStorage");
            if (!Paths::isSameOrInside(p, icloud) && !Paths::isSameOrInside(p, cloudStorage))
                return true;
        }
    }

    // 3. The user's own exclusions.
    for (const QString &excluded : excludedFolders)
        if (Paths::isSameOrInside(p, excluded))
            return true;
    return false;
}

QStringList words(QStringView text)
{
    QStringList result;
    qsizetype wordStart = -1;
    for (qsizetype i = 0, next = 0; i < text.size(); i = next) {
        const char32_t c = Folding::codePointAt(text, i, &next);
        if (Folding::isLetterOrNumber(c)) {
            if (wordStart < 0)
                wordStart = i;
        } else if (wordStart >= 0) {
            result.append(text.mid(wordStart, i - wordStart).toString());
            wordStart = -1;
        }
    }
    if (wordStart >= 0)
        result.append(text.mid(wordStart).toString());
    return result;
}

int matchTier(const QString &name, const QString &query, const QStringList &queryWords)
{
    if (name == query)
        return 0;
    QStringList nameWords;
    bool splitDone = false;
    const auto wordsOfName = [&]() -> const QStringList & {
        if (!splitDone) {
            nameWords = words(name);
            splitDone = true;
        }
        return nameWords;
    };
    if (!queryWords.isEmpty()) {
        const QStringList &nw = wordsOfName();
        const bool all = std::all_of(queryWords.cbegin(), queryWords.cend(),
                                     [&](const QString &w) { return nw.contains(w); });
        if (all)
            return 0;
    }
    if (name.startsWith(query))
        return 1;
    if (!queryWords.isEmpty()) {
        const QStringList &nw = wordsOfName();
        const bool all = std::all_of(queryWords.cbegin(), queryWords.cend(), [&](const QString &w) {
            return std::any_of(nw.cbegin(), nw.cend(),
                               [&](const QString &n) { return n.startsWith(w); });
        });
        if (all)
            return 2;
    }
    if (name.contains(query))
        return 3;
    return 4;
}

QStringList rank(const QStringList &candidates, const QString &query,
                 const std::optional<FolderUsage::Table> &usage, const QDateTime &now)
{
    const QHash<QString, double> boosts =
        usage ? FolderUsage::boosts(*usage, now) : FolderUsage::boosts(SearchSettings::folderUsage(), now);
    const QString q = Folding::fold(query.trimmed());
    const QStringList w = words(Folding::fold(query));

    struct Key
    {
        const QString *path;
        QString standardPath;
        int tier;
        double boost;
        int depth;
        QString name;
    };
    std::vector<Key> keys;
    keys.reserve(candidates.size());
    for (const QString &url : candidates) {
        Key k;
        k.path = &url;
        k.standardPath = Paths::standardized(url);
        k.name = Folding::fold(Paths::lastComponent(k.standardPath));
        const int tier = matchTier(k.name, q, w);
        const double boost = boosts.value(k.standardPath, 0.0);
        k.boost = std::isnan(boost) ? 0.0 : boost;
        k.tier = (k.boost >= FolderUsage::promotionThreshold && tier >= 1 && tier <= 3) ? tier - 1
                                                                                        : tier;
        k.depth = Paths::componentCount(k.standardPath);
        keys.push_back(std::move(k));
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.tier != b.tier)
            return a.tier < b.tier;
        if (a.boost != b.boost)
            return a.boost > b.boost;
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (const int c = Folding::compareScalars(a.name, b.name))
            return c < 0;
        if (a.standardPath == b.standardPath)
            return false;
        // Paths from the file system need not be composed; compare their composed forms.
        return Folding::compareScalars(a.standardPath.normalized(QString::NormalizationForm_C),
                                       b.standardPath.normalized(QString::NormalizationForm_C)) < 0;
    });
    QStringList result;
    result.reserve(candidates.size());
    for (const Key &k : keys)
        result.append(*k.path);
    return result;
}

} // namespace SearchScope

namespace SearchScope {

QStringList scopes()
{
    return scopes(SearchSettings::home(), SearchSettings::customLocations(), directoryExists);
}

Exclusions Exclusions::current()
{
    return make(SearchSettings::home(), SearchSettings::excludedFolders());
}

} // namespace SearchScope
