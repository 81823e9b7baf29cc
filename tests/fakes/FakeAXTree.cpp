/*
 * Answers accessibility calls from an in-memory tree that a test builds with make, set and add.
 * Reads try a computed answer first, then stored values and tree links; writes and actions are
 * logged before their result is chosen.
 */
#include "fakes/FakeAXTree.h"

namespace fakes {

std::shared_ptr<FakeAXElement> FakeAXElement::make(const QString &role, const QString &title,
                                                   const QString &identifier,
                                                   const QString &subrole)
{
    auto e = std::make_shared<FakeAXElement>();
    e->set(QStringLiteral("AXRole"), role);
    if (!title.isEmpty()) e->set(QStringLiteral("AXTitle"), title);
    if (!identifier.isEmpty()) e->set(QStringLiteral("AXIdentifier"), identifier);
    if (!subrole.isEmpty()) e->set(QStringLiteral("AXSubrole"), subrole);
    return e;
}

FakeAXElement &FakeAXElement::set(const QString &name, platform::AXValue value)
{
    m_values.insert(name, std::move(value));
    return *this;
}

std::shared_ptr<FakeAXElement> FakeAXElement::add(std::shared_ptr<FakeAXElement> child)
{
    // The weak link keeps parent and child from owning each other; it stays empty unless a
    // shared_ptr already holds this element.
    child->m_parent = weak_from_this();
    m_children.append(child);
    return child;
}

platform::AXValue FakeAXElement::attribute(const QString &name) const
{
    ++reads;
    if (auto it = computed.find(name); it != computed.end()) return it->second();
    // An AXChildren value stored through set hides the children given to add.
    if (name == QLatin1String("AXChildren"))
        return m_values.contains(name) ? m_values.value(name) : platform::AXValue(m_children);
    if (name == QLatin1String("AXParent")) {
        if (auto p = m_parent.lock()) return platform::AXElementRef(p);
        return m_values.value(name);
    }
    return m_values.value(name);
}

bool FakeAXElement::setAttribute(const QString &name, const QString &value)
{
    valuesSet.append(value);
    // Runs before the refusal check, so refused values are seen too. With acceptsValue true and
    // keepsValue false, the call succeeds but a later read gives the old value.
    if (onSet) onSet(value);
    if (!acceptsValue) return false;
    if (keepsValue) m_values.insert(name, value);
    return true;
}

bool FakeAXElement::performAction(const QString &action)
{
    actions.append(action);
    return onAction ? onAction(action) : true;
}

platform::AXElementRef FakeAccessibility::application(qint32 pid)
{
    return apps.value(pid);
}

} // namespace fakes
