#pragma once
// Launch at login through the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/app.kestrin.Kestrin.desktop: present and not Hidden=true is on.

#include "platform/LoginItems.h"

namespace platform {

class XdgLoginItems final : public LoginItems
{
public:
    // `folder`: the autostart folder (by default under $XDG_CONFIG_HOME, else ~/.config);
    // `executable`: what the entry starts (by default the running executable).
    explicit XdgLoginItems(QString folder = defaultFolder(),
                           QString executable = runningExecutable());

    static QString defaultFolder();
    static QString runningExecutable();
    QString entryPath() const;
    // The Exec value for a program path, quoted and escaped for a desktop entry.
    static QString execValue(const QString &program);

    Status status() override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;

private:
    QString m_folder;
    QString m_executable;
};

} // namespace platform
