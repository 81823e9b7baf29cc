#include "search/Folding.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

struct FoldCase
{
    const char *text;
    const char *folded;
};

TEST(Folding, FoldsCaseAndDiacriticsWithoutLocale)
{
    const FoldCase cases[] = {
        {"Reports", "reports"},
        {"", ""},
        {"Café", "cafe"},                 // precomposed é
        {"Cafe\xcc\x81", "cafe"},         // e + combining acute
        {"CAFÉ", "cafe"},
        {"ΣΟΦΊΑ", "σοφια"},               // Greek capitals, tonos dropped
        {"ς", "σ"},                       // final sigma folds to sigma
        {"Straße", "strasse"},            // full folding: longer than the original
        {"STRAẞE", "strasse"},            // capital sharp s
        {"İstanbul", "istanbul"},         // dotted capital I: the dot is a mark
        {"ısparta", "ısparta"},           // dotless i is a letter of its own
        {"ISPARTA", "isparta"},           // no Turkish locale
        {"ﬁle", "file"},                  // ligature
        {"Ångström", "angstrom"},
        {"日本語", "日本語"},
        {"한국", "한국"},                 // Hangul stays composed
        {"A\xf0\x9d\x90\x80", "a\xf0\x9d\x90\x80"}, // a character beyond the BMP is kept whole
    };
    for (const FoldCase &c : cases) {
        const QString folded = Folding::fold(u(c.text));
        EXPECT_EQ(folded, u(c.folded)) << c.text;
        EXPECT_EQ(Folding::fold(folded), folded) << "not idempotent: " << c.text;
    }
}

TEST(Folding, ScalarOrderPutsSupplementaryCharactersLast)
{
    const QString bmpHigh = QString(QChar(0xFF5E));             // ～
    const QString astral = u("\xf0\x9f\x98\x80");             // U+1F600
    EXPECT_LT(Folding::compareScalars(bmpHigh, astral), 0);  // UTF-16 order would say otherwise
    EXPECT_LT(Folding::compareScalars(u("ab"), u("abc")), 0);
    EXPECT_EQ(Folding::compareScalars(u("ab"), u("ab")), 0);
    EXPECT_GT(Folding::compareScalars(u("b"), u("abc")), 0);
}

} // namespace
