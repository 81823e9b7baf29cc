/*
 * Checks PropertyList::write and PropertyList::read from both sides: QVariant trees are written
 * and read back, and hand-made XML or binary bytes go straight to the reader. Both calls return an
 * optional and describe a failure through an error string, so the refusal tests look at the two
 * together. The reader treats damage in two ways: a bad value under a dictionary key costs only
 * that key, while broken structure or a bad top-level value refuses the whole document. The binary
 * tests use one fixture, read once intact and then cut short or altered byte by byte.
 */
#include "platform/qt/PropertyList.h"

#include <QDateTime>
#include <QPoint>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Failures are recorded with EXPECT, which lets the test run on, and an invalid QVariant is
// returned instead of dereferencing an empty optional. The caller's own comparison then fails too,
// so one bad row doesn't stop the rows after it.
QVariant roundTrip(const QVariant &value)
{
    QString error;
    const auto bytes = PropertyList::write(value, &error);
    EXPECT_TRUE(bytes) << error.toStdString();
    if (!bytes) return {};
    const auto back = PropertyList::read(*bytes, &error);
    EXPECT_TRUE(back) << error.toStdString() << "\n" << bytes->toStdString();
    return back.value_or(QVariant());
}

TEST(PropertyList, EveryTypeReadsBackWithItsTypeAndValue)
{
    const QDateTime whole(QDate(2026, 6, 1), QTime(12, 0, 5), Qt::UTC);
    // This lies 750 ms before the Unix epoch, so it catches code that drops the fraction or rounds
    // a negative time towards zero.
    const QDateTime withMs(QDate(1969, 12, 31), QTime(23, 59, 59, 250), Qt::UTC);
    struct Row
    {
        QVariant value;
        // The type is checked apart from the value because QVariant compares numbers across types:
        // 3.0 read back as the integer 3 would still compare equal.
        QMetaType::Type type;
    };
    // The edge cases matter here. A lone \r has to be escaped, since XML parsers turn a raw one
    // into \n. The largest qulonglong doesn't fit a qlonglong, and 3.0 must not come back as an
    // integer. The byte array gives its length, 10, because it starts with a NUL.
    const Row rows[] = {
        {QStringLiteral(""), QMetaType::QString},
        {QStringLiteral("  padded\tand\nlines\r\nand a lone \r, <&> ]]> \"q\" 'a' émoji 🦅  "),
         QMetaType::QString},
        {qlonglong(0), QMetaType::LongLong},
        {qlonglong(-5), QMetaType::LongLong},
        {std::numeric_limits<qlonglong>::max(), QMetaType::LongLong},
        {std::numeric_limits<qlonglong>::min(), QMetaType::LongLong},
        {std::numeric_limits<qulonglong>::max(), QMetaType::ULongLong},
        {0.1, QMetaType::Double},
        {-1e-300, QMetaType::Double},
        {3.0, QMetaType::Double},
        {std::numeric_limits<double>::infinity(), QMetaType::Double},
        {-std::numeric_limits<double>::infinity(), QMetaType::Double},
        {true, QMetaType::Bool},
        {false, QMetaType::Bool},
        {whole, QMetaType::QDateTime},
        {withMs, QMetaType::QDateTime},
        {QByteArray("\0\x01\xff binary", 10), QMetaType::QByteArray},
        {QByteArray(), QMetaType::QByteArray},
        {QVariantList{}, QMetaType::QVariantList},
        {QVariantMap{}, QMetaType::QVariantMap},
        {QVariantList{qlonglong(1), QStringLiteral("two"), QVariantList{QVariantMap{{"k", true}}}},
         QMetaType::QVariantList},
        {QVariantMap{{"", qlonglong(1)}, {"key <&>\r", QVariantMap{{"inner", 2.5}}}},
         QMetaType::QVariantMap},
    };
    for (const Row &row : rows) {
        // Wrapping the value in a map sends it through the dictionary path as well. If the round
        // trip failed, toMap() gives an empty map and the lookup an invalid QVariant, which
        // matches no row.
        const QVariant back = roundTrip(QVariantMap{{"v", row.value}}).toMap().value("v");
        EXPECT_EQ(back.typeId(), int(row.type)) << row.value.toString().toStdString();
        EXPECT_EQ(back, row.value) << row.value.toString().toStdString();
    }
    // NaN never equals itself, so it can't be a row in the table. It is also written without a
    // surrounding map, which covers a plain value at top level.
    const QVariant nan = roundTrip(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.typeId(), QMetaType::Double);
    EXPECT_TRUE(std::isnan(nan.toDouble()));
    // Here the value survives but the C++ type does not: an int returns as qlonglong and a
    // QStringList as a QVariantList, so callers can't rely on getting the narrower type back.
    EXPECT_EQ(roundTrip(int(7)), QVariant(qlonglong(7)));
    EXPECT_EQ(roundTrip(QStringList{"a", "b"}), QVariant(QVariantList{"a", "b"}));
}

TEST(PropertyList, ReadsFilesWrittenByOtherToolsWithDtdCommentsAndZones)
{
    // The sample mixes a DOCTYPE, a comment, padding inside elements and base64 split over two
    // lines. AAEC decodes to the bytes 0, 1, 2 and Aw== to 3, so the line break and tabs between
    // them must be skipped.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- a comment -->
<dict>
	<key>n</key> <integer> 0x10 </integer>
	<key>d</key><date>2026-06-01T14:00:00+02:00</date>
	<key>plain</key><date>2026-06-01T12:00:00</date>
	<key>data</key><data>
	AAEC
	Aw==
	</data>
	<key>empty</key><string/>
</dict>
</plist>)";
    QString error;
    const auto root = PropertyList::read(xml, &error);
    ASSERT_TRUE(root) << error.toStdString();
    const QVariantMap map = root->toMap();
    // Both dates mean this instant: 14:00 at +02:00 is 12:00 UTC, and a date without a zone is
    // taken as UTC, not as local time.
    const QDateTime noon(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    EXPECT_FALSE(map.contains("n")) << "integers are decimal: 0x10 is no integer";
    EXPECT_EQ(map.value("d").toDateTime(), noon);
    EXPECT_EQ(map.value("plain").toDateTime(), noon);
    EXPECT_EQ(map.value("data").toByteArray(), QByteArray("\0\1\2\3", 4));
    // QVariant(QString()) is a valid variant holding a string, so this fails if the self-closed
    // element is dropped as though its key were absent.
    EXPECT_EQ(map.value("empty"), QVariant(QString()));
}

TEST(PropertyList, MalformedTextIsRefusedWithAReason)
{
    // Thousands of arrays are opened and none closed. A reader that recursed once per level
    // without a limit could exhaust the stack before it noticed the missing end tags.
    QByteArray deep = "<plist>";
    for (int i = 0; i < 5000; ++i)
        deep += "<array>";
    // Bad scalars stand directly under plist here, so there is no key to drop and the document as
    // a whole must fail. The long integer exceeds even the unsigned 64-bit maximum,
    // 18446744073709551615, and &#1; names a character XML 1.0 forbids even when escaped.
    const QByteArray rows[] = {
        "",
        "not xml at all",
        "<plist></plist>",
        "<dict></dict>",
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>x</string></dict></plist>",
        "<plist><dict><key>a</key><string>x</string>",
        "<plist><integer>12abc</integer></plist>",
        "<plist><integer>99999999999999999999999</integer></plist>",
        "<plist><real>1.2.3</real></plist>",
        "<plist><date>yesterday</date></plist>",
        "<plist><data>!!!</data></plist>",
        "<plist><true>yes</true></plist>",
        "<plist><thing/></plist>",
        "<plist><string>a<b/></string></plist>",
        "<plist><string>a</string><string>b</string></plist>",
        "<plist>text<string>a</string></plist>",
        "<plist><string>a&#1;b</string></plist>",
        deep,
    };
    for (const QByteArray &xml : rows) {
        // A fresh string for each row keeps an earlier row's message from satisfying the check.
        QString error;
        EXPECT_FALSE(PropertyList::read(xml, &error)) << xml.left(80).toStdString();
        EXPECT_FALSE(error.isEmpty()) << xml.left(80).toStdString();
    }
}

TEST(PropertyList, ValuesThatCannotReadBackTheSameAreNotWritten)
{
    // The control characters are not allowed in XML 1.0, a lone surrogate has no UTF-8 form,
    // QPoint has no property-list type, and a default QDateTime is invalid. QPoint follows a good
    // element, so one bad item must refuse the whole list.
    const QVariant rows[] = {
        QStringLiteral("bell\x07"),
        QString(QChar(0xD800)),
        QVariantMap{{QStringLiteral("key\x01"), 1}},
        QVariantList{QStringLiteral("fine"), QPoint(1, 2)},
        QDateTime(),
    };
    for (const QVariant &value : rows) {
        QString error;
        // The bad value sits inside a map, so the failure has to travel out of the nested write
        // and not merely leave the key out.
        EXPECT_FALSE(PropertyList::write(QVariantMap{{"v", value}}, &error))
            << value.toString().toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

// Written by a stock binary property-list writer (Python's plistlib) from the values checked below.
const QByteArray binaryFixture =
    QByteArray::fromHex("62706c6973743030db0102030405060708090a0b0c0d0e111718191a1b1c1d536269675462"
                        "6c6f625f100f637573746f"
                        "6d4c6f636174696f6e735b666f6c64657255736167655f100f686967686c69676874436f6c"
                        "6f75725a686f744b657943"
                        "6f64655f100f686f744b65794d6f6469666965727354687567655f10136c61737443726173"
                        "685265706f72745365656e"
                        "5d706c61794d6f7665536f756e645f101075736546726f6e74446f63756d656e7413ffffff"
                        "fffffffffb430001ffa20f"
                        "105f10102f55736572732f752f50726f6a6574736f1010002f00550073006500720073002f"
                        "0075002f005200e9007300"
                        "75006d00e90073d10f12d21314151655636f756e74586c6173745573656423400c00000000"
                        "00002341d954fc40000000"
                        "5673797374656d102e1118001300000100000000003341c5f45cac80000009080008001f00"
                        "230028003a004600580063"
                        "0075007a0090009e00b100ba00be00c100d400f700fa00ff0105010e011701200127012901"
                        "2c0135013e013f00000000"
                        "00000201000000000000001e00000000000000000000000000000140");

TEST(PropertyList, ReadsBinaryPropertyListsWithEveryType)
{
    QString error;
    const auto root = PropertyList::read(binaryFixture, &error);
    ASSERT_TRUE(root) << error.toStdString();
    // Lookups of absent keys give invalid variants and empty maps, so a value the reader missed
    // shows up as a failed expectation, not a crash.
    const QVariantMap m = root->toMap();
    EXPECT_EQ(m.value("hotKeyCode"), QVariant(qlonglong(46)));
    EXPECT_EQ(m.value("hotKeyModifiers"), QVariant(qlonglong(6144)));
    EXPECT_EQ(m.value("big"), QVariant(qlonglong(-5)));
    // The cast comes before the shift because 1 << 40 would overflow an int.
    EXPECT_EQ(m.value("huge"), QVariant(qlonglong(1) << 40));
    EXPECT_EQ(m.value("customLocations"),
              QVariant(QVariantList{"/Users/u/Projets", QString::fromUtf8("/Users/u/Résumés")}));
    EXPECT_EQ(m.value("useFrontDocument"), QVariant(false));
    EXPECT_EQ(m.value("playMoveSound"), QVariant(true));
    EXPECT_EQ(m.value("highlightColour"), QVariant("system"));
    EXPECT_EQ(m.value("blob"), QVariant(QByteArray("\x00\x01\xff", 3)));
    EXPECT_EQ(m.value("lastCrashReportSeen").toDateTime(),
              QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
    // The keys of this map are paths, and the chained toMap() calls yield empty maps if any level
    // is absent.
    const QVariantMap usage = m.value("folderUsage").toMap().value("/Users/u/Projets").toMap();
    EXPECT_EQ(usage.value("count"), QVariant(3.5));
    EXPECT_EQ(usage.value("lastUsed"), QVariant(1.7e9));
}

TEST(PropertyList, HostileBinaryInputIsRefusedWithoutCrashing)
{
    // Every truncation and every single-byte change of a real file: refused or read, never a
    // crash, a hang or a read out of bounds (the asan preset checks the last).
    for (qsizetype n = 0; n < binaryFixture.size(); ++n)
        PropertyList::read(binaryFixture.left(n));
    // Indexing the copy detaches it from the fixture, so each pass differs from the real file in
    // at most one byte. The results are ignored because some changes still leave a readable file.
    for (qsizetype i = 0; i < binaryFixture.size(); ++i)
        for (char c : {'\x00', '\x0f', '\x7f', '\xff', '\xaf', '\xdf'}) {
            QByteArray mutated = binaryFixture;
            mutated[i] = c;
            PropertyList::read(mutated);
        }
    // Made by hand: an array holding itself, and values shared so often that reading them all
    // would never end.
    auto file = [](const QByteArray &objects, int count, int top) {
        QByteArray out = "bplist00" + objects;
        // The offset table starts right after the objects, at 8 + 3 * count. With 41 objects that
        // is 131, which still fits the single byte the trailer gives it here.
        const int table = out.size();
        // The first object follows the eight-byte "bplist00" header.
        int at = 8;
        QByteArray offsets;
        for (int i = 0; i < count; ++i) { // every object here is 3 bytes long
            offsets += char(at);
            at += 3;
        }
        out += offsets;
        // The trailer's last three fields are eight-byte big-endian numbers, so a small value goes
        // in the last byte of each: 15 for the object count, 23 for the top object, 31 for the
        // table offset. Bytes 6 and 7 set offsets and references to one byte each.
        QByteArray trailer(32, 0);
        trailer[6] = 1;
        trailer[7] = 1;
        trailer[15] = char(count);
        trailer[23] = char(top);
        trailer[31] = char(table);
        return out + trailer;
    };
    QString error;
    // Object 0 is an array of two references, both to object 0.
    EXPECT_FALSE(PropertyList::read(file(QByteArray("\xa2\x00\x00", 3), 1, 0), &error));
    EXPECT_EQ(error, "a container holds itself");
    QByteArray doubling; // object i is an array of object i+1 twice; the last is an empty array
    // Each level doubles the work, so 41 small objects expand to 2^40 copies of the last array.
    // Nothing here contains itself, so the check for cycles can't stop it and the reader must
    // limit how many values it produces.
    for (int i = 0; i < 40; ++i)
        doubling += QByteArray("\xa2") + char(i + 1) + char(i + 1);
    // The two spare bytes keep this object three bytes long, as the offsets assume.
    doubling += QByteArray("\xa0\x00\x00", 3);
    EXPECT_FALSE(PropertyList::read(file(doubling, 41, 0), &error));
    EXPECT_EQ(error, "too many values");
}

TEST(PropertyList, NumbersAreDecimalAndOneBadValueLosesOnlyItsKey)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *element;
        // An invalid QVariant also sets the expected length of the unreadable list: one entry,
        // against none for a value that reads.
        QVariant expected; // invalid: the key reads as absent
    } cases[] = {
        {"<integer>046</integer>", qlonglong(46)},
        {"<integer>08</integer>", qlonglong(8)},
        {"<integer>+5</integer>", qlonglong(5)},
        {"<integer>-0</integer>", qlonglong(0)},
        {"<integer>18446744073709551615</integer>", qulonglong(18446744073709551615ull)},
        {"<integer>0x10</integer>", QVariant()},
        {"<integer>1e3</integer>", QVariant()},
        {"<integer>--1</integer>", QVariant()},
        {"<real>1e400</real>", inf},
        {"<real>-1e400</real>", -inf},
        {"<real>1e-400</real>", 0.0},
        {"<real>2.5</real>", 2.5},
        {"<real>0x1p3</real>", QVariant()},
        {"<real>1,5</real>", QVariant()},
        {"<date>soon</date>", QVariant()},
        {"<array><string>a</string><integer>x</integer></array>", QVariant()},
    };
    for (const Case &c : cases) {
        // The good key comes after the tested one, so finding it proves that the reader skipped
        // the whole bad element and carried on at the right place.
        const QByteArray xml = QByteArray("<plist><dict><key>v</key>") + c.element +
                               "<key>other</key><string>kept</string></dict></plist>";
        QString error;
        QStringList unreadable;
        const auto root = PropertyList::read(xml, &error, &unreadable);
        ASSERT_TRUE(root) << c.element << ": " << error.toStdString();
        const QVariantMap m = root->toMap();
        EXPECT_EQ(m.value("other"), QVariant("kept")) << c.element;
        // Reading 046 as octal would give 38, and 08 would fail. Reals out of range become
        // infinity or zero instead of being refused. One bad integer inside an array loses the
        // whole array, which counts as a single unreadable value.
        EXPECT_EQ(m.value("v"), c.expected) << c.element;
        EXPECT_EQ(m.value("v").typeId(), c.expected.typeId()) << c.element;
        EXPECT_EQ(unreadable.size(), c.expected.isValid() ? 0 : 1) << c.element;
    }
    EXPECT_FALSE(PropertyList::read("<plist><integer>0x10</integer></plist>"))
        << "a bad top-level value leaves nothing to read";
}

} // namespace
