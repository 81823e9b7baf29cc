#pragma once
// An in-memory defaults store for tests: the standard domain plus any named domains a test
// creates; a domain that was never created cannot be opened, as on the real store.

#include "platform/DefaultsStore.h"

#include <QMap>
#include <map>
#include <mutex>

namespace fakes {

class FakeDomain final : public platform::DefaultsDomain
{
public:
    explicit FakeDomain(QString name) : m_name(std::move(name)) {}
    QString name() const override { return m_name; }
    QVariant object(const QString &key) const override;
    void setObject(const QString &key, const QVariant &value) override;
    QStringList keys() const override;
    // Number of setObject calls so far (writes that store nothing new count too).
    int writes() const;

private:
    QString m_name;
    mutable std::mutex m_mutex; // tests may read and write from several threads
    QVariantMap m_values;
    int m_writes = 0;
};

class FakeDefaults final : public platform::DefaultsStore
{
public:
    static inline const QString standardName = QStringLiteral("app.kestrin.Kestrin");

    FakeDefaults();
    std::shared_ptr<platform::DefaultsDomain> standard() override { return m_standard; }
    std::shared_ptr<platform::DefaultsDomain> domain(const QString &name) override;

    // The standard domain with its fake-only members.
    FakeDomain &values() { return *m_standard; }
    // Makes a named domain exist (empty) and returns it.
    std::shared_ptr<FakeDomain> addDomain(const QString &name);

private:
    std::shared_ptr<FakeDomain> m_standard;
    std::map<QString, std::shared_ptr<FakeDomain>> m_domains;
};

} // namespace fakes
