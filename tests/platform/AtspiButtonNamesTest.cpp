#include "platform/linux/AtspiButtonNames.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::atspi;

TEST(AtspiButtonNames, CancelIsKnownByItsNameWithTheMnemonicRemoved)
{
    const struct
    {
        const char *name, *label;
        bool cancel;
    } cases[] = {
        {"_Cancel Cancel", "Cancel", true}, // GTK 4: mnemonic text, then the label
        {"_Cancel", "Cancel", true},        // GTK 3 where the mnemonic stays
        {"Cancel", "Cancel", true},         // GTK 3, Qt and KDE as usually read
        {"&Cancel", "Cancel", true},        // Qt / KDE
        {"C&ancel", "Cancel", true},
        {"  Cancel ", "Cancel", true},
        {"_Open Open", "Open", false},
        {"_Save Save", "Save", false},
        {"Save && Close", "Save & Close", false}, // "&&" is a literal "&"
        {"snake__case", "snake_case", false},
        {"Cancel Download", "Cancel Download", false},
        {"cancel", "cancel", false}, // the toolkits' word, exactly
        {"", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withoutMnemonic(QString::fromUtf8(c.name)), QString::fromUtf8(c.label));
        EXPECT_EQ(isCancelName(QString::fromUtf8(c.name)), c.cancel);
    }
    // Translations count as the toolkit gives them, mnemonic and all.
    const QStringList german{"Cancel", "Abbrechen"};
    EXPECT_TRUE(isCancelName("_Abbrechen Abbrechen", german));
    EXPECT_TRUE(isCancelName("&Abbrechen", german));
    EXPECT_FALSE(isCancelName("Abbrechen", QStringList{"Cancel"}));
    EXPECT_TRUE(cancelNames().contains("Cancel"));
}

} // namespace
