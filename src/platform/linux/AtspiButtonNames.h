#pragma once
// What a dialog's buttons are called on the accessibility bus. AT-SPI says which button is the
// default one but not which one cancels, so the Cancel button is known by its name: the
// toolkit's own "Cancel" (GTK, Qt, KDE), in the application's language where the toolkit's
// message catalogue has it, with the mnemonic removed.

#include <QString>
#include <QStringList>

namespace platform::atspi {

// The label without its mnemonic: GTK 4 names a button "_Cancel Cancel" (the mnemonic text,
// then the label); GTK 3 "_Cancel" where it does not strip it; Qt and KDE "&Cancel", with "&&"
// standing for a literal "&".
QString withoutMnemonic(const QString &name);

// The names a Cancel button goes by: the English one and the toolkits' translations for the
// current language (gettext catalogues of GTK 3, GTK 4 and KDE's widgets), mnemonics removed.
const QStringList &cancelNames();

// Whether a push button with this accessible name is the dialog's Cancel button.
bool isCancelName(const QString &name, const QStringList &names = cancelNames());

} // namespace platform::atspi
