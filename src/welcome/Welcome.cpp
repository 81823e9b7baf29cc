#include "welcome/Welcome.h"

namespace Welcome {

QStringList keycaps(const QString &hotkeyText)
{
    static const QStringList modifiers{QStringLiteral("Ctrl"), QStringLiteral("Alt"),
                                       QStringLiteral("Shift"), QStringLiteral("Super")};
    QStringList caps;
    QString rest = hotkeyText;
    for (;;) {
        const qsizetype plus = rest.indexOf(u'+');
        // A key named "+" itself ends the walk: "Ctrl++" gives Ctrl and +.
        if (plus <= 0 || !modifiers.contains(rest.left(plus))) break;
        caps.append(rest.left(plus));
        rest = rest.mid(plus + 1);
    }
    if (!rest.isEmpty()) caps.append(rest);
    return caps;
}

} // namespace Welcome
