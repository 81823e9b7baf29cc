#include "platform/qt/PropertyList.h"

#include <QDateTime>
#include <QPoint>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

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
    const QDateTime withMs(QDate(1969, 12, 31), QTime(23, 59, 59, 250), Qt::UTC);
    struct Row
    {
        QVariant value;
        QMetaType::Type type;
    };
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
        const QVariant back = roundTrip(QVariantMap{{"v", row.value}}).toMap().value("v");
        EXPECT_EQ(back.typeId(), int(row.type)) << row.value.toString().toStdString();
        EXPECT_EQ(back, row.value) << row.value.toString().toStdString();
    }
    const QVariant nan = roundTrip(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.typeId(), QMetaType::Double);
    EXPECT_TRUE(std::isnan(nan.toDouble()));
    EXPECT_EQ(roundTrip(int(7)), QVariant(qlonglong(7)));
    EXPECT_EQ(roundTrip(QStringList{"a", "b"}), QVariant(QVariantList{"a", "b"}));
}

TEST(PropertyList, ReadsFilesWrittenByOtherToolsWithDtdCommentsAndZones)
{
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
    const QDateTime noon(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(map.value("n"), QVariant(qlonglong(16)));
    EXPECT_EQ(map.value("d").toDateTime(), noon);
    EXPECT_EQ(map.value("plain").toDateTime(), noon);
    EXPECT_EQ(map.value("data").toByteArray(), QByteArray("\0\1\2\3", 4));
    EXPECT_EQ(map.value("empty"), QVariant(QString()));
}

TEST(PropertyList, MalformedTextIsRefusedWithAReason)
{
    QByteArray deep = "<plist>";
    for (int i = 0; i < 5000; ++i)
        deep += "<array>";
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
        QString error;
        EXPECT_FALSE(PropertyList::read(xml, &error)) << xml.left(80).toStdString();
        EXPECT_FALSE(error.isEmpty()) << xml.left(80).toStdString();
    }
}

TEST(PropertyList, ValuesThatCannotReadBackTheSameAreNotWritten)
{
    const QVariant rows[] = {
        QStringLiteral("bell\x07"),
        QString(QChar(0xD800)),
        QVariantMap{{QStringLiteral("key\x01"), 1}},
        QVariantList{QStringLiteral("fine"), QPoint(1, 2)},
        QDateTime(),
    };
    for (const QVariant &value : rows) {
        QString error;
        EXPECT_FALSE(PropertyList::write(QVariantMap{{"v", value}}, &error))
            << value.toString().toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
