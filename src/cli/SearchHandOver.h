#pragma once
// "--search" answered by the running instance: what the command sends it and what comes back.
// The request is plain text fields separated by NUL bytes (no path or argument holds one):
//
//   "kestrin-search" NUL protocol NUL product version NUL home NUL config folder NUL
//   cache folder NUL text NUL
//
// The instance answers only a request from the same build over the same home, settings and
// index cache, so its answer is the one the command would print itself:
//
//   "kestrin-search 1 ok <exit code>\n" then the command's standard output, byte for byte
//   "kestrin-search 1 declined <reason>\n"   the command then searches by itself

#include <QByteArray>
#include <QString>

#include <optional>

namespace SearchHandOver {

constexpr int protocolVersion = 1;
// A request beyond this is refused (a query of a few thousand characters fits).
constexpr qsizetype maxRequestBytes = 16 * 1024;
// How long the command waits for the instance before it searches by itself.
constexpr int answerTimeoutMs = 1000;

// What makes two processes' answers the same.
struct Identity
{
    QString version, home, config, cache;
    bool operator==(const Identity &) const = default;
};

// This process's: the product version given, HOME and the XDG settings and cache folders.
Identity currentIdentity(const QString &version);

struct Request
{
    Identity identity;
    QString text;
};

QByteArray encodeRequest(const Request &request);
// None for anything that is not a well-formed request of this protocol.
std::optional<Request> parseRequest(const QByteArray &bytes);

struct Answer
{
    int exitCode = 0;
    QByteArray output; // the command's standard output
};

QByteArray encodeAnswer(const Answer &answer);
QByteArray encodeDecline(const QString &reason);
// The answer; none when the instance declined, or speaks another protocol, or sent garbage.
std::optional<Answer> parseReply(const QByteArray &bytes);

// The socket the instance serves: "kestrin/search.sock" in XDG_RUNTIME_DIR; empty without one.
QString socketPath();

} // namespace SearchHandOver
