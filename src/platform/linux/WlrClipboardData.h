#pragma once
// The data side of the Wayland clipboard, apart from the protocol: reading every offered type
// through pipes with a time limit, the file addresses a clipboard holds, and writing what we
// offer to readers without letting a slow one hold the others up.

#include "platform/Pasteboard.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

namespace platform::wayland {

// Asks the source for one type; gives the read end of a pipe it writes into, or -1.
using ReceiveType = std::function<int(const QString &type)>;

struct ReadLimits
{
    double perType = 1.0; // seconds from asking for a type to its last byte
    double total = 3.0;   // for all types of one clipboard together
};

// Every offered type with its bytes, in offer order. A type that fails, gives nothing or does
// not finish in time is left out, so a hung source costs at most the total limit. A pending cut
// marked by application/x-kde-cutselection keeps its GNOME/MATE list without reading it: libfm
// drops a cut once that list is read; the list is built from text/uri-list instead.
PasteboardItem readTypes(const QStringList &types, const ReceiveType &receive,
                         const ReadLimits &limits = {});

// Reads `fd` to its end and closes it; false (and nothing kept) when it fails or takes longer
// than `seconds`.
bool readAll(int fd, double seconds, QByteArray &out);

// The addresses of a text/uri-list: one per line, CR LF or LF, lines starting with '#' skipped.
QList<QUrl> parseUriList(const QByteArray &data);
// The addresses of a "copy|cut\nURI\nURI" list (the GNOME and MATE file managers' format).
QList<QUrl> parseCopiedFiles(const QByteArray &data);
// Content a password manager marked as secret (x-kde-passwordManagerHint: secret).
bool isSecret(const PasteboardItem &item);
// The local files among the addresses of text/uri-list, else of the GNOME or MATE list; none for
// a secret.
QList<QUrl> fileURLsOf(const PasteboardItem &item);

// Data being written to readers of what we offer, each on a non-blocking descriptor. A reader
// that takes nothing for `stall` seconds is dropped, so a hung one cannot keep a descriptor for
// ever. Used from one thread.
class PendingWrites
{
public:
    explicit PendingWrites(double stall = 5.0) : m_stall(stall) {}
    ~PendingWrites();
    PendingWrites(const PendingWrites &) = delete;
    PendingWrites &operator=(const PendingWrites &) = delete;

    // Takes `fd` over; it is closed once everything is written, on an error, or when it stalls.
    void add(int fd, const QByteArray &bytes);
    bool empty() const { return m_writes.empty(); }
    // The descriptors to wait on for writing, and how long a wait may last (ms; -1: none).
    std::vector<int> fds() const;
    int timeoutMs() const;
    // Writes what each ready descriptor takes (also used after a time-out: drops stalled ones).
    void pump();

private:
    struct Write
    {
        int fd;
        QByteArray bytes;
        qsizetype done;
        double lastProgress;
    };
    double m_stall;
    std::vector<Write> m_writes;
};

// Seconds on a monotonic clock; the transfers' limits are real time, not the product's clock.
double monotonicSeconds();

} // namespace platform::wayland
