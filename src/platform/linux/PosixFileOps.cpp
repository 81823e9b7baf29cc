#include "platform/linux/PosixFileOps.h"

#include "platform/linux/PosixRename.h"

#include "app/Log.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The name of a partial copy: this prefix, the copying process's id, '-', a counter.
const QByteArray partialPrefix = QByteArrayLiteral("/.kestrin-move-");

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}
QString decoded(const QByteArray &path)
{
    return QFile::decodeName(path);
}

QByteArray parentOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

bool fail(FileError *error, const FileError &e)
{
    if (error) *error = e;
    return false;
}

// A copy that failed is reported the way the foundation library reports a failed write,
// with the system's reason underneath.
FileError copyError(int err, const QByteArray &path)
{
    const FileError cause = FileError::posix(err, decoded(path));
    FileError e;
    e.domain = FileError::cocoaDomain;
    e.code = (err == EACCES || err == EPERM) ? FileError::fileWriteNoPermission
                                             : FileError::fileWriteUnknown;
    e.localizedDescription = cause.localizedDescription;
    e.path = cause.path;
    return e.causedBy(cause);
}

// Removes a tree (not following links); returns 0 or the first errno met.
int removeTree(const QByteArray &path, QByteArray *failedPath)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        *failedPath = path;
        return errno;
    }
    if (S_ISDIR(st.st_mode)) {
        DIR *dir = ::opendir(path.constData());
        if (!dir) {
            *failedPath = path;
            return errno;
        }
        int result = 0;
        while (dirent *entry = ::readdir(dir)) {
            const char *n = entry->d_name;
            if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0)) continue;
            result = removeTree(path + '/' + n, failedPath);
            if (result != 0) break;
        }
        ::closedir(dir);
        if (result != 0) return result;
        if (::rmdir(path.constData()) != 0) {
            *failedPath = path;
            return errno;
        }
        return 0;
    }
    if (::unlink(path.constData()) != 0) {
        *failedPath = path;
        return errno;
    }
    return 0;
}

// Owner, mode and times of a copy. The owner can only be kept by a privileged process, so a
// refusal there is not a failure (as with cp -p); a refused mode or time is.
// Extended attributes (a download's origin, tags) go along where the other volume takes them;
// one it refuses is left behind, as with cp -a.
void keepExtendedAttributes(const QByteArray &from, const QByteArray &to)
{
    const ssize_t size = ::llistxattr(from.constData(), nullptr, 0);
    if (size <= 0) return;
    QByteArray names(size, Qt::Uninitialized);
    const ssize_t got = ::llistxattr(from.constData(), names.data(), names.size());
    if (got <= 0) return;
    names.truncate(got);
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty()) continue;
        const ssize_t length = ::lgetxattr(from.constData(), name.constData(), nullptr, 0);
        if (length < 0) continue;
        QByteArray value(length, Qt::Uninitialized);
        const ssize_t read =
            ::lgetxattr(from.constData(), name.constData(), value.data(), value.size());
        if (read < 0) continue;
        ::lsetxattr(to.constData(), name.constData(), value.constData(), size_t(read), 0);
    }
}

int keepMetadata(const QByteArray &from, const QByteArray &to, const struct stat &st)
{
    keepExtendedAttributes(from, to);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (S_ISLNK(st.st_mode)) {
        [[maybe_unused]] int ignored = ::lchown(to.constData(), st.st_uid, st.st_gid);
        return ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    }
    [[maybe_unused]] int ignored = ::lchown(to.constData(), st.st_uid, st.st_gid);
    if (::chmod(to.constData(), st.st_mode & 07777) != 0) return errno;
    return ::utimensat(AT_FDCWD, to.constData(), times, 0) == 0 ? 0 : errno;
}

// Flushes a folder's entries to the disk; returns 0 or an errno value.
int syncPath(const QByteArray &dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return err;
}

QString nameOf(const QByteArray &path)
{
    const QString p = decoded(path);
    return p == QLatin1String("/") ? p : p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// A sticky folder (such as /tmp) lets only an item's owner, the folder's owner or a privileged
// process remove the item, whatever its own permissions say.
bool stickyAllows(const struct stat &folder, const struct stat &item)
{
    if (!(folder.st_mode & S_ISVTX)) return true;
    const uid_t me = ::geteuid();
    return me == 0 || item.st_uid == me || folder.st_uid == me;
}

FileError stickyError(const QByteArray &folder)
{
    FileError e = FileError::posix(EPERM, decoded(folder));
    e.localizedDescription =
        QStringLiteral("only its owner can remove it from “%1”.").arg(nameOf(folder));
    return e;
}

// Whether the tree at `path` (in the folder `folder`, whose stat is `folderStat`) can be removed
// once it is copied: every folder on the way must let us change its entries, and a sticky one
// must let us remove each of them. Found before anything is copied, so that a move that could
// not finish never leaves a second copy behind.
std::optional<FileError> removalRefusal(const QByteArray &path, const QByteArray &folder,
                                        const struct stat &folderStat)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return std::nullopt; // the copy will say
    if (!stickyAllows(folderStat, st)) return stickyError(folder);
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
    if (::access(path.constData(), W_OK | X_OK) != 0) return copyError(errno, path);
    DIR *dir = ::opendir(path.constData());
    if (!dir) return std::nullopt; // unreadable: the copy reports it before anything is removed
    std::optional<FileError> refusal;
    while (dirent *entry = ::readdir(dir)) {
        const char *n = entry->d_name;
        if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0)) continue;
        refusal = removalRefusal(path + '/' + n, path, st);
        if (refusal) break;
    }
    ::closedir(dir);
    return refusal;
}

// The folder that refused a rename with EACCES or EPERM, as an error naming it.
FileError renameRefusal(int err, const QByteArray &from, const QByteArray &to)
{
    const QByteArray toDir = parentOf(to), fromDir = parentOf(from);
    if (::access(toDir.constData(), W_OK | X_OK) != 0) return FileError::posix(err, decoded(toDir));
    if (::access(fromDir.constData(), W_OK | X_OK) != 0)
        return FileError::posix(err, decoded(fromDir));
    struct stat folder, item;
    if (::stat(fromDir.constData(), &folder) == 0 && ::lstat(from.constData(), &item) == 0) {
        if (!stickyAllows(folder, item)) return stickyError(fromDir);
        // A folder that goes to another parent rewrites its own ".." entry, so it must itself
        // be writable.
        if (S_ISDIR(item.st_mode) && toDir != fromDir && ::access(from.constData(), W_OK) != 0)
            return FileError::posix(err, decoded(from));
    }
    return FileError::posix(err, decoded(toDir));
}

// Paths travel as text; a name whose bytes are not UTF-8 reaches us with replacement characters
// and cannot be found again. Such a name in the folder is told apart from an item that is gone.
bool isUnreachableName(const QByteArray &path)
{
    const QString text = decoded(path);
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    const QString name = text.mid(slash + 1);
    if (!name.contains(QChar::ReplacementCharacter)) return false;
    DIR *dir = ::opendir(parentOf(path).constData());
    if (!dir) return false;
    bool found = false;
    while (dirent *entry = ::readdir(dir)) {
        const QByteArray bytes(entry->d_name);
        if (decoded(bytes) == name && encoded(decoded(bytes)) != bytes) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

FileError unreachableNameError(const QString &path)
{
    FileError e = FileError::posix(EILSEQ, path);
    e.localizedDescription =
        QStringLiteral("its name is not valid UTF-8 text, which Kestrin can't handle yet.");
    return e;
}

} // namespace

std::optional<ItemAttributes> PosixFileOps::attributesOfItem(const QString &path, FileError *error)
{
    struct stat st;
    const QByteArray native = encoded(path);
    if (::lstat(native.constData(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT && isUnreachableName(native))
            fail(error, unreachableNameError(path));
        else
            fail(error, FileError::posix(err, path));
        return std::nullopt;
    }
    ItemAttributes a;
    a.type = S_ISREG(st.st_mode)   ? ItemAttributes::Type::regular
             : S_ISDIR(st.st_mode) ? ItemAttributes::Type::directory
             : S_ISLNK(st.st_mode) ? ItemAttributes::Type::symbolicLink
                                   : ItemAttributes::Type::other;
    a.size = st.st_size;
    return a;
}

bool PosixFileOps::fileExists(const QString &path, bool *isDirectory)
{
    struct stat st;
    const bool exists = ::stat(encoded(path).constData(), &st) == 0;
    if (isDirectory) *isDirectory = exists && S_ISDIR(st.st_mode);
    return exists;
}

std::optional<bool> PosixFileOps::isSymbolicLink(const QString &path)
{
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0) return std::nullopt;
    return S_ISLNK(st.st_mode);
}

bool PosixFileOps::isWritable(const QString &path)
{
    return ::access(encoded(path).constData(), W_OK) == 0;
}

bool PosixFileOps::moveItem(const QString &fromPath, const QString &toPath, FileError *error)
{
    if (isCancelled()) return fail(error, FileError::posix(ECANCELED, fromPath));
    const QByteArray from = encoded(fromPath), to = encoded(toPath);
    int err = renameNoReplace(from, to);
    if (err == 0) return true;
    if (err == EXDEV) return moveAcrossVolumes(from, to, error);
    if (err == EACCES || err == EPERM) return fail(error, renameRefusal(err, from, to));
    QString blamed = fromPath;
    if (err == EEXIST || err == ENOTEMPTY) {
        blamed = toPath;
        err = EEXIST;
    } else if (err == ENOENT) {
        // Either the item went away meanwhile or the folder it was going to is missing.
        struct stat st;
        FileError e = FileError::posix(err, fromPath);
        if (::lstat(from.constData(), &st) != 0) {
            e.localizedDescription = QStringLiteral("it no longer exists.");
        } else {
            e.path = decoded(parentOf(to));
            const QString folder = e.path.mid(e.path.lastIndexOf(QLatin1Char('/')) + 1);
            e.localizedDescription = QStringLiteral("the folder “%1” doesn't exist.").arg(folder);
        }
        return fail(error, e);
    }
    return fail(error, FileError::posix(err, blamed));
}

void PosixFileOps::removeStalePartials(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir) return;
    std::vector<QByteArray> stale;
    while (dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(partialPrefix.mid(1))) continue;
        // ".kestrin-move-PID-N": ours when we own it, gone when no process has that id.
        const QList<QByteArray> parts = name.mid(partialPrefix.size() - 1).split('-');
        bool pidOk = false, counterOk = false;
        const qint64 pid = parts.size() == 2 ? parts.at(0).toLongLong(&pidOk) : 0;
        if (parts.size() == 2) parts.at(1).toULongLong(&counterOk);
        if (!pidOk || !counterOk || pid <= 0 || pid == ::getpid()) continue;
        struct stat st;
        const QByteArray path = folder + '/' + name;
        if (::lstat(path.constData(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue; // running (or not ours to ask)
        stale.push_back(path);
    }
    ::closedir(dir);
    for (const QByteArray &path : stale) {
        QByteArray failedPath;
        const int err = removeTree(path, &failedPath);
        Log::write(err == 0 ? QStringLiteral("move: removed %1, the partial copy of a move that "
                                             "was ended")
                                  .arg(decoded(path))
                            : QStringLiteral("move: could not remove %1, the partial copy of a "
                                             "move that was ended: %2")
                                  .arg(decoded(path), FileError::posix(err).localizedDescription));
    }
}

struct PosixFileOps::CopyRun
{
    dev_t device;                                    // the source's volume
    std::vector<std::pair<QByteArray, bool>> copied; // source paths (is a folder), parents first
};

bool PosixFileOps::moveAcrossVolumes(const QByteArray &from, const QByteArray &to, FileError *error)
{
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return fail(error, FileError::posix(EEXIST, decoded(to)));
    // The source is removed once the copy is whole, so every part of it must be removable.
    const QByteArray fromDir = parentOf(from);
    if (::access(fromDir.constData(), W_OK | X_OK) != 0)
        return fail(error, copyError(errno, fromDir));
    struct stat fromDirStat;
    if (::stat(fromDir.constData(), &fromDirStat) != 0)
        return fail(error, copyError(errno, fromDir));
    if (const auto refusal = removalRefusal(from, fromDir, fromDirStat))
        return fail(error, *refusal);

    // The copy is made under a passing name and takes the real one only once it is whole, so
    // that a process ended half-way never leaves a truncated item under the item's own name.
    // Such a process leaves the partial copy, which the next move into the folder removes.
    removeStalePartials(parentOf(to));
    static std::atomic<unsigned> counter{0};
    const QByteArray partial = parentOf(to) + partialPrefix + QByteArray::number(::getpid()) + '-' +
                               QByteArray::number(++counter);
    auto discardPartial = [&] {
        QByteArray ignored;
        removeTree(partial, &ignored);
    };
    auto named = [&](const QByteArray &path) {
        // The copy's own top cannot be made: the destination folder refused it. Deeper down,
        // failures name the item by its real name.
        if (path == partial) return parentOf(to);
        return path.startsWith(partial) ? to + path.mid(partial.size()) : path;
    };

    QByteArray failedPath;
    CopyRun run;
    run.device = ~dev_t(0);
    const int err = copyItem(from, partial, &failedPath, run);
    if (err != 0) {
        // copyItem never touches an existing target (EEXIST comes back before anything is made).
        if (err != EEXIST || failedPath != partial) discardPartial();
        return fail(error, copyError(err, named(failedPath)));
    }
    if (isCancelled()) { // the last moment at which nothing has happened yet
        discardPartial();
        return fail(error, copyError(ECANCELED, to));
    }
    if (const int renameErr = renameNoReplace(partial, to); renameErr != 0) {
        discardPartial();
        return fail(error, renameErr == EEXIST ? FileError::posix(EEXIST, decoded(to))
                                               : copyError(renameErr, to));
    }
    // The copy must be on the disk before the only other copy goes: its files and folders were
    // flushed as they were made; the entry that names it is flushed here.
    const int syncErr = syncPath(parentOf(to));
    if (syncErr != 0) {
        QByteArray ignored;
        removeTree(to, &ignored);
        return fail(error, copyError(syncErr, to));
    }
    // Only what was copied goes, deepest first: an item another program put into the source
    // meanwhile stays (its folder then stays too), and the move reports that it was not whole.
    // The copy is whole and stays whatever happens now; a part of the source that cannot be
    // removed stays too, so nothing is lost, and the move is reported as done with a note of
    // the first part that stayed (the folders holding it stay with it).
    int removeErr = 0;
    QByteArray kept;
    for (auto it = run.copied.rbegin(); it != run.copied.rend(); ++it) {
        const bool removed =
            it->second ? ::rmdir(it->first.constData()) == 0 : ::unlink(it->first.constData()) == 0;
        if (!removed && removeErr == 0) {
            removeErr = errno == EEXIST ? ENOTEMPTY : errno;
            kept = it->first;
        }
    }
    if (removeErr != 0 && error) {
        *error = copyError(removeErr, kept);
        error->sourceKept = true;
    }
    return true;
}

int PosixFileOps::copyItem(const QByteArray &from, const QByteArray &to, QByteArray *failedPath,
                           CopyRun &run)
{
    if (isCancelled()) {
        *failedPath = from;
        return ECANCELED;
    }
    struct stat st;
    if (::lstat(from.constData(), &st) != 0) {
        *failedPath = from;
        return errno;
    }
    auto failAt = [&](const QByteArray &path, int err) {
        *failedPath = path;
        return err;
    };
    // A volume mounted inside the moved folder is not copied, and above all never emptied.
    if (run.device == ~dev_t(0))
        run.device = st.st_dev;
    else if (st.st_dev != run.device)
        return failAt(from, EBUSY);
    run.copied.emplace_back(from, S_ISDIR(st.st_mode));

    if (S_ISREG(st.st_mode)) {
        const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0) return failAt(from, errno);
        const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) {
            const int err = errno;
            ::close(in);
            return failAt(to, err);
        }
        int err = copyFileData(in, out, st.st_size);
        if (err == 0 && ::fsync(out) != 0 && errno != EINVAL) err = errno;
        ::close(in);
        if (::close(out) != 0 && err == 0) err = errno;
        if (err != 0) return failAt(to, err);
    } else if (S_ISLNK(st.st_mode)) {
        QByteArray target(st.st_size > 0 ? st.st_size + 1 : PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(from.constData(), target.data(), target.size());
        if (n < 0) return failAt(from, errno);
        if (n >= target.size())
            return failAt(from, ENAMETOOLONG); // the link changed while we read it
        target.truncate(n);
        if (::symlink(target.constData(), to.constData()) != 0) return failAt(to, errno);
    } else if (S_ISDIR(st.st_mode)) {
        // Its entries must be removable afterwards; find out before copying them.
        if (::access(from.constData(), W_OK | X_OK) != 0) return failAt(from, errno);
        if (::mkdir(to.constData(), 0700) != 0) return failAt(to, errno);
        DIR *dir = ::opendir(from.constData());
        if (!dir) return failAt(from, errno);
        int err = 0;
        while (true) {
            errno = 0;
            dirent *entry = ::readdir(dir);
            if (!entry) {
                err = errno;
                if (err) *failedPath = from;
                break;
            }
            const char *n = entry->d_name;
            if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0)) continue;
            err = copyItem(from + '/' + n, to + '/' + n, failedPath, run);
            if (err != 0) break;
        }
        ::closedir(dir);
        if (err == 0) err = syncPath(to);
        if (err != 0) return err;
    } else if (S_ISFIFO(st.st_mode)) {
        if (::mkfifo(to.constData(), 0600) != 0) return failAt(to, errno);
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        if (::mknod(to.constData(), st.st_mode & S_IFMT, st.st_rdev) != 0) return failAt(to, errno);
    } else {
        return failAt(from, ENOTSUP); // a socket cannot be copied
    }
    const int err = keepMetadata(from, to, st);
    return err == 0 ? 0 : failAt(to, err);
}

int PosixFileOps::copyFileData(int in, int out, qint64 size)
{
    qint64 left = size;
    // The kernel copies between volumes where it can; otherwise sendfile, then plain reads.
    bool useRange = true, useSendfile = true;
    QByteArray buffer;
    while (left > 0) {
        // Chunks small enough that a cancelled move stops soon.
        if (isCancelled()) return ECANCELED;
        const size_t chunk = size_t(std::min<qint64>(left, qint64(8) << 20));
        ssize_t n = -1;
        if (useRange) {
            n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
            if (n < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                useRange = false;
                continue;
            }
        } else if (useSendfile) {
            n = ::sendfile(out, in, nullptr, chunk);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                useSendfile = false;
                continue;
            }
        } else {
            if (buffer.isEmpty()) buffer.resize(1 << 20);
            n = ::read(in, buffer.data(), std::min<qint64>(chunk, buffer.size()));
            if (n > 0) {
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(out, buffer.constData() + done, n - done);
                    if (w < 0) {
                        if (errno == EINTR) continue;
                        return errno;
                    }
                    done += w;
                }
            }
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break; // the file shrank while we copied it: what is there is copied
        left -= n;
    }
    // A file that grew meanwhile: copy the rest plainly.
    if (left <= 0) {
        char rest[65536];
        while (true) {
            const ssize_t n = ::read(in, rest, sizeof rest);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) break;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out, rest + done, n - done);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    return errno;
                }
                done += w;
            }
        }
    }
    return 0;
}

bool PosixFileOps::trashItem(const QString &path, std::optional<QString> *resultingPath,
                             FileError *error)
{
    QString result;
    if (!m_trash.trash(path, &result, error)) return false;
    if (resultingPath) *resultingPath = result;
    return true;
}

bool PosixFileOps::restoreTrashedItem(const QString &trashedPath, const QString &to,
                                      FileError *error)
{
    if (!moveItem(trashedPath, to, error)) return false;
    FreedesktopTrash::forget(trashedPath);
    return true;
}

QString PosixFileOps::resolvingSymlinks(const QString &path)
{
    // realpath answers only for what exists: resolve the longest existing prefix and keep the rest.
    // Links are resolved before any ".." is applied, as the system does: "link/.." is the folder
    // above the link's target.
    QByteArray head = encoded(path);
    QByteArray tail;
    while (!head.isEmpty()) {
        if (char *real = ::realpath(head.constData(), nullptr)) {
            QByteArray resolved(real);
            std::free(real);
            if (!tail.isEmpty()) resolved += (resolved.endsWith('/') ? "" : "/") + tail;
            return decoded(resolved);
        }
        const int slash = head.lastIndexOf('/');
        if (slash < 0) break;
        const QByteArray part = head.mid(slash + 1);
        tail = tail.isEmpty() ? part : part + '/' + tail;
        head = slash == 0 ? QByteArrayLiteral("/") : head.left(slash);
    }
    return path;
}

} // namespace platform
