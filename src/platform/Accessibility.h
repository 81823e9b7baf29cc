#pragma once
// Reading and driving other applications' windows through the accessibility interface.
//
// Elements answer attribute reads by the names the product uses ("AXRole", "AXChildren",
// "AXFocusedWindow", ...). Every failure, timeout, missing attribute or value of an
// unexpected type reads as an absent value; nothing throws. Elements may be used from the
// main thread and from background queues at once; a request blocks for at most the
// element's messaging timeout.

#include <QList>
#include <QString>
#include <memory>
#include <variant>

namespace platform {

class AXElement;
using AXElementRef = std::shared_ptr<AXElement>;

// One attribute value: absent, an element, a text, an integer or a list of elements.
class AXValue
{
public:
    AXValue() = default;
    AXValue(AXElementRef e) : m_v(std::move(e)) {}
    AXValue(QString s) : m_v(std::move(s)) {}
    AXValue(qint64 i) : m_v(i) {}
    AXValue(QList<AXElementRef> l) : m_v(std::move(l)) {}

    bool isAbsent() const { return std::holds_alternative<std::monostate>(m_v); }
    // Each accessor gives the value only when it has that type.
    AXElementRef element() const
    {
        auto p = std::get_if<AXElementRef>(&m_v);
        return p ? *p : nullptr;
    }
    std::optional<QString> string() const
    {
        auto p = std::get_if<QString>(&m_v);
        return p ? std::optional<QString>(*p) : std::nullopt;
    }
    std::optional<qint64> integer() const
    {
        auto p = std::get_if<qint64>(&m_v);
        return p ? std::optional<qint64>(*p) : std::nullopt;
    }
    std::optional<QList<AXElementRef>> elements() const
    {
        auto p = std::get_if<QList<AXElementRef>>(&m_v);
        return p ? std::optional<QList<AXElementRef>>(*p) : std::nullopt;
    }

private:
    std::variant<std::monostate, AXElementRef, QString, qint64, QList<AXElementRef>> m_v;
};

class AXElement
{
public:
    virtual ~AXElement() = default;
    // Later requests on this element give up after this time.
    virtual void setMessagingTimeout(double seconds) = 0;
    virtual AXValue attribute(const QString &name) const = 0;
    // Sets a text attribute ("AXValue" of a text field); false on any failure.
    virtual bool setAttribute(const QString &name, const QString &value) = 0;
    // Performs an action ("AXPress"); false on any failure.
    virtual bool performAction(const QString &action) = 0;
    // Whether both stand for the same interface object.
    virtual bool isEqual(const AXElement &other) const = 0;
};

class Accessibility
{
public:
    virtual ~Accessibility() = default;
    // Whether this process may read and drive other applications.
    virtual bool isTrusted() = 0;
    // Asks the system to grant it (on Linux: turns the accessibility bus on).
    virtual void requestTrust() = 0;
    virtual AXElementRef systemWide() = 0;
    virtual AXElementRef application(qint32 pid) = 0;
};

} // namespace platform
