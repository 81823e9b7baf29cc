/*
 * Encodes and decodes the messages with which a search command hands its work to a running
 * instance, and works out the identity and socket path used for that. A request is a run of
 * NUL-terminated fields, so encodeRequest and parseRequest must agree on their order and number. A
 * reply is one line of text, followed by the raw output when the search was answered. Both carry
 * protocolVersion, and the parsers return nothing when it differs.
 */
#include "cli/SearchHandOver.h"

#include <QFile>
#include <QList>

namespace SearchHandOver {

namespace {

const QByteArray magic = QByteArrayLiteral("kestrin-search");

QByteArray replyHead()
{
    return magic + ' ' + QByteArray::number(protocolVersion) + ' ';
}

QString folderOf(const char *variable, const QString &home, const char *fallback)
{
    // An unset or empty variable fails the slash test too and takes the fallback under home.
    const QString set = qEnvironmentVariable(variable);
    // The XDG rule: a relative value is ignored.
    return set.startsWith(QLatin1Char('/')) ? set : home + QLatin1String(fallback);
}

} // namespace

Identity currentIdentity(const QString &version)
{
    const QString home = qEnvironmentVariable("HOME");
    return {version, home, folderOf("XDG_CONFIG_HOME", home, "/.config"),
            folderOf("XDG_CACHE_HOME", home, "/.cache")};
}

QByteArray encodeRequest(const Request &r)
{
    QByteArray out;
    for (const QByteArray &field :
         {magic, QByteArray::number(protocolVersion), r.identity.version.toUtf8(),
          QFile::encodeName(r.identity.home), QFile::encodeName(r.identity.config),
          QFile::encodeName(r.identity.cache), r.text.toUtf8()}) {
        out += field;
        // The last field gets its NUL as well; parseRequest needs it there to tell a complete
        // request from a cut one.
        out += '\0';
    }
    return out;
}

std::optional<Request> parseRequest(const QByteArray &bytes)
{
    if (bytes.size() > maxRequestBytes || !bytes.endsWith('\0')) return std::nullopt;
    // Without dropping the final NUL, split would yield an eighth, empty field. An empty search
    // text still counts as the seventh.
    const QList<QByteArray> fields = bytes.first(bytes.size() - 1).split('\0');
    if (fields.size() != 7 || fields.at(0) != magic ||
        fields.at(1) != QByteArray::number(protocolVersion))
        return std::nullopt;
    const auto utf8 = [](const QByteArray &b) -> std::optional<QString> {
        const QString s = QString::fromUtf8(b);
        // Text that does not survive the round trip was not UTF-8.
        if (s.toUtf8() != b) return std::nullopt;
        return s;
    };
    const auto version = utf8(fields.at(2));
    const auto text = utf8(fields.at(6));
    if (!version || !text) return std::nullopt;
    return Request{{*version, QFile::decodeName(fields.at(3)), QFile::decodeName(fields.at(4)),
                    QFile::decodeName(fields.at(5))},
                   *text};
}

QByteArray encodeAnswer(const Answer &a)
{
    return replyHead() + "ok " + QByteArray::number(a.exitCode) + '\n' + a.output;
}

QByteArray encodeDecline(const QString &reason)
{
    QByteArray r = reason.toUtf8();
    // The first newline ends the reply's line, so the reason must not bring its own.
    r.replace('\n', ' ');
    return replyHead() + "declined " + r + '\n';
}

std::optional<Answer> parseReply(const QByteArray &bytes)
{
    const QByteArray head = replyHead() + "ok ";
    const qsizetype end = bytes.indexOf('\n');
    if (!bytes.startsWith(head) || end < 0) return std::nullopt;
    bool ok = false;
    // The head holds no newline, so end is never before its length. "ok 0" gives 0, while "ok 0 x"
    // fails the conversion.
    const int code = bytes.mid(head.size(), end - head.size()).toInt(&ok);
    if (!ok || code < 0 || code > 255) return std::nullopt;
    return Answer{code, bytes.mid(end + 1)};
}

QString socketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.startsWith(QLatin1Char('/'))) return {};
    return runtime + QLatin1String("/kestrin/search.sock");
}

} // namespace SearchHandOver
