#pragma once
// The Welcome window: built on each show after a close, with a fresh model that polls while
// the window is open; regular mode while shown. One shared instance, main thread only.

#include <QObject>
#include <QPointer>

class QQmlEngine;
#include "settings/SettingsNSWindow.h"
#include "welcome/WelcomeModel.h"

class WelcomeWindowController : public QObject
{
    Q_OBJECT

public:
    static WelcomeWindowController &shared();
    WelcomeWindowController() = default;
    ~WelcomeWindowController() override;

    void show();
    SettingsNSWindow *window() const { return m_window; }
    WelcomeModel *model() const { return m_model; }

private:
    void build();
    void willClose();

    QPointer<SettingsNSWindow> m_window;
    QPointer<WelcomeModel> m_model;
    QQmlEngine *m_engine = nullptr;
};
