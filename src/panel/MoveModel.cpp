// The model's fields, its life cycle, searching, recents, the selection and the derived values.
// Browse mode is in MoveModelBrowse.cpp, the actions and messages in MoveModelActions.cpp.

#include "panel/MoveModel.h"

#include "platform/Services.h"
#include "search/Paths.h"
#include "search/Recents.h"

#include <QPointer>

#include <algorithm>

namespace {

constexpr double debounceSeconds = 0.1;

// Sets a field and signals only on a change, returning whether there was one. The field is written
// before both signals, so a slot reads the new value; `derivedChanged` follows each time because
// rows, mode and staleness are computed from these fields rather than stored.
template <typename T, typename Signal>
bool assign(MoveModel *model, T &field, const T &value, Signal signal)
{
    if (field == value) return false;
    field = value;
    Q_EMIT(model->*signal)();
    Q_EMIT model->derivedChanged();
    return true;
}

} // namespace

MoveModel::MoveModel(MoveModelServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // The query subscription starts with the current value, which it drops; it is driven by
    // setQuery from here on. Then the recents fill the list.
    loadRecents();
}

MoveModel::~MoveModel()
{
    // Completions hold the model weakly; cancelling only spares them the trip.
    if (m_debounce) m_debounce->cancel();
    if (m_promptTimer) m_promptTimer->cancel();
    if (m_blockedTimer) m_blockedTimer->cancel();
    stopSearch();
}

QUrl MoveModel::automationSettingsURL()
{
    return QUrl(QStringLiteral(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation"));
}

QUrl MoveModel::fullDiskAccessURL()
{
    return QUrl(
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"));
}

QString MoveModel::trimmed(const QString &text)
{
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // Both ends move inwards until a character that is no blank; text of blanks alone makes them
    // meet and gives an empty string. In " docs \n" the line break stops the end at once, leaving
    // "docs \n".
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// --- Searching and recents -------------------------------------------------------------------

void MoveModel::setQuery(const QString &query)
{
    if (!assign(this, m_query, query, &MoveModel::queryChanged)) return;
    queryDidChange();
}

void MoveModel::queryDidChange()
{
    // Only a value that stays unchanged for 100 ms goes on, and only when it differs from the
    // previous one that went on.
    if (m_debounce) m_debounce->cancel();
    platform::Dispatch &dispatch = *platform::services().dispatch;
    // Each change restarts the wait: with "do" typed at 0 ms and "doc" at 60 ms, only "doc" goes
    // on, at about 160 ms. Text changed and put back within the wait equals the last passed value
    // and starts nothing.
    m_debounce = dispatch.after(debounceSeconds, dispatch.main(),
                                [weak = QPointer<MoveModel>(this), value = m_query] {
                                    if (!weak || weak->m_lastPassedQuery == value) return;
                                    weak->m_lastPassedQuery = value;
                                    weak->runSearch(value);
                                });
}

void MoveModel::runSearch(const QString &text)
{
    const QString q = trimmed(text);
    // Compared after trimming, so "docs " following "docs" keeps the running or finished search.
    if (q == m_settledQuery) return;
    // A pending action belongs to the text it was asked for and must not run on the results of
    // another.
    if (m_pending && m_pending->query != q) m_pending.reset();
    if (q.isEmpty()) {
        if (m_browse.path.isEmpty())
            loadRecents();
        else
            listCurrent(std::nullopt);
        return;
    }

    m_settledQuery = q;
    setShowingRecents(false);
    // Starting a search or loading the recents raises the generation, and the completion checks
    // the number it was given. If "do" started as 4 and "doc" as 5, a late answer for 4 is
    // dropped.
    const quint64 generation = nextGeneration();
    setLoading(true);

    auto completion = [weak = QPointer<MoveModel>(this), generation,
                       q](const QList<FolderResult> &results) {
        if (!weak || weak->m_generation != generation) return;
        MoveModel &m = *weak;
        // The order matters: the row count needs the new results, and `performPending` comes last
        // so that it finds the rows, their query, the loading flag and the selection settled.
        m.setResults(results);
        m.setResultsQuery(q);
        m.setLoading(false);
        const int rows = m.rowCount();
        // While browsing, row 0 is the folder itself, so the first match is row 1: three matches
        // make 4 rows and min(3, 1) selects 1. With no match just row 0 is left.
        m.setSelected(rows <= 1 ? 0 : std::min(rows - 1, m.m_browse.path.isEmpty() ? 0 : 1));
        m.performPending();
    };
    const std::optional<QString> within = browsedFolder();
    if (searchProvider) {
        searchProvider(q, within, completion);
    } else if (m_services.search) {
        m_services.search(q, within, completion);
    } else {
        // Nothing to search with: the search finds nothing, delivered as a search would be.
        platform::services().dispatch->main().async([completion] { completion({}); });
    }
}

void MoveModel::stopSearch()
{
    if (m_services.cancelSearch) m_services.cancelSearch();
}

void MoveModel::loadRecents()
{
    stopSearch();
    // Raised even after the cancel, so an answer already on its way cannot replace the recents.
    nextGeneration();
    // Cleared so that typing the earlier text again counts as new and searches.
    m_settledQuery.clear();
    m_lastPassedQuery.reset(); // the recents replaced whatever the last passed text found
    // An empty results query matches an empty search field, so the recents do not count as stale.
    setResultsQuery(QString());
    setLoading(false);
    m_pending.reset();
    setShowingRecents(true);
    QList<FolderResult> rows;
    for (const QString &path : Recents::list())
        rows.append(FolderResult{path, 0, std::nullopt});
    setResults(rows);
    setSelected(0);
}

// --- Selection and derived values ------------------------------------------------------------

void MoveModel::setSelectedIndex(int index)
{
    // The inner max keeps the upper bound at 0 for an empty list, as clamp needs its bounds in
    // order. With 3 rows, 7 becomes 2; with none the index is 0 and `selectedFolder` finds nothing
    // there.
    setSelected(std::clamp(index, 0, std::max(0, rowCount() - 1)));
}

void MoveModel::moveSelection(int delta)
{
    m_pending.reset();
    setSelectedIndex(m_selectedIndex + delta);
}

int MoveModel::rowCount() const
{
    // Browsing adds a first row for the folder itself, so 5 results make 6 rows.
    return int(m_results.size()) + (m_browse.path.isEmpty() ? 0 : 1);
}

std::optional<FolderResult> MoveModel::selectedFolder() const
{
    // Turns a row into a place in the results: while browsing, row 3 is result 2 and row 0 becomes
    // -1, which answers nothing. The upper check covers an empty list and an index left over from
    // a longer one.
    const int r = m_selectedIndex - (m_browse.path.isEmpty() ? 0 : 1);
    if (r < 0 || r >= m_results.size()) return std::nullopt;
    return m_results.at(r);
}

std::optional<QUrl> MoveModel::selectedURL() const
{
    if (const std::optional<FolderResult> folder = selectedFolder())
        return QUrl::fromLocalFile(folder->url);
    if (!m_browse.path.isEmpty() && m_selectedIndex == 0)
        return QUrl::fromLocalFile(m_browse.path.last());
    return std::nullopt;
}

bool MoveModel::hereRowSelected() const
{
    // `selectedURL` still answers the folder for row 0 during a search; this is true only with an
    // empty query.
    return !m_browse.path.isEmpty() && m_selectedIndex == 0 && trimmed(m_query).isEmpty();
}

bool MoveModel::resultsAreStale() const
{
    // The text comparison covers the wait before a search starts, when nothing is loading yet; the
    // flag covers the search itself.
    return trimmed(m_query) != m_resultsQuery || m_isLoading;
}

PanelMode MoveModel::mode() const
{
    if (m_dialogTarget) return PanelMode::jump;
    return m_files.isEmpty() ? PanelMode::open : PanelMode::move;
}

bool MoveModel::noticeInHeader() const
{
    return !m_dialogTarget && m_files.isEmpty();
}

// --- What the views read ----------------------------------------------------------------------

QVariantList MoveModel::resultsForView() const
{
    QVariantList rows;
    rows.reserve(m_results.size());
    for (const FolderResult &r : m_results) {
        // `r.url` holds a plain path, so the view gets it both as it is and as a file URL.
        rows.append(QVariantMap{
            {QStringLiteral("id"), r.id()},
            {QStringLiteral("url"), QUrl::fromLocalFile(r.url)},
            {QStringLiteral("path"), r.url},
            {QStringLiteral("name"), Paths::lastComponent(r.url)},
            {QStringLiteral("depthLevel"), r.depthLevel},
            {QStringLiteral("parent"), r.parent.value_or(QString())},
            {QStringLiteral("displayPath"), r.displayPath()},
        });
    }
    return rows;
}

QVariantMap MoveModel::messageActionForView() const
{
    if (!m_messageAction) return {};
    return {{QStringLiteral("title"), m_messageAction->title},
            {QStringLiteral("url"), m_messageAction->url}};
}

QVariantMap MoveModel::dialogTargetForView() const
{
    if (!m_dialogTarget) return {};
    return {{QStringLiteral("pid"), m_dialogTarget->pid},
            {QStringLiteral("appName"), m_dialogTarget->appName},
            {QStringLiteral("isSave"), m_dialogTarget->isSave}};
}

QVariantMap MoveModel::browseForView() const
{
    return {{QStringLiteral("path"), m_browse.path},
            {QStringLiteral("browsing"), !m_browse.path.isEmpty()}};
}

QVariantMap MoveModel::hasChildrenForView() const
{
    QVariantMap map;
    for (auto it = m_hasChildren.cbegin(); it != m_hasChildren.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// --- Setters ---------------------------------------------------------------------------------

void MoveModel::setResults(const QList<FolderResult> &results)
{
    assign(this, m_results, results, &MoveModel::resultsChanged);
}
void MoveModel::setSelected(int index)
{
    assign(this, m_selectedIndex, index, &MoveModel::selectedIndexChanged);
}
void MoveModel::setFilesValue(const QList<QUrl> &files)
{
    assign(this, m_files, files, &MoveModel::filesChanged);
}
void MoveModel::setMessage(const QString &text)
{
    assign(this, m_message, text, &MoveModel::messageChanged);
}
void MoveModel::setMessageDetail(const QString &text)
{
    assign(this, m_messageDetail, text, &MoveModel::messageDetailChanged);
}
void MoveModel::setMessageAction(const std::optional<MessageAction> &action)
{
    assign(this, m_messageAction, action, &MoveModel::messageActionChanged);
}
void MoveModel::setShowingRecents(bool on)
{
    assign(this, m_showingRecents, on, &MoveModel::showingRecentsChanged);
}
// Runs in full even for an equal target: the check number still goes up and the paste flag is
// cleared, though no signal is sent.
void MoveModel::setDialogTarget(const std::optional<DialogTarget> &target)
{
    // A check for an earlier dialog no longer speaks for this one.
    ++m_dialogCheck;
    m_jumpByPaste = false;
    assign(this, m_dialogTarget, target, &MoveModel::dialogTargetChanged);
}
void MoveModel::setOpenSubtitle(const QString &text)
{
    assign(this, m_openSubtitle, text, &MoveModel::openSubtitleChanged);
}
void MoveModel::setBusy(bool on)
{
    assign(this, m_isBusy, on, &MoveModel::isBusyChanged);
}
void MoveModel::setStatus(const QString &text)
{
    assign(this, m_status, text, &MoveModel::statusChanged);
}
void MoveModel::setBrowse(const BrowseState &browse)
{
    // Results computed for another folder are no answer to the same text here: the text the
    // debounce passed last must go on again (runSearch drops what the screen already shows).
    if (assign(this, m_browse, browse, &MoveModel::browseChanged)) m_lastPassedQuery.reset();
}
void MoveModel::setResultsQuery(const QString &text)
{
    assign(this, m_resultsQuery, text, &MoveModel::resultsQueryChanged);
}
void MoveModel::setLoading(bool on)
{
    assign(this, m_isLoading, on, &MoveModel::isLoadingChanged);
}

void MoveModel::setNoticeAppIcon(const QIcon &icon)
{
    // Icons do not compare; a change between two null icons is no change.
    if (m_noticeAppIcon.isNull() && icon.isNull()) return;
    // Setting the same icon again signals again. `derivedChanged` is not sent, since no derived
    // property reads the icon.
    m_noticeAppIcon = icon;
    Q_EMIT noticeAppIconChanged();
}
