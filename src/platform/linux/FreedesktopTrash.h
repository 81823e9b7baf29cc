#pragma once
// The freedesktop.org Trash: the home trash for items on the home volume, a volume's own
// $topdir/.Trash/$uid or $topdir/.Trash-$uid elsewhere, with a .trashinfo record for each item.

#include "platform/FileOps.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Which mount a path is on: the kernel's mount id, or the device where the kernel has none.
struct MountId
{
    quint64 id = 0;
    bool isMount = false;
    bool operator==(const MountId &) const = default;
};

class FreedesktopTrash
{
public:
    // Moves the item at `path` into the trash of its volume; `resultingPath` receives where it
    // went. Never deletes: when no trash can be used, it fails and the item stays.
    bool trash(const QString &path, QString *resultingPath, FileError *error);
    // Forgets the record of a trashed item that was moved out of `files/` again.
    static void forget(const QString &trashedPath);

    // $XDG_DATA_HOME/Trash, read afresh on each call.
    static QString homeTrashPath();
    // The top directory of the mount holding `dir` (a resolved folder path): a bind mount is a
    // top directory of its own.
    static QByteArray topDirectory(const QByteArray &dir);
    // The percent-encoded form of a path for a .trashinfo "Path=" line ('/' stays as it is).
    static QByteArray encodePath(const QByteArray &path);
};

} // namespace platform
