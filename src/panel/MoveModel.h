#pragma once
// The state machine behind the move panel: the search text and its results, recents, the
// selection, browse mode, the files or dialog to act on, the running move and every message.
// Main thread only; the view draws from its properties and sends every action back to it.

#include "dialogjump/DialogTarget.h"
#include "mover/MoveOutcome.h"
#include "panel/MessageAction.h"
#include "panel/MoveModelServices.h"
#include "platform/Dispatch.h"
#include "search/BrowseState.h"
#include "search/FolderResult.h"
#include "sources/TargetResolver.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace PanelModes {
Q_NAMESPACE
// The panel's mode: move files, open a folder (no files), or point a Save/Open dialog.
enum class PanelMode { move, open, jump };
Q_ENUM_NS(PanelMode)
} // namespace PanelModes
using PanelMode = PanelModes::PanelMode;

class MoveModel : public QObject
{
    Q_OBJECT
    // Properties carry types the views can read: rows, records and maps as variant lists and
    // maps, an absent value as an empty one. C++ callers use the typed accessors.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QVariantList results READ resultsForView NOTIFY resultsChanged)
    Q_PROPERTY(
        int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(QList<QUrl> files READ files NOTIFY filesChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QString messageDetail READ messageDetail NOTIFY messageDetailChanged)
    Q_PROPERTY(QVariantMap messageAction READ messageActionForView NOTIFY messageActionChanged)
    Q_PROPERTY(QIcon noticeAppIcon READ noticeAppIcon NOTIFY noticeAppIconChanged)
    Q_PROPERTY(bool showingRecents READ showingRecents NOTIFY showingRecentsChanged)
    Q_PROPERTY(QVariantMap dialogTarget READ dialogTargetForView NOTIFY dialogTargetChanged)
    Q_PROPERTY(QString openSubtitle READ openSubtitle NOTIFY openSubtitleChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QVariantMap browse READ browseForView NOTIFY browseChanged)
    Q_PROPERTY(QVariantMap hasChildren READ hasChildrenForView NOTIFY hasChildrenChanged)
    Q_PROPERTY(QString resultsQuery READ resultsQuery NOTIFY resultsQueryChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // Derived values; they change with the fields above.
    Q_PROPERTY(int rowCount READ rowCount NOTIFY derivedChanged)
    Q_PROPERTY(QUrl selectedURL READ selectedURLProperty NOTIFY derivedChanged)
    Q_PROPERTY(bool hereRowSelected READ hereRowSelected NOTIFY derivedChanged)
    Q_PROPERTY(bool resultsAreStale READ resultsAreStale NOTIFY derivedChanged)
    Q_PROPERTY(PanelMode mode READ mode NOTIFY derivedChanged)
    Q_PROPERTY(bool noticeInHeader READ noticeInHeader NOTIFY derivedChanged)

public:
    using ChildrenMap = QHash<QString, bool>;
    enum class PendingAction { move, open };
    struct Pending
    {
        PendingAction action = PendingAction::move;
        QString query; // trimmed
        bool operator==(const Pending &) const = default;
    };
    using SearchProvider =
        std::function<void(const QString &text, const std::optional<QString> &within,
                           MoveModelServices::SearchCompletion completion)>;

    explicit MoveModel(MoveModelServices services = MoveModelServices::standard(),
                       QObject *parent = nullptr);
    ~MoveModel() override;

    static QUrl automationSettingsURL();
    static QUrl fullDiskAccessURL();
    // "Nothing selected." / "Nothing selected in Finder." / "Nothing selected in the X app."
    // The notice in jump mode where the dialog's location keystroke cannot be sent.
    static QString jumpByPasteMessage();
    static QString nothingSelectedMessage(const std::optional<QString> &appName);
    // Blanks (spaces and tabs) trimmed from both ends; line breaks stay.
    static QString trimmed(const QString &text);

    // Published fields.
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    const QList<FolderResult> &results() const { return m_results; }
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    const QList<QUrl> &files() const { return m_files; }
    QString message() const { return m_message; }
    QString messageDetail() const { return m_messageDetail; }
    std::optional<MessageAction> messageAction() const { return m_messageAction; }
    QIcon noticeAppIcon() const { return m_noticeAppIcon; }
    bool showingRecents() const { return m_showingRecents; }
    std::optional<DialogTarget> dialogTarget() const { return m_dialogTarget; }
    QString openSubtitle() const { return m_openSubtitle; }
    bool isBusy() const { return m_isBusy; }
    QString status() const { return m_status; }
    const BrowseState &browse() const { return m_browse; }
    const ChildrenMap &hasChildren() const { return m_hasChildren; }
    QString resultsQuery() const { return m_resultsQuery; }
    bool isLoading() const { return m_isLoading; }

    // Unpublished state, readable for the controller and tests.
    std::optional<Pending> pending() const { return m_pending; }
    QString settledQuery() const { return m_settledQuery; }
    quint64 generation() const { return m_generation; }
    const QSet<QString> &probing() const { return m_probing; }

    // The folder opener: the file manager that opens folders.
    FileManagers::App openerApp() const;

    // Derived values.
    int rowCount() const;
    std::optional<FolderResult> selectedFolder() const;
    std::optional<QUrl> selectedURL() const;
    bool hereRowSelected() const;
    bool resultsAreStale() const;
    PanelMode mode() const;
    bool noticeInHeader() const;

    // While the selection is being copied for the panel from the named application: nothing
    // moves or opens, the panel stays open when it gives the keyboard away for the copy, and
    // its header says what it waits for.
    void setCopyingSelection(bool on, const QString &appName = {});

    // The controller's callbacks: close (animated), bring back to the front, lower to the normal
    // level at 30 % opacity, restore to the floating level.
    std::function<void()> onClose = [] {};
    std::function<void()> onRefocus = [] {};
    std::function<void()> onLower = [] {};
    std::function<void()> onRestore = [] {};
    // Runs searches instead of the standard search when set.
    SearchProvider searchProvider;

    // An arrow key: moves the selection by `delta` rows, clamped, and drops a pending action.
    Q_INVOKABLE void moveSelection(int delta);

    // Browse mode.
    Q_INVOKABLE void enter(const QUrl &url);
    Q_INVOKABLE void back();
    Q_INVOKABLE void jump(const QUrl &url);
    Q_INVOKABLE void probeChildren(const QUrl &url);

    // Input and actions.
    void setFiles(const QList<QUrl> &files, std::optional<TargetResolver::Notice> notice,
                  const std::optional<QString> &appName);
    void setDialog(const DialogTarget &target);
    Q_INVOKABLE void moveToSelected();
    Q_INVOKABLE bool openSelected();
    Q_INVOKABLE void activate(int row);
    void move(const QUrl &folder);
    void open(const QUrl &url);
    // Escape or the panel's cancel: closes, except while a move runs.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void queryChanged();
    void resultsChanged();
    void selectedIndexChanged();
    void filesChanged();
    void messageChanged();
    void messageDetailChanged();
    void messageActionChanged();
    void noticeAppIconChanged();
    void showingRecentsChanged();
    void dialogTargetChanged();
    void openSubtitleChanged();
    void isBusyChanged();
    void statusChanged();
    void browseChanged();
    void hasChildrenChanged();
    void resultsQueryChanged();
    void isLoadingChanged();
    void derivedChanged();

private:
    // Searching and recents.
    void queryDidChange();
    void runSearch(const QString &text);
    void loadRecents();
    void stopSearch();
    quint64 nextGeneration() { return ++m_generation; }

    // Browse mode.
    void listCurrent(const std::optional<QString> &select);
    void leaveBrowseWithoutRestoring();
    std::optional<QString> browsedFolder() const;

    // Actions.
    void performPending();
    void startMove(const QUrl &folder);
    void finish(const MoveOutcome &outcome, const QUrl &folder, const QList<QUrl> &moveFiles);
    void finishPartial(const MoveOutcome &outcome, const QUrl &folder,
                       const QList<QUrl> &moveFiles);
    void endWaiting();
    void clearMessage();
    void showNothingSelected(const std::optional<QString> &appName);
    void checkJumpRoute(const DialogTarget &target);
    void recordUse(const QUrl &folder);
    void showFeedback(const MoveOutcome &outcome, const QUrl &folder, int total);

    // Setters that notify only on a change.
    void setResults(const QList<FolderResult> &results);
    void setSelected(int index);
    void setFilesValue(const QList<QUrl> &files);
    void setMessage(const QString &text);
    void setMessageDetail(const QString &text);
    void setMessageAction(const std::optional<MessageAction> &action);
    void setNoticeAppIcon(const QIcon &icon);
    void setShowingRecents(bool on);
    void setDialogTarget(const std::optional<DialogTarget> &target);
    void setOpenSubtitle(const QString &text);
    void setBusy(bool on);
    void setStatus(const QString &text);
    void setBrowse(const BrowseState &browse);
    void setResultsQuery(const QString &text);
    void setLoading(bool on);
    QUrl selectedURLProperty() const { return selectedURL().value_or(QUrl()); }
    QVariantList resultsForView() const;
    QVariantMap messageActionForView() const;
    QVariantMap dialogTargetForView() const;
    QVariantMap browseForView() const;
    QVariantMap hasChildrenForView() const;

    MoveModelServices m_services;

    QString m_query;
    QList<FolderResult> m_results;
    int m_selectedIndex = 0;
    QList<QUrl> m_files;
    QString m_message;
    QString m_messageDetail;
    std::optional<MessageAction> m_messageAction;
    QIcon m_noticeAppIcon;
    bool m_showingRecents = true;
    std::optional<DialogTarget> m_dialogTarget;
    QString m_openSubtitle;
    bool m_isBusy = false;
    QString m_status;
    std::optional<platform::WorkItem> m_promptTimer;
    std::optional<platform::WorkItem> m_blockedTimer;
    BrowseState m_browse;
    ChildrenMap m_hasChildren;
    QString m_resultsQuery;
    bool m_isLoading = false;
    std::optional<Pending> m_pending;
    QSet<QString> m_probing;
    quint64 m_generation = 0;
    // The dialog's jump ends at a keystroke no key can be sent for: the folder's path goes on
    // the clipboard for the user to paste. The check runs in the background, one per dialog.
    bool m_jumpByPaste = false;
    quint64 m_dialogCheck = 0;
    QString m_settledQuery;

    // The query subscription: the 100 ms debounce and the last value that went through it.
    std::optional<platform::WorkItem> m_debounce;
    std::optional<QString> m_lastPassedQuery;
};
