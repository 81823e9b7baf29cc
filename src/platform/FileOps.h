#pragma once
// File-system operations the mover relies on: attributes without following links, the folder
// and link tests, writability, moving that never overwrites, and the Trash. Failures come back
// as FileError values (domain, code, path, underlying chain), never as exceptions.

#include <QString>

#include <memory>
#include <optional>

namespace platform {

// One error of a chain. The domains and codes follow the platform's foundation library, so
// that code recognising a kind of failure reads the same on every platform.
struct FileError
{
    static inline const QString posixDomain = QStringLiteral("NSPOSIXErrorDomain");
    static inline const QString cocoaDomain = QStringLiteral("NSCocoaErrorDomain");
    static constexpr int fileReadNoPermission = 257;  // NSFileReadNoPermissionError
    static constexpr int fileWriteNoPermission = 513; // NSFileWriteNoPermissionError
    static constexpr int fileWriteUnknown = 512;      // NSFileWriteUnknownError

    QString domain;
    int code = 0;
    QString localizedDescription; // a sentence fragment: "there isn't enough space on the disk."
    QString path;                 // the path the system refused, when known (NSFilePathErrorKey)
    std::shared_ptr<const FileError> underlying; // NSUnderlyingErrorKey
    // Set by a move that succeeded: the item is whole at its new place, but part of the
    // original could not be removed (this error says which part and why).
    bool sourceKept = false;

    // An error of the POSIX domain for `err` (an errno value) at `path`.
    static FileError posix(int err, const QString &path = QString());
    // `this` with `cause` as its underlying error.
    FileError causedBy(const FileError &cause) const;
};

// What lstat says about an item.
struct ItemAttributes
{
    enum class Type { regular, directory, symbolicLink, other };
    Type type = Type::other;
    qint64 size = 0;
};

class FileOps
{
public:
    virtual ~FileOps() = default;

    // Succeeds when anything is at the path, without following a final symbolic link (a dangling
    // link exists).
    virtual std::optional<ItemAttributes> attributesOfItem(const QString &path,
                                                           FileError *error = nullptr) = 0;
    // Whether something is at the path, following links; `isDirectory` receives the folder flag.
    virtual bool fileExists(const QString &path, bool *isDirectory = nullptr) = 0;
    // True or false, or absent when the lookup failed.
    virtual std::optional<bool> isSymbolicLink(const QString &path) = 0;
    // Whether this process may change the entries of the folder at `path`.
    virtual bool isWritable(const QString &path) = 0;
    // Moves `from` to `to`, never replacing anything at `to`: a rename on one volume, a copy
    // and removal across volumes (the source is removed only after the whole copy succeeded,
    // and is checked to be removable before the copy starts). Something at `to` fails the move
    // with a POSIX-domain EEXIST error. A move whose copy is whole but whose original could not
    // all be removed succeeds with `error` set and its `sourceKept` flag on.
    virtual bool moveItem(const QString &from, const QString &to, FileError *error = nullptr) = 0;
    // Puts the item in the user's Trash; `resultingPath` receives its place there (if known).
    virtual bool trashItem(const QString &path, std::optional<QString> *resultingPath,
                           FileError *error = nullptr) = 0;
    // Moves an item that trashItem put at `trashedPath` back to `to`, and forgets its Trash record.
    virtual bool restoreTrashedItem(const QString &trashedPath, const QString &to,
                                    FileError *error = nullptr) = 0;
    // Asks the moves of this process to stop, from any thread: a copy across volumes that is
    // under way ends with a POSIX-domain ECANCELED error and leaves no partial copy; a move
    // whose item already took its new name stands. Every later move fails the same way, so
    // this is for a process about to end.
    virtual void cancelMoves() {}
    // The path with every symbolic link in it resolved; the part that does not exist (yet) is
    // kept as written. Not standardised beyond what resolving does.
    virtual QString resolvingSymlinks(const QString &path) = 0;
};

} // namespace platform
