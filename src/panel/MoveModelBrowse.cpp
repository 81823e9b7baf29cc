// Browse mode: entering folders, going back, breadcrumb jumps, the listing of the browsed folder
// and the probe that tells the view whether a row's folder has subfolders.

#include "panel/MoveModel.h"

#include "app/Log.h"
#include "platform/Services.h"
#include "search/Paths.h"

#include <QPointer>

std::optional<QString> MoveModel::browsedFolder() const
{
    if (m_browse.path.isEmpty()) return std::nullopt;
    return m_browse.path.last();
}

void MoveModel::enter(const QUrl &url)
{
    const QString path = Paths::standardized(url.toLocalFile());
    if (path.isEmpty()) return;
    BrowseState next = m_browse;
    if (next.path.isEmpty()) {
        // Probes of an earlier browse are forgotten; the search on screen is kept for the way back.
        m_hasChildren.clear();
        m_probing.clear();
        Q_EMIT hasChildrenChanged();
        next.snapshot = BrowseSnapshot{m_results, m_query, m_selectedIndex, m_showingRecents};
    }
    next.path.append(path);
    setBrowse(next);
    Log::write(QStringLiteral("browse: enter ") + path);
    // The listing below empties settledQuery first, so the debounced empty query does nothing.
    setQuery(QString());
    listCurrent(std::nullopt);
}

void MoveModel::back()
{
    if (m_browse.path.isEmpty()) return;
    BrowseState next = m_browse;
    const QString left = next.path.takeLast();
    std::optional<BrowseSnapshot> snapshot;
    if (next.path.isEmpty()) snapshot = std::exchange(next.snapshot, std::nullopt);
    setBrowse(next);
    Log::write(QStringLiteral("browse: back"));

    if (!snapshot) {
        setQuery(QString());
        listCurrent(left);
        return;
    }
    // Leaving browse mode puts the screen back exactly as it was, without a new search: the
    // restored query equals settledQuery by the time its debounced value arrives.
    stopSearch();
    nextGeneration();
    m_settledQuery = trimmed(snapshot->query);
    setQuery(snapshot->query);
    setResultsQuery(m_settledQuery);
    setLoading(false);
    m_pending.reset();
    setShowingRecents(snapshot->showingRecents);
    setResults(snapshot->results);
    setSelected(snapshot->selectedIndex);
}

void MoveModel::jump(const QUrl &url)
{
    if (m_browse.path.isEmpty()) return;
    const QString path = Paths::standardized(url.toLocalFile());
    if (path.isEmpty()) return;
    BrowseState next = m_browse;
    next.path = QStringList{path}; // the snapshot stays, so Left from here leaves browse mode
    setBrowse(next);
    Log::write(QStringLiteral("browse: enter ") + path);
    setQuery(QString());
    listCurrent(std::nullopt);
}

void MoveModel::listCurrent(const std::optional<QString> &select)
{
    const std::optional<QString> folder = browsedFolder();
    if (!folder) return;
    stopSearch();
    const quint64 generation = nextGeneration();
    m_settledQuery.clear();
    setResultsQuery(QString());
    setLoading(true);
    m_pending.reset();
    setShowingRecents(false);
    setResults({});
    setSelected(0);

    platform::Dispatch &dispatch = *platform::services().dispatch;
    dispatch.global(platform::QoS::userInitiated)
        .async([weak = QPointer<MoveModel>(this), generation, folder = *folder, select,
                subfolders = m_services.subfolders] {
            const QStringList listed = subfolders ? subfolders(folder) : QStringList();
            platform::services().dispatch->main().async([weak, generation, select, listed] {
                if (!weak || weak->m_generation != generation) return;
                MoveModel &m = *weak;
                m.setLoading(false);
                QList<FolderResult> rows;
                rows.reserve(listed.size());
                for (const QString &path : listed)
                    rows.append(FolderResult{path, 0, std::nullopt});
                m.setResults(rows);
                if (select) {
                    const QString wanted = Paths::standardized(*select);
                    for (qsizetype i = 0; i < listed.size(); ++i) {
                        if (Paths::standardized(listed.at(i)) == wanted) {
                            m.setSelected(int(i) + 1);
                            break;
                        }
                    }
                }
            });
        });
}

void MoveModel::probeChildren(const QUrl &url)
{
    const QString key = url.toLocalFile();
    if (key.isEmpty() || m_hasChildren.contains(key) || m_probing.contains(key)) return;
    m_probing.insert(key);
    platform::Dispatch &dispatch = *platform::services().dispatch;
    dispatch.global(platform::QoS::utility)
        .async([weak = QPointer<MoveModel>(this), key, subfolders = m_services.subfolders] {
            const bool has = subfolders && !subfolders(key).isEmpty();
            platform::services().dispatch->main().async([weak, key, has] {
                // No generation check: whether a folder has subfolders stays true across listings.
                if (!weak) return;
                weak->m_hasChildren.insert(key, has);
                Q_EMIT weak->hasChildrenChanged();
            });
        });
}

void MoveModel::leaveBrowseWithoutRestoring()
{
    setBrowse(BrowseState{});
}
