/*
 * Reduces text to a form in which case and diacritics no longer count, and orders strings by code
 * point. Pure ASCII text is lower-cased in one pass; other text is decomposed, taken one code
 * point at a time through the multi-character table or else simple folding, freed of nonspacing
 * marks, and composed again if something beyond ASCII came up. The code point reader and the
 * surrogate-aware writer keep characters above U+FFFF whole along the way. No state is kept
 * between calls.
 */
#include "search/Folding.h"

#include <QChar>

#include <algorithm>

namespace Folding {

namespace {

// Full case foldings (status F) of characters that canonical decomposition does not already
// reduce to simply folded pieces; every other full folding falls out of decomposition followed
// by simple folding (for example "İ" becomes "I" + U+0307, then "i" once the mark is dropped).
struct FullFold
{
    char16_t from;
    // Unused places are 0, which the loop in fold skips.
    char16_t to[3];
};

constexpr FullFold fullFolds[] = {
    {0x00DF, {u's', u's', 0}},      // ß
    {0x0149, {0x02BC, u'n', 0}},    // ŉ
    {0x0587, {0x0565, 0x0582, 0}},  // Armenian ech-yiwn
    {0x1E9A, {u'a', 0x02BE, 0}},    // ẚ
    {0x1E9E, {u's', u's', 0}},      // ẞ
    {0xFB00, {u'f', u'f', 0}},      {0xFB01, {u'f', u'i', 0}},     {0xFB02, {u'f', u'l', 0}},
    {0xFB03, {u'f', u'f', u'i'}},   {0xFB04, {u'f', u'f', u'l'}},  {0xFB05, {u's', u't', 0}},
    {0xFB06, {u's', u't', 0}},      {0xFB13, {0x0574, 0x0576, 0}}, {0xFB14, {0x0574, 0x0565, 0}},
    {0xFB15, {0x0574, 0x056B, 0}},  {0xFB16, {0x057E, 0x0576, 0}}, {0xFB17, {0x0574, 0x056D, 0}},
};

const FullFold *fullFold(char32_t c)
{
    // A cheap test that spares ordinary characters the table scan; an entry added outside these
    // values is never found unless the test is widened too.
    if (c != 0x00DF && c != 0x0149 && c != 0x0587 && c != 0x1E9A && c != 0x1E9E &&
        !(c >= 0xFB00 && c <= 0xFB17))
        return nullptr;
    for (const FullFold &f : fullFolds)
        if (f.from == c)
            return &f;
    // Reached for U+FB07 to U+FB12, which lie in the tested range but have no entry.
    return nullptr;
}

void appendCodePoint(QString &out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

} // namespace

char32_t codePointAt(QStringView text, qsizetype i, qsizetype *next)
{
    const char16_t u = text[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        if (next)
            *next = i + 2;
        return QChar::surrogateToUcs4(u, text[i + 1].unicode());
    }
    if (next)
        *next = i + 1;
    return u;
}

bool isLetterOrNumber(char32_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    return QChar::isLetterOrNumber(c);
}

QString fold(QStringView text)
{
    const qsizetype n = text.size();
    const char16_t *p = text.utf16();
    qsizetype i = 0;
    while (i < n && p[i] < 0x80)
        ++i;
    if (i == n) { // ASCII: folding is lower-casing
        QString out(n, Qt::Uninitialized);
        char16_t *o = reinterpret_cast<char16_t *>(out.data());
        for (qsizetype k = 0; k < n; ++k) {
            const char16_t c = p[k];
            o[k] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        }
        return out;
    }

    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size() + 4);
    bool ascii = true;
    const QStringView d(decomposed);
    for (qsizetype k = 0, next = 0; k < d.size(); k = next) {
        const char32_t c = codePointAt(d, k, &next);
        if (const FullFold *f = fullFold(c)) {
            for (char16_t t : f->to)
                if (t)
                    out.append(QChar(t));
            ascii = false;
            continue;
        }
        const char32_t folded = QChar::toCaseFolded(c);
        // The folded character is tested, not the original: U+0345 is a mark but folds to the
        // letter U+03B9, so it stays.
        if (QChar::category(folded) == QChar::Mark_NonSpacing)
            continue;
        if (folded >= 0x80)
            ascii = false;
        appendCodePoint(out, folded);
    }
    // Decomposition also splits Hangul syllables into letters that are not marks; composing joins
    // them again. Pure ASCII has nothing to compose.
    if (!ascii)
        out = out.normalized(QString::NormalizationForm_C);
    return out;
}

int compareScalars(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *x = a.utf16(), *y = b.utf16();
    const auto [px, py] = std::mismatch(x, x + n, y);
    if (px == x + n)
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    // Surrogates (U+D800–DFFF) encode scalars above U+FFFF: they sort after U+E000–FFFF.
    const auto key = [](char16_t c) {
        // Moves U+E000–FFFF down to D800–F7FF and surrogates up to F800–FFFF, so U+FFFD (key F7FD)
        // sorts before the lead unit D83D (key F83D).
        return c >= 0xE000 ? char32_t(c) - 0x800 : (c >= 0xD800 ? char32_t(c) + 0x2000 : c);
    };
    return key(*px) < key(*py) ? -1 : 1;
}

} // namespace Folding
