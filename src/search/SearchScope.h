#pragma once
// Where folders are searched, which folders may never appear as results, and the ranking of
// the candidates a search found. Folders are carried as absolute paths.

#include "search/FolderUsage.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace SearchScope {

// Tells whether a directory (following symbolic links) is at a path.
using DirectoryExists = std::function<bool(const QString &path)>;
bool directoryExists(const QString &path);

// Folder-name extensions of bundles and packages, lower case; their insides are never offered.
const QSet<QString> &packageExtensions();

// The search roots: the home folder, then the custom locations, standardised, each kept only
// when it is an existing directory and not already taken.
QStringList scopes(const QString &home, const QStringList &customLocations,
                   const DirectoryExists &exists);
// The same over the current settings and the file system.
QStringList scopes();

// The rules of one search or listing, captured once so that they stay consistent.
struct Exclusions
{
    QString home;
    QStringList excludedFolders; // standardised, empty entries removed, settings order

    // Prepares stored values: empty exclusions dropped, every path standardised.
    static Exclusions make(const QString &home, const QStringList &storedExcludedFolders);
    // The home folder and the stored excludedFolders.
    static Exclusions current();

    // True when the folder must not be shown: a hidden, package or node_modules component
    // anywhere in its path, the user's Library (apart from iCloud Drive and CloudStorage), or a
    // user exclusion. Works on the path text alone.
    bool isExcluded(const QString &path) const;

    bool operator==(const Exclusions &) const = default;
};

// Maximal runs of letters and numbers, in order; everything else separates words.
QStringList words(QStringView text);

// The match tier of a folder name (0 best … 4), before any usage promotion. `foldedQuery` is the
// folded trimmed query, `queryWords` the words of the folded query.
int matchTier(const QString &foldedName, const QString &foldedQuery, const QStringList &queryWords);

// The ranking of one list of candidates: every candidate's key (match tier promoted by one with
// a boost of at least 1.0, usage boost, depth, folded name) made once, and the order of two
// positions by those keys, then by path; candidates with identical keys and paths keep their
// input order, so the order is strict. Without `usage`, the stored table is read.
class Ranking
{
public:
    Ranking(const QStringList &candidates, const QString &query,
            const std::optional<FolderUsage::Table> &usage, const QDateTime &now);

    qsizetype size() const { return qsizetype(m_keys.size()); }
    // Whether the candidate at position `a` ranks before the one at `b`.
    bool before(qsizetype a, qsizetype b) const;
    // Every position, best first.
    std::vector<qsizetype> order() const;
    // The candidates' standardised paths, by position.
    const std::vector<QString> &paths() const { return m_paths; }

private:
    struct Key
    {
        int tier;
        int depth;
        double boost;
        qsizetype nameFrom, nameSize; // the folded name, in m_names
        bool ascii;                   // the path is ASCII
        bool composed;                // the path is its own composed form
    };
    const QString &composed(qsizetype i) const;

    std::vector<Key> m_keys;
    std::vector<QString> m_paths;            // standardised
    std::u16string m_names;                  // every folded name, one after the other
    mutable std::vector<QString> m_composed; // made when the last tie-break first needs it
    mutable std::vector<bool> m_composedMade;
};

// The candidates in rank order: match tier (promoted by one with a boost of at least 1.0),
// usage boost, depth, folded name, path. Without `usage`, the stored table is read.
QStringList rank(const QStringList &candidates, const QString &query,
                 const std::optional<FolderUsage::Table> &usage, const QDateTime &now);

} // namespace SearchScope
