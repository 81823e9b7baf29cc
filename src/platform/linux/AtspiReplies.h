#pragma once
// The shapes of the accessibility bus's replies, decoded once for everything that reads them
// (the adapter in AtspiAccessibility.cpp, the front-window tracker in AtspiActiveWindow.cpp):
// object references and state sets.

#include <QList>
#include <QString>
#include <QVariant>

class QDBusMessage;

namespace platform::atspi {

// An accessible object: its application's bus name and its object path.
struct Ref
{
    QString bus;
    QString path;
    // No object: an empty reference, or the bus's null path.
    bool isNull() const;
};

// An array of references, a(so); empty for anything else.
QList<Ref> refList(const QVariant &v);
// A state set, au: its two 32-bit words as one mask.
quint64 stateMask(const QVariant &v);
// A reply that carries an answer.
bool ok(const QDBusMessage &reply);

} // namespace platform::atspi
