#pragma once
// The memory of which folders the user sends things to: a count of uses that decays with a
// half-life of 30 days, turned into ranking boosts that also flow to the folders' ancestors.

#include "search/FolderUsageEntry.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>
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

// The boosts of `boosts` for looking up many paths: a table of every used path and ancestor
// (the ancestors are prefixes of the paths), where most paths, having no boost, are turned away
// by their length and a few of their characters. Which paths the table holds depends on the
// usage table alone: it is kept for the next lookup over an equal usage table (on the same
// thread), and only the boosts, which age, are worked out again.
class BoostLookup
{
public:
    BoostLookup(const Table &usage, const QDateTime &now);
    bool isEmpty() const { return !m_shape || m_shape->count == 0; }
    // The boost of the path, or `absent`.
    double value(QStringView path, double absent = 0.0) const;

    struct Slot
    {
        std::uint64_t hash = 0;
        QStringView text; // a view of the shape's own copy of the usage table
        bool taken = false, used = false, shared = false;
    };
    struct Shape
    {
        Table usage; // keeps the texts the slots view
        std::vector<Slot> slots;
        std::vector<std::uint64_t> marks; // one bit per length and end characters seen
        std::size_t count = 0;
        // Per entry, in the table's order: its own slot, then its ancestors' slots.
        std::vector<std::uint32_t> walk;
        std::vector<std::size_t> walkStart;
    };

private:
    std::shared_ptr<const Shape> m_shape;
    std::vector<double> m_own, m_inherited; // by slot
};

// The table with one more use of `path` at `now`, pruned to the 500 best-scoring entries (equal
// scores: the smaller path stays).
Table recording(const Table &usage, const QString &path, const QDateTime &now);

// Records a use of `folder` after a move, a dialog jump or an open: it becomes the newest recent
// destination, and one more use of its mirror-resolved standardised path is stored.
void recordUse(const QString &folder);

} // namespace FolderUsage
