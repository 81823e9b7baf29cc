#pragma once
// The desktop's appearance on Linux: the Settings portal (read once at start without waiting,
// then followed by its SettingChanged signal), falling back to GTK's settings.ini (gtk-4.0,
// gtk-3.0) and KDE's kdeglobals, which are watched for changes. With none of them: light, no
// increase contrast, no reduced motion, no accent. Main thread only.

#include "platform/Appearance.h"
#include "platform/linux/DesktopSettings.h"

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QFileSystemWatcher;

namespace platform {

class DesktopAppearance final : public QObject, public Appearance
{
    Q_OBJECT
public:
    struct Options
    {
        QString configHome; // empty: $XDG_CONFIG_HOME, else ~/.config
        bool usePortal = true;
        QString busAddress; // empty: the session bus
        int portalTimeoutMs = 1500;
    };

    DesktopAppearance();
    explicit DesktopAppearance(Options options);
    ~DesktopAppearance() override;

    AppearanceState current() override { return m_state; }
    void observe(std::function<void()> onChange) override;

    // $XDG_CONFIG_HOME, else ~/.config.
    static QString defaultConfigHome();
    // What GTK 4's, GTK 3's and KDE's settings files say, in that order.
    static std::vector<DesktopSettings> readFiles(const QString &configHome);

    // The desktop's icon theme name; empty when no source names one.
    QString iconTheme() const { return m_merged.iconTheme.value_or(QString()); }
    // Called after the icon theme name changed.
    void observeIconTheme(std::function<void(const QString &)> onChange);

    // Reads the settings files again (the watcher calls it).
    void reload();
    // Takes portal values by "namespace/key" (an answer or a SettingChanged signal).
    void applyPortal(const QVariantMap &values);

public Q_SLOTS:
    // The portal's SettingChanged signal (QtDBus delivers only to public slots).
    void onSettingChanged(const QDBusMessage &message);

private:
    void readPortal();
    void watchFiles();
    void recompute();

    Options m_options;
    QVariantMap m_portalValues;
    std::vector<DesktopSettings> m_files;
    DesktopSettings m_merged;
    AppearanceState m_state;
    std::vector<std::function<void()>> m_observers;
    std::vector<std::function<void(const QString &)>> m_iconObservers;
    QFileSystemWatcher *m_watcher = nullptr;
    QString m_connectionName;
};

} // namespace platform
