/*
 * Writes the activity log. A message is stamped and flattened to one line on the caller's thread,
 * then handed to a serial queue, whose tasks check the file's size, rotate it if needed and append
 * the bytes. Tasks run in the order they were queued, so lines keep that order and a flush only
 * has to wait for an empty task of its own.
 */
#include "app/Log.h"

#include "platform/Clock.h"
#include "platform/Services.h"
#include "platform/qt/QtDispatch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace Log {

namespace {

bool isTestRun()
{
    // Being set is enough: a variable with an empty value counts too.
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath") ||
           qEnvironmentVariableIsSet("KESTRIN_TEST_RUN");
}

QString chooseUrl()
{
    if (isTestRun()) return QDir::tempPath() + QStringLiteral("/Kestrin-tests.log");
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is ignored like an empty one, since it would make the log's place depend on
    // the working directory.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/kestrin/Kestrin.log");
}

platform::Queue &queue()
{
    // Lives until exit; its destructor lets the lines still queued reach the file.
    static std::shared_ptr<platform::Queue> q =
        platform::makeThreadQueue(QStringLiteral("kestrin.log"));
    return *q;
}

QString stamp()
{
    // Without a clock service the system time is used; either way it is turned to UTC, which the
    // trailing Z states.
    const platform::Clock *clock = platform::services().clock;
    const QDateTime now = clock ? clock->now() : QDateTime::currentDateTimeUtc();
    return now.toUTC().time().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char('Z');
}

void append(const QByteArray &bytes)
{
    const QString path = url();
    // The size is checked before these bytes are added, so the file can pass the limit by one
    // write.
    rotateIfNeeded(path, maxBytes);
    QFile file(path);
    // ExistingOnly makes this fail when the file is missing, as on a first run or just after a
    // rotation; the folder and the file are then created below.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly)) {
        file.write(bytes);
        file.close();
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile fresh(path);
    if (fresh.open(QIODevice::WriteOnly | QIODevice::Truncate)) fresh.write(bytes);
}

} // namespace

QString url()
{
    static const QString path = chooseUrl();
    return path;
}

QString oneLine(const QString &message)
{
    QString out;
    out.reserve(message.size());
    for (const QChar c : message) {
        switch (c.unicode()) {
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case 0x0b:
        case 0x0c:
        case 0x85:
        case 0x2028:
        case 0x2029:
            // Four hex digits padded with zeros: 0x0b gives 000b, 0x2028 gives 2028.
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            break;
        default:
            out += c;
        }
    }
    return out;
}

void write(const QString &message)
{
    // Stamped before queueing, so the time is that of the call and not of the later disk write.
    QString line = stamp();
    line += QLatin1Char(' ');
    line += oneLine(message);
    line += QLatin1Char('\n');
    queue().async([line = std::move(line)] {
        // QString holds UTF-16; a lone surrogate cannot be encoded without loss: drop the line.
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c.isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                return;
        }
        append(line.toUtf8());
    });
}

QString list(const QStringList &items)
{
    QStringList quoted;
    quoted.reserve(items.size());
    for (QString item : items) {
        // Backslashes go first; replaced later, they would double the ones added for quotes,
        // breaks and tabs.
        item.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""))
            .replace(QLatin1Char('\n'), QLatin1String("\\n"))
            .replace(QLatin1Char('\r'), QLatin1String("\\r"))
            .replace(QLatin1Char('\t'), QLatin1String("\\t"));
        // oneLine escapes the separators not replaced above, such as 0x2028.
        quoted.append(QLatin1Char('"') + oneLine(item) + QLatin1Char('"'));
    }
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString list(const QList<QUrl> &files)
{
    QStringList paths;
    paths.reserve(files.size());
    for (const QUrl &url : files)
        paths.append(url.toLocalFile());
    return list(paths);
}

void flush()
{
    queue().sync([] {});
}

void rotateIfNeeded(const QString &path, qint64 max)
{
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0) return;
    // With a limit of 1000000, a file of exactly that size stays and one of 1000001 bytes is
    // rotated.
    if (st.st_size <= max) return;
    const QByteArray rotated = native + ".1";
    ::unlink(rotated.constData());
    ::rename(native.constData(), rotated.constData());
}

} // namespace Log
