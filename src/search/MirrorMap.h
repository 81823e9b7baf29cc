#pragma once
// Mirrored-folder pairs: a folder used instead of its copy (typically a cloud-storage mirror).

#include <QString>
#include <QStringList>
#include <QHash>
#include <functional>
#include <vector>

struct MirrorPair
{
    QString source; // absolute path of the copy
    QString target; // absolute path of the folder used instead
    bool operator==(const MirrorPair &) const = default;
};

inline size_t qHash(const MirrorPair &p, size_t seed = 0)
{
    return qHashMulti(seed, p.source, p.target);
}

namespace MirrorMap {

using DirectoryExists = std::function<bool(const QString &path)>;

// The detected default pairs' testable core: the Tresorit client's file-provider copy.
std::vector<MirrorPair> defaultPairs(const QString &home, const QStringList &cloudStorageNames,
                                     const DirectoryExists &exists);
// The same over the real home folder and file system.
std::vector<MirrorPair> detectDefaultPairs();

} // namespace MirrorMap
