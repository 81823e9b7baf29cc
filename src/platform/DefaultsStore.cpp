/*
 * Implements the typed reads on top of the domain's virtual object() lookup. Each checks the
 * stored type exactly before converting, because QVariant would otherwise coerce values: an
 * integer 5 would read as the string "5". A missing key gives an invalid variant, which fails the
 * same check.
 */
#include "platform/DefaultsStore.h"

namespace platform {

bool isNumber(const QVariant &value)
{
    // Bool is left out, although QVariant could convert it to a number.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

std::optional<QString> DefaultsDomain::string(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> DefaultsDomain::stringArray(const QString &key) const
{
    const auto list = array(key);
    if (!list)
        return std::nullopt;
    QStringList out;
    out.reserve(list->size());
    for (const QVariant &element : *list) {
        // One element of another type makes the whole array absent, not shortened; an empty array
        // gives an empty list.
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(element.toString());
    }
    return out;
}

std::optional<QVariantList> DefaultsDomain::array(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return v.toList();
}

std::optional<QVariantMap> DefaultsDomain::dictionary(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

bool DefaultsDomain::boolean(const QString &key) const
{
    const QVariant v = object(key);
    // A stored integer 1 reads as false, since only a real boolean passes.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

} // namespace platform
