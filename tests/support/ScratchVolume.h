#pragma once
// A folder on another volume than the temporary folder, for moves across file systems: a
// private tmpfs mounted for the test when the process may mount, else a folder in /dev/shm.

#include <QString>

namespace testsupport {

class ScratchVolume
{
public:
    // `bytes`: the size of a private volume (0: a roomy one). A sized volume must be private.
    explicit ScratchVolume(qint64 bytes = 0);
    ~ScratchVolume();
    ScratchVolume(const ScratchVolume &) = delete;
    ScratchVolume &operator=(const ScratchVolume &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    bool isPrivate() const { return m_mounted; } // its top directory is the test's own
    QString path() const { return m_path; }      // an empty folder on the volume
    QString topDir() const { return m_top; }     // the volume's mount point
    QString why() const { return m_why; }        // why there is none

private:
    QString m_path, m_top, m_mountPoint, m_why;
    bool m_mounted = false;
};

// Writes `text` to a file, creating it.
void writeFile(const QString &path, const QByteArray &data);
QByteArray readFile(const QString &path);

} // namespace testsupport
