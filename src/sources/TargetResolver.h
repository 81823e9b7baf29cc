#pragma once
// What the hotkey flow hands the move panel: the files to move, and why there may be none.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace TargetResolver {

// Why the panel has nothing (or cannot know what) to move.
enum class Notice { finderNotAuthorized, finderNothingSelected, nothingSelected };

// The case name, as the activity log writes it.
inline QString noticeName(Notice notice)
{
    switch (notice) {
    case Notice::finderNotAuthorized:
        return QStringLiteral("finderNotAuthorized");
    case Notice::finderNothingSelected:
        return QStringLiteral("finderNothingSelected");
    case Notice::nothingSelected:
        return QStringLiteral("nothingSelected");
    }
    return {};
}

struct Target
{
    QList<QUrl> files;
    std::optional<Notice> notice;
    std::optional<QString> appName; // the front application's name, when known
    bool operator==(const Target &) const = default;
};

} // namespace TargetResolver
