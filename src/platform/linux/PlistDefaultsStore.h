#pragma once
// The defaults domains as files: one XML property list per domain in $XDG_CONFIG_HOME
// ("app.kestrin.Kestrin.plist"), re-read when the file changes on disk and written under a
// lock file by atomic rename, so that several processes can share a domain without losing
// each other's writes.

#include "platform/DefaultsStore.h"

#include <map>
#include <mutex>

namespace platform {

class PlistDefaultsStore final : public DefaultsStore
{
public:
    static inline const QString standardName = QStringLiteral("app.kestrin.Kestrin");

    // `folder` holds the files; by default $XDG_CONFIG_HOME, else ~/.config.
    explicit PlistDefaultsStore(QString folder = configFolder());
    ~PlistDefaultsStore() override;

    static QString configFolder();
    // The file that holds a domain.
    QString pathFor(const QString &name) const;

    std::shared_ptr<DefaultsDomain> standard() override;
    // Only a domain whose file exists can be opened; names that are not a plain file name
    // ("../x", "a/b") never open.
    std::shared_ptr<DefaultsDomain> domain(const QString &name) override;

private:
    std::shared_ptr<DefaultsDomain> open(const QString &name);

    QString m_folder;
    std::mutex m_mutex; // domains are opened from any thread
    std::map<QString, std::shared_ptr<DefaultsDomain>> m_domains;
};

} // namespace platform
