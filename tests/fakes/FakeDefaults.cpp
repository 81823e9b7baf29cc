/*
 * Keeps settings domains in memory behind a mutex, with the standard one made up front and others
 * found only after addDomain.
 */
#include "fakes/FakeDefaults.h"

namespace fakes {

QVariant FakeDomain::object(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

void FakeDomain::setObject(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    // Removals and rewrites of an equal value count as well.
    ++m_writes;
    if (value.isValid())
        m_values.insert(key, value);
    else
        m_values.remove(key);
}

QStringList FakeDomain::keys() const
{
    std::lock_guard lock(m_mutex);
    return m_values.keys();
}

int FakeDomain::writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

FakeDefaults::FakeDefaults() : m_standard(std::make_shared<FakeDomain>(standardName)) {}

std::shared_ptr<platform::DefaultsDomain> FakeDefaults::domain(const QString &name)
{
    if (name == standardName) return m_standard;
    // Uses find because operator[] would create an entry for an unknown name, which must give
    // null.
    auto it = m_domains.find(name);
    if (it == m_domains.end()) return nullptr;
    return it->second;
}

std::shared_ptr<FakeDomain> FakeDefaults::addDomain(const QString &name)
{
    // Adding a name again returns the existing domain with its values.
    auto &slot = m_domains[name];
    if (!slot) slot = std::make_shared<FakeDomain>(name);
    return slot;
}

} // namespace fakes
