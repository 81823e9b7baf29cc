#pragma once
// The user-defaults domains: typed property-list values under string keys.
//
// Values are QVariants of the property-list types: QString, qlonglong (integer), double (real),
// bool, QDateTime (date), QByteArray (data), QVariantList (array) and QVariantMap (dictionary).

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace platform {

class DefaultsDomain
{
public:
    virtual ~DefaultsDomain() = default;
    virtual QString name() const = 0;
    // The stored value, or an invalid QVariant when the key is absent.
    virtual QVariant object(const QString &key) const = 0;
    // Stores the value; an invalid QVariant removes the key.
    virtual void setObject(const QString &key, const QVariant &value) = 0;
    void remove(const QString &key) { setObject(key, QVariant()); }
    // Every key currently stored.
    virtual QStringList keys() const = 0;
    // False while the domain's store exists but cannot be read (unparseable, unreadable): it
    // then reads as empty, which is not the same as holding nothing.
    virtual bool isReadable() const { return true; }

    // Typed reads, as the platform's defaults object gives them: absent when the stored value
    // is missing or of another type.
    std::optional<QString> string(const QString &key) const;
    std::optional<QStringList> stringArray(const QString &key) const; // every element a string
    std::optional<QVariantList> array(const QString &key) const;
    std::optional<QVariantMap> dictionary(const QString &key) const;
    // A boolean; a missing or non-boolean value reads as false.
    bool boolean(const QString &key) const;
    void setBool(const QString &key, bool value) { setObject(key, QVariant(value)); }
};

class DefaultsStore
{
public:
    virtual ~DefaultsStore() = default;
    // The application's own domain.
    virtual std::shared_ptr<DefaultsDomain> standard() = 0;
    // Another domain by name, or none when it cannot be opened (it does not exist).
    virtual std::shared_ptr<DefaultsDomain> domain(const QString &name) = 0;
};

// Whether a QVariant holds a property-list number (integer or real, not a boolean).
bool isNumber(const QVariant &value);

} // namespace platform
