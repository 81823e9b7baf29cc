/*
 * Builds the collator from the default locale, with US English in place of C, then sets case and
 * digit handling on it.
 */
#include "search/Collation.h"

#include <QLocale>

namespace Collation {

QCollator caseInsensitive(bool numeric)
{
    QLocale locale;
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(numeric);
    return collator;
}

} // namespace Collation
