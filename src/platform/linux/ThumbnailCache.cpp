/*
 * Finds a ready-made preview of a file in the thumbnail folders and returns it only when the PNG's
 * own text chunks tie it to that file and its present modification time. read() turns the path
 * into a URI, hashes that into the entry's name and tries one flavour folder after another. Each
 * candidate is loaded whole, its texts are parsed, and the image is decoded only once they match.
 * A candidate that fails any step is passed over for the next flavour.
 */
#include "platform/linux/ThumbnailCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

namespace platform::ThumbnailCache {

const std::vector<Flavour> &flavours()
{
    // Kept in ascending size: flavourFor() takes the first match and read() walks the table both
    // ways, so a new size must go in its place.
    static const std::vector<Flavour> all = {{QStringLiteral("normal"), 128},
                                             {QStringLiteral("large"), 256},
                                             {QStringLiteral("x-large"), 512},
                                             {QStringLiteral("xx-large"), 1024}};
    return all;
}

Flavour flavourFor(int pixelSize)
{
    for (const Flavour &f : flavours())
        if (f.pixels >= pixelSize) return f;
    return flavours().back();
}

QString defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/thumbnails");
}

QString uri(const QString &path)
{
    // The entry's name is a hash of this string, so a relative path is made absolute first;
    // otherwise one file would get a different entry from each working directory.
    return QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
}

QString fileName(const QString &uri)
{
    return QString::fromLatin1(
               QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

namespace {

bool sameMTime(const QString &stored, qint64 seconds)
{
    bool ok = false;
    const qint64 whole = stored.toLongLong(&ok);
    if (ok) return whole == seconds;
    const double fractional = stored.toDouble(&ok); // some writers keep the fraction
    // A stored 1700000000.75 matches 1700000000. A missing text fails both conversions, so an
    // entry without a time never matches.
    return ok && qint64(std::floor(fractional)) == seconds;
}

// A zlib stream of a text chunk; texts of thumbnails are short, so the size is bounded.
QByteArray inflate(const QByteArray &stream)
{
    // qUncompress() wants a four-byte length ahead of the zlib data, which the chunk does not
    // carry.
    QByteArray framed(4, '\0');
    framed[2] = 0x10; // a first guess of 4 KiB at the inflated size, big-endian
    framed += stream;
    return qUncompress(framed);
}

// The text chunks of a PNG file (tEXt, zTXt, iTXt). Qt's own reader splits keys at the first
// colon, which loses "Thumb::URI", so the chunks are read here.
QHash<QString, QString> pngTexts(const QByteArray &png)
{
    QHash<QString, QString> texts;
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!png.startsWith(signature)) return texts;
    qsizetype at = signature.size();
    // A chunk is length, type, data and checksum, 4 + 4 + n + 4 bytes, so with fewer than 12 left
    // there is none to read.
    while (at + 12 <= png.size()) {
        const auto byte = [&](qsizetype i) { return quint32(quint8(png[i])); };
        const quint32 length =
            byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        if (length > quint32(png.size() - at - 12)) break; // truncated
        const QByteArray type = png.mid(at + 4, 4);
        const QByteArray data = png.mid(at + 8, qsizetype(length));
        at += 12 + qsizetype(length);
        if (type == "IEND") break;
        const qsizetype nul = data.indexOf('\0');
        if (nul <= 0) continue;
        const QString key = QString::fromLatin1(data.left(nul));
        if (type == "tEXt") {
            texts.insert(key, QString::fromLatin1(data.mid(nul + 1)));
        } else if (type == "zTXt" && nul + 1 < data.size() && data[nul + 1] == 0) {
            texts.insert(key, QString::fromLatin1(inflate(data.mid(nul + 2))));
        } else if (type == "iTXt" && nul + 2 < data.size()) {
            const bool compressed = data[nul + 1] != 0;
            // After the key's NUL come the compression flag and method, then the language and the
            // translated key, each ended by a NUL; the text follows.
            const qsizetype lang = data.indexOf('\0', nul + 3);
            const qsizetype translated = lang < 0 ? -1 : data.indexOf('\0', lang + 1);
            if (translated < 0) continue;
            const QByteArray text = data.mid(translated + 1);
            texts.insert(key, QString::fromUtf8(compressed ? inflate(text) : text));
        }
    }
    return texts;
}

// Cache entries are small; anything larger is not one.
constexpr qint64 maxEntryBytes = qint64(16) << 20;

} // namespace

QImage read(const QString &directory, const QString &path, int pixelSize)
{
    const QFileInfo file(path);
    if (!file.isFile() || pixelSize <= 0) return {};
    const QString fileUri = uri(path);
    const QString name = fileName(fileUri);
    const qint64 mtime = file.lastModified().toSecsSinceEpoch();

    std::vector<Flavour> order;
    for (const Flavour &f : flavours())
        if (f.pixels >= pixelSize) order.push_back(f);
    // Largest first among those too small: 300 gives 512, 1024, 256, 128, so the least detail is
    // lost.
    for (auto it = flavours().rbegin(); it != flavours().rend(); ++it)
        if (it->pixels < pixelSize) order.push_back(*it);

    for (const Flavour &flavour : order) {
        QFile entry(directory + QLatin1Char('/') + flavour.name + QLatin1Char('/') + name);
        if (!entry.open(QIODevice::ReadOnly) || entry.size() > maxEntryBytes) continue;
        const QByteArray png = entry.readAll();
        const QHash<QString, QString> texts = pngTexts(png);
        if (texts.value(QStringLiteral("Thumb::URI")) != fileUri ||
            !sameMTime(texts.value(QStringLiteral("Thumb::MTime")), mtime))
            continue; // written for another file, or the file changed since
        QImage image = QImage::fromData(png, "png");
        if (image.isNull()) continue;
        // A 512 × 256 entry asked for at 300 becomes 300 × 150; a smaller one is returned at its
        // own size.
        if (image.width() > pixelSize || image.height() > pixelSize)
            image =
                image.scaled(pixelSize, pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return {};
}

} // namespace platform::ThumbnailCache
