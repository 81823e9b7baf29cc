/*
 * Finds a folder on a second volume by trying a private tmpfs first and a folder in /dev/shm next.
 * The constructor records which one it got, and the destructor relies on that to either unmount or
 * delete. When neither works the path stays empty and the reason is kept.
 */
#include "support/ScratchVolume.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {
dev_t deviceOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}
} // namespace

ScratchVolume::ScratchVolume(qint64 bytes)
{
    QByteArray point =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/kestrin-volume-XXXXXX"));
    // mkdtemp replaces the X characters in the buffer itself, so `point` then holds the real
    // folder name.
    if (::geteuid() == 0 && ::mkdtemp(point.data())) {
        const QByteArray options =
            "mode=0755,size=" + (bytes > 0 ? QByteArray::number(bytes) : QByteArray("256m"));
        if (::mount("tmpfs", point.constData(), "tmpfs", 0, options.constData()) == 0) {
            m_mounted = true;
            m_mountPoint = m_top = QFile::decodeName(point);
            m_path = m_top + QStringLiteral("/work");
            QDir().mkpath(m_path);
            return;
        }
        // errno is read before rmdir, which could overwrite it.
        m_why = QStringLiteral("mount: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::rmdir(point.constData());
    } else {
        m_why = QStringLiteral("not root, so no private volume can be mounted");
    }
    // /dev/shm cannot be held to a requested size, so a sized request ends here without a path.
    if (bytes > 0) return;
    const QString shm = QStringLiteral("/dev/shm");
    if (deviceOf(shm) == dev_t(-1) || deviceOf(shm) == deviceOf(QDir::tempPath())) {
        m_why += QStringLiteral("; /dev/shm is no other volume");
        return;
    }
    QByteArray dir = QFile::encodeName(shm + QStringLiteral("/kestrin-test-XXXXXX"));
    if (::mkdtemp(dir.data())) {
        m_path = QFile::decodeName(dir);
        m_top = shm;
    }
}

ScratchVolume::~ScratchVolume()
{
    // MNT_DETACH lets the unmount go ahead even if something on the volume is still open.
    if (m_mounted) {
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
        ::rmdir(QFile::encodeName(m_mountPoint).constData());
    } else if (!m_path.isEmpty()) {
        QDir(m_path).removeRecursively();
    }
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(data);
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened reads as empty, the same as an empty file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace testsupport
