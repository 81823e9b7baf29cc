/*
 * Turns errno values into error records with a readable sentence, and links an error to its cause.
 * The sentence names only the last path component, while the record keeps the full path.
 */
#include "platform/FileOps.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {
// Sentences for the failures a move meets most; the rest take the system's own text.
QString describe(int err, const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // "/docs/a.txt" gives "a.txt", and a path without a slash is used whole. The root is kept as
    // "/", since cutting after its slash would leave nothing.
    const QString name = path == QLatin1String("/") ? path
                         : slash >= 0               ? path.mid(slash + 1)
                                                    : path;
    // The leading space belongs to the quoted name, so with an empty name the sentence closes up
    // to "there is no item."
    const QString quoted = name.isEmpty() ? QString() : QStringLiteral(" “%1”").arg(name);
    switch (err) {
    case EACCES:
    case EPERM:
        return QStringLiteral("you don't have permission to access%1.").arg(quoted);
    case ENOENT:
        return QStringLiteral("there is no item%1.").arg(quoted);
    case EEXIST:
    case ENOTEMPTY:
        return QStringLiteral("an item named%1 already exists.").arg(quoted);
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("there isn't enough space on the disk.");
    case EROFS:
        return QStringLiteral("the volume is read-only.");
    case ENAMETOOLONG:
        return QStringLiteral("the name is too long.");
    case ECANCELED:
        return QStringLiteral("the move was cancelled.");
    default:
        break;
    }
    // The system text comes in the locale's encoding. Its first letter is lowered and a full stop
    // added to match the sentences above.
    QString text = QString::fromLocal8Bit(std::strerror(err));
    if (!text.isEmpty()) text[0] = text[0].toLower();
    return text + QLatin1Char('.');
}
} // namespace

FileError FileError::posix(int err, const QString &path)
{
    FileError e;
    e.domain = posixDomain;
    e.code = err;
    e.localizedDescription = describe(err, path);
    e.path = path;
    return e;
}

FileError FileError::causedBy(const FileError &cause) const
{
    // Works on a copy, so this error stays unchanged. The cause is copied to the heap, so the
    // result does not depend on the lifetime of the argument.
    FileError e = *this;
    e.underlying = std::make_shared<const FileError>(cause);
    return e;
}

} // namespace platform
