#pragma once
// The memory of which folders the user sends things to: a count of uses that decays with a
// half-life of 30 days, turned into ranking boosts that also flow to the folders' ancestors.

#include "search/FolderUsageEntry.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>

#include <cstdint>
#include <vector>

namespace FolderUsage {

// Keyed by the standardised path of the folder after mirror resolution.
using Table = FolderUsageTable; // the form the settings store reads and writes

inline constexpr double secondsPerDay = 86400;
inline constexpr double halfLifeDays = 30;
inline constexpr double countDivisor = 5;
inline constexpr double ancestorShare = 0.3;
inline constexpr double ancestorCap = 0.9;
inline constexpr double promotionThreshold = 1.0;
inline constexpr int tableLimit = 500;

// 2^(-age in days / 30); a use in the future counts as now.
double decay(const FolderUsageEntry &entry, const QDateTime &now);

// Path to boost: each folder's own decayed count / 5, plus at most 0.9 inherited from its used
// descendants (each passing 0.3 of its own boost to every ancestor below the root).
QHash<QString, double> boosts(const Table &usage, const QDateTime &now);
// The same, keyed by views of the table's own paths: no string is made, and the table must
// outlive the result.
QHash<QStringView, double> boostsOver(const Table &usage, const QDateTime &now);

// The boosts of `boosts` for looking up many paths: a table made in one pass over each used
// path (its ancestors are its prefixes), where most paths, having no boost, are turned away by
// their length and a few of their characters. Holds views of the usage table's paths: the
// table must outlive it.
class BoostLookup
{
public:
    BoostLookup(const Table &usage, const QDateTime &now);
    bool isEmpty() const { return m_count == 0; }
    // The boost of the path, or `absent`.
    double value(QStringView path, double absent = 0.0) const;

private:
    struct Slot
    {
        std::uint64_t hash = 0;
        QStringView text;
        double own = 0, inherited = 0;
        bool taken = false, used = false, shared = false;
    };
    Slot &slotFor(std::uint64_t hash, QStringView text);
    void grow();
    std::size_t mark(QStringView path) const;

    std::vector<Slot> m_slots;
    std::vector<std::uint64_t> m_marks; // one bit per length and end characters seen
    std::size_t m_count = 0;
};

// The table with one more use of `path` at `now`, pruned to the 500 best-scoring entries (equal
// scores: the smaller path stays).
Table recording(const Table &usage, const QString &path, const QDateTime &now);

// Records a use of `folder` after a move, a dialog jump or an open: it becomes the newest recent
// destination, and one more use of its mirror-resolved standardised path is stored.
void recordUse(const QString &folder);

} // namespace FolderUsage
