/*
 * Looks up key codes by character against a fake keyboard that counts its translations, so the
 * tests can tell a search from an answer out of the cache. KeyCodes keeps its cache in static
 * state that outlives a test, so the fixture installs the fakes first and then resets it, and
 * resets it again before they go. The last test swaps in a dispatcher that denies being on the
 * main thread, to count the hop there.
 */
#include "hotkey/KeyCodes.h"

#include "fakes/FakeKeyboard.h"
#include "fakes/ScopedServices.h"
#include "fakes/VirtualTime.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class KeyCodesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Services s;
        s.dispatch = &vt;
        s.clock = &vt;
        s.keyboard = &keyboard;
        installed.emplace(s);
        KeyCodes::resetForTesting();
    }
    void TearDown() override
    {
        KeyCodes::resetForTesting();
        installed.reset();
    }

    std::optional<fakes::ScopedServices> installed;
    fakes::VirtualTime vt;
    fakes::FakeKeyboard keyboard;
};

TEST_F(KeyCodesTest, FindsTheKeyAndCachesIt)
{
    EXPECT_EQ(KeyCodes::code("c", 99), 8);
    // One search costs many translations, so the count itself is not checked, only that it stands
    // still afterwards.
    const int searched = keyboard.translations;
    EXPECT_EQ(KeyCodes::code("C", 99), 8) << "upper case finds the lower-case key";
    EXPECT_EQ(KeyCodes::code("c", 99), 8);
    EXPECT_EQ(keyboard.translations, searched) << "later lookups come from the cache";
}

TEST_F(KeyCodesTest, LayoutChangeEmptiesTheCache)
{
    EXPECT_EQ(KeyCodes::code("g", 5), 5);
    // A layout with g on the key that types "i" on US keyboards (as Dvorak has it nearby).
    fakes::FakeKeyboard::Table other = fakes::FakeKeyboard::usLayout();
    other[5] = "ü";
    other[34] = "g";
    keyboard.switchTo(other);
    // A stale cache would still answer 5, and so would a failed search, since 5 is the fallback
    // too. Only a fresh search gives 34.
    EXPECT_EQ(KeyCodes::code("g", 5), 34);
}

TEST_F(KeyCodesTest, FallsBackToTheAsciiLayoutThenToTheGivenCode)
{
    fakes::FakeKeyboard::Table cyrillic;
    // Codes 0 to 49 type U+0430 to U+0461, so neither "a" nor "q" is found in this layout.
    for (quint16 code = 0; code < 50; ++code)
        cyrillic[code] = QString(QChar(0x430 + code));
    keyboard.current = cyrillic;
    // Code 0 is a real key here, not a failure: the fallback 7 was not needed.
    EXPECT_EQ(KeyCodes::code("a", 7), 0) << "from the ASCII-capable layout";

    keyboard.asciiCapable = cyrillic;
    keyboard.translations = 0;
    EXPECT_EQ(KeyCodes::code("q", 12), 12);
    EXPECT_EQ(keyboard.translations, 256) << "both layouts searched, all 128 codes each";
    // A fallback of 3 instead of 12 shows that the failed search was not remembered, and the 256
    // further translations show it was run again.
    EXPECT_EQ(KeyCodes::code("q", 3), 3) << "a fallback is never cached";
    EXPECT_EQ(keyboard.translations, 512);
}

// A dispatcher whose caller is never the main thread: the lookup must hop there.
class OffMainDispatch final : public platform::Dispatch
{
public:
    class Main final : public platform::Queue
    {
    public:
        void async(platform::Task t) override { t(); }
        void sync(platform::Task t) override
        {
            // The task runs inline, so the caller has its result on return and the count gives the
            // number of hops.
            ++syncs;
            t();
        }
        QString label() const override { return "main"; }
        int syncs = 0;
    } mainQueue;
    platform::Queue &main() override { return mainQueue; }
    platform::Queue &global(platform::QoS) override { return mainQueue; }
    std::shared_ptr<platform::Queue> makeSerial(const QString &, platform::QoS) override { return nullptr; }
    platform::WorkItem after(double, platform::Queue &, platform::Task) override { return {}; }
    bool isMainThread() const override { return false; }
};

TEST_F(KeyCodesTest, BackgroundCallersHopToTheMainThread)
{
    OffMainDispatch dispatch;
    platform::services().dispatch = &dispatch;
    EXPECT_EQ(KeyCodes::code("a", 9), 0);
    EXPECT_EQ(dispatch.mainQueue.syncs, 1);
    // The local dispatcher ends with this test, so the fixture's own goes back before TearDown
    // resets KeyCodes.
    platform::services().dispatch = &vt;
}

} // namespace
