#include "platform/linux/AtspiButtonNames.h"

#include <libintl.h>

namespace platform::atspi {

QString withoutMnemonic(const QString &name)
{
    QString text = name.trimmed();
    // "_Cancel Cancel": the mnemonic text and the label, as GTK 4 joins them.
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (space > 0 && text.contains(QLatin1Char('_'))) {
        const QString first = text.left(space), rest = text.mid(space + 1);
        if (withoutMnemonic(first) == rest) return rest;
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((c == QLatin1Char('_') || c == QLatin1Char('&')) && i + 1 < text.size()) {
            if (text.at(i + 1) == c) { // "__" and "&&" are the character itself
                out += c;
                ++i;
            }
            continue;
        }
        out += c;
    }
    return out;
}

const QStringList &cancelNames()
{
    static const QStringList names = [] {
        QStringList out{QStringLiteral("Cancel")};
        // The toolkits' own words for their Cancel button, from their catalogues (the message
        // id is returned unchanged where a catalogue or a translation is missing).
        const struct
        {
            const char *domain, *id;
        } catalogues[] = {{"gtk30", "_Cancel"},
                          {"gtk40", "_Cancel"},
                          {"kconfigwidgets5", "&Cancel"},
                          {"kwidgetsaddons5", "&Cancel"},
                          {"kconfigwidgets6", "&Cancel"}};
        for (const auto &c : catalogues) {
            const QString translated = withoutMnemonic(QString::fromUtf8(dgettext(c.domain, c.id)));
            if (!translated.isEmpty() && !out.contains(translated)) out.append(translated);
        }
        return out;
    }();
    return names;
}

bool isCancelName(const QString &name, const QStringList &names)
{
    const QString label = withoutMnemonic(name);
    return !label.isEmpty() && names.contains(label);
}

} // namespace platform::atspi
