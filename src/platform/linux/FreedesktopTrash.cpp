#include "platform/linux/FreedesktopTrash.h"

#include "platform/Clock.h"
#include "platform/Services.h"
#include "platform/linux/PosixRename.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray parentOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

bool fail(FileError *error, int err, const QByteArray &path)
{
    if (error) *error = FileError::posix(err, QFile::decodeName(path));
    return false;
}

// A directory we may keep trashed items in: a real directory (not a link) that we own.
bool usableTrashDir(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool makeDir(const QByteArray &path)
{
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// The trash of a volume's top directory: $topdir/.Trash/$uid when the administrator made a
// shared, sticky .Trash (and it is not a link), else $topdir/.Trash-$uid. Empty when neither
// serves.
QByteArray volumeTrash(const QByteArray &topdir)
{
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray base = topdir == "/" ? QByteArray() : topdir;
    const QByteArray shared = base + "/.Trash";
    struct stat st;
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray mine = shared + '/' + uid;
        if (makeDir(mine) && usableTrashDir(mine)) return mine;
    }
    const QByteArray own = base + "/.Trash-" + uid;
    if (makeDir(own) && usableTrashDir(own)) return own;
    return QByteArray();
}

// Creates `dir` and its missing parents with mode 0700.
bool makePath(const QByteArray &dir)
{
    struct stat st;
    if (::stat(dir.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    if (dir != "/" && !makePath(parentOf(dir))) return false;
    return makeDir(dir);
}

// The mount a path is on. A bind mount shares its device with the volume it shows, yet renames
// cannot cross it, so mounts are told apart by their own identity, not by the device.
std::optional<MountId> mountOf(const QByteArray &path)
{
    struct statx sx;
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_MNT_ID, &sx) != 0) return std::nullopt;
    if (sx.stx_mask & STATX_MNT_ID) return MountId{sx.stx_mnt_id, true};
    // Kernels before 5.8: the device is the best there is.
    return MountId{(quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor, false};
}

// The mount of a path that may not exist yet: that of its nearest existing ancestor.
std::optional<MountId> mountOfNearest(QByteArray path)
{
    while (true) {
        if (auto mount = mountOf(path)) return mount;
        if (path == "/" || path.isEmpty()) return std::nullopt;
        path = parentOf(path);
    }
}

FileError noTrashError(const QByteArray &topdir)
{
    FileError e = FileError::posix(ENOTSUP, QFile::decodeName(topdir));
    e.localizedDescription = QStringLiteral("this volume has no Trash.");
    return e;
}

// A candidate name in the trash: "name", then "stem.2.ext", "stem.3.ext", ... The info file's
// name adds ".trashinfo", so the stem is shortened (on a character boundary) to stay within
// NAME_MAX.
QByteArray candidateName(const QByteArray &name, int n)
{
    QByteArray stem = name, ext;
    const int dot = name.lastIndexOf('.');
    if (dot > 0 && name.size() - dot <= 32) {
        stem = name.left(dot);
        ext = name.mid(dot);
    }
    const QByteArray counter = n > 1 ? "." + QByteArray::number(n) : QByteArray();
    const int keep = NAME_MAX - int(sizeof(".trashinfo") - 1) - counter.size() - ext.size();
    if (stem.size() > keep) {
        int cut = keep;
        while (cut > 0 && (uchar(stem.at(cut)) & 0xC0) == 0x80)
            --cut; // not in the middle of a UTF-8 sequence
        stem.truncate(cut);
    }
    return stem + counter + ext;
}

// Disk space of a tree in bytes, as du -B1 counts it (links not followed).
qint64 diskUsage(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return 0;
    qint64 total = qint64(st.st_blocks) * 512;
    if (!S_ISDIR(st.st_mode)) return total;
    if (DIR *dir = ::opendir(path.constData())) {
        while (dirent *entry = ::readdir(dir)) {
            const char *n = entry->d_name;
            if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0)) continue;
            total += diskUsage(path + '/' + n);
        }
        ::closedir(dir);
    }
    return total;
}

// Rewrites the trash's directorysizes cache ("size mtime encoded-name" lines) with the line for
// `name` dropped and, when `line` is given, added. Written aside and renamed into place so that
// readers never see half a file. A cache: failing to update it loses nothing.
void updateDirectorySizes(const QByteArray &trashDir, const QByteArray &name,
                          const QByteArray &line)
{
    const QByteArray path = trashDir + "/directorysizes";
    const QByteArray encodedName = FreedesktopTrash::encodePath(name);
    QByteArray contents;
    QFile existing(QFile::decodeName(path));
    if (existing.open(QIODevice::ReadOnly)) {
        for (const QByteArray &old : existing.readAll().split('\n')) {
            const QList<QByteArray> fields = old.split(' ');
            if (old.isEmpty() || (fields.size() == 3 && fields.at(2) == encodedName)) continue;
            contents += old + '\n';
        }
    }
    if (!line.isEmpty()) contents += line + '\n';
    QByteArray temporary = trashDir + "/directorysizes.XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return;
    const bool written = ::write(fd, contents.constData(), contents.size()) == contents.size();
    ::close(fd);
    if (!written || ::rename(temporary.constData(), path.constData()) != 0)
        ::unlink(temporary.constData());
}

QString deletionDate()
{
    const Clock *clock = services().clock;
    const QDateTime now = clock ? clock->now() : QDateTime::currentDateTime();
    return now.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

} // namespace

QString FreedesktopTrash::homeTrashPath()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
}

QByteArray FreedesktopTrash::topDirectory(const QByteArray &dir)
{
    const std::optional<MountId> mount = mountOf(dir);
    if (!mount) return dir;
    QByteArray top = dir;
    while (top != "/") {
        const QByteArray up = parentOf(top);
        if (mountOf(up) != mount) break;
        top = up;
    }
    return top;
}

QByteArray FreedesktopTrash::encodePath(const QByteArray &path)
{
    return path.toPercentEncoding("/");
}

bool FreedesktopTrash::trash(const QString &pathText, QString *resultingPath, FileError *error)
{
    // Only trailing slashes go: ".." parts are left for the system, which applies them after
    // resolving links (a lexical clean-up could name an unrelated item).
    QByteArray path = QFile::encodeName(pathText);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    struct stat item;
    if (::lstat(path.constData(), &item) != 0) return fail(error, errno, path);
    const int slash = path.lastIndexOf('/');
    const QByteArray name = path.mid(slash + 1);
    if (slash < 0 || name.isEmpty() || name == "." || name == "..")
        return fail(error, EINVAL, path);
    // The item itself is not followed (a link is trashed as a link); its folder is resolved.
    char *real = ::realpath(parentOf(path).constData(), nullptr);
    if (!real) return fail(error, errno, parentOf(path));
    const QByteArray folder(real);
    std::free(real);
    const QByteArray absolute = (folder == "/" ? QByteArray() : folder) + '/' + name;

    QByteArray trashDir;
    QByteArray recordedPath;
    const QByteArray home = QFile::encodeName(homeTrashPath());
    const std::optional<MountId> itemMount = mountOf(folder);
    if (itemMount && mountOfNearest(home) == itemMount) {
        // The home trash may be a link the user made; only a volume's trash must be a real folder.
        struct stat st;
        if (!makePath(home) || ::stat(home.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            return fail(error, EACCES, home);
        trashDir = home;
        recordedPath = absolute;
    } else {
        const QByteArray top = topDirectory(folder);
        trashDir = volumeTrash(top);
        if (trashDir.isEmpty()) {
            // Not a permission the user could grant: the volume (read-only, or one whose top
            // folder is not ours to write) just has no Trash to keep the item in.
            if (error) *error = noTrashError(top);
            return false;
        }
        // Relative to the top directory, as the trash of a volume may be mounted elsewhere later.
        recordedPath = top == "/" ? absolute.mid(1) : absolute.mid(top.size() + 1);
    }
    const QByteArray filesDir = trashDir + "/files", infoDir = trashDir + "/info";
    if (!makeDir(filesDir) || !makeDir(infoDir)) return fail(error, errno, trashDir);

    const QByteArray info = "[Trash Info]\nPath=" + encodePath(recordedPath) +
                            "\nDeletionDate=" + deletionDate().toLatin1() + "\n";
    for (int n = 1; n < 100000; ++n) {
        const QByteArray candidate = candidateName(name, n);
        const QByteArray infoPath = infoDir + '/' + candidate + ".trashinfo";
        // The info file reserves the name; the item follows.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(error, errno, infoPath);
        }
        const bool written = ::write(fd, info.constData(), info.size()) == info.size();
        const int writeErr = errno;
        if (::close(fd) != 0 || !written) {
            ::unlink(infoPath.constData());
            return fail(error, written ? EIO : writeErr, infoPath);
        }
        const QByteArray target = filesDir + '/' + candidate;
        const int err = renameNoReplace(path, target);
        if (err == 0) {
            if (S_ISDIR(item.st_mode)) {
                struct stat infoStat;
                if (::stat(infoPath.constData(), &infoStat) == 0)
                    updateDirectorySizes(trashDir, candidate,
                                         QByteArray::number(diskUsage(target)) + ' ' +
                                             QByteArray::number(qint64(infoStat.st_mtime)) + ' ' +
                                             encodePath(candidate));
            }
            if (resultingPath) *resultingPath = QFile::decodeName(target);
            return true;
        }
        ::unlink(infoPath.constData());
        if (err == EEXIST || err == ENOTEMPTY)
            continue; // a stray item without its record holds the name
        return fail(error, err, err == EACCES || err == EPERM ? parentOf(path) : path);
    }
    return fail(error, EEXIST, filesDir);
}

void FreedesktopTrash::forget(const QString &trashedPath)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(trashedPath));
    const QByteArray filesDir = parentOf(path);
    if (!filesDir.endsWith("/files")) return;
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const QByteArray infoPath = parentOf(filesDir) + "/info/" + name + ".trashinfo";
    if (::unlink(infoPath.constData()) == 0 &&
        QFile::exists(QFile::decodeName(parentOf(filesDir) + "/directorysizes")))
        updateDirectorySizes(parentOf(filesDir), name, QByteArray());
}

} // namespace platform
