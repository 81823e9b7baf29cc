#pragma once
// A Save or Open dialog found in front: which process shows it and whether it saves.

#include <QString>
#include <QtGlobal>

struct DialogTarget
{
    qint32 pid = 0;
    QString appName; // the application's localised name, or "app"
    bool isSave = false;
    quint32 window = 0; // the dialog's top-level window when known: where the jump's keys go

    bool operator==(const DialogTarget &) const = default;
    // DialogTarget(pid: 321, appName: "Preview", isSave: true); the window is not part of it
    QString description() const
    {
        return QStringLiteral("DialogTarget(pid: %1, appName: \"%2\", isSave: %3)")
            .arg(pid)
            .arg(appName, isSave ? QStringLiteral("true") : QStringLiteral("false"));
    }
};
