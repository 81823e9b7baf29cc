/*
 * Gathers evidence about one window element by element, then turns it into a verdict through three
 * rules tried in a fixed order. A tree walk feeds elements to collect, which only adds to the
 * Signals it is given; classify reads the finished set, and explain puts the same decision into
 * words. The two root button flags are not set by collect, so they must be filled in before
 * classify for the first rule to apply.
 */
#include "dialogjump/PanelClassifier.h"

#include <QStringList>

namespace PanelClassifier {

const QSet<QString> &confirmTitles()
{
    static const QSet<QString> titles = {
        QStringLiteral("Save"),   QStringLiteral("Open"),   QStringLiteral("Choose"),
        QStringLiteral("Upload"), QStringLiteral("Select"), QStringLiteral("Export"),
        QStringLiteral("Insert"), QStringLiteral("Attach"),
    };
    return titles;
}

// The exact set is needed for "save-panel", "open-panel" and "saveassheet", which contain neither
// substring; a longer name such as "NSOpenPanel-1" matches through "openpanel".
bool isPanelIdentifier(const QString &identifier)
{
    static const QSet<QString> exact = {
        QStringLiteral("save-panel"),  QStringLiteral("open-panel"),  QStringLiteral("nssavepanel"),
        QStringLiteral("nsopenpanel"), QStringLiteral("saveassheet"),
    };
    const QString lower = identifier.toLower();
    return exact.contains(lower) || lower.contains(QLatin1String("savepanel")) ||
           lower.contains(QLatin1String("openpanel"));
}

void collect(const Info &info, Signals &signals)
{
    if (isPanelIdentifier(info.identifier)) signals.hasPanelID = true;
    const QString &role = info.role;
    if (role == QLatin1String("AXBrowser") || role == QLatin1String("AXOutline")) {
        signals.hasBrowser = true;
    } else if (role == QLatin1String("AXTextField") || role == QLatin1String("AXComboBox")) {
        // Both tests are needed, and both are case-sensitive: "saveAsNameTextField" does not
        // contain "NameField".
        if (info.identifier.contains(QLatin1String("saveAsNameTextField")) ||
            info.identifier.contains(QLatin1String("NameField")))
            signals.hasNameFieldID = true;
        if (info.subrole != QLatin1String("AXSearchField") &&
            info.subrole != QLatin1String("AXSecureTextField"))
            signals.hasPlainTextField = true;
    } else if (role == QLatin1String("AXButton")) {
        if (info.title == QLatin1String("Cancel")) signals.hasCancelTitle = true;
        // The first match is kept, so in a breadth-first walk the button nearest the root decides:
        // "Select" met before "Save" stays, and later reads as Open.
        if (!signals.confirmTitle && confirmTitles().contains(info.title))
            signals.confirmTitle = info.title;
    }
}

std::optional<bool> classify(const Signals &s)
{
    // Without a confirm title, a plain text field means Save. With one, the title alone counts:
    // "Choose" beside a text field still gives Open.
    const auto byTitle = [&]() -> std::optional<bool> {
        if (!s.confirmTitle) return s.hasPlainTextField;
        return *s.confirmTitle == QLatin1String("Save") ||
               *s.confirmTitle == QLatin1String("Export");
    };
    const bool rootButtons = s.rootHasDefaultButton && s.rootHasCancelButton;
    const bool browserAndCancel = s.hasBrowser && s.hasCancelTitle;

    // Ordinary message boxes have default and cancel buttons too, so these alone prove nothing: a
    // panel id or a browser must back them up.
    if (rootButtons && !browserAndCancel) {
        if (s.hasNameFieldID)
            return (s.hasPanelID || s.hasBrowser) ? std::optional<bool>(true) : std::nullopt;
        if (!s.hasPanelID && !s.hasBrowser) return std::nullopt;
        return byTitle();
    }
    if (browserAndCancel) {
        // A browser with "Cancel" needs one more sign. rootButtons can be true here, because the
        // branch above steps aside when both combinations are present.
        const bool support = s.confirmTitle.has_value() || s.hasPanelID || rootButtons;
        if (s.hasNameFieldID) return support ? std::optional<bool>(true) : std::nullopt;
        if (!support) return std::nullopt;
        return byTitle();
    }
    if (!s.hasPanelID) return std::nullopt;
    return s.hasNameFieldID ? std::optional<bool>(true) : byTitle();
}

QString explain(const Signals &s)
{
    QStringList found;
    if (s.hasPanelID) found.append(QStringLiteral("panel id"));
    if (s.hasBrowser) found.append(QStringLiteral("browser"));
    if (s.hasNameFieldID) found.append(QStringLiteral("name field id"));
    if (s.hasPlainTextField) found.append(QStringLiteral("text field"));
    if (s.rootHasDefaultButton) found.append(QStringLiteral("default button"));
    if (s.rootHasCancelButton) found.append(QStringLiteral("cancel button"));
    if (s.hasCancelTitle) found.append(QStringLiteral("\"Cancel\" button"));
    if (s.confirmTitle) found.append(QStringLiteral("confirm title \"%1\"").arg(*s.confirmTitle));
    // These conditions mirror those in classify and must change with them: the answer below comes
    // from classify, but the rule's name is worked out here.
    const bool rootButtons = s.rootHasDefaultButton && s.rootHasCancelButton;
    const bool browserAndCancel = s.hasBrowser && s.hasCancelTitle;
    QString rule;
    if (rootButtons && !browserAndCancel) {
        rule = QStringLiteral("rule 1 (default and cancel buttons)");
        if (!s.hasNameFieldID && !s.hasPanelID && !s.hasBrowser)
            rule += QStringLiteral(", no panel id and no browser");
    } else if (browserAndCancel) {
        rule = QStringLiteral("rule 2 (browser and \"Cancel\")");
        if (!(s.confirmTitle || s.hasPanelID || rootButtons))
            rule += QStringLiteral(", no confirm title, panel id or root buttons");
    } else {
        rule = s.hasPanelID ? QStringLiteral("rule 3 (panel id)")
                            : QStringLiteral("rule 3, no panel id, no browser with \"Cancel\" "
                                             "and no default and cancel buttons");
    }
    const auto verdict = classify(s);
    // An optional holding false is a verdict (Open), so its presence is tested before its value.
    const QString answer = !verdict   ? QStringLiteral("not a file dialog")
                           : *verdict ? QStringLiteral("Save")
                                      : QStringLiteral("Open");
    return (found.isEmpty() ? QStringLiteral("no evidence") : found.join(QStringLiteral(", "))) +
           QStringLiteral("; ") + rule + QStringLiteral(": ") + answer;
}

} // namespace PanelClassifier
