#include "updates/VersionComparison.h"

#include <vector>

namespace VersionComparison {

namespace {

struct Part
{
    bool number;
    QString text; // digits without leading zeros, or a word folded to lower case
};

QStringView body(const QString &version)
{
    QStringView v = QStringView(version).trimmed();
    if (v.size() > 1 && (v[0] == u'v' || v[0] == u'V') && v[1].isDigit()) v = v.mid(1);
    return v;
}

std::vector<Part> split(QStringView v)
{
    std::vector<Part> parts;
    qsizetype i = 0;
    while (i < v.size()) {
        const QChar c = v[i];
        if (c.isDigit()) {
            qsizetype j = i;
            while (j < v.size() && v[j].isDigit()) ++j;
            QString digits = v.mid(i, j - i).toString();
            qsizetype zeros = 0;
            while (zeros + 1 < digits.size() && digits[zeros] == u'0') ++zeros;
            parts.push_back({true, digits.mid(zeros)});
            i = j;
        } else if (c.isLetter()) {
            qsizetype j = i;
            while (j < v.size() && v[j].isLetter()) ++j;
            parts.push_back({false, v.mid(i, j - i).toString().toCaseFolded()});
            i = j;
        } else {
            ++i; // separators: ".", "-", "_", "+", blanks
        }
    }
    return parts;
}

int compareNumbers(const QString &a, const QString &b)
{
    // Any length: without leading zeros, the longer number is the larger.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// What the rest of a longer version weighs against the end of a shorter one: a word (a
// pre-release) makes it older, a number other than zero newer.
int restAgainstEnd(const std::vector<Part> &parts, std::size_t from)
{
    for (std::size_t k = from; k < parts.size(); ++k) {
        if (!parts[k].number) return -1;
        if (parts[k].text != QStringLiteral("0")) return 1;
    }
    return 0;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

bool isValid(const QString &version)
{
    const QStringView v = body(version);
    return !v.isEmpty() && v[0].isDigit();
}

int compare(const QString &a, const QString &b)
{
    const bool va = isValid(a), vb = isValid(b);
    if (!va || !vb) return int(va) - int(vb);
    const std::vector<Part> pa = split(body(a)), pb = split(body(b));
    const std::size_t common = std::min(pa.size(), pb.size());
    for (std::size_t k = 0; k < common; ++k) {
        const Part &x = pa[k], &y = pb[k];
        if (x.number != y.number) return x.number ? 1 : -1; // "1.0.1" after "1.0b1"
        const int c = x.number ? compareNumbers(x.text, y.text) : sign(x.text.compare(y.text));
        if (c != 0) return c;
    }
    if (pa.size() > common) return restAgainstEnd(pa, common);
    if (pb.size() > common) return -restAgainstEnd(pb, common);
    return 0;
}

} // namespace VersionComparison
