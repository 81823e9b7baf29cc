#pragma once
// The move model's browsing records: where the user is, and the search state saved when
// browsing started so that leaving the last folder restores the list exactly.

#include "search/FolderResult.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct BrowseSnapshot
{
    QList<FolderResult> results;
    QString query;
    int selectedIndex = 0;
    bool showingRecents = false;
    bool operator==(const BrowseSnapshot &) const = default;
};

struct BrowseState
{
    QStringList path; // folders entered, outermost first; the current folder is the last
    std::optional<BrowseSnapshot> snapshot; // present while browsing
    bool operator==(const BrowseState &) const = default;
};
