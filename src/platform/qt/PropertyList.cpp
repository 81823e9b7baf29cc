/*
 * Turns property-list bytes into nested QVariant values and back. read() hands binary input to
 * BinaryPropertyList and runs a Reader over XML, while write() runs a Writer that fills a byte
 * array. Both classes recurse through value(), which picks a branch by tag or type id; containers
 * call it again one level deeper. The Reader knows two kinds of trouble: a structural error ends
 * the read, but a malformed scalar is parked in m_bad and costs only the top-level dictionary key
 * above it, if there is one. In the Writer, any failure discards the whole output.
 */
#include "platform/qt/PropertyList.h"

#include "platform/qt/BinaryPropertyList.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace PropertyList {

namespace {

// Hostile files must not exhaust the stack.
constexpr int maxDepth = 512;

// Serves one document, since the stream position and the failure fields are never reset. value()
// is entered on a start element and, on success, leaves the stream on the matching end element.
// nextElement() depends on that: it takes the next end tag it meets for the end of the enclosing
// container.
class Reader
{
public:
    explicit Reader(const QByteArray &xml) : m_xml(xml) {}

    std::optional<QVariant> document(QString *error, QStringList *unreadable)
    {
        std::optional<QVariant> root;
        if (nextElement() && m_xml.name() == QLatin1String("plist")) {
            if (nextElement()) {
                root = value(0);
                // A dictionary root has already moved its bad values to m_unreadable, so m_bad is
                // still set here only for an array or scalar root. There is no key to leave out
                // then, and the whole read fails.
                if (root && !m_bad.isEmpty()) // a bad value that no top-level key holds
                    fail(m_bad);
                if (root && nextElement()) // a second value inside <plist>
                    fail(QStringLiteral("more than one top-level value"));
            } else if (!m_failed && !m_xml.hasError()) {
                fail(QStringLiteral("no value inside <plist>"));
            }
            // The stream reader finds errors only as it advances, so the rest is read to the end.
            // Stopping at the root value would accept a file that is cut off or broken after it.
            while (root && !m_failed && !m_xml.atEnd())
                if (m_xml.readNext() == QXmlStreamReader::StartElement)
                    fail(QStringLiteral("content after </plist>"));
        } else if (!m_failed && !m_xml.hasError()) {
            fail(QStringLiteral("no <plist> element"));
        }
        // Catches XML errors that surfaced without passing through fail(), such as one met in the
        // loop above.
        if (m_xml.hasError() && !m_failed) fail(m_xml.errorString());
        if (m_failed) {
            if (error) *error = m_error;
            return std::nullopt;
        }
        // Filled in only on success, so a failed read reports no left-out keys.
        if (unreadable) *unreadable = m_unreadable;
        return root;
    }

private:
    // Moves to the next start element within the current one; false at its end.
    bool nextElement()
    {
        // atEnd() is also true after an XML error. A false result can therefore mean the
        // container's end, a failure or broken XML, which is why array() and dict() check for
        // errors after their loops.
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace()) {
                    fail(QStringLiteral("unexpected text"));
                    return false;
                }
                break;
            case QXmlStreamReader::Invalid:
                fail(m_xml.errorString());
                return false;
            default: // declaration, DOCTYPE, comments, processing instructions
                break;
            }
        }
        return false;
    }

    // Keeps the first reason and ignores later ones, so callers further up may report a vaguer
    // failure without hiding the original. `why` is substituted last, so a "%1" inside it stays as
    // it is.
    void fail(const QString &why)
    {
        if (m_failed) return;
        m_failed = true;
        m_error = QStringLiteral("line %1, column %2: %3")
                      .arg(m_xml.lineNumber())
                      .arg(m_xml.columnNumber())
                      .arg(why);
    }

    // Consumes the element through its end tag. A child element raises an XML error here, so
    // markup inside a scalar fails the whole file instead of counting as a malformed value.
    std::optional<QString> text()
    {
        const QString t = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError()) {
            fail(m_xml.errorString());
            return std::nullopt;
        }
        return t;
    }

    // Reads the value whose start element is current, through its end element.
    std::optional<QVariant> value(int depth)
    {
        // The root has depth 0 and each container adds one, so depth 512 is still read and depth
        // 513 fails.
        if (depth > maxDepth) {
            fail(QStringLiteral("nested too deeply"));
            return std::nullopt;
        }
        // Copied because name() is a view into the reader's buffer, which text() invalidates by
        // moving on.
        const QString tag = m_xml.name().toString();
        if (tag == QLatin1String("dict")) return dict(depth);
        if (tag == QLatin1String("array")) return array(depth);
        const auto t = text();
        if (!t) return std::nullopt;
        // Returned before trimming: white space belongs to a string, but is ignored around the
        // other scalars.
        if (tag == QLatin1String("string")) return QVariant(*t);
        const QString s = t->trimmed();
        if (tag == QLatin1String("true") || tag == QLatin1String("false")) {
            if (!s.isEmpty()) return bad(tag);
            return QVariant(tag == QLatin1String("true"));
        }
        if (tag == QLatin1String("integer")) return integer(s);
        if (tag == QLatin1String("real")) return real(s);
        if (tag == QLatin1String("date")) {
            QDateTime date = QDateTime::fromString(s, Qt::ISODateWithMs);
            if (!date.isValid()) return bad(tag);
            // Changes the zone and keeps the clock reading, so "2024-01-02T03:04:05" becomes
            // 03:04:05 UTC on any machine. Text with an offset skips this and is converted below:
            // 05:00:00+02:00 becomes 03:00:00 UTC.
            if (date.timeSpec() == Qt::LocalTime) // no zone given: the format means UTC
                date.setTimeSpec(Qt::UTC);
            return QVariant(date.toUTC());
        }
        if (tag == QLatin1String("data")) {
            // Base64 in these files is usually wrapped and indented. The strict decoding below
            // rejects any character outside the alphabet, so inner white space has to go first.
            QByteArray compact = s.toLatin1();
            compact.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
            auto decoded =
                QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) return bad(tag);
            return QVariant(*decoded);
        }
        fail(QStringLiteral("unknown element <%1>").arg(tag));
        return std::nullopt;
    }

    // A value whose text is malformed while the file's structure is sound: the top-level key
    // holding it reads as absent, the rest of the file as written.
    std::optional<QVariant> bad(const QString &tag)
    {
        // Only the first malformed value is kept. The empty QVariant returned is a placeholder
        // that lets parsing go on; containers do not store it while m_bad is set.
        if (m_bad.isEmpty())
            m_bad = QStringLiteral("line %1: malformed <%2>").arg(m_xml.lineNumber()).arg(tag);
        return QVariant();
    }

    // Integers are decimal, as the format defines them: "046" is 46, "0x10" is no integer.
    std::optional<QVariant> integer(const QString &s)
    {
        const QByteArray digits = s.toLatin1();
        const char *begin = digits.constData(), *end = begin + digits.size();
        if (begin != end && *begin == '+') ++begin;
        if (begin == end || *begin == '+') return bad(QStringLiteral("integer"));
        qlonglong n = 0;
        auto [p, ec] = std::from_chars(begin, end, n, 10);
        // Requiring p == end rejects trailing text such as "12a". 9223372036854775808 is one too
        // large for the signed type and falls through to the unsigned attempt, while
        // 18446744073709551616 overflows both and is malformed.
        if (ec == std::errc() && p == end) return QVariant(n);
        qulonglong u = 0;
        auto [pu, ecu] = std::from_chars(begin, end, u, 10);
        if (ecu == std::errc() && pu == end) return QVariant(u);
        return bad(QStringLiteral("integer"));
    }

    // The named values are matched first, in any letter case, because the character check further
    // down would reject their letters.
    std::optional<QVariant> real(const QString &s)
    {
        const QString lower = s.toLower();
        if (lower == QLatin1String("nan"))
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (lower == QLatin1String("+infinity") || lower == QLatin1String("infinity") ||
            lower == QLatin1String("inf") || lower == QLatin1String("+inf"))
            return QVariant(std::numeric_limits<double>::infinity());
        if (lower == QLatin1String("-infinity") || lower == QLatin1String("-inf"))
            return QVariant(-std::numeric_limits<double>::infinity());
        // Decimal text in the C notation whatever the locale; too large a magnitude reads as
        // an infinity, too small a one as zero (or the nearest subnormal), as a platform reader
        // of the format gives them.
        const QByteArray text = s.toLatin1();
        if (text.isEmpty() || text.size() != s.size()) return bad(QStringLiteral("real"));
        // strtod alone would also take hexadecimal floats, leading spaces and its own spellings of
        // nan and infinity. This limits it to decimal characters.
        for (char c : text)
            if (!std::isdigit(uchar(c)) && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')
                return bad(QStringLiteral("real"));
        // Created on the first call and kept for the life of the process. Without it, a locale
        // with a decimal comma would make strtod stop at the point in "1.5".
        static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        char *stop = nullptr;
        const double d = ::strtod_l(text.constData(), &stop, cLocale);
        // The allowed characters can still be out of order: "1.5e" stops after three of its four
        // characters and is malformed.
        if (stop != text.constData() + text.size()) return bad(QStringLiteral("real"));
        return QVariant(d);
    }

    // Once m_bad is set, elements are still parsed, to check the structure and reach the end tag,
    // but no longer stored. The short list that results is dropped along with its top-level key.
    std::optional<QVariant> array(int depth)
    {
        QVariantList list;
        while (nextElement()) {
            auto element = value(depth + 1);
            if (!element) return std::nullopt;
            if (m_bad.isEmpty()) list.append(*element);
        }
        if (m_failed || m_xml.hasError()) return std::nullopt;
        return QVariant(list);
    }

    // Expects strict pairs of <key> and value. A repeated key keeps its last readable value, since
    // insert() replaces the earlier one.
    std::optional<QVariant> dict(int depth)
    {
        QVariantMap map;
        while (nextElement()) {
            if (m_xml.name() != QLatin1String("key")) {
                fail(QStringLiteral("<%1> where a <key> belongs").arg(m_xml.name().toString()));
                return std::nullopt;
            }
            const auto key = text();
            if (!key) return std::nullopt;
            // Stray text after the key also leads here, but then nextElement() has already
            // recorded its own reason and that one stands.
            if (!nextElement()) {
                fail(QStringLiteral("key \"%1\" has no value").arg(*key));
                return std::nullopt;
            }
            auto element = value(depth + 1);
            if (!element) return std::nullopt;
            // Suppose top-level A holds a dictionary with a malformed B and a sound C, followed by
            // a top-level D. The inner dictionary leaves m_bad set and skips both B and C; here A
            // is listed as unreadable and m_bad is cleared, so D is stored normally.
            if (depth == 0 && !m_bad.isEmpty()) {
                // Both arguments go in with one arg() call, so a key that contains "%2" is not
                // filled in by the second.
                m_unreadable.append(QStringLiteral("%1 (%2)").arg(*key, m_bad));
                m_bad.clear();
            } else if (m_bad.isEmpty()) {
                map.insert(*key, *element);
            }
        }
        if (m_failed || m_xml.hasError()) return std::nullopt;
        return QVariant(map);
    }

    QXmlStreamReader m_xml;
    bool m_failed = false;
    QString m_error;
    QString m_bad;            // the first malformed value under the current top-level key
    QStringList m_unreadable; // top-level keys left out, with why
};

// Characters an XML 1.0 document can carry.
bool isXmlText(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
        // Code points above U+FFFF take two units, as U+1F600 is D83D DE00. The pair is accepted
        // and skipped together; half a pair has no valid encoding and is refused.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate()) return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// Writes straight into the caller's byte array, which must outlive it. After a failure that array
// holds an unfinished document, so write() returns none and drops it.
class Writer
{
public:
    explicit Writer(QByteArray *out) : m_xml(out)
    {
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(-1); // one tab per level
    }

    bool document(const QVariant &root)
    {
        m_xml.writeStartDocument();
        m_xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
        m_xml.writeStartElement(QStringLiteral("plist"));
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        if (!value(root, 0)) return false;
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
        if (m_xml.hasError()) return failed(QStringLiteral("the XML writer failed"));
        return true;
    }

    // Meaningful only after document() has returned false.
    QString error;

private:
    bool failed(const QString &why)
    {
        error = why;
        return false;
    }

    // Text with carriage returns as character references, since XML readers turn a literal one
    // into a line feed.
    bool text(const QString &tag, const QString &s)
    {
        if (!isXmlText(s))
            return failed(QStringLiteral("text holding a character XML cannot carry"));
        m_xml.writeStartElement(tag);
        // "a\rb" splits into "a" and "b" and is written as a&#13;b. A reference goes before each
        // part but the first, so leading, trailing and doubled returns survive as empty parts.
        const QStringList parts = s.split(QLatin1Char('\r'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) m_xml.writeEntityReference(QStringLiteral("#13"));
            if (!parts.at(i).isEmpty()) m_xml.writeCharacters(parts.at(i));
        }
        m_xml.writeEndElement();
        return true;
    }

    bool value(const QVariant &v, int depth)
    {
        if (depth > maxDepth) return failed(QStringLiteral("nested too deeply"));
        switch (v.typeId()) {
        case QMetaType::QString:
            return text(QStringLiteral("string"), v.toString());
        case QMetaType::Bool:
            m_xml.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            return true;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::SChar:
            m_xml.writeTextElement(QStringLiteral("integer"), QString::number(v.toLongLong()));
            return true;
        // Unsigned types have their own branch because values above 9223372036854775807 would not
        // survive toLongLong(). Reader::integer() returns such values as unsigned too.
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UChar:
            m_xml.writeTextElement(QStringLiteral("integer"), QString::number(v.toULongLong()));
            return true;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            QString s;
            // These spellings are ones Reader::real() accepts. Finite numbers get the shortest
            // text that parses back to the same double, so 0.1 is written as 0.1.
            if (std::isnan(d))
                s = QStringLiteral("nan");
            else if (std::isinf(d))
                s = d > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
            else
                s = QString::number(d, 'g', QLocale::FloatingPointShortest);
            m_xml.writeTextElement(QStringLiteral("real"), s);
            return true;
        }
        case QMetaType::QDateTime: {
            const QDateTime date = v.toDateTime().toUTC();
            if (!date.isValid()) return failed(QStringLiteral("an invalid date"));
            // Milliseconds appear only when they are not zero, so whole seconds keep the plain
            // form and fractions are not lost.
            const Qt::DateFormat format = date.time().msec() ? Qt::ISODateWithMs : Qt::ISODate;
            m_xml.writeTextElement(QStringLiteral("date"), date.toString(format));
            return true;
        }
        case QMetaType::QByteArray:
            m_xml.writeTextElement(QStringLiteral("data"),
                                   QString::fromLatin1(v.toByteArray().toBase64()));
            return true;
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            m_xml.writeStartElement(QStringLiteral("array"));
            for (const QVariant &element : v.toList())
                if (!value(element, depth + 1)) return false;
            m_xml.writeEndElement();
            return true;
        }
        case QMetaType::QVariantHash:
        case QMetaType::QVariantMap: {
            const QVariantMap map = v.toMap(); // sorted keys: the file does not churn
            m_xml.writeStartElement(QStringLiteral("dict"));
            // Keys go through text() as well, so a key with a character XML cannot carry fails the
            // write just as a string value does.
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                if (!text(QStringLiteral("key"), it.key()) || !value(*it, depth + 1)) return false;
            m_xml.writeEndElement();
            return true;
        }
        default:
            return failed(QStringLiteral("a value of type %1, which a property list cannot hold")
                              .arg(QString::fromLatin1(v.metaType().name())));
        }
    }

    QXmlStreamWriter m_xml;
};

} // namespace

std::optional<QVariant> read(const QByteArray &bytes, QString *error, QStringList *unreadable)
{
    // Cleared before the format is chosen, so a list left from an earlier call does not survive a
    // binary or failed read.
    if (unreadable) unreadable->clear();
    if (BinaryPropertyList::looksBinary(bytes)) return BinaryPropertyList::read(bytes, error);
    Reader reader(bytes);
    return reader.document(error, unreadable);
}

std::optional<QByteArray> write(const QVariant &value, QString *error)
{
    QByteArray out;
    Writer writer(&out);
    if (!writer.document(value)) {
        if (error) *error = writer.error;
        return std::nullopt;
    }
    return out;
}

} // namespace PropertyList
