#pragma once
// The XML property-list format, read and written with Qt's XML stream classes. Every type is
// kept: string, integer, real, boolean, date, data, array and dictionary (see DefaultsStore.h
// for the QVariant types each becomes).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace PropertyList {

// The top-level value of a property list, XML or binary ("bplist00"), or none (with `error`
// saying where and why) when the bytes are not a well-formed property list. A value whose text
// is malformed (an integer "0x10", a date "soon") in an otherwise sound XML dictionary leaves
// out only the top-level key that holds it; `unreadable` receives those keys, with why.
std::optional<QVariant> read(const QByteArray &bytes, QString *error = nullptr,
                             QStringList *unreadable = nullptr);

// The property list holding `value`, or none (with `error`) when a value cannot be written so
// that it reads back the same: a type the format lacks, an invalid date, or text holding a
// character XML cannot carry. Nothing is written partially.
std::optional<QByteArray> write(const QVariant &value, QString *error = nullptr);

} // namespace PropertyList
