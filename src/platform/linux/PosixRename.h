#pragma once
// A rename that never replaces what is at the target, on every volume: renameat2 with
// RENAME_NOREPLACE where the file system has it, and a reservation of the target name where it
// refuses the flag (NFS, CephFS, 9p, FUSE without rename2).

#include <QByteArray>

namespace platform {

// Renames `from` to `to`; returns 0 or an errno value, EEXIST when something is at `to`.
int renameNoReplace(const QByteArray &from, const QByteArray &to);

} // namespace platform
