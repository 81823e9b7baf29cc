#pragma once
// Reads back the activity-log lines written since it was created, without their time stamps.

#include "app/Log.h"

#include <QFile>
#include <QStringList>

namespace fakes {

class LogLines
{
public:
    LogLines()
    {
        Log::flush();
        m_start = QFile(Log::url()).size();
    }
    // Messages that begin with the prefix, in order.
    QStringList lines(const QString &prefix = {}) const
    {
        Log::flush();
        QFile f(Log::url());
        QStringList out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        f.seek(m_start);
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            const QString message = space < 0 ? QString() : line.mid(space + 1);
            if (!message.isEmpty() && message.startsWith(prefix))
                out.append(message);
        }
        return out;
    }

private:
    qint64 m_start = 0;
};

} // namespace fakes
