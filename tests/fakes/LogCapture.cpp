/*
 * Empties the activity log by deleting its file, and reads back what was logged afterwards,
 * flushing the log before either step.
 */
#include "fakes/LogCapture.h"

#include "app/Log.h"

#include <QFile>

namespace fakes {

void LogCapture::start()
{
    Log::flush();
    QFile::remove(Log::url());
}

QStringList LogCapture::lines() const
{
    Log::flush();
    QFile file(Log::url());
    QStringList out;
    // No file, as after start() with nothing logged, means no lines.
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out.append(line.section(QLatin1Char(' '), 1)); // drop "HH:mm:ss.zzzZ "
    return out;
}

} // namespace fakes
