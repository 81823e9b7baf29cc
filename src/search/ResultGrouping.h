#pragma once
// Turns a ranked list of folders into a two-level list: every result inside another result is
// shown under its topmost such ancestor, and each group takes the place of its best member.

#include "search/FolderResult.h"
#include "search/SearchScope.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <vector>

namespace ResultGrouping {

// `ranked` best first; at most `maxChildren` rows under each top row, in rank order (the rest
// are dropped). A path given twice is shown once, at its first place.
QList<FolderResult> group(const QStringList &ranked, int maxChildren);

// The first `limit` rows of group(SearchScope::rank(candidates, ...), maxChildren), where
// `ranking` was made over `candidates`: only the groups and the children that are shown are
// put in order.
QList<FolderResult> groupFirst(const QStringList &candidates, const SearchScope::Ranking &ranking,
                               int maxChildren, int limit);

// Tells, in order, whether the folders at the given positions still exist.
using StillThere = std::function<std::vector<bool>(const std::vector<qsizetype> &positions)>;

// The first `limit` rows of groupFirst over the candidates that still exist, asking `exist`
// only about the folders that decide those rows: the rows shown and each shown group's best
// member, again after every answer that finds some gone. The same rows as dropping every gone
// candidate first.
QList<FolderResult> groupFirstExisting(const QStringList &candidates,
                                       const SearchScope::Ranking &ranking, int maxChildren,
                                       int limit, const StillThere &exist);

} // namespace ResultGrouping
