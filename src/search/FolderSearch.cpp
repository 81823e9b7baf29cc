#include "search/FolderSearch.h"

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/MetadataIndex.h"
#include "platform/Services.h"
#include "search/Folding.h"
#include "search/MirrorMap.h"
#include "search/Paths.h"
#include "search/ResultGrouping.h"
#include "search/SearchScope.h"
#include "search/SearchSettings.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTextBoundaryFinder>

#include <vector>

namespace {

int characterCount(const QString &word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// MirrorMap::dedupe over folders that may be gone, with the same outcome as over the ones that
// are there. Where several folders collapse into one, which of them are there decides the
// collapsed path's text and place, so those are looked for on disk now and the gone ones
// dropped; every other collapsed path stands for one folder, named in `sourceOf`, whose
// absence takes nothing else with it.
QStringList collapseMirrors(const QStringList &accepted, const MirrorMap &mirrors,
                            platform::MetadataIndex &index, std::vector<qsizetype> *sourceOf)
{
    // As dedupe does it: each path mapped through canonical, keyed by its standardised form.
    QStringList mapped;
    QStringList keys;
    QHash<QString, qsizetype> copies;
    for (const QString &path : accepted) {
        mapped.append(mirrors.canonical(path));
        keys.append(Paths::standardized(mapped.back()));
        ++copies[keys.back()];
    }
    QStringList shared;
    std::vector<qsizetype> sharedAt;
    for (qsizetype i = 0; i < accepted.size(); ++i)
        if (copies.value(keys[i]) > 1) {
            shared.append(accepted[i]);
            sharedAt.push_back(i);
        }
    std::vector<char> gone(std::size_t(accepted.size()), 0);
    if (!shared.isEmpty()) {
        const std::vector<bool> there = index.foldersExist(shared);
        for (std::size_t k = 0; k < sharedAt.size(); ++k)
            if (k >= there.size() || !there[k]) gone[std::size_t(sharedAt[k])] = 1;
    }
    QStringList collapsed;
    QSet<QString> seen;
    sourceOf->clear();
    for (qsizetype i = 0; i < accepted.size(); ++i) {
        if (gone[std::size_t(i)] || seen.contains(keys[i])) continue;
        seen.insert(keys[i]);
        collapsed.append(mapped[i]);
        sourceOf->push_back(i);
    }
    return collapsed;
}

} // namespace

FolderSearch::FolderSearch(QObject *parent) : QObject(parent) {}

FolderSearch::~FolderSearch()
{
    tearDown();
}

QStringList FolderSearch::queryWords(const QString &trimmed)
{
    QStringList words;
    QString current;
    for (QChar c : trimmed) {
        if (c.isSpace()) {
            if (!current.isEmpty()) words.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty()) words.append(current);
    return words;
}

QString FolderSearch::nameWord(const QStringList &words)
{
    QString best;
    int bestLength = -1;
    for (const QString &w : words) {
        const int n = characterCount(w);
        if (n > bestLength) {
            best = w;
            bestLength = n;
        }
    }
    return best;
}

void FolderSearch::tearDown()
{
    if (m_query) {
        m_query->stop();
        m_query.reset();
    }
}

void FolderSearch::cancel()
{
    tearDown();
}

void FolderSearch::search(const QString &text, const std::optional<QString> &within,
                          Completion completion)
{
    tearDown();
    const QString trimmed = text.trimmed();
    const QStringList words = queryWords(trimmed);
    if (words.isEmpty()) {
        completion({});
        return;
    }
    platform::MetadataIndex *index = platform::services().metadataIndex;
    if (!index) {
        completion({});
        return;
    }
    if (!m_queue)
        m_queue = platform::services().dispatch->makeSerial(QStringLiteral("kestrin.folder-search"),
                                                            platform::QoS::userInitiated);

    // Everything the background step needs is captured now and never re-read.
    QStringList foldedWords;
    for (const QString &w : words)
        foldedWords.append(Folding::fold(w));
    const SearchScope::Exclusions exclusions = SearchScope::Exclusions::current();
    const MirrorMap mirrors = MirrorMap::current();
    const FolderUsage::Table usage = SearchSettings::folderUsage();

    platform::FolderNameQuery query;
    query.word = nameWord(words);
    query.roots = within ? QStringList{Paths::standardized(*within)} : SearchScope::scopes();
    query.rootsAreScope = !within;
    query.limit = indexResultLimit;
    // Every word must occur in the path below the search root (the index has already matched
    // the name word against the folder's own name), and the exclusions must let it through:
    // the index applies both before it checks on disk that a folder still exists. The folders
    // above the root are where the search looks, not what the user typed about: with the home
    // folder at /home/cinv, "inv 2024" must not match every folder named 2024.
    query.foldedWords = foldedWords;
    query.accept = [exclusions](const QString &path) { return !exclusions.isExcluded(path); };
    query.acceptLimit = acceptedLimit;
    // A folder that is gone is never shown, but only the folders that decide what is shown are
    // looked for on disk: after the ranking and grouping, not before.
    query.checkExistence = false;

    auto handle = std::make_shared<std::shared_ptr<platform::MetadataQuery>>();
    QPointer<FolderSearch> owner(this);
    auto gathered = [owner, handle, index, mirrors, usage, trimmed,
                     completion](const QStringList &paths) {
        const QStringList accepted =
            paths.size() > acceptedLimit ? paths.first(acceptedLimit) : paths;
        // Without pairs, collapsing would only drop repeated paths, which the grouping shows
        // once at their first place anyway (a repeat ranks right after the path it repeats).
        QStringList collapsed;
        std::vector<qsizetype> sourceOf; // by collapsed position: the accepted path it stands for
        if (mirrors.pairs.empty())
            collapsed = accepted;
        else
            collapsed = collapseMirrors(accepted, mirrors, *index, &sourceOf);
        // Ranked and grouped as one: only the rows delivered are ever put in order, and only
        // the folders that decide them are looked for on disk.
        const SearchScope::Ranking ranking(collapsed, trimmed, usage,
                                           platform::services().clock->now());
        const auto exist = [&](const std::vector<qsizetype> &positions) {
            QStringList asked;
            asked.reserve(qsizetype(positions.size()));
            for (const qsizetype p : positions)
                asked.append(sourceOf.empty() ? collapsed[p] : accepted[sourceOf[std::size_t(p)]]);
            return index->foldersExist(asked);
        };
        const QList<FolderResult> results = ResultGrouping::groupFirstExisting(
            collapsed, ranking, maxChildren, deliveredLimit, exist);
        platform::services().dispatch->main().async([owner, handle, completion, results] {
            // Only the search's current query may deliver; a superseded one is dropped.
            if (!owner || !*handle || owner->m_query != *handle) return;
            owner->tearDown();
            completion(results);
        });
    };
    m_query = index->startFolderQuery(query, m_queue, std::move(gathered));
    if (!m_query) {
        tearDown();
        completion({});
        return;
    }
    *handle = m_query;
}
