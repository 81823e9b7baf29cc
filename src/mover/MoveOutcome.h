#pragma once
// The result of one move: what was moved (new places), skipped (old places) and why others failed.

#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

struct MoveOutcome
{
    QList<QUrl> moved;
    QList<QUrl> skipped;
    QStringList errors;
    bool permissionDenied = false;
    std::optional<QUrl> blockedFolder; // the folder blamed for the first permission error
    bool operator==(const MoveOutcome &) const = default;
};

// The answers to a name clash, in the order the question offers them.
enum class ClashChoice { replace, keepBoth, skip };

struct ClashAnswer
{
    ClashChoice choice = ClashChoice::keepBoth;
    bool applyToAll = false;
    bool operator==(const ClashAnswer &) const = default;
};
