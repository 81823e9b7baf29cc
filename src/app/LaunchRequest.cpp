#include "app/LaunchRequest.h"

#include <QDir>

namespace LaunchRequest {

namespace {

// The toolkit's command-line options that take the next argument as their value.
bool takesValue(const QString &option)
{
    static const QStringList options = {
        QStringLiteral("-platform"),        QStringLiteral("-platformpluginpath"),
        QStringLiteral("-platformtheme"),   QStringLiteral("-plugin"),
        QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowtitle"),
        QStringLiteral("-qwindowicon"),     QStringLiteral("-display"),
        QStringLiteral("-style"),           QStringLiteral("-stylesheet"),
        QStringLiteral("-session"),         QStringLiteral("-name"),
        QStringLiteral("-title"),           QStringLiteral("-geometry"),
    };
    QString bare = option;
    if (bare.startsWith(QStringLiteral("--"))) bare.remove(0, 1);
    return options.contains(bare);
}

} // namespace

Request parse(const QStringList &arguments, const QString &workingDirectory)
{
    Request request;
    const QDir here(workingDirectory);
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (options && argument == QStringLiteral("--")) {
            options = false;
            request.files = true;
            continue;
        }
        if (options && argument == QStringLiteral("--show-panel")) {
            request.panel = true;
            continue;
        }
        if (options && argument.startsWith(u'-')) {
            if (!argument.contains(u'=') && takesValue(argument)) ++i;
            continue;
        }
        request.files = true;
        if (argument.isEmpty()) continue;
        // Kept as written apart from the directory in front: no "..", link or separator is
        // resolved, so the mover sees the path the file manager gave.
        request.paths.append(QDir::isAbsolutePath(argument) ? argument : here.filePath(argument));
    }
    return request;
}

} // namespace LaunchRequest
