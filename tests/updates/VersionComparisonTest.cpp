// Version order of update feeds: numbers as numbers, trailing zeros, pre-release words,
// separators and texts that are no version at all.

#include "updates/VersionComparison.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char *a;
    const char *b;
    int order; // sign of compare(a, b)
};

int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(VersionComparisonTest, OrdersVersionsAsPeopleRead)
{
    const Case cases[] = {
        {"1.0", "1.0", 0},
        {"1.10", "1.9", 1},          // numbers, not text
        {"1.0", "1.0.0", 0},         // trailing zeros do not count
        {"1.0.1", "1.0", 1},
        {"01.2", "1.2", 0},          // leading zeros do not count
        {"2.0b1", "2.0", -1},        // a pre-release comes before its release
        {"2.0-rc1", "2.0", -1},
        {"2.0.0b1", "2.0", -1},
        {"2.0b2", "2.0b1", 1},
        {"2.0beta", "2.0alpha", 1},
        {"2.0rc1", "2.0beta3", 1},
        {"1.0.1", "1.0b1", 1},       // a number after a word
        {"v2.1", "2.1", 0},
        {"2.1 ", "2.1", 0},
        {"123456789012345678901234567890", "123456789012345678901234567889", 1}, // beyond 64 bits
        {"0.1.0", "0.2", -1},
        {"", "0.1", -1},             // no version is older than any
        {"beta", "0.0.1", -1},
        {"", "beta", 0},
    };
    for (const Case &c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(sign(VersionComparison::compare(a, b)), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(VersionComparison::compare(b, a)), -c.order) << c.b << " vs " << c.a;
    }
}

} // namespace
