// On-screen texts name this desktop's things, never the platform the product was first made for.

#include "platform/PlatformNames.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformNames, TheFirstPlatformsWordsBecomeThisDesktops)
{
    struct Case
    {
        const char *text;
        const char *shown;
    };
    const Case cases[] = {
        {"Nothing selected in Finder.", "Nothing selected in Files."},
        {"↩ move   ⌘O open   esc", "↩ move   Ctrl+O open   esc"},
        {"⌃⌥M", "Ctrl+Alt+M"},
        {"⇧⌘G", "Ctrl+Shift+G"},
        {"⌥⇧⌃K then ⌘,", "Ctrl+Alt+Shift+K then Ctrl+,"},
        {"macOS is blocking access to this folder.",
         "The system is blocking access to this folder."},
        {"Waiting for macOS — if a permission prompt appeared, click Allow.",
         "Waiting for the system — if a permission prompt appeared, click Allow."},
        {"Open System Settings to allow it.", "Open Settings to allow it."},
        {"Kestrin is ready. macOS asks once.", "Kestrin is ready. The system asks once."},
        {"PathFinder and FinderX stay as they are", "PathFinder and FinderX stay as they are"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlatformNames::onScreen(QString::fromUtf8(c.text), QStringLiteral("Files")),
                  QString::fromUtf8(c.shown))
            << c.text;
}

} // namespace
