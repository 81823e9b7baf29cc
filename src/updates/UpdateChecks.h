#pragma once
// The settings window's Updates section: the automatic-check switch's state, read from the
// updater once when the window's views are made, the version it shows and "Check Now".
// Main thread only.

#include <QObject>
#include <QString>

class UpdateChecks : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool automatic READ automatic WRITE setAutomatic NOTIFY changed)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    explicit UpdateChecks(QObject *parent = nullptr);

    bool automatic() const { return m_automatic; }
    void setAutomatic(bool on);
    // "Kestrin " + the short version, "?" when the build has none.
    static QString versionText(const QString &shortVersion);
    QString version() const;
    Q_INVOKABLE void checkNow();

Q_SIGNALS:
    void changed();

private:
    bool m_automatic;
};
