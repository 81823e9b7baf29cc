#include "mover/Mover.h"

#include "platform/Services.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <cerrno>

namespace Mover {

namespace {

const QString couldNotMove = QStringLiteral("Couldn't move ");
const QString inTrashSentence =
    QStringLiteral(" The item it was going to replace is in the Trash.");

// The URL's path without a trailing slash ("/" stays "/").
QString plainPath(const QUrl &url)
{
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A folder's name as texts show it: the root folder has no last component and reads "/".
QString displayName(const QString &path)
{
    return path == QLatin1String("/") ? path : lastComponent(path);
}

QString parentPath(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString child(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Links are resolved before ".." parts are taken away: "link/.." is the folder above the link's
// target, not the folder holding the link.
QString canonical(platform::FileOps &ops, const QString &path)
{
    QString c = QDir::cleanPath(ops.resolvingSymlinks(path));
    while (c.size() > 1 && c.endsWith(QLatin1Char('/')))
        c.chop(1);
    return c;
}

bool isInside(const QString &path, const QString &folder)
{
    return path.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

bool exists(platform::FileOps &ops, const QString &path)
{
    return ops.attributesOfItem(path).has_value();
}

QString pathExtension(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return QString(); // ".profile" and "name." have no extension
    return name.mid(dot + 1);
}

} // namespace

QString canonicalPath(const QUrl &url)
{
    platform::FileOps *ops = platform::services().fileOps;
    const QString path = plainPath(url);
    return ops ? canonical(*ops, path) : QDir::cleanPath(path);
}

MoveOutcome move(const QList<QUrl> &files, const QUrl &folder, const ResolveClash &resolveClash)
{
    MoveOutcome outcome;
    platform::FileOps *opsPtr = platform::services().fileOps;
    const QString folderPath = plainPath(folder);
    if (!opsPtr) {
        for (const QUrl &file : files)
            outcome.errors.append(couldNotMove + lastComponent(plainPath(file)) +
                                  QStringLiteral(": the file system can't be reached."));
        return outcome;
    }
    platform::FileOps &ops = *opsPtr;
    QSet<QString> seen;
    std::optional<ClashChoice> remembered;
    const QString dest = canonical(ops, folderPath);
    // Targets are built on the destination as given, unless it holds "." or ".." parts, which
    // only the resolved destination spells unambiguously for every operation that follows.
    const QString targetFolder = QDir::cleanPath(folderPath) == folderPath ? folderPath : dest;
    const QUrl targetFolderUrl = QUrl::fromLocalFile(targetFolder);
    // Selections usually share one folder: resolve and test each folder once per call.
    QHash<QString, QString> canonicalParents;
    QHash<QString, bool> writableParents;

    for (const QUrl &file : files) {
        QString path = plainPath(file);
        if (path.endsWith(QLatin1String("/.")) || path.endsWith(QLatin1String("/..")))
            path = QDir::cleanPath(path); // "/a/b/.." is the folder /a, not an item named ".."
        const QString name = lastComponent(path);
        const QString rawParent = parentPath(path);
        auto parentIt = canonicalParents.find(rawParent);
        if (parentIt == canonicalParents.end())
            parentIt = canonicalParents.insert(rawParent, canonical(ops, rawParent));
        const QString parent = *parentIt;
        const QString src = child(parent, name);
        if (seen.contains(src)) continue;
        seen.insert(src);

        if (parent == dest) {
            outcome.skipped.append(file);
            continue;
        }

        // One lstat answers the link test, the folder test (a non-link is what it is) and
        // existence.
        platform::FileError missing;
        const std::optional<platform::ItemAttributes> attributes =
            ops.attributesOfItem(path, &missing);
        bool isDirectory = false;
        if (!attributes) // link status unknown: the folder flag alone decides
            ops.fileExists(path, &isDirectory);
        else if (attributes->type == platform::ItemAttributes::Type::directory)
            isDirectory = true;
        if (isDirectory && (dest == src || isInside(dest, src))) {
            outcome.errors.append(couldNotMove + name +
                                  QStringLiteral(": a folder can't be moved into itself."));
            continue;
        }
        if (!attributes) {
            // A name the file system holds in bytes that are no text is there, only not
            // reachable by its text: it is not reported as gone.
            outcome.errors.append(couldNotMove + name +
                                  (missing.code == EILSEQ
                                       ? QStringLiteral(": ") + missing.localizedDescription
                                       : QStringLiteral(": it no longer exists.")));
            continue;
        }
        auto writableIt = writableParents.find(rawParent);
        if (writableIt == writableParents.end())
            writableIt = writableParents.insert(rawParent, ops.isWritable(rawParent));
        if (!*writableIt) {
            outcome.errors.append(
                couldNotMove + name + QStringLiteral(": its folder “") + displayName(rawParent) +
                QStringLiteral("” is locked, so nothing can be moved out of it."));
            continue;
        }

        QString target = child(targetFolder, name);
        bool replacing = false;
        std::optional<QString> trashed;
        platform::FileError error;
        // A move whose copy is whole but whose original partly stayed is done, with a note.
        auto recordMoved = [&] {
            outcome.moved.append(QUrl::fromLocalFile(target));
            if (error.sourceKept)
                outcome.errors.append(couldNotMove + name +
                                      QStringLiteral(": it was copied, but the original stays: ") +
                                      error.localizedDescription);
        };
        // Moving never replaces, so trying first is the clash test itself, without a window in
        // which another program could put something at the target unseen.
        if (ops.moveItem(path, target, &error)) {
            recordMoved();
            continue;
        }
        if (error.domain == platform::FileError::posixDomain && error.code == EEXIST &&
            exists(ops, target)) {
            ClashChoice choice;
            if (remembered) {
                choice = *remembered;
            } else {
                const ClashAnswer answer =
                    resolveClash ? resolveClash(QUrl::fromLocalFile(target)) : ClashAnswer{};
                choice = answer.choice;
                if (answer.applyToAll) remembered = choice;
            }
            if (choice == ClashChoice::skip) {
                outcome.skipped.append(file);
                continue;
            }
            bool failed = false;
            if (choice == ClashChoice::keepBoth) {
                target = uniqueURL(QUrl::fromLocalFile(path), targetFolderUrl).toLocalFile();
            } else {
                const QString replaced = child(dest, name);
                if (parent == replaced || isInside(parent, replaced)) {
                    outcome.errors.append(
                        couldNotMove + name +
                        QStringLiteral(": the item it would replace contains it."));
                    continue;
                }
                if (ops.trashItem(target, &trashed, &error))
                    replacing = true;
                else
                    failed = true;
            }
            if (!failed && ops.moveItem(path, target, &error)) {
                recordMoved();
                continue;
            }
        }

        QString message = couldNotMove + name + QStringLiteral(": ") + error.localizedDescription;
        if (replacing) {
            // The replaced item goes back to its place when that is still free; whenever it stays
            // in the Trash, the message says so, so that nothing seems lost.
            bool putBack = false;
            if (trashed && !exists(ops, target)) {
                platform::FileError ignored;
                putBack = ops.restoreTrashedItem(*trashed, target, &ignored);
            }
            if (!putBack) message += inTrashSentence;
        }
        outcome.errors.append(message);
        if (isPermissionError(error)) {
            outcome.permissionDenied = true;
            if (!outcome.blockedFolder) outcome.blockedFolder = blockedFolder(error, file, folder);
        }
    }
    return outcome;
}

QUrl uniqueURL(const QUrl &url, const QUrl &folder)
{
    platform::FileOps *opsPtr = platform::services().fileOps;
    const QString folderPath = plainPath(folder);
    const QString name = lastComponent(plainPath(url));
    QString candidate = child(folderPath, name);
    if (!opsPtr || !exists(*opsPtr, candidate)) return QUrl::fromLocalFile(candidate);
    const QString ext = pathExtension(name);
    const QString base = ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
    for (qint64 n = 2;; ++n) {
        const QString numbered = base + QLatin1Char(' ') + QString::number(n);
        candidate = child(folderPath, ext.isEmpty() ? numbered : numbered + QLatin1Char('.') + ext);
        if (!exists(*opsPtr, candidate)) return QUrl::fromLocalFile(candidate);
    }
}

bool isPermissionError(const platform::FileError &error)
{
    using platform::FileError;
    const FileError *e = &error;
    for (int looked = 0; e && looked < 8; ++looked) {
        if (e->domain == FileError::cocoaDomain && (e->code == FileError::fileWriteNoPermission ||
                                                    e->code == FileError::fileReadNoPermission))
            return true;
        if (e->domain == FileError::posixDomain && (e->code == 1 || e->code == 13)) return true;
        e = e->underlying.get();
    }
    return false;
}

QUrl blockedFolder(const platform::FileError &error, const QUrl &file, const QUrl &destination)
{
    if (error.path.isEmpty()) return destination;
    // The error may name the destination by another road than the canonical one (a link to it),
    // so both sides are compared resolved.
    const QString dest = canonicalPath(destination);
    const QString blamed = canonicalPath(QUrl::fromLocalFile(error.path));
    if (blamed == dest || isInside(blamed, dest)) return destination;
    // A folder that refuses to leave its parent (its own ".." entry cannot change) is to blame
    // itself.
    if (blamed == canonicalPath(file)) {
        platform::FileOps *ops = platform::services().fileOps;
        bool isDirectory = false;
        if (ops && ops->fileExists(blamed, &isDirectory) && isDirectory) return file;
    }
    return QUrl::fromLocalFile(parentPath(plainPath(file)));
}

QString partialMessage(int moved, int total, const QStringList &errors)
{
    const QString base = QStringLiteral("Moved %1 of %2 files.").arg(moved).arg(total);
    if (errors.isEmpty()) return base;
    const QString &first = errors.first();
    QString name, reason;
    bool takenApart = false;
    if (first.startsWith(couldNotMove)) {
        const QString rest = first.mid(couldNotMove.size());
        const int colon = rest.indexOf(QStringLiteral(": "));
        if (colon >= 0) {
            name = rest.left(colon);
            reason = rest.mid(colon + 2);
            takenApart = true;
        }
    }
    if (errors.size() > 1)
        return base + QStringLiteral(" %1 couldn't be moved — first: ").arg(errors.size()) +
               (takenApart ? reason : first);
    if (takenApart)
        return base + QStringLiteral(" “") + name + QStringLiteral("” couldn't be moved: ") +
               reason;
    return base + QLatin1Char(' ') + first;
}

} // namespace Mover
