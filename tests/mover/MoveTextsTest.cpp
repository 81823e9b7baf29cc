/*
 * Pins the wording the user reads after a move and when a name is already taken, and how the
 * buttons of the clash question turn into an answer. The text functions are pure and run through
 * tables. The resolver is run with a fake asker that writes to the same event list as the callback
 * ending the wait, so the order of the two can be compared.
 */
#include "mover/ClashQuestion.h"
#include "mover/MoveConfirmation.h"

#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

namespace {

TEST(MoveConfirmation, Table)
{
    // The letter e and a combining accent: 28 of these are 56 UTF-16 units but count as 28
    // characters, so the name stays whole.
    const QString e = QString::fromUtf8("e\u0301"); // one character written as two code points
    // Cutting by code units could split a flag in two. Counted as characters, 29 of them lose two
    // and keep 14 in front and 13 behind.
    const QString flag = QString::fromUtf8("🇩🇪");   // one character, four UTF-16 units
    const QString name28 = QString(28, QLatin1Char('a'));
    // One character over the limit: the first 14 and the last 13 stay, and "op" gives way to the
    // ellipsis.
    const QString name29 = QStringLiteral("abcdefghijklmnopqrstuvwxyzABC");
    struct Case
    {
        QStringList moved;
        int total;
        QString folder, expected;
    } cases[] = {
        {{"a", "b", "c"}, 3, "Invoices", "Moved 3 files to Invoices"},
        {{"Report.pdf"}, 1, "Invoices", "Moved “Report.pdf” to Invoices"},
        {{"a", "b"}, 3, "Invoices", "Moved 2 of 3 files to Invoices"},
        {{"a"}, 2, "Invoices", "Moved 1 of 2 files to Invoices"},
        {{"a"}, 1, name28, "Moved “a” to " + name28},
        {{"a"}, 1, name29, "Moved “a” to abcdefghijklmn…qrstuvwxyzABC"},
        {{name29}, 1, "F", "Moved “abcdefghijklmn…qrstuvwxyzABC” to F"},
        // counted in user-perceived characters: 28 of them stay whole however many code units
        {{"a"}, 1, e.repeated(28), "Moved “a” to " + e.repeated(28)},
        {{"a"},
         1,
         flag.repeated(29),
         "Moved “a” to " + flag.repeated(14) + "…" + flag.repeated(13)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MoveConfirmation::text(c.moved, c.total, c.folder), c.expected)
            << c.expected.toStdString();
}

// The button's index picks the choice, and an index of -1, which is no button, falls to keeping
// both, the choice that destroys nothing. The tick for all items counts only when several are
// being moved: with one item it is dropped even if checked.
TEST(ClashQuestion, TextsAndAnswers)
{
    EXPECT_EQ(ClashQuestion::messageText(QUrl::fromLocalFile("/home/u/Invoices/Report.pdf")),
              "“Report.pdf” already exists in “Invoices”");
    EXPECT_EQ(ClashQuestion::informativeText(),
              "What would you like to do with the file you are moving?");
    EXPECT_EQ(ClashQuestion::buttonTitles(), (QStringList{"Keep Both", "Replace", "Skip"}));
    EXPECT_EQ(ClashQuestion::suppressionTitle(), "Apply to all");
    struct Case
    {
        int button;
        bool multiple, checked;
        ClashAnswer expected;
    } cases[] = {
        {0, false, false, {ClashChoice::keepBoth, false}},
        {1, false, false, {ClashChoice::replace, false}},
        {2, false, true, {ClashChoice::skip, false}},
        {2, true, true, {ClashChoice::skip, true}},
        {1, true, false, {ClashChoice::replace, false}},
        {-1, true, true, {ClashChoice::keepBoth, true}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClashQuestion::answer(c.button, c.multiple, c.checked), c.expected) << c.button;
}

TEST(ClashQuestion, ResolverEndsTheWaitOnTheMainQueueBeforeAsking)
{
    fakes::VirtualTime vt;
    fakes::ScopedServices installed([&](platform::Services &set) { set.dispatch = &vt; });

    struct Asker : ClashAsker
    {
        // Points to the test's list, which the callback that ends the wait fills too.
        QStringList *events;
        ClashAnswer askClash(const QUrl &target, bool multiple) override
        {
            // A true flag is written as 1, so the recorded text also shows that it was passed on.
            events->append(QStringLiteral("ask %1 %2").arg(target.fileName()).arg(multiple));
            return {ClashChoice::replace, true};
        }
    };
    QStringList events;
    Asker asker;
    asker.events = &events;
    const auto resolve =
        ClashQuestion::mainThreadResolver(asker, true, [&] { events.append("endWaiting"); });
    // The asker's answer comes back unchanged, with its tick for all items, and directly from the
    // call, without draining the virtual clock.
    EXPECT_EQ(resolve(QUrl::fromLocalFile("/d/x.txt")), (ClashAnswer{ClashChoice::replace, true}));
    EXPECT_EQ(events, (QStringList{"endWaiting", "ask x.txt 1"}));
}

} // namespace
