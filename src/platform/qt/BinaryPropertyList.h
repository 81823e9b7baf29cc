#pragma once
// The binary property-list format ("bplist00"), read only: settings files copied from another
// machine are usually binary. Every value becomes the QVariant type PropertyList gives it.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace BinaryPropertyList {

// Whether the bytes start like a binary property list.
bool looksBinary(const QByteArray &bytes);

// The top-level value, or none (with `error`) when the bytes are not a well-formed binary
// property list. Hostile input never reads out of bounds, loops, or exhausts the stack.
std::optional<QVariant> read(const QByteArray &bytes, QString *error = nullptr);

} // namespace BinaryPropertyList
