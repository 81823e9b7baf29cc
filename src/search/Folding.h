#pragma once
// The one folding used wherever folder names and queries are compared: Unicode case folding and
// removal of diacritics, without locale. Also the scalar-value string order used by the ranking.

#include <QString>
#include <QStringView>

namespace Folding {

// Full case folding plus removal of nonspacing marks after canonical decomposition, composed
// again at the end: "Café" and "CAFE\u0301" both give "cafe", "Straße" gives "strasse", "İ"
// gives "i" while the dotless "ı" stays itself. Idempotent. Pure ASCII takes a fast path.
QString fold(QStringView text);

// Orders two strings by their Unicode scalar values (UTF-16 order differs above U+D7FF).
int compareScalars(QStringView a, QStringView b);

// The code point at index i (a lone surrogate reads as itself) and the index after it.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype *next = nullptr);

// Letters and numbers in the sense of the Unicode general categories L* and N*.
bool isLetterOrNumber(char32_t c);

} // namespace Folding
