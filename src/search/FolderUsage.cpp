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
#include <cstring>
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

namespace {

constexpr std::uint64_t hashStart = 0xcbf29ce484222325ull;
inline std::uint64_t combine(std::uint64_t h, char16_t c)
{
    return (h ^ std::uint64_t(c)) * 0x100000001b3ull;
}
inline std::uint64_t hashOf(QStringView text)
{
    std::uint64_t h = hashStart;
    for (const QChar c : text)
        h = combine(h, c.unicode());
    return h;
}

constexpr std::size_t markBits = 1u << 16;

// Equal texts, compared as memory (cheaper than the string class's call for short paths).
inline bool sameText(QStringView a, QStringView b)
{
    return a.size() == b.size() &&
           (a.isEmpty() ||
            std::memcmp(a.utf16(), b.utf16(), std::size_t(a.size()) * sizeof(char16_t)) == 0);
}

std::size_t markOf(QStringView path)
{
    const std::size_t n = std::size_t(path.size());
    std::size_t m = n * 0x9e3779b1u;
    if (n > 0) m ^= std::size_t(path[qsizetype(n - 1)].unicode()) * 0x85ebca6bu;
    if (n > 1) m ^= std::size_t(path[qsizetype(n - 2)].unicode()) * 0xc2b2ae35u;
    if (n > 2) m ^= std::size_t(path[qsizetype(n / 2)].unicode()) * 0x27d4eb2fu;
    if (n > 3) m ^= std::size_t(path[qsizetype(n / 3)].unicode()) * 0x165667b1u;
    return (m ^ (m >> 16)) & (markBits - 1);
}

inline std::size_t homeOf(std::uint64_t hash, std::size_t mask)
{
    return std::size_t((hash * 0x9e3779b97f4a7c15ull) >> 32) & mask;
}

using Shape = BoostLookup::Shape;
using Slot = BoostLookup::Slot;

void grow(Shape &shape)
{
    std::vector<Slot> old(shape.slots.size() * 2);
    old.swap(shape.slots);
    std::vector<std::uint32_t> moved(old.size());
    const std::size_t mask = shape.slots.size() - 1;
    for (std::size_t k = 0; k < old.size(); ++k) {
        if (!old[k].taken) continue;
        std::size_t at = homeOf(old[k].hash, mask);
        while (shape.slots[at].taken)
            at = (at + 1) & mask;
        shape.slots[at] = old[k];
        moved[k] = std::uint32_t(at);
    }
    for (std::uint32_t &w : shape.walk)
        w = moved[w];
}

std::uint32_t slotFor(Shape &shape, std::uint64_t hash, QStringView text)
{
    for (std::size_t mask = shape.slots.size() - 1, at = homeOf(hash, mask);;
         at = (at + 1) & mask) {
        Slot &slot = shape.slots[at];
        if (!slot.taken) {
            if ((shape.count + 1) * 2 > shape.slots.size()) {
                grow(shape);
                return slotFor(shape, hash, text);
            }
            slot.taken = true;
            slot.hash = hash;
            slot.text = text;
            ++shape.count;
            const std::size_t b = markOf(text);
            shape.marks[b / 64] |= std::uint64_t(1) << (b % 64);
            return std::uint32_t(at);
        }
        if (slot.hash == hash && sameText(slot.text, text)) return std::uint32_t(at);
    }
}

// The paths of the table and of their ancestors, found by the walk of boostsOver (parentView
// step by step, over the same stops), in the same order.
std::shared_ptr<const Shape> shapeOf(const Table &usage)
{
    auto shape = std::make_shared<Shape>();
    shape->usage = usage;
    shape->marks.assign(markBits / 64, 0);
    std::size_t size = 16;
    while (size < std::size_t(usage.size()) * 4)
        size *= 2;
    shape->slots.resize(size);
    std::vector<std::uint64_t> prefix; // hash of the first k characters
    for (auto it = shape->usage.cbegin(); it != shape->usage.cend(); ++it) {
        const QString &path = it.key();
        const char16_t *d = reinterpret_cast<const char16_t *>(path.utf16());
        const qsizetype n = path.size();
        prefix.resize(std::size_t(n) + 1);
        prefix[0] = hashStart;
        for (qsizetype k = 0; k < n; ++k)
            prefix[std::size_t(k) + 1] = combine(prefix[std::size_t(k)], d[k]);
        shape->walkStart.push_back(shape->walk.size());
        const std::uint32_t self = slotFor(*shape, prefix[std::size_t(n)], path);
        shape->slots[self].used = true;
        shape->walk.push_back(self);
        // parentView over the first `end` characters: the length of the parent, 0 for none,
        // -1 for the root "/". Every ancestor is a prefix of the path: its hash is the hash of
        // that prefix, and the tests on it are tests of its length.
        const auto parentOf = [d](qsizetype end) -> qsizetype {
            while (end > 1 && d[end - 1] == u'/')
                --end;
            qsizetype slash = end - 1;
            while (slash >= 0 && d[slash] != u'/')
                --slash;
            if (slash < 0) return 0;
            if (slash == 0) return -1;
            while (slash > 1 && d[slash - 1] == u'/')
                --slash;
            return slash;
        };
        const auto isRoot = [d](qsizetype length) { return length == 1 && d[0] == u'/'; };
        qsizetype a = parentOf(n);
        if (a <= 0 || isRoot(a)) continue;
        while (!isRoot(a) && a != n) {
            const std::uint32_t up = slotFor(*shape, prefix[std::size_t(a)], QStringView(d, a));
            shape->slots[up].shared = true;
            shape->walk.push_back(up);
            const qsizetype next = parentOf(a);
            if (next == a || next <= 0 || isRoot(next)) break;
            a = next;
        }
    }
    shape->walkStart.push_back(shape->walk.size());
    return shape;
}

// Which paths the lookup holds depends on the table's paths alone.
bool samePaths(const Table &a, const Table &b)
{
    if (a.isSharedWith(b)) return true;
    if (a.size() != b.size()) return false;
    for (auto i = a.keyBegin(), j = b.keyBegin(); i != a.keyEnd(); ++i, ++j)
        if (!sameText(*i, *j)) return false;
    return true;
}

} // namespace

BoostLookup::BoostLookup(const Table &usage, const QDateTime &now)
{
    if (usage.isEmpty()) return;
    // The search asks again and again with the same table (it changes only when a folder is
    // used): the paths are found once. The search runs on one thread, so one per thread.
    thread_local std::shared_ptr<const Shape> last;
    if (!last || !samePaths(last->usage, usage)) last = shapeOf(usage);
    m_shape = last;
    // The shares are added in the order boostsOver adds them, so that the sums come out the
    // same to the last bit.
    m_own.assign(m_shape->slots.size(), 0.0);
    m_inherited.assign(m_shape->slots.size(), 0.0);
    std::size_t e = 0;
    for (auto it = usage.cbegin(); it != usage.cend(); ++it, ++e) {
        const double own = it.value().count * decay(it.value(), now) / countDivisor;
        const std::size_t from = m_shape->walkStart[e], to = m_shape->walkStart[e + 1];
        m_own[m_shape->walk[from]] = own;
        const double share = ancestorShare * own;
        for (std::size_t k = from + 1; k < to; ++k)
            m_inherited[m_shape->walk[k]] += share;
    }
}

double BoostLookup::value(QStringView path, double absent) const
{
    if (isEmpty()) return absent;
    const std::size_t b = markOf(path);
    if (!(m_shape->marks[b / 64] & (std::uint64_t(1) << (b % 64)))) return absent;
    const std::uint64_t hash = hashOf(path);
    const std::size_t mask = m_shape->slots.size() - 1;
    for (std::size_t at = homeOf(hash, mask);; at = (at + 1) & mask) {
        const Slot &slot = m_shape->slots[at];
        if (!slot.taken) return absent;
        if (slot.hash == hash && sameText(slot.text, path)) {
            // As boostsOver adds them up: the own boost (0 for an ancestor alone), then what the
            // descendants passed on, capped.
            double v = slot.used ? m_own[at] : 0.0;
            if (slot.shared) v += std::min(m_inherited[at], ancestorCap);
            return v;
        }
    }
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
