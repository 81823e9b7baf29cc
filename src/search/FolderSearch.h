#pragma once
// Turns the text typed into the panel into a ranked, grouped list of at most 200 folders: the
// metadata index finds folders named like the query's longest word, and the answers are
// filtered by every word (in the path below the search root) and the exclusions, collapsed over
// mirrors, ranked and grouped.

#include "search/FolderResult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class MetadataQuery;
class Queue;
} // namespace platform

class FolderSearch : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const QList<FolderResult> &results)>;

    static constexpr int indexResultLimit = 20000;
    static constexpr int acceptedLimit = 2000;
    static constexpr int deliveredLimit = 200;
    static constexpr int maxChildren = 3;

    explicit FolderSearch(QObject *parent = nullptr);
    ~FolderSearch() override;

    // Starts a search, tearing down the previous one. `completion` runs once on the main thread,
    // unless the search is superseded or cancelled; for empty text, or when the index refuses the
    // query, it runs with no results before `search` returns. `within` replaces the roots.
    void search(const QString &text, const std::optional<QString> &within, Completion completion);
    void cancel();
    bool isRunning() const { return m_query != nullptr; }

    // The query's words: split at white space, empty pieces dropped.
    static QStringList queryWords(const QString &trimmed);
    // The word the index is asked about: the longest in characters, the first among equals.
    static QString nameWord(const QStringList &words);

private:
    void tearDown();

    std::shared_ptr<platform::MetadataQuery> m_query; // the running index query, if any
    std::shared_ptr<platform::Queue> m_queue;         // one operation at a time
};
