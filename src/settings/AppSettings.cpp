/*
 * Translates between typed settings and the loosely typed values of a defaults domain. Getters
 * decode on each call and keep no copy, so a change in the domain is seen at the next read; values
 * of the wrong type fall back to a default instead of failing. Setters encode to plain numbers,
 * strings, lists and maps and pass through store(), which writes and then notifies. The shared
 * instance sits on a forwarding domain that looks up the installed store for each operation.
 */
#include "settings/AppSettings.h"

#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "platform/Services.h"
#include "platform/Workspace.h"
#include "search/FileManagers.h"

#include <QDateTime>

#include <cmath>
#include <limits>

const QString AppSettings::didChange = QStringLiteral("AppSettingsDidChange");

namespace {

const QString kHotKeyCode = QStringLiteral("hotKeyCode");
const QString kHotKeyModifiers = QStringLiteral("hotKeyModifiers");
const QString kHighlightColour = QStringLiteral("highlightColour");
const QString kCustomLocations = QStringLiteral("customLocations");
const QString kExcludedFolders = QStringLiteral("excludedFolders");
const QString kMirroredFolders = QStringLiteral("mirroredFolders");
const QString kUseFrontDocument = QStringLiteral("useFrontDocument");
const QString kPlayMoveSound = QStringLiteral("playMoveSound");
const QString kFolderUsage = QStringLiteral("folderUsage");
const QString kFolderOpener = QStringLiteral("folderOpener");
const QString kRecentDestinations = QStringLiteral("recentDestinations");

// Beyond this many seconds from 1970 the milliseconds no longer fit a date.
constexpr double maxDateSeconds = 9.0e15;

const QString kSource = QStringLiteral("source");
const QString kTarget = QStringLiteral("target");
const QString kCount = QStringLiteral("count");
const QString kLastUsed = QStringLiteral("lastUsed");

// The standard domain of whichever store is installed at the moment of each call; with no
// store installed every key reads as absent and writes go nowhere.
class InstalledStandardDomain final : public platform::DefaultsDomain
{
public:
    QString name() const override
    {
        auto d = current();
        return d ? d->name() : QString();
    }
    QVariant object(const QString &key) const override
    {
        auto d = current();
        return d ? d->object(key) : QVariant();
    }
    void setObject(const QString &key, const QVariant &value) override
    {
        if (auto d = current()) d->setObject(key, value);
    }
    QStringList keys() const override
    {
        auto d = current();
        return d ? d->keys() : QStringList();
    }

private:
    // Looked up anew each time and held only for the one call, so replacing the store takes effect
    // at once. A null result makes the callers above answer with empty values or skip the write.
    static std::shared_ptr<platform::DefaultsDomain> current()
    {
        platform::DefaultsStore *store = platform::services().defaults;
        return store ? store->standard() : nullptr;
    }
};

// A property-list number the unsigned 32-bit type represents exactly, else none.
std::optional<quint32> asUInt32(const QVariant &v)
{
    if (!platform::isNumber(v)) return std::nullopt;
    constexpr auto max = std::numeric_limits<quint32>::max();
    switch (v.typeId()) {
    case QMetaType::UInt:
    // Unsigned values are compared as unsigned, since one above the signed 64-bit range would turn
    // negative in the default branch.
    case QMetaType::ULongLong: {
        const qulonglong n = v.toULongLong();
        return n <= max ? std::optional<quint32>(quint32(n)) : std::nullopt;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // A stored 46.0 is accepted as 46, while 46.5, -1, infinity and NaN are refused. The range
        // test must come before the cast, because converting a double that does not fit is
        // undefined behaviour.
        const double x = v.toDouble();
        if (!std::isfinite(x) || x < 0 || x > double(max) || std::floor(x) != x)
            return std::nullopt;
        return quint32(x);
    }
    default: {
        // The remaining number types go through a signed 64-bit value, so negative ones are
        // recognised and refused rather than wrapped.
        const qlonglong n = v.toLongLong();
        return n >= 0 && n <= qlonglong(max) ? std::optional<quint32>(quint32(n)) : std::nullopt;
    }
    }
}

bool booleanOr(const QVariant &v, bool fallback)
{
    // Only a real boolean counts: a stored number 1 or the text "true" gives the fallback.
    return v.typeId() == QMetaType::Bool ? v.toBool() : fallback;
}

QStringList stringArrayOrEmpty(const platform::DefaultsDomain &d, const QString &key)
{
    return d.stringArray(key).value_or(QStringList());
}

QVariantList toArray(const QStringList &strings)
{
    // Builds a list of variants, each holding a string, rather than one variant holding a
    // QStringList.
    QVariantList out;
    out.reserve(strings.size());
    for (const QString &s : strings)
        out.append(s);
    return out;
}

} // namespace

// The domain must not be null, as the getters and setters dereference it without a check.
AppSettings::AppSettings(std::shared_ptr<platform::DefaultsDomain> domain) : m_d(std::move(domain))
{
}

AppSettings &AppSettings::shared()
{
    // Created at the first call and kept for the life of the process. It can exist before a store
    // is installed, because the forwarding domain looks for one only when used.
    static AppSettings instance(std::make_shared<InstalledStandardDomain>());
    return instance;
}

quint32 AppSettings::hotKeyCode() const
{
    return asUInt32(m_d->object(kHotKeyCode)).value_or(defaultHotKeyCode);
}

quint32 AppSettings::hotKeyModifiers() const
{
    return asUInt32(m_d->object(kHotKeyModifiers)).value_or(defaultHotKeyModifiers);
}

Brand::Style AppSettings::highlightStyle() const
{
    // Only the exact text "system" selects the system style; an absent key or other text gives the
    // default one.
    return m_d->string(kHighlightColour) == QStringLiteral("system") ? Brand::Style::system
                                                                     : Brand::Style::kestrin;
}

QStringList AppSettings::customLocations() const
{
    return stringArrayOrEmpty(*m_d, kCustomLocations);
}

QStringList AppSettings::excludedFolders() const
{
    return stringArrayOrEmpty(*m_d, kExcludedFolders);
}

std::vector<MirrorPair> AppSettings::mirroredFolders() const
{
    // An absent key means the pairs were never set, so they are detected. A stored empty array is
    // a choice of its own and returns no pairs, which lets a user remove the last pair for good.
    const auto array = m_d->array(kMirroredFolders);
    if (!array) return MirrorMap::detectDefaultPairs();
    std::vector<MirrorPair> pairs;
    for (const QVariant &element : *array) {
        // One element that is not a map, or one value in it that is not a string, discards the
        // whole array in favour of the detected pairs.
        if (element.typeId() != QMetaType::QVariantMap) return MirrorMap::detectDefaultPairs();
        const QVariantMap map = element.toMap();
        for (const QVariant &value : map)
            if (value.typeId() != QMetaType::QString) return MirrorMap::detectDefaultPairs();
        // A well-formed map lacking either key is merely skipped, and the other pairs are kept.
        if (map.contains(kSource) && map.contains(kTarget))
            pairs.push_back(
                MirrorPair{map.value(kSource).toString(), map.value(kTarget).toString()});
    }
    return pairs;
}

bool AppSettings::useFrontDocument() const
{
    return booleanOr(m_d->object(kUseFrontDocument), true);
}

bool AppSettings::playMoveSound() const
{
    return booleanOr(m_d->object(kPlayMoveSound), true);
}

FolderUsageTable AppSettings::folderUsage() const
{
    const auto table = m_d->dictionary(kFolderUsage);
    if (!table) return {};
    FolderUsageTable usage;
    for (auto it = table->cbegin(); it != table->cend(); ++it) {
        // A malformed entry empties the whole table: the entry must be a map and all its values
        // numbers, including those under keys not used here.
        if (it->typeId() != QMetaType::QVariantMap) return {};
        const QVariantMap inner = it->toMap();
        for (const QVariant &value : inner)
            if (!platform::isNumber(value)) return {};
        // Incomplete entries are left out one by one, without affecting the rest.
        if (!inner.contains(kCount) || !inner.contains(kLastUsed)) continue;
        const double seconds = inner.value(kLastUsed).toDouble();
        // At the limit, 9.0e15 seconds make 9.0e18 milliseconds, just below the 64-bit maximum of
        // about 9.22e18, so the conversion below cannot overflow.
        if (!std::isfinite(seconds) || std::abs(seconds) > maxDateSeconds)
            continue; // no date can stand for it
        FolderUsageEntry entry;
        entry.count = inner.value(kCount).toDouble();
        // Rounding rather than truncating restores the millisecond that setFolderUsage() divided
        // by 1000: 1700000000.123 gives back 1700000000123 even if the double lies slightly below
        // it.
        entry.lastUsed =
            QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
        usage.insert(it.key(), entry);
    }
    return usage;
}

QString AppSettings::folderOpener() const
{
    // Any stored string wins, even if that application is no longer installed.
    if (const auto stored = m_d->string(kFolderOpener)) return *stored;
    QString chosen = FileManagers::finderId;
    if (platform::Workspace *workspace = platform::services().workspace) {
        // The order of known() is the order of preference: the first identifier with an installed
        // application is taken. Without a match or a workspace, finderId remains.
        for (const QString &id : FileManagers::known()) {
            if (workspace->applicationPath(id)) {
                chosen = id;
                break;
            }
        }
    }
    // Fixed at the first read so that the choice does not follow later installations.
    m_d->setObject(kFolderOpener, chosen);
    return chosen;
}

void AppSettings::store(const QString &key, const QVariant &value)
{
    // The value is written first, so an observer that reads the setting during didChange gets the
    // new one. There is no comparison with the old value, so storing an equal one notifies too.
    // Without a notification centre the write still happens.
    m_d->setObject(key, value);
    if (platform::NotificationCenter *centre = platform::services().notifications)
        centre->post(didChange);
}

void AppSettings::setHighlightStyle(Brand::Style style)
{
    store(kHighlightColour,
          style == Brand::Style::system ? QStringLiteral("system") : QStringLiteral("kestrin"));
}

void AppSettings::setCustomLocations(const QStringList &paths)
{
    store(kCustomLocations, toArray(paths));
}

void AppSettings::setExcludedFolders(const QStringList &paths)
{
    store(kExcludedFolders, toArray(paths));
}

void AppSettings::setMirroredFolders(const std::vector<MirrorPair> &pairs)
{
    // Each pair becomes a map of two strings, the form mirroredFolders() insists on. An empty
    // vector is stored as an empty array, not as an absent key.
    QVariantList array;
    array.reserve(qsizetype(pairs.size()));
    for (const MirrorPair &pair : pairs)
        array.append(QVariantMap{{kSource, pair.source}, {kTarget, pair.target}});
    store(kMirroredFolders, array);
}

void AppSettings::setUseFrontDocument(bool on)
{
    store(kUseFrontDocument, on);
}

void AppSettings::setFolderUsage(const FolderUsageTable &usage)
{
    // Dates are stored as seconds since 1970 with the milliseconds as a fraction.
    QVariantMap table;
    for (auto it = usage.cbegin(); it != usage.cend(); ++it)
        table.insert(it.key(),
                     QVariantMap{{kCount, it->count},
                                 {kLastUsed, double(it->lastUsed.toMSecsSinceEpoch()) / 1000.0}});
    store(kFolderUsage, table);
}

void AppSettings::setFolderOpener(const QString &bundleId)
{
    store(kFolderOpener, bundleId);
}

void AppSettings::setRecentDestinations(const QStringList &paths)
{
    // The front of the list is kept: of seven paths the last two are dropped.
    store(kRecentDestinations, toArray(paths.mid(0, recentDestinationsLimit)));
}

void AppSettings::setHotKeyCode(quint32 code)
{
    // Every quint32 fits a signed 64-bit number, so the code keeps its value and sign.
    store(kHotKeyCode, qlonglong(code));
}

void AppSettings::setHotKeyModifiers(quint32 mods)
{
    store(kHotKeyModifiers, qlonglong(mods));
}

void AppSettings::setPlayMoveSound(bool on)
{
    store(kPlayMoveSound, on);
}
