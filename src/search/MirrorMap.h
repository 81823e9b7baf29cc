#pragma once
// Mirrored-folder pairs: a folder used instead of its copy (typically a cloud-storage mirror),
// and the map that sends folders inside a copy to the folder used instead.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

struct MirrorPair
{
    QString source; // absolute path of the copy
    QString target; // absolute path of the folder used instead
    bool operator==(const MirrorPair &) const = default;

    // Why a new pair may not be added, or nothing when it may. Several pairs may share a target.
    static std::optional<QString> validationError(const QString &target, const QString &source,
                                                  const std::vector<MirrorPair> &existing);
};

inline size_t qHash(const MirrorPair &p, size_t seed = 0)
{
    return qHashMulti(seed, p.source, p.target);
}

struct MirrorMap
{
    // Tells whether a directory is at a path; an empty function means the file-system test.
    using DirectoryExists = std::function<bool(const QString &path)>;

    std::vector<MirrorPair> pairs; // settings order; the first pair that applies wins

    // The folder to use for `path`: inside a pair's copy it is the same place under the pair's
    // target when a directory is there; otherwise `path` itself.
    QString canonical(const QString &path, const DirectoryExists &exists = {}) const;
    // Every path mapped through `canonical`, later duplicates (by standardised path) dropped.
    QStringList dedupe(const QStringList &paths, const DirectoryExists &exists = {}) const;

    // The map over the stored mirroredFolders (or the detected default pairs).
    static MirrorMap current();

    // The detected default pairs' testable core: the Tresorit client's file-provider copy.
    static std::vector<MirrorPair> defaultPairs(const QString &home,
                                                const QStringList &cloudStorageNames,
                                                const DirectoryExists &exists);
    // The same over the real home folder and file system.
    static std::vector<MirrorPair> detectDefaultPairs();
};
