#pragma once
// A FileOps that passes every call to a real one, except where a test asks for a failure:
// a locked folder, a refused move, trash or put-back, with the error the test chooses.

#include "platform/FileOps.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace fakes {

class FaultyFileOps final : public platform::FileOps
{
public:
    explicit FaultyFileOps(platform::FileOps &real) : m_real(real) {}

    // Returning an error makes the call fail with it (and leaves the files alone).
    std::function<std::optional<platform::FileError>(const QString &from, const QString &to)>
        failMove;
    std::function<std::optional<platform::FileError>(const QString &path)> failTrash;
    std::function<std::optional<platform::FileError>(const QString &trashed, const QString &to)>
        failRestore;
    // After a real move succeeded: an error returned here is reported with the move as the part
    // of the original that stayed (FileError::sourceKept).
    std::function<std::optional<platform::FileError>(const QString &from, const QString &to)>
        keepSource;
    QSet<QString> lockedFolders; // isWritable answers false for these paths
    QStringList trashed;         // paths handed to trashItem, in order

    std::optional<platform::ItemAttributes> attributesOfItem(const QString &path,
                                                             platform::FileError *error) override
    {
        return m_real.attributesOfItem(path, error);
    }
    bool fileExists(const QString &path, bool *isDirectory) override
    {
        return m_real.fileExists(path, isDirectory);
    }
    std::optional<bool> isSymbolicLink(const QString &path) override
    {
        return m_real.isSymbolicLink(path);
    }
    bool isWritable(const QString &path) override
    {
        return !lockedFolders.contains(path) && m_real.isWritable(path);
    }
    bool moveItem(const QString &from, const QString &to, platform::FileError *error) override
    {
        if (failMove)
            if (auto e = failMove(from, to)) return fail(error, *e);
        if (!m_real.moveItem(from, to, error)) return false;
        if (keepSource)
            if (auto e = keepSource(from, to)) {
                fail(error, *e);
                if (error) error->sourceKept = true;
            }
        return true;
    }
    bool trashItem(const QString &path, std::optional<QString> *resultingPath,
                   platform::FileError *error) override
    {
        trashed.append(path);
        if (failTrash)
            if (auto e = failTrash(path)) return fail(error, *e);
        return m_real.trashItem(path, resultingPath, error);
    }
    bool restoreTrashedItem(const QString &trashedPath, const QString &to,
                            platform::FileError *error) override
    {
        if (failRestore)
            if (auto e = failRestore(trashedPath, to)) return fail(error, *e);
        return m_real.restoreTrashedItem(trashedPath, to, error);
    }
    void cancelMoves() override { m_real.cancelMoves(); }
    QString resolvingSymlinks(const QString &path) override
    {
        return m_real.resolvingSymlinks(path);
    }

private:
    static bool fail(platform::FileError *error, const platform::FileError &e)
    {
        if (error) *error = e;
        return false;
    }
    platform::FileOps &m_real;
};

} // namespace fakes
