/*
 * Feeds AT-SPI key binding strings in GTK and Qt notation to menuShortcut and compares the key and
 * modifier bits, or nullopt when no shortcut can be read.
 */
#include "platform/linux/AtspiAccessibility.h"

#include <gtest/gtest.h>

using platform::AtspiAccessibility;

TEST(AtspiMenuShortcut, KeyBindingsOfGtkAndQtReadAsTheProductsShortcut)
{
    using S = AtspiAccessibility::MenuShortcut;
    struct Row
    {
        const char *binding;
        // Ctrl adds no bit, but its absence adds 8: Alt+F4 gives 2 | 8, while Meta+Ctrl+Q gives
        // just 4.
        std::optional<S> expected;
    } rows[] = {
        {"c;<Alt>e:c;<Control>c", S{"C", 0}}, // GTK: Ctrl stands for Command
        {";;<Primary><Shift>c", S{"C", 1}},   // Shift-Command-C is not Copy
        {"Ctrl+C", S{"C", 0}},                // Qt
        {"Ctrl+Shift+C", S{"C", 1}},
        {"Alt+F4", S{"F4", 2 | 8}}, // no Command
        {"Meta+Ctrl+Q", S{"Q", 4}},
        {"Ctrl++", S{"+", 0}},
        {"x;<Alt>e:x;", std::nullopt}, // a mnemonic but no shortcut
        {"", std::nullopt},
        {"<Control", std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(AtspiAccessibility::menuShortcut(QLatin1String(row.binding)), row.expected)
            << row.binding;
}
