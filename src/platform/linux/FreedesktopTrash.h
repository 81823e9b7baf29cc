#pragma once
// The freedesktop.org Trash: the home trash for items on the home volume, a volume's own
// $topdir/.Trash/$uid or $topdir/.Trash-$uid elsewhere, with a .trashinfo record for each item.

#include "platform/FileOps.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace platform {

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
    // The top directory of the volume holding `dir` (a resolved folder path).
    static QByteArray topDirectory(const QByteArray &dir, dev_t device);
    // The percent-encoded form of a path for a .trashinfo "Path=" line ('/' stays as it is).
    static QByteArray encodePath(const QByteArray &path);
};

} // namespace platform
