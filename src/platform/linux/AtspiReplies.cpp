/*
 * Turns the accessibility bus's raw replies into plain values: reference lists, a 64-bit state
 * mask, and whether a reply has content.
 */
#include "platform/linux/AtspiReplies.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace platform::atspi {

bool Ref::isNull() const
{
    return bus.isEmpty() || path.isEmpty() || path == QLatin1String("/org/a11y/atspi/null");
}

QList<Ref> refList(const QVariant &v)
{
    QList<Ref> out;
    if (!v.canConvert<QDBusArgument>()) return out;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentType() != QDBusArgument::ArrayType) return out;
    arg.beginArray();
    while (!arg.atEnd()) {
        QString bus;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> bus >> path;
        arg.endStructure();
        out.append({bus, path.path()});
    }
    arg.endArray();
    return out;
}

quint64 stateMask(const QVariant &v)
{
    QList<uint> words;
    if (v.canConvert<QDBusArgument>())
        v.value<QDBusArgument>() >> words;
    else
        words = qdbus_cast<QList<uint>>(v);
    quint64 mask = 0;
    if (!words.isEmpty()) mask |= words.at(0);
    // The cast comes before the shift, since a 32-bit value cannot be shifted by 32. Bit 7 of the
    // second word lands on 39, stateIsDefault.
    if (words.size() > 1) mask |= quint64(words.at(1)) << 32;
    return mask;
}

bool ok(const QDBusMessage &reply)
{
    // An error reply can carry arguments too (its text), so the type is tested as well.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

} // namespace platform::atspi
