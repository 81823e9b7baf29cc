#pragma once
// The XML property-list format, read and written with Qt's XML stream classes. Every type is
// kept: string, integer, real, boolean, date, data, array and dictionary (see DefaultsStore.h
// for the QVariant types each becomes).

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace PropertyList {

// The top-level value of a property list, or none (with `error` saying where and why) when the
// text is not a well-formed property list.
std::optional<QVariant> read(const QByteArray &xml, QString *error = nullptr);

// The property list holding `value`, or none (with `error`) when a value cannot be written so
// that it reads back the same: a type the format lacks, an invalid date, or text holding a
// character XML cannot carry. Nothing is written partially.
std::optional<QByteArray> write(const QVariant &value, QString *error = nullptr);

} // namespace PropertyList
