#pragma once
// Tells a file Save or Open dialog from any other window by what its accessibility tree shows
// (roles, subroles, identifiers, button titles). Written over any node type, so the rules run
// without a platform.

#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace PanelClassifier {

// What is read of one element; each text empty when the attribute is missing or not text.
struct Info
{
    QString role;
    QString subrole;
    QString identifier;
    QString title;
};

// The evidence gathered about one window or sheet.
struct Signals
{
    bool hasPanelID = false;
    bool hasBrowser = false;
    bool hasNameFieldID = false;
    bool hasPlainTextField = false;
    bool rootHasDefaultButton = false;
    bool rootHasCancelButton = false;
    bool hasCancelTitle = false;
    std::optional<QString> confirmTitle;

    bool operator==(const Signals &) const = default;
};

// Titles of the button that confirms a file dialog (exact, case-sensitive).
const QSet<QString> &confirmTitles();
// Whether an identifier, lower-cased, names a save or open panel.
bool isPanelIdentifier(const QString &identifier);

// Applies the rules for one element's Info to the signals gathered so far.
void collect(const Info &info, Signals &signals);

// Breadth-first walk from root, at most maxDepth levels below it and maxVisited elements.
// Sheets directly under the root are left out: they are candidates of their own. Gives none
// only when isExpired answers true, checked before each element is read.
template <typename Node>
std::optional<Signals> scan(const Node &root, const std::function<Info(const Node &)> &info,
                            const std::function<std::vector<Node>(const Node &)> &children,
                            int maxDepth, int maxVisited, const std::function<bool()> &isExpired)
{
    Signals signals;
    if (maxVisited < 1) return signals;
    std::deque<std::pair<Node, int>> queue;
    queue.emplace_back(root, 0);
    int visited = 0;
    while (!queue.empty() && visited < maxVisited) {
        if (isExpired()) return std::nullopt;
        auto [node, depth] = std::move(queue.front());
        queue.pop_front();
        ++visited;
        collect(info(node), signals);
        if (depth < maxDepth) {
            for (Node &child : children(node)) {
                if (depth == 0 && info(child).role == QLatin1String("AXSheet")) continue;
                queue.emplace_back(std::move(child), depth + 1);
            }
        }
    }
    return signals;
}

// true: Save dialog, false: Open dialog, none: not a file dialog.
std::optional<bool> classify(const Signals &signals);

// Why classify answers as it does, in one line for a user's report: the evidence found and
// the rule that decided ("panel id, confirm title \"Save\"; rule 3 by title: Save").
QString explain(const Signals &signals);

} // namespace PanelClassifier
