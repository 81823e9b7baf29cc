/*
 * Builds clipboard contents for tests and finds the file addresses in them again: files() writes a
 * "text/uri-list" entry, which fileURLs() takes apart.
 */
#include "fakes/FakePasteboard.h"

namespace fakes {

platform::PasteboardSnapshot FakePasteboard::files(const QStringList &paths)
{
    QByteArray list;
    for (const QString &p : paths)
        list += QUrl::fromLocalFile(p).toEncoded() + "\r\n";
    return {platform::PasteboardItem{{{QStringLiteral("text/uri-list"), list},
                                      {QStringLiteral("text/plain"), paths.join(QLatin1Char('\n')).toUtf8()}}}};
}

platform::PasteboardSnapshot FakePasteboard::text(const QString &text)
{
    return {platform::PasteboardItem{{{QStringLiteral("text/plain"), text.toUtf8()}}}};
}

QList<QUrl> FakePasteboard::fileURLs()
{
    if (onCall) onCall("fileURLs");
    QList<QUrl> urls;
    // Splitting at "\n" leaves a "\r" on each address and an empty last piece; trimming deals with
    // both.
    for (const auto &item : items)
        for (const auto &[type, data] : item.types)
            if (type == QLatin1String("text/uri-list"))
                for (const QByteArray &line : data.split('\n'))
                    if (!line.trimmed().isEmpty())
                        urls.append(QUrl::fromEncoded(line.trimmed()));
    return urls;
}

} // namespace fakes
