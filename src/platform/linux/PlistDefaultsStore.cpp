#include "platform/linux/PlistDefaultsStore.h"

#include "app/Log.h"
#include "platform/qt/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// What identifies one version of a file. A rename over the file always changes the inode or
// the times; see PlistDomain::isTrusted for the case where it might not.
struct Signature
{
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static Signature of(const struct stat &st)
    {
        return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const Signature &o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

double seconds(const timespec &t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// An exclusive flock on the lock file beside a domain's file, held for the object's life.
class FileLock
{
public:
    explicit FileLock(const QByteArray &path)
    {
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0) ::close(m_fd); // closing releases the lock
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool held() const { return m_fd >= 0; }
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

struct Loaded
{
    enum class State { absent, ok, unreadable, corrupt } state = State::absent;
    QVariantMap values;
    Signature signature;
    QString error;
    QStringList unreadableKeys; // keys left out for a malformed value, with why
};

// Between the domain's file name and mkstemp's six characters.
const QByteArray temporaryMark = QByteArrayLiteral(".writing-");

class PlistDomain final : public DefaultsDomain
{
public:
    PlistDomain(QString name, QString path)
        : m_name(std::move(name)), m_path(std::move(path)), m_native(QFile::encodeName(m_path)),
          m_lock(m_native + ".lock")
    {
    }

    QString name() const override { return m_name; }

    QVariant object(const QString &key) const override
    {
        std::lock_guard guard(m_mutex);
        refresh(false);
        return m_values.value(key);
    }

    QStringList keys() const override
    {
        std::lock_guard guard(m_mutex);
        refresh(false);
        return m_values.keys();
    }

    bool isReadable() const override
    {
        std::lock_guard guard(m_mutex);
        refresh(false);
        return m_state == Loaded::State::absent || m_state == Loaded::State::ok;
    }

    void setObject(const QString &key, const QVariant &value) override
    {
        std::lock_guard guard(m_mutex);
        QDir().mkpath(m_path.section(QLatin1Char('/'), 0, -2)); // the lock file lives beside
        FileLock lock(m_lock);
        if (!lock.held()) {
            Log::write(
                QStringLiteral("settings: could not store %1 in %2: lock file unavailable (%3)")
                    .arg(key, fileName(), errnoText(lock.error())));
            return;
        }
        // Another process may have written since our last read: start from the latest file.
        refresh(true, true);
        if (m_state == Loaded::State::unreadable || m_state == Loaded::State::corrupt) {
            Log::write(
                QStringLiteral(
                    "settings: could not store %1: %2 cannot be read (%3), so it is left as it is")
                    .arg(key, fileName(), m_error));
            return;
        }
        QVariantMap next = m_values;
        if (value.isValid())
            next.insert(key, value);
        else
            next.remove(key);
        QString why;
        const auto bytes = PropertyList::write(next, &why);
        if (!bytes) {
            Log::write(
                QStringLiteral("settings: could not store %1 in %2: %3").arg(key, fileName(), why));
            return;
        }
        if (!replaceFile(*bytes, &why)) {
            Log::write(QStringLiteral("settings: could not write %1: %2").arg(fileName(), why));
            return;
        }
        m_values = std::move(next);
        struct stat st;
        m_state = Loaded::State::ok;
        m_seen = ::stat(m_native.constData(), &st) == 0 ? Signature::of(st) : Signature{};
        m_loadedAt = wallClock();
        m_loaded = true;
    }

private:
    QString fileName() const { return m_path.section(QLatin1Char('/'), -1); }

    // File times come from the kernel's real clock, so they are compared with that clock.
    static double wallClock()
    {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return seconds(now);
    }

    // A cached copy is trusted while the file's signature is unchanged, unless the file was
    // modified so shortly before we read it that a later write could share its times (coarse
    // file-system timestamps) and, with a reused inode, its whole signature.
    bool isTrusted(const Signature &now) const
    {
        if (!m_loaded || !(now == m_seen)) return false;
        if (!now.exists) return true;
        // Nanosecond times advance at least every clock tick (a few milliseconds); times in
        // whole seconds may come from a file system that keeps only seconds or two (FAT).
        const bool wholeSeconds = now.mtime.tv_nsec == 0 && now.ctime.tv_nsec == 0;
        const double granularity = wholeSeconds ? 2.0 : 0.05;
        return seconds(now.mtime) < m_loadedAt - granularity &&
               seconds(now.ctime) < m_loadedAt - granularity;
    }

    void refresh(bool haveFileLock, bool force = false) const
    {
        struct stat st;
        const Signature now =
            ::stat(m_native.constData(), &st) == 0 ? Signature::of(st) : Signature{};
        if (!force && isTrusted(now)) return;
        const double startedAt = wallClock();
        Loaded loaded = readFile();
        // A broken file stays where the user left it until a write would replace it; then it
        // is renamed aside under the lock, so no other process's good file is moved instead.
        if (loaded.state == Loaded::State::corrupt && haveFileLock) setAside(loaded);
        const bool news = !m_loaded || !(loaded.signature == m_seen) || loaded.state != m_state;
        if (news && loaded.state == Loaded::State::corrupt)
            Log::write(QStringLiteral(
                           "settings: %1 cannot be parsed (%2); reading it as empty until a write "
                           "keeps it aside")
                           .arg(fileName(), loaded.error));
        if (news && loaded.state == Loaded::State::unreadable)
            Log::write(QStringLiteral("settings: cannot read %1 (%2); reading it as empty")
                           .arg(fileName(), loaded.error));
        if (news)
            for (const QString &key : loaded.unreadableKeys)
                Log::write(QStringLiteral("settings: %1 holds a value that cannot be read under "
                                          "%2; that key reads as absent")
                               .arg(fileName(), key));
        m_state = loaded.state;
        m_values = std::move(loaded.values);
        m_seen = loaded.signature;
        m_error = loaded.error;
        m_loadedAt = startedAt;
        m_loaded = true;
    }

    Loaded readFile() const
    {
        Loaded out;
        const int fd = ::open(m_native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return out;
            out.state = Loaded::State::unreadable;
            out.error = errnoText(errno);
            struct stat st;
            if (::stat(m_native.constData(), &st) == 0) out.signature = Signature::of(st);
            return out;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            out.state = Loaded::State::unreadable;
            out.error = QStringLiteral("not a regular file");
            if (::fstat(fd, &st) == 0) out.signature = Signature::of(st);
            ::close(fd);
            return out;
        }
        out.signature = Signature::of(st);
        QByteArray bytes;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                out.state = Loaded::State::unreadable;
                out.error = errnoText(errno);
                ::close(fd);
                return out;
            }
            if (n == 0) break;
            bytes.append(buffer, n);
        }
        ::close(fd);
        QString why;
        const auto root = PropertyList::read(bytes, &why, &out.unreadableKeys);
        if (!root || root->typeId() != QMetaType::QVariantMap) {
            out.state = Loaded::State::corrupt;
            out.error = root ? QStringLiteral("the top-level value is not a dictionary") : why;
            return out;
        }
        out.state = Loaded::State::ok;
        out.values = root->toMap();
        return out;
    }

    // Keeps what the user had under a new name, so that nothing overwrites it.
    void setAside(Loaded &loaded) const
    {
        const QString stamp =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
        QByteArray target;
        for (int n = 1;; ++n) {
            target = m_native + ".corrupt-" + stamp.toLatin1();
            if (n > 1) target += '-' + QByteArray::number(n);
            struct stat st;
            if (::lstat(target.constData(), &st) != 0) break;
        }
        if (::rename(m_native.constData(), target.constData()) != 0) {
            // The file stays where it is and unreadable for writes, so nothing replaces it.
            const QString why = errnoText(errno);
            Log::write(QStringLiteral(
                           "settings: %1 cannot be parsed (%2) and could not be kept aside (%3); "
                           "reading it as empty and leaving it as it is")
                           .arg(fileName(), loaded.error, why));
            loaded.state = Loaded::State::unreadable;
            loaded.error = QStringLiteral("cannot be parsed: ") + loaded.error;
            return;
        }
        Log::write(QStringLiteral(
                       "settings: %1 cannot be parsed (%2); kept it as %3 and reading it as empty")
                       .arg(fileName(), loaded.error,
                            QFile::decodeName(target).section(QLatin1Char('/'), -1)));
        loaded = Loaded{};
    }

    // Writes a new file beside the old one and renames it over, so that readers see either the
    // old or the new file, never a part. A symbolic link (a managed dotfile) is kept: its
    // target is replaced.
    bool replaceFile(const QByteArray &bytes, QString *why) const
    {
        const QByteArray destination = writtenFile();
        const QByteArray folder = destination.left(destination.lastIndexOf('/'));
        if (!QDir().mkpath(QFile::decodeName(folder))) {
            *why = QStringLiteral("cannot create the folder");
            return false;
        }
        removeStaleTemporaries(destination);
        QByteArray temp = destination + temporaryMark + "XXXXXX";
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) {
            *why = errnoText(errno);
            return false;
        }
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        // The file keeps the permissions the user gave it (mkstemp makes it private).
        struct stat existing;
        if (::stat(destination.constData(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *why = errnoText(errno);
                ::close(fd);
                ::unlink(temp.constData());
                return false;
            }
            done += n;
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
            *why = errnoText(errno);
            ::unlink(temp.constData());
            return false;
        }
        if (::rename(temp.constData(), destination.constData()) != 0) {
            *why = errnoText(errno);
            ::unlink(temp.constData());
            return false;
        }
        return true;
    }

    // The file a write replaces: the domain's own, or, when that is a symbolic link (a managed
    // dotfile), the file it points to, followed link by link even where the target is missing.
    QByteArray writtenFile() const
    {
        QByteArray path = m_native;
        for (int hops = 0; hops < 40; ++hops) {
            struct stat st;
            if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
            char target[PATH_MAX];
            const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
            if (n <= 0) return path;
            const QByteArray next(target, n);
            path = next.startsWith('/') ? next : path.left(path.lastIndexOf('/') + 1) + next;
        }
        return path;
    }

    // Temporaries of writers that were ended between writing and renaming. Every writer makes
    // its temporary while holding the lock, which we hold now, so any that is there is stale.
    // They carry a mark of their own, so that no file of the user's is taken for one.
    void removeStaleTemporaries(const QByteArray &destination) const
    {
        const int slash = destination.lastIndexOf('/');
        const QByteArray folder = destination.left(slash),
                         prefix = destination.mid(slash + 1) + temporaryMark;
        DIR *dir = ::opendir(folder.constData());
        if (!dir) return;
        QStringList removed;
        while (dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name.size() != prefix.size() + 6 || !name.startsWith(prefix)) continue;
            bool isTemporary = true; // mkstemp's six letters and digits
            for (char c : name.mid(prefix.size()))
                isTemporary = isTemporary && std::isalnum(uchar(c));
            const QByteArray path = folder + '/' + name;
            struct stat st;
            if (!isTemporary || ::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
                st.st_uid != ::geteuid())
                continue;
            if (::unlink(path.constData()) == 0) removed.append(QFile::decodeName(name));
        }
        ::closedir(dir);
        if (!removed.isEmpty())
            Log::write(QStringLiteral("settings: removed %1 temporary file(s) of interrupted "
                                      "writes: %2")
                           .arg(removed.size())
                           .arg(removed.join(QStringLiteral(", "))));
    }

    QString m_name;
    QString m_path;
    QByteArray m_native;
    QByteArray m_lock;

    mutable std::mutex m_mutex; // the domain is read and written from any thread
    mutable bool m_loaded = false;
    mutable Loaded::State m_state = Loaded::State::absent;
    mutable QVariantMap m_values;
    mutable Signature m_seen;
    mutable QString m_error;
    mutable double m_loadedAt = 0;
};

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

PlistDefaultsStore::PlistDefaultsStore(QString folder) : m_folder(std::move(folder)) {}

PlistDefaultsStore::~PlistDefaultsStore() = default;

QString PlistDefaultsStore::configFolder()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!config.isEmpty() && QDir::isAbsolutePath(config)) return config;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString PlistDefaultsStore::pathFor(const QString &name) const
{
    return m_folder + QLatin1Char('/') + name + QStringLiteral(".plist");
}

std::shared_ptr<DefaultsDomain> PlistDefaultsStore::standard()
{
    return open(standardName);
}

std::shared_ptr<DefaultsDomain> PlistDefaultsStore::domain(const QString &name)
{
    if (!isPlainName(name)) return nullptr;
    if (name != standardName) {
        struct stat st;
        if (::stat(QFile::encodeName(pathFor(name)).constData(), &st) != 0) return nullptr;
    }
    return open(name);
}

std::shared_ptr<DefaultsDomain> PlistDefaultsStore::open(const QString &name)
{
    std::lock_guard guard(m_mutex);
    auto &slot = m_domains[name];
    if (!slot) slot = std::make_shared<PlistDomain>(name, pathFor(name));
    return slot;
}

} // namespace platform
