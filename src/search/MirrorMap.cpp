#include "search/MirrorMap.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace MirrorMap {

std::vector<MirrorPair> defaultPairs(const QString &home, const QStringList &cloudStorageNames,
                                     const DirectoryExists &exists)
{
    const QString target = home + QStringLiteral("/Tresorit");
    if (!exists(target))
        return {};
    QStringList names;
    for (const QString &name : cloudStorageNames)
        if (name.startsWith(QStringLiteral("Tresorit-")))
            names.append(name);
    if (names.isEmpty())
        return {};
    std::sort(names.begin(), names.end()); // plain ascending string order
    const QString source = home + QStringLiteral("/Library/CloudStorage/") + names.first();
    if (!exists(source))
        return {};
    return {MirrorPair{source, target}};
}

std::vector<MirrorPair> detectDefaultPairs()
{
    const QString home = QDir::homePath();
    const QStringList names =
        QDir(home + QStringLiteral("/Library/CloudStorage"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return defaultPairs(home, names, [](const QString &path) { return QFileInfo(path).isDir(); });
}

} // namespace MirrorMap
