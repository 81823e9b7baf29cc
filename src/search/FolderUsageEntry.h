#pragma once
// One remembered destination: a decayed number of uses as of `lastUsed`.

#include <QDateTime>

struct FolderUsageEntry
{
    double count = 0;
    QDateTime lastUsed;
    bool operator==(const FolderUsageEntry &) const = default;
};

#include <QMap>
#include <QString>

// The usage table: one entry per folder path, as the settings store keeps it.
using FolderUsageTable = QMap<QString, FolderUsageEntry>;
