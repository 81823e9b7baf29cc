/*
 * Reads a binary property list into nested QVariants, with containers as QVariantList and
 * QVariantMap. read() hands the bytes to a Reader, whose parse() checks the header and trailer and
 * then calls object() on the root, which recurses through the containers. References are numbers
 * that offsetOf() turns into positions by way of the offset table. Sizes and positions from the
 * file are checked before the bytes they point to are read. The first error stops the whole
 * reading, so a partial result is not returned.
 */
#include "platform/qt/BinaryPropertyList.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace BinaryPropertyList {

namespace {

// Each level is a nested call of object(), so this limits the use of the call stack.
constexpr int maxDepth = 512;
// 1 << 22 is 4194304 values for the whole document.
constexpr quint64 maxVisits = 1 << 22;
const QByteArray magic = QByteArrayLiteral("bplist00");
constexpr qsizetype trailerSize = 32;

// Serves one document: the visit count and the first error are not reset between calls. It refers
// to the caller's bytes, which must outlive it.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}

    // The error text is written only on failure, and a null pointer means the caller does not want
    // it.
    std::optional<QVariant> document(QString *error)
    {
        std::optional<QVariant> root = parse();
        if (!root && error) *error = m_error;
        return root;
    }

private:
    std::optional<QVariant> parse()
    {
        const qsizetype size = m_bytes.size();
        // At least 40 bytes are needed, 8 of header and 32 of trailer. Without this check the
        // trailer position could be negative.
        if (size < magic.size() + trailerSize || !m_bytes.startsWith(magic))
            return fail(QStringLiteral("not a binary property list"));
        const qsizetype trailer = size - trailerSize;
        // Positions in the trailer are fixed. In a file of 200 bytes it starts at 168, so the
        // offset size is byte 174, the reference size byte 175 and the table position bytes 192 to
        // 199.
        m_offsetSize = uchar(m_bytes.at(trailer + 6));
        m_refSize = uchar(m_bytes.at(trailer + 7));
        const quint64 count = be(trailer + 8, 8), top = be(trailer + 16, 8),
                      table = be(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return fail(QStringLiteral("bad sizes in the trailer"));
        // The offset table lies between the header and the trailer.
        if (count == 0 || top >= count || table < quint64(magic.size()) ||
            table > quint64(trailer) || count > (quint64(trailer) - table) / m_offsetSize)
            return fail(QStringLiteral("bad object table in the trailer"));
        // The checks above guarantee that each reference below m_count has a whole entry in the
        // table. With the trailer at 168, the table at 150 and entries of 2 bytes, at most 9
        // objects pass. Dividing instead of multiplying keeps a huge count from overflowing.
        m_count = count;
        m_table = qsizetype(table);
        m_tableStart = qsizetype(table);
        // The count is bounded by the file size by now, so a forged one cannot demand a huge
        // allocation.
        m_visiting.assign(size_t(count), false);
        return object(top, 0);
    }

    // Keeps the first message, which is nearest to the cause. Returning nullopt lets functions
    // with different optional results all end with "return fail(...)".
    std::nullopt_t fail(const QString &why)
    {
        if (m_error.isEmpty()) m_error = why;
        return std::nullopt;
    }

    // A big-endian unsigned number of `n` (1..8) bytes at `at`; the caller checked the bounds.
    quint64 be(qsizetype at, int n) const
    {
        // The bytes 01 02 give 1 << 8 | 2 = 258, whatever the byte order of the machine.
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | uchar(m_bytes.at(at + i));
        return v;
    }

    // The length is compared with the room left instead of being added to the position, which
    // could overflow. The test of `at` against the table start comes first, so that room is not
    // negative.
    bool within(qsizetype at, quint64 length) const
    {
        // Objects lie between the header and the offset table.
        return at >= magic.size() && at <= m_tableStart && length <= quint64(m_tableStart - at);
    }

    // The length of a variable-size object whose marker is at `at`; `start` receives where its
    // contents begin.
    std::optional<quint64> length(qsizetype at, qsizetype *start)
    {
        // Lengths 0 to 14 sit in the marker itself; 15 says that an integer object with the length
        // follows. In 5F 10 14 the 10 announces one byte and 14 is the length 20, so the contents
        // start 3 bytes after the marker.
        const int nibble = uchar(m_bytes.at(at)) & 0x0F;
        if (nibble != 0x0F) {
            *start = at + 1;
            return quint64(nibble);
        }
        if (!within(at + 1, 1)) return fail(QStringLiteral("length past the end"));
        const uchar marker = uchar(m_bytes.at(at + 1));
        // The length must be an integer of 1, 2, 4 or 8 bytes, the most be() can return.
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return fail(QStringLiteral("bad length marker"));
        const int n = 1 << (marker & 0x0F);
        if (!within(at + 2, quint64(n))) return fail(QStringLiteral("length past the end"));
        *start = at + 2 + n;
        return be(at + 2, n);
    }

    std::optional<qsizetype> offsetOf(quint64 ref)
    {
        if (ref >= m_count) return fail(QStringLiteral("reference to no object"));
        const quint64 offset = be(m_table + qsizetype(ref) * m_offsetSize, m_offsetSize);
        // An accepted offset lies before the table, so callers can read the marker byte there
        // without a further check.
        if (offset >= quint64(m_tableStart) || offset < quint64(magic.size()))
            return fail(QStringLiteral("object outside the object area"));
        return qsizetype(offset);
    }

    // Reads one object and, for a container, everything below it. Scalars check their own bounds
    // with within() before reading; strings, data and containers get their size from length()
    // first.
    std::optional<QVariant> object(quint64 ref, int depth)
    {
        if (depth > maxDepth) return fail(QStringLiteral("nested too deeply"));
        // Shared references are allowed, so a small file could name one value exponentially
        // often: the number of values read is bounded.
        if (++m_visits > maxVisits) return fail(QStringLiteral("too many values"));
        const auto at = offsetOf(ref);
        // The flag is set only while a container's own contents are being read, so the same object
        // may still appear twice side by side.
        if (!at) return std::nullopt;
        // A container that holds itself, directly or further down, would never end.
        if (m_visiting[size_t(ref)]) return fail(QStringLiteral("a container holds itself"));
        const uchar marker = uchar(m_bytes.at(*at));
        const int high = marker >> 4, low = marker & 0x0F;
        switch (high) {
        case 0x0:
            // Of this group only the two booleans are accepted; null, 0x00, is refused.
            if (marker == 0x08) return QVariant(false);
            if (marker == 0x09) return QVariant(true);
            return fail(QStringLiteral("unsupported marker 0x%1").arg(marker, 2, 16, QChar('0')));
        case 0x1: {
            // The low half is the power of two of the size: 0 to 4 stand for 1, 2, 4, 8 and 16
            // bytes.
            if (low > 4) return fail(QStringLiteral("bad integer size"));
            const int n = 1 << low;
            if (!within(*at + 1, quint64(n))) return fail(QStringLiteral("integer past the end"));
            if (n == 16) { // only the low half carries a value a setting can hold
                if (be(*at + 1, 8) != 0) return fail(QStringLiteral("integer too large"));
                const quint64 v = be(*at + 9, 8);
                // Values from 2^63 upwards do not fit a qlonglong and stay unsigned.
                return v <= quint64(std::numeric_limits<qlonglong>::max()) ? QVariant(qlonglong(v))
                                                                           : QVariant(v);
            }
            // 1, 2 and 4 bytes are unsigned, 8 bytes signed: both fit a qlonglong as they are.
            return QVariant(qlonglong(be(*at + 1, n)));
        }
        case 0x2: {
            if (low != 2 && low != 3) return fail(QStringLiteral("bad real size"));
            const int n = 1 << low;
            if (!within(*at + 1, quint64(n))) return fail(QStringLiteral("real past the end"));
            const quint64 bits = be(*at + 1, n);
            if (n == 4) {
                float f;
                // Narrowed before the copy, so that the right four bytes are taken on machines of
                // either byte order.
                const quint32 b = quint32(bits);
                std::memcpy(&f, &b, 4);
                return QVariant(double(f));
            }
            double d;
            std::memcpy(&d, &bits, 8);
            return QVariant(d);
        }
        case 0x3: {
            if (marker != 0x33 || !within(*at + 1, 8)) return fail(QStringLiteral("bad date"));
            const quint64 bits = be(*at + 1, 8);
            double seconds;
            std::memcpy(&seconds, &bits, 8);
            // Seconds since 2001-01-01 UTC; dates beyond what Qt holds are refused.
            if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14)
                return fail(QStringLiteral("bad date"));
            const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
            // Rounded to whole milliseconds. The limit of 1e14 seconds gives at most 1e17 here,
            // well inside a qint64.
            return QVariant(epoch.addMSecs(qint64(std::llround(seconds * 1000.0))));
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            qsizetype start = 0;
            const auto n = length(*at, &start);
            if (!n) return std::nullopt;
            // For 0x6 the length counts UTF-16 units, not bytes: a length of 3 takes 6 bytes.
            const quint64 unit = high == 0x6 ? 2 : 1;
            // Limiting the length to half the range first keeps the multiplication by the unit
            // from overflowing.
            if (*n > quint64(std::numeric_limits<qsizetype>::max()) / 2 ||
                !within(start, *n * unit))
                return fail(QStringLiteral("text or data past the end"));
            const QByteArray raw = m_bytes.mid(start, qsizetype(*n * unit));
            if (high == 0x4) return QVariant(raw);
            if (high == 0x5) {
                for (char c : raw)
                    if (uchar(c) > 0x7F)
                        return fail(QStringLiteral("ASCII string with 8-bit text"));
                return QVariant(QString::fromLatin1(raw));
            }
            // Units are stored big-endian: 20 AC becomes U+20AC. Surrogate pairs take two units
            // and are copied as they stand, without a check that they match.
            QString text(qsizetype(*n), Qt::Uninitialized);
            for (qsizetype i = 0; i < qsizetype(*n); ++i)
                text[i] = QChar(char16_t((uchar(raw.at(2 * i)) << 8) | uchar(raw.at(2 * i + 1))));
            return QVariant(text);
        }
        case 0xA:
        case 0xD: {
            qsizetype start = 0;
            const auto n = length(*at, &start);
            if (!n) return std::nullopt;
            // A dictionary stores all its key references first and then all its value references,
            // so it has twice as many.
            const quint64 refs = high == 0xD ? *n * 2 : *n;
            // An element takes at least one byte, so a count above the table's position is
            // impossible. Testing that first rules out counts for which the products would wrap
            // around.
            if (*n > quint64(m_tableStart) || !within(start, refs * m_refSize))
                return fail(QStringLiteral("container past the end"));
            m_visiting[size_t(ref)] = true;
            std::optional<QVariant> result;
            if (high == 0xA) {
                QVariantList list;
                list.reserve(qsizetype(*n));
                bool ok = true;
                for (quint64 i = 0; i < *n && ok; ++i) {
                    auto element =
                        object(be(start + qsizetype(i) * m_refSize, m_refSize), depth + 1);
                    if (element)
                        list.append(*element);
                    else
                        ok = false;
                }
                if (ok) result = QVariant(list);
            } else {
                QVariantMap map;
                bool ok = true;
                for (quint64 i = 0; i < *n && ok; ++i) {
                    const auto key =
                        object(be(start + qsizetype(i) * m_refSize, m_refSize), depth + 1);
                    // With 3 pairs, pair 1 has its key at reference 1 and its value at reference 3
                    // + 1 = 4. A failed key skips the value.
                    const auto value =
                        key ? object(be(start + qsizetype(*n + i) * m_refSize, m_refSize),
                                     depth + 1)
                            : std::nullopt;
                    if (!key || !value) {
                        ok = false;
                    } else if (key->typeId() != QMetaType::QString) {
                        fail(QStringLiteral("a dictionary key that is not text"));
                        ok = false;
                    } else {
                        // A repeated key replaces the earlier value. The map sorts by key, so the
                        // order in the file is lost.
                        map.insert(key->toString(), *value);
                    }
                }
                if (ok) result = QVariant(map);
            }
            // The loops end through `ok` instead of returning, so this line is reached after a
            // failure too.
            m_visiting[size_t(ref)] = false;
            return result;
        }
        default:
            return fail(QStringLiteral("unsupported marker 0x%1").arg(marker, 2, 16, QChar('0')));
        }
    }

    const QByteArray &m_bytes;
    int m_offsetSize = 0, m_refSize = 0;
    quint64 m_count = 0;
    // Both hold the same position: m_table is the base for table entries, m_tableStart the end of
    // the object area.
    qsizetype m_table = 0, m_tableStart = 0;
    // One flag for each object, indexed by reference: set while that container is open further up
    // the recursion.
    std::vector<bool> m_visiting;
    quint64 m_visits = 0;
    QString m_error;
};

} // namespace

bool looksBinary(const QByteArray &bytes)
{
    // Tests the header only; read() can still refuse such bytes.
    return bytes.startsWith(magic);
}

std::optional<QVariant> read(const QByteArray &bytes, QString *error)
{
    Reader reader(bytes);
    return reader.document(error);
}

} // namespace BinaryPropertyList
