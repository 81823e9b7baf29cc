#include "platform/linux/PosixRename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <linux/fs.h> // RENAME_NOREPLACE

namespace platform {

int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP && err != EOPNOTSUPP) return err;

    // The volume refuses the flag (EINVAL may also mean a folder moved into itself: the rename
    // below then says so again). Claim the name with an empty item of the same kind, which fails
    // when anything is there, then rename over that claim: a plain rename may replace an empty
    // folder or a file, and the only one it can meet is ours.
    struct stat source;
    if (::lstat(from.constData(), &source) != 0) return errno;
    const bool folder = S_ISDIR(source.st_mode);
    struct stat claim
    {
    };
    if (folder) {
        if (::mkdir(to.constData(), 0700) != 0) return errno;
        ::lstat(to.constData(), &claim);
    } else {
        const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return errno;
        ::fstat(fd, &claim);
        ::close(fd);
    }
    if (::rename(from.constData(), to.constData()) == 0) return 0;
    const int renameErr = errno;
    // Only our own claim goes: an empty folder (rmdir takes no other), or the very file we made.
    struct stat now;
    if (folder) {
        ::rmdir(to.constData());
    } else if (::lstat(to.constData(), &now) == 0 && now.st_dev == claim.st_dev &&
               now.st_ino == claim.st_ino && now.st_size == 0) {
        ::unlink(to.constData());
    }
    return renameErr;
}

} // namespace platform
