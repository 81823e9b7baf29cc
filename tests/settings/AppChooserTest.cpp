// The "Other App…" window: installed applications by name, searchable, one chosen or none.

#include "settings/AppChooser.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The order matters in two ways: the names are out of sequence, so a sorted result proves a sort,
// and "PCManFM" stands before "PCManFM (second copy)" under the same id, so keeping the first copy
// can be told from keeping the last.
std::vector<platform::InstalledApp> apps()
{
    return {{"org.gnome.Nautilus", "Files", {}},
            {"pcmanfm", "PCManFM", {}},
            {"thunar", "Thunar", {}},
            {"nemo", "<b>Nemo</b> &amp; co", {}},
            {"pcmanfm", "PCManFM (second copy)", {}},
            {"org.kde.dolphin", "dolphin", {}},
            {"ar.files", "مدير الملفات", {}},
            {"cafe", "Café Browser", {}}};
}

// Hidden rows still count in count(), so each row is asked whether it shows; the result keeps the
// list's order.
QStringList shown(const AppChooser &chooser)
{
    QStringList names;
    for (int row = 0; row < chooser.list()->count(); ++row)
        if (!chooser.list()->item(row)->isHidden()) names << chooser.list()->item(row)->text();
    return names;
}

TEST(AppChooser, ListsEachAppOnceByNameAndSearchesNamesAndIds)
{
    AppChooser chooser(apps());
    EXPECT_EQ(shown(chooser),
              (QStringList{"<b>Nemo</b> &amp; co", "Café Browser", "dolphin", "Files", "PCManFM",
                           "Thunar", "مدير الملفات"}))
        << "by name ignoring case, the first copy of an id only, markup kept as text";
    EXPECT_EQ(chooser.windowTitle(), "Choose the app to open folders in");

    // All searches run on one chooser, so each must also bring back rows that the one before it
    // hid. "CAFE" finds "Café Browser", so both case and accents are ignored.
    const std::pair<QString, QStringList> searches[] = {
        {"thu", {"Thunar"}},
        {"CAFE", {"Café Browser"}},
        {"kde", {"dolphin"}}, // by its identifier
        {"café bro", {"Café Browser"}},
        {"<b>", {"<b>Nemo</b> &amp; co"}},
        {"الملفات", {"مدير الملفات"}},
        {"nothing like it", {}},
    };
    for (const auto &[search, names] : searches) {
        chooser.searchField()->setText(search);
        EXPECT_EQ(shown(chooser), names) << search.toStdString();
    }
}

TEST(AppChooser, ReturnsTheChosenAppOnlyWhenConfirmed)
{
    AppChooser chooser(apps());
    EXPECT_FALSE(chooser.chooseButton()->isEnabled()) << "nothing chosen yet";
    chooser.searchField()->setText("thun");
    ASSERT_TRUE(chooser.list()->currentItem()) << "the first match is ready for Return";
    EXPECT_TRUE(chooser.chooseButton()->isEnabled());
    chooser.searchField()->setText("nothing like it");
    EXPECT_FALSE(chooser.chooseButton()->isEnabled()) << "no match, nothing to choose";
    // A match is there when the dialog is cancelled, so chosen() stays empty because of reject()
    // and not for want of a selection.
    chooser.searchField()->setText("dolph");
    chooser.reject();
    EXPECT_FALSE(chooser.chosen()) << "cancelled";

    AppChooser confirmed(apps());
    confirmed.searchField()->setText("dolph");
    confirmed.chooseButton()->click();
    EXPECT_EQ(confirmed.chosen(), QString("org.kde.dolphin"));

    // Accepting with no rows must still give no choice.
    AppChooser empty({});
    EXPECT_EQ(empty.list()->count(), 0);
    empty.accept();
    EXPECT_FALSE(empty.chosen());
}

} // namespace
