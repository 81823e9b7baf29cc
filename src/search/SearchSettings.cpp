#include "search/SearchSettings.h"

#include "search/Paths.h"

#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "platform/Services.h"

#include <QDir>

namespace SearchSettings {

namespace {

std::shared_ptr<platform::DefaultsDomain> domain()
{
    platform::DefaultsStore *store = platform::services().defaults;
    return store ? store->standard() : nullptr;
}

void didChange()
{
    if (platform::NotificationCenter *nc = platform::services().notifications)
        nc->post(QStringLiteral("AppSettingsDidChange"));
}

QStringList stringArray(const QString &key)
{
    const auto d = domain();
    return d ? d->stringArray(key).value_or(QStringList()) : QStringList();
}

} // namespace

QString home()
{
    return Paths::standardized(QDir::homePath());
}

QStringList customLocations() { return stringArray(QStringLiteral("customLocations")); }
QStringList excludedFolders() { return stringArray(QStringLiteral("excludedFolders")); }

std::vector<MirrorPair> mirroredFolders()
{
    const auto d = domain();
    const auto list = d ? d->array(QStringLiteral("mirroredFolders")) : std::nullopt;
    if (!list)
        return MirrorMap::detectDefaultPairs();
    std::vector<MirrorPair> pairs;
    for (const QVariant &element : *list) {
        if (element.typeId() != QMetaType::QVariantMap)
            return MirrorMap::detectDefaultPairs();
        const QVariantMap map = element.toMap();
        for (const QVariant &v : map)
            if (v.typeId() != QMetaType::QString)
                return MirrorMap::detectDefaultPairs();
        if (map.contains(QStringLiteral("source")) && map.contains(QStringLiteral("target")))
            pairs.push_back({map.value(QStringLiteral("source")).toString(),
                             map.value(QStringLiteral("target")).toString()});
    }
    return pairs;
}

FolderUsage::Table folderUsage()
{
    const auto d = domain();
    const auto dict = d ? d->dictionary(QStringLiteral("folderUsage")) : std::nullopt;
    FolderUsage::Table table;
    if (!dict)
        return table;
    for (auto it = dict->cbegin(); it != dict->cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            return {};
        const QVariantMap inner = it.value().toMap();
        for (const QVariant &v : inner)
            if (!platform::isNumber(v))
                return {};
        const QVariant count = inner.value(QStringLiteral("count"));
        const QVariant lastUsed = inner.value(QStringLiteral("lastUsed"));
        if (!count.isValid() || !lastUsed.isValid())
            continue;
        table.insert(it.key(),
                     FolderUsageEntry{count.toDouble(),
                                      QDateTime::fromMSecsSinceEpoch(
                                          qint64(lastUsed.toDouble() * 1000.0), Qt::UTC)});
    }
    return table;
}

void setFolderUsage(const FolderUsage::Table &table)
{
    const auto d = domain();
    if (!d)
        return;
    QVariantMap stored;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        stored.insert(it.key(),
                      QVariantMap{{QStringLiteral("count"), it.value().count},
                                  {QStringLiteral("lastUsed"),
                                   it.value().lastUsed.toMSecsSinceEpoch() / 1000.0}});
    d->setObject(QStringLiteral("folderUsage"), stored);
    didChange();
}

QStringList recentDestinations() { return stringArray(QStringLiteral("recentDestinations")); }

void setRecentDestinations(const QStringList &paths)
{
    const auto d = domain();
    if (!d)
        return;
    QVariantList stored;
    for (const QString &path : paths.mid(0, 5))
        stored.append(path);
    d->setObject(QStringLiteral("recentDestinations"), stored);
    didChange();
}

Brand::Style highlightStyle()
{
    const auto d = domain();
    const auto s = d ? d->string(QStringLiteral("highlightColour")) : std::nullopt;
    return s == QStringLiteral("system") ? Brand::Style::system : Brand::Style::kestrin;
}

} // namespace SearchSettings
