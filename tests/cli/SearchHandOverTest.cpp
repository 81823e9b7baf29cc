// What "--search" sends the running instance and what it accepts back.
#include "cli/SearchHandOver.h"

#include <gtest/gtest.h>

using namespace SearchHandOver;

TEST(SearchHandOver, requestsSurviveTheTripAndAnythingElseIsNoRequest)
{
    // The fields end in NUL bytes, so accents, a line feed and a tab inside them need to come back
    // unchanged.
    const Request r{{"1.2", "/home/ada", "/home/ada/.config", "/c/é"}, "Résumé 2024\n\ttab"};
    const QByteArray good = encodeRequest(r);
    const auto back = parseRequest(good);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->identity, r.identity);
    EXPECT_EQ(back->text, r.text);
    // An empty search text is a valid field, not a missing one.
    EXPECT_EQ(parseRequest(encodeRequest({r.identity, ""}))->text, "");

    // The length of 9 is given because the text holds NUL bytes: 7 for "search" with its NUL, 2
    // for the digit with its own. The literal is split because "\01" would be read as one octal
    // escape.
    QByteArray otherProtocol = good;
    otherProtocol.replace(QByteArray("search\0"
                                     "1\0",
                                     9),
                          QByteArray("search\0"
                                     "2\0",
                                     9));
    // The bad bytes go before the closing NUL, so the field count stays right and the encoding
    // alone is wrong.
    QByteArray badUtf8 = good;
    badUtf8.insert(badUtf8.size() - 1, "\xff\xfe");
    const QByteArray cases[] = {
        {},
        "GET / HTTP/1.0\r\n\r\n",
        good.chopped(1),                 // no closing NUL
        good + QByteArray("x\0", 2),     // a field too many
        good.first(good.indexOf("/c/")), // fields missing
        otherProtocol,
        badUtf8,
        good.chopped(1) + QByteArray(maxRequestBytes, 'a') + '\0', // too large
    };
    for (const QByteArray &c : cases)
        EXPECT_FALSE(parseRequest(c)) << c.left(60).toStdString();
}

TEST(SearchHandOver, onlyAnAnswerOfThisProtocolIsTaken)
{
    const Answer a{0, "/h/New\n    /h/New/new\n(2 results)\n"};
    const auto back = parseReply(encodeAnswer(a));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->exitCode, 0);
    EXPECT_EQ(back->output, a.output);
    // A non-zero exit code with no output is still an answer.
    EXPECT_EQ(parseReply(encodeAnswer({3, {}}))->exitCode, 3);

    // Besides a decline and empty input, these have another protocol number, an exit code that is
    // no number, no line feed after the header, and 300, which is above the 255 a process can exit
    // with.
    for (const QByteArray &c : {encodeDecline("index not ready"), QByteArray(),
                                QByteArray("kestrin-search 0 ok 0\n(1 results)\n"),
                                QByteArray("kestrin-search 1 ok zero\nx\n"),
                                QByteArray("kestrin-search 1 ok 0"), // cut short
                                QByteArray("kestrin-search 1 ok 300\n")})
        EXPECT_FALSE(parseReply(c)) << c.toStdString();
}
