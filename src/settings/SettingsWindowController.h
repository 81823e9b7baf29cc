#pragma once
// The settings window's owner: builds the window on first use, selects a tab, brings it to the
// front in regular mode (a normal window with a taskbar entry) and goes back to accessory mode
// when it closes. One shared instance for the process, main thread only.

#include "settings/SettingsNSWindow.h"
#include "settings/SettingsTab.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QQmlEngine;
class SettingsTabState;
class SettingsVM;

class SettingsWindowController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentTab READ currentTabIdentifier NOTIFY tabChanged)

public:
    static SettingsWindowController &shared();
    SettingsWindowController();
    ~SettingsWindowController() override;

    // Shows the window; a tab asked for, or a window not yet visible, selects that tab (General
    // when none is asked for), so re-showing a visible window keeps the user's tab.
    void show(std::optional<SettingsTab> tab = std::nullopt);
    // The main menu's settings item.
    void showFromMenu() { show(std::nullopt); }

    SettingsNSWindow *window() const { return m_window; }
    SettingsVM &vm() const { return *m_vm; }
    SettingsTabState *tabState() const { return m_tabState; }
    SettingsTab currentTab() const { return m_tab; }
    QString currentTabIdentifier() const;
    // The tab bar's selection; an unknown identifier changes nothing.
    Q_INVOKABLE void select(const QString &identifier);
    void select(SettingsTab tab);

Q_SIGNALS:
    void tabChanged();

private:
    void build();
    void resizeToTab();
    void willClose();

    QPointer<SettingsNSWindow> m_window;
    SettingsVM *m_vm = nullptr;
    SettingsTabState *m_tabState = nullptr;
    QQmlEngine *m_engine = nullptr;
    SettingsTab m_tab = SettingsTab::general;
};
