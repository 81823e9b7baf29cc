#pragma once
// FileOps on POSIX calls: lstat-based existence, renameat2 without replacing, a copy that keeps
// modes, times, links and trees when a move crosses volumes, and the freedesktop.org Trash.

#include "platform/FileOps.h"
#include "platform/linux/FreedesktopTrash.h"

#include <QByteArray>

#include <atomic>

#include <sys/types.h>

namespace platform {

class PosixFileOps : public FileOps
{
public:
    std::optional<ItemAttributes> attributesOfItem(const QString &path,
                                                   FileError *error = nullptr) override;
    bool fileExists(const QString &path, bool *isDirectory = nullptr) override;
    std::optional<bool> isSymbolicLink(const QString &path) override;
    bool isWritable(const QString &path) override;
    bool moveItem(const QString &from, const QString &to, FileError *error = nullptr) override;
    bool trashItem(const QString &path, std::optional<QString> *resultingPath,
                   FileError *error = nullptr) override;
    bool restoreTrashedItem(const QString &trashedPath, const QString &to,
                            FileError *error = nullptr) override;
    QString resolvingSymlinks(const QString &path) override;
    void cancelMoves() override { m_cancelled = true; }

protected:
    bool isCancelled() const { return m_cancelled.load(); }
    // Copies the data of one regular file; returns 0 or an errno value. A seam for tests that
    // need a disk to fill up in the middle of a copy.
    virtual int copyFileData(int in, int out, qint64 size);

private:
    struct CopyRun;
    bool moveAcrossVolumes(const QByteArray &from, const QByteArray &to, FileError *error);
    // Returns 0 or an errno value; `failedPath` receives the path the failure concerns.
    int copyItem(const QByteArray &from, const QByteArray &to, QByteArray *failedPath,
                 CopyRun &run);

    // Removes partial copies in `folder` left by moves of ours whose process is gone.
    static void removeStalePartials(const QByteArray &folder);

    FreedesktopTrash m_trash;
    std::atomic<bool> m_cancelled{false};
};

} // namespace platform
