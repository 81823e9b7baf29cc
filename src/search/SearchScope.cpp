#include "search/SearchScope.h"

#include "search/Folding.h"
#include "search/Paths.h"
#include "search/SearchSettings.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace SearchScope {

bool directoryExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

namespace {

constexpr QLatin1StringView packageExtensionList[] = {
    QLatin1StringView("app"),       QLatin1StringView("bundle"),
    QLatin1StringView("framework"), QLatin1StringView("photoslibrary"),
    QLatin1StringView("xcodeproj"), QLatin1StringView("xcworkspace"),
    QLatin1StringView("plugin"),    QLatin1StringView("kext"),
    QLatin1StringView("pkg"),
};

} // namespace

const QSet<QString> &packageExtensions()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const QLatin1StringView e : packageExtensionList)
            s.insert(QString(e));
        return s;
    }();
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
    e.home = home.isEmpty() ? home : Paths::standardized(home);
    for (const QString &path : storedExcludedFolders)
        if (!path.isEmpty())
            e.excludedFolders.append(Paths::standardized(path));
    return e;
}

namespace {

bool isPackageExtension(QStringView ext)
{
    if (ext.size() < 3)
        return false;
    // Lower-cased character by character instead of building a copy: this runs for every
    // path component. Only characters that lower to the extension's ASCII letters can match.
    for (const QLatin1StringView k : packageExtensionList) {
        if (ext.size() != k.size())
            continue;
        qsizetype i = 0;
        while (i < ext.size() && QChar::toLower(char32_t(ext[i].unicode())) == char32_t(k[i].unicode()))
            ++i;
        if (i == ext.size())
            return true;
    }
    return false;
}

// `rest` is empty or continues with a separator: the path is the folder or lies inside it.
bool endsOrContinues(QStringView rest) { return rest.isEmpty() || rest.front() == u'/'; }

// Whether a path lies in home's Library outside the two areas that may be shown. Compared
// piecewise so that the test allocates nothing.
bool isHiddenLibraryPath(QStringView p, QStringView home)
{
    if (home == u"/")
        home = QStringView();
    static constexpr QStringView library = u"/Library";
    if (!p.startsWith(home) || !p.mid(home.size()).startsWith(library))
        return false;
    const QStringView rest = p.mid(home.size() + library.size());
    if (!endsOrContinues(rest))
        return false; // "Library2" is no Library
    for (const QStringView allowed : {QStringView(u"/Mobile Documents/com~apple~CloudDocs"),
                                      QStringView(u"/CloudStorage")})
        if (rest.startsWith(allowed) && endsOrContinues(rest.mid(allowed.size())))
            return false;
    return true;
}

} // namespace

namespace {

enum class Scan { clean, excluded, irregular };

// Rule 1 over the components, in one pass over the characters since this runs for every
// answer of the index. A path that is not in standard form (empty, "." or ".." components, a
// trailing separator, relative) reads as irregular: ".." may change what the path names.
Scan scanComponents(QStringView p)
{
    const qsizetype n = p.size();
    if (n == 0 || p[0] != u'/')
        return n == 0 ? Scan::clean : Scan::irregular;
    const char16_t *d = p.utf16();
    qsizetype start = 1, lastDot = -1;
    bool excluded = false; // a later ".." may still take the excluding component away
    for (qsizetype i = 1; i <= n; ++i) {
        if (i < n && d[i] != u'/') {
            if (d[i] == u'.')
                lastDot = i;
            continue;
        }
        const qsizetype len = i - start;
        if (len == 0) {
            if (n == 1)
                return Scan::clean; // the root
            return Scan::irregular;
        }
        if (d[start] == u'.') {
            if (len == 1 || (len == 2 && d[start + 1] == u'.'))
                return Scan::irregular;
            excluded = true;
        } else if (!excluded &&
                   ((len == 12 && p.mid(start, len) == u"node_modules") ||
                    (lastDot > start &&
                     isPackageExtension(p.mid(lastDot + 1, i - lastDot - 1))))) {
            excluded = true;
        }
        start = i + 1;
        lastDot = -1;
    }
    return excluded ? Scan::excluded : Scan::clean;
}

} // namespace

bool Exclusions::isExcluded(const QString &rawPath) const
{
    // 1. Hidden, node_modules and package components, judged on the standardised path.
    QString standard;
    QStringView p(rawPath);
    Scan scan = scanComponents(p);
    if (scan == Scan::irregular) {
        standard = Paths::standardized(rawPath);
        p = standard;
        scan = scanComponents(p);
    }
    if (scan == Scan::excluded)
        return true;

    // 2. The user's Library, apart from iCloud Drive and the cloud-storage providers.
    if (!home.isEmpty() && isHiddenLibraryPath(p, Paths::standardized(home)))
        return true;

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

namespace {

// Calls `f` with each word of `text` (as `words` splits it) until it returns true.
template <typename F> bool anyWord(QStringView text, F f)
{
    qsizetype wordStart = -1;
    for (qsizetype i = 0, next = 0; i < text.size(); i = next) {
        const char32_t c = Folding::codePointAt(text, i, &next);
        if (Folding::isLetterOrNumber(c)) {
            if (wordStart < 0)
                wordStart = i;
        } else if (wordStart >= 0) {
            if (f(text.mid(wordStart, i - wordStart)))
                return true;
            wordStart = -1;
        }
    }
    return wordStart >= 0 && f(text.mid(wordStart));
}

} // namespace

int matchTier(const QString &name, const QString &query, const QStringList &queryWords)
{
    if (name == query)
        return 0;
    // The name's words are looked at in place, as views: this runs for every candidate.
    if (!queryWords.isEmpty() &&
        std::all_of(queryWords.cbegin(), queryWords.cend(), [&](const QString &w) {
            return anyWord(name, [&](QStringView n) { return n == w; });
        }))
        return 0;
    if (name.startsWith(query))
        return 1;
    if (!queryWords.isEmpty() &&
        std::all_of(queryWords.cbegin(), queryWords.cend(), [&](const QString &w) {
            return anyWord(name, [&](QStringView n) { return n.startsWith(w); });
        }))
        return 2;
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
        int tier;
        double boost;
        int depth;
        QString name;
    };
    const qsizetype n = candidates.size();
    std::vector<Key> keys;
    keys.reserve(std::size_t(n));
    std::vector<QString> standard(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        QString &path = standard[std::size_t(i)];
        path = Paths::standardized(candidates[i]);
        Key k;
        // The path is standardised: its name follows the last separator (the root is "/").
        k.name = Folding::fold(path.size() == 1 && path.front() == u'/'
                                   ? QStringView(path)
                                   : QStringView(path).mid(path.lastIndexOf(u'/') + 1));
        const int tier = matchTier(k.name, q, w);
        const double boost = boosts.isEmpty() ? 0.0 : boosts.value(path, 0.0);
        k.boost = std::isnan(boost) ? 0.0 : boost;
        k.tier = (k.boost >= FolderUsage::promotionThreshold && tier >= 1 && tier <= 3) ? tier - 1
                                                                                        : tier;
        k.depth = Paths::componentCount(path);
        keys.push_back(std::move(k));
    }
    // Paths from the file system need not be composed: the last tie-break compares their
    // composed forms, made only for the candidates that get that far.
    std::vector<std::optional<QString>> composed(static_cast<std::size_t>(n));
    const auto composedPath = [&](qsizetype i) -> const QString & {
        std::optional<QString> &c = composed[std::size_t(i)];
        if (!c) {
            const QString &path = standard[std::size_t(i)];
            const bool ascii = std::all_of(path.cbegin(), path.cend(),
                                           [](QChar ch) { return ch.unicode() < 0x80; });
            c = ascii ? path : path.normalized(QString::NormalizationForm_C);
        }
        return *c;
    };
    std::vector<qsizetype> order(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i)
        order[std::size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype ia, qsizetype ib) {
        const Key &a = keys[std::size_t(ia)];
        const Key &b = keys[std::size_t(ib)];
        if (a.tier != b.tier)
            return a.tier < b.tier;
        if (a.boost != b.boost)
            return a.boost > b.boost;
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (const int c = Folding::compareScalars(a.name, b.name))
            return c < 0;
        return Folding::compareScalars(composedPath(ia), composedPath(ib)) < 0;
    });
    QStringList result;
    result.reserve(n);
    for (const qsizetype i : order)
        result.append(candidates[i]);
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
