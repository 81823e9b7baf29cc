/*
 * Folding works on a copy that is lower-cased byte by byte and given up for the full Unicode
 * folding once a non-ASCII byte turns up. The validity check is separate: foldName does not call
 * it, and malformed input still gets a folded result.
 */
#include "platform/folderindex/NameFolding.h"

#include "search/Folding.h"

#include <QString>

namespace folderindex {

std::string foldName(std::string_view utf8)
{
    std::string out(utf8);
    for (char &c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            // The one shared folding, so the index and the search can never disagree.
            const QByteArray folded =
                Folding::fold(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))).toUtf8();
            // The whole input is folded afresh, so the bytes already lower-cased in `out` are
            // dropped.
            return std::string(folded.constData(), std::size_t(folded.size()));
        }
        if (u >= 'A' && u <= 'Z')
            c = char(u + ('a' - 'A'));
    }
    return out;
}

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text fails here, before the loop below could read
        // past it.
        if (i + std::size_t(len) > n)
            return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((cc & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += std::size_t(len);
    }
    return true;
}

} // namespace folderindex
