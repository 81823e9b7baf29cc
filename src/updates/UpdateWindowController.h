#pragma once
// The update windows: one small window that says a check is under way, then that Kestrin is
// up to date, that an update is available (with its release notes and a button to the
// download page), or that the check failed. Built on first use and kept; main thread only.

#include "updates/UpdaterController.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class QQmlEngine;
class SettingsTabState;
#include "settings/SettingsNSWindow.h"

class UpdateWindowController : public QObject, public UpdateUserDriver
{
    Q_OBJECT
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool hasReleaseNotes READ hasReleaseNotes NOTIFY changed)

public:
    UpdateWindowController();
    ~UpdateWindowController() override;

    // UpdateUserDriver
    void showChecking(std::function<void()> cancel) override;
    void showUpToDate(const QString &version) override;
    void showUpdate(const AppcastItem &item, const QString &currentVersion,
                    std::function<void(UpdateChoice)> reply) override;
    void showError(const QString &message) override;
    void dismiss() override;

    // "checking", "upToDate", "available" or "error".
    QString kind() const { return m_kind; }
    QString version() const { return m_version; }
    QString currentVersion() const { return m_currentVersion; }
    QString detail() const { return m_detail; }
    bool hasReleaseNotes() const { return !m_releaseNotes.isEmpty(); }
    SettingsNSWindow *window() const { return m_window; }

    // The view's buttons: the default one (Download…, OK), the other (Remind Me Later, Cancel)
    // and the release-notes link.
    Q_INVOKABLE void accept();
    Q_INVOKABLE void reject();
    Q_INVOKABLE void openReleaseNotes();

Q_SIGNALS:
    void changed();

private:
    void show(const QString &kind);
    void build();
    void willClose();
    void answer(UpdateChoice choice);

    QString m_kind;
    QString m_version, m_currentVersion, m_detail;
    QUrl m_releaseNotes;
    std::function<void()> m_cancel;
    std::function<void(UpdateChoice)> m_reply;
    QPointer<SettingsNSWindow> m_window;
    QQmlEngine *m_engine = nullptr;
    SettingsTabState *m_texts = nullptr;
    bool m_closing = false;
};
