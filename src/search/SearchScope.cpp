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

// The match tier over views; `queryWords` holds QStrings or QStringViews. The name is split
// into words once, as views, into `nameWords` (reused from one name to the next).
template <typename Words>
int tierOf(QStringView name, QStringView query, const Words &queryWords,
           std::vector<QStringView> &nameWords)
{
    if (name == query)
        return 0;
    const bool haveWords = std::begin(queryWords) != std::end(queryWords);
    if (haveWords) {
        nameWords.clear();
        anyWord(name, [&](QStringView n) {
            nameWords.push_back(n);
            return false;
        });
    }
    const auto every = [&](auto matches) {
        return std::all_of(std::begin(queryWords), std::end(queryWords), [&](const auto &w) {
            return std::any_of(nameWords.cbegin(), nameWords.cend(),
                               [&](QStringView n) { return matches(n, w); });
        });
    };
    if (haveWords && every([](QStringView n, const auto &w) { return n == w; })) return 0;
    if (name.startsWith(query))
        return 1;
    if (haveWords && every([](QStringView n, const auto &w) { return n.startsWith(w); })) return 2;
    if (name.contains(query))
        return 3;
    return 4;
}

} // namespace

int matchTier(const QString &name, const QString &query, const QStringList &queryWords)
{
    std::vector<QStringView> nameWords;
    return tierOf(name, query, queryWords, nameWords);
}

Ranking::Ranking(const QStringList &candidates, const QString &query,
                 const std::optional<FolderUsage::Table> &usage, const QDateTime &now)
{
    // The boosts are keyed by views of the table's paths: the table is kept until the keys
    // are made.
    const FolderUsage::Table stored = usage ? FolderUsage::Table() : SearchSettings::folderUsage();
    const FolderUsage::BoostLookup boosts(usage ? *usage : stored, now);
    // The query is folded and split once; the names are folded into one buffer.
    const QString q = Folding::fold(query.trimmed());
    const QString foldedQuery = Folding::fold(query);
    std::vector<QStringView> w;
    anyWord(foldedQuery, [&](QStringView word) {
        w.push_back(word);
        return false;
    });

    const qsizetype n = candidates.size();
    m_keys.resize(std::size_t(n));
    m_paths.resize(std::size_t(n));
    m_names.reserve(std::size_t(n) * 12);
    std::vector<QStringView> nameWords;
    // Names that are not ASCII, as views of the paths, and where their foldings are.
    QHash<QStringView, std::pair<qsizetype, qsizetype>> folds;
    // One pass over a path gives its depth (the root "/" counts as one component), where its
    // name starts, whether it is ASCII or in composed form as it stands, and whether it may not
    // be in standard form (relative, a trailing separator, or a separator followed by a
    // separator or a dot).
    struct Scan
    {
        int depth;
        qsizetype lastSlash;
        bool ascii, composed, suspect;
    };
    const auto scan = [](const QString &path) {
        const char16_t *d = reinterpret_cast<const char16_t *>(path.utf16());
        const qsizetype size = path.size();
        int depth = size > 0 && d[0] == u'/' ? 1 : 0;
        bool inPart = false;
        qsizetype lastSlash = -1;
        char16_t top = 0;
        unsigned suspect = size > 0 && d[0] != u'/';
        for (qsizetype k = 0; k < size; ++k) {
            const char16_t c = d[k];
            top = std::max(top, c);
            if (c == u'/') {
                inPart = false;
                lastSlash = k;
                // '.' and '/' differ in the lowest bit alone.
                suspect |= k + 1 == size ? unsigned(size > 1) : unsigned((d[k + 1] | 1) == u'/');
            } else if (!inPart) {
                inPart = true;
                ++depth;
            }
        }
        // Text below U+0300 holds no combining mark and nothing that composition changes.
        return Scan{depth, lastSlash, top < 0x80, top < 0x300, suspect != 0};
    };
    for (qsizetype i = 0; i < n; ++i) {
        QString &path = m_paths[std::size_t(i)];
        path = candidates[i];
        Scan sc = scan(path);
        if (sc.suspect && !Paths::isStandardized(path)) {
            path = Paths::standardized(path);
            sc = scan(path);
        }
        const qsizetype size = path.size();
        const char16_t *d = reinterpret_cast<const char16_t *>(path.utf16());
        const int depth = sc.depth;
        const qsizetype lastSlash = sc.lastSlash;
        // The path is standardised: its name follows the last separator (the root is "/").
        const QStringView raw =
            size == 1 && d[0] == u'/' ? QStringView(path) : QStringView(path).mid(lastSlash + 1);
        Key &k = m_keys[std::size_t(i)];
        k.ascii = sc.ascii;
        k.composed = sc.composed;
        k.nameFrom = qsizetype(m_names.size());
        if (k.ascii) { // folding is lower-casing
            for (const QChar ch : raw) {
                const char16_t c = ch.unicode();
                m_names.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
            }
            k.nameSize = qsizetype(m_names.size()) - k.nameFrom;
        } else if (const auto done = folds.constFind(raw); done != folds.cend()) {
            // A name met before folds alike: its folding is shared.
            k.nameFrom = done->first;
            k.nameSize = done->second;
        } else {
            const QString folded = Folding::fold(raw);
            m_names.append(reinterpret_cast<const char16_t *>(folded.utf16()),
                           std::size_t(folded.size()));
            k.nameSize = qsizetype(m_names.size()) - k.nameFrom;
            folds.insert(raw, {k.nameFrom, k.nameSize});
        }
        const int tier =
            tierOf(QStringView(m_names.data() + k.nameFrom, k.nameSize), q, w, nameWords);
        const double boost = boosts.isEmpty() ? 0.0 : boosts.value(QStringView(path));
        k.boost = std::isnan(boost) ? 0.0 : boost;
        k.tier = (k.boost >= FolderUsage::promotionThreshold && tier >= 1 && tier <= 3) ? tier - 1
                                                                                        : tier;
        k.depth = depth;
    }
    m_composed.resize(std::size_t(n));
    m_composedMade.resize(std::size_t(n));
}

// Paths from the file system need not be composed: the last tie-break compares their composed
// forms, made only for the candidates that get that far.
const QString &Ranking::composed(qsizetype i) const
{
    if (m_keys[std::size_t(i)].composed) return m_paths[std::size_t(i)];
    QString &c = m_composed[std::size_t(i)];
    if (!m_composedMade[std::size_t(i)]) {
        c = m_paths[std::size_t(i)].normalized(QString::NormalizationForm_C);
        m_composedMade[std::size_t(i)] = true;
    }
    return c;
}

bool Ranking::before(qsizetype ia, qsizetype ib) const
{
    const Key &a = m_keys[std::size_t(ia)];
    const Key &b = m_keys[std::size_t(ib)];
    if (a.tier != b.tier) return a.tier < b.tier;
    if (a.boost != b.boost) return a.boost > b.boost;
    if (a.depth != b.depth) return a.depth < b.depth;
    if (const int c = Folding::compareScalars(QStringView(m_names.data() + a.nameFrom, a.nameSize),
                                              QStringView(m_names.data() + b.nameFrom, b.nameSize)))
        return c < 0;
    if (ia == ib) return false;
    if (const int c = Folding::compareScalars(composed(ia), composed(ib))) return c < 0;
    return ia < ib;
}

std::vector<qsizetype> Ranking::order() const
{
    std::vector<qsizetype> order(m_keys.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    // The order is strict (equal keys fall back on the input position): a plain sort gives
    // what a stable one would.
    std::sort(order.begin(), order.end(),
              [this](qsizetype a, qsizetype b) { return before(a, b); });
    return order;
}

QStringList rank(const QStringList &candidates, const QString &query,
                 const std::optional<FolderUsage::Table> &usage, const QDateTime &now)
{
    const Ranking ranking(candidates, query, usage, now);
    QStringList result;
    result.reserve(candidates.size());
    for (const qsizetype i : ranking.order())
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
