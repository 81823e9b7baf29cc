/*
 * Derives what the QML view shows from the model at the moment of each read; kept between reads
 * are only the translucency, the dialog application's icon and the note on a missing settings
 * page. Signals tell QML when to read again, so a change that sends none stays invisible. Input
 * runs the other way: field keys pass through SearchField and MoveView::handle to the model, row
 * and breadcrumb paths go to it as local files, and a window drag leaves as a signal. The model is
 * held weakly, so getters fall back to a default once it is gone.
 */
#include "panel/MoveViewBridge.h"

#include "panel/MoveView.h"
#include "panel/PanelChrome.h"
#include "panel/SearchField.h"
#include "platform/PlatformNames.h"
#include "platform/SettingsPages.h"
#include "platform/Services.h"
#include "platform/Workspace.h"
#include "search/MatchHighlight.h"
#include "search/Paths.h"

#include <QDir>

MoveViewBridge::MoveViewBridge(MoveModel *model, QObject *parent)
    : QObject(parent), m_model(model), m_rows(new PanelRows(model, this))
{
    // One signal serves nearly all properties: whatever derived value changed in the model, QML
    // reads them all again.
    connect(model, &MoveModel::derivedChanged, this, &MoveViewBridge::changed);
    auto reload = [this] {
        // The rows are rebuilt before the signal goes out, so a view that reacts to the new result
        // count finds the list already matching it.
        m_rows->reload();
        Q_EMIT rowsChanged();
    };
    connect(model, &MoveModel::resultsChanged, this, reload);
    connect(model, &MoveModel::browseChanged, this, reload);
}

QString MoveViewBridge::placeholder() const
{
    return m_model ? MoveView::placeholder(m_model->mode()) : QString();
}

QString MoveViewBridge::hints() const
{
    if (!m_model) return {};
    const QString opener =
        m_model->mode() == PanelMode::open ? m_model->openerApp().name : QString();
    return PlatformNames::onScreen(MoveView::hints(m_model->mode(), browsing(),
                                                   m_model->selectedFolder().has_value(), opener));
}

bool MoveViewBridge::browsing() const
{
    // crumbs() and hereText() take the last element of this path, which needs a list that is not
    // empty; they test browsing() first for that reason.
    return m_model && !m_model->browse().path.isEmpty();
}

bool MoveViewBridge::queryBlank() const
{
    // A query of spaces alone counts as blank here, although MoveView::handle still leaves the
    // left arrow to the field for it.
    return !m_model || m_model->query().trimmed().isEmpty();
}

QVariantList MoveViewBridge::crumbs() const
{
    QVariantList out;
    if (!browsing()) return out;
    const QList<Crumb> shown =
        MoveView::shownCrumbs(Crumb::crumbs(m_model->browse().path.last(), QDir::homePath()));
    // The "…" crumb has no url: it gets an empty path and is not pressable, so the view must check
    // pressable before it sends the path back.
    for (int i = 0; i < shown.size(); ++i)
        out.append(QVariantMap{{QStringLiteral("name"), shown[i].name},
                               {QStringLiteral("path"), shown[i].url.value_or(QString())},
                               {QStringLiteral("pressable"), shown[i].url.has_value()},
                               {QStringLiteral("last"), i == shown.size() - 1}});
    return out;
}

QAbstractItemModel *MoveViewBridge::rows() const
{
    return m_rows;
}

QString MoveViewBridge::hereText() const
{
    if (!browsing()) return {};
    return MoveView::hereVerb(m_model->mode()) + QStringLiteral(": ") +
           Paths::lastComponent(m_model->browse().path.last());
}

QString MoveViewBridge::headerKind() const
{
    if (!m_model) return QStringLiteral("open");
    if (m_model->dialogTarget()) return QStringLiteral("dialog");
    if (!m_model->files().isEmpty()) return QStringLiteral("files");
    // A message without an action does not make a notice; with no dialog and no files the header
    // then stays "open".
    if (!m_model->message().isEmpty() && m_model->messageAction()) return QStringLiteral("notice");
    return QStringLiteral("open");
}

QString MoveViewBridge::headerTitle() const
{
    // "dialog" and "files" are returned only while the model exists, and "dialog" only with a
    // target, so the branches below can dereference both without a check.
    const QString kind = headerKind();
    if (kind == u"dialog") return m_model->dialogTarget()->appName;
    if (kind == u"files") return MoveView::filesTitle(m_model->files());
    return QStringLiteral("Open a folder");
}

QString MoveViewBridge::headerSubtitle() const
{
    const QString kind = headerKind();
    if (kind == u"dialog") return MoveView::dialogSubtitle(m_model->dialogTarget()->isSave);
    if (kind == u"files") return QStringLiteral("Move to…");
    // The kinds "open" and "notice" both end here, and "open" is also the answer for a missing
    // model, hence the check.
    const QString subtitle = m_model ? m_model->openSubtitle() : QString();
    return subtitle.isEmpty() ? QStringLiteral("Nothing selected — select a file first to move it.")
                              : PlatformNames::onScreen(subtitle);
}

QVariantList MoveViewBridge::thumbnails() const
{
    QVariantList out;
    if (!m_model) return out;
    const QList<QUrl> &files = m_model->files();
    // At most three files are drawn: five files give three entries of size 32, each turned and
    // shifted by its index, while a single file gives one entry of size 36, upright and in place.
    const int shown = int(std::min<qsizetype>(files.size(), 3));
    for (int i = 0; i < shown; ++i)
        out.append(QVariantMap{{QStringLiteral("path"), files[i].toLocalFile()},
                               {QStringLiteral("size"), shown == 1 ? 36 : 32},
                               {QStringLiteral("angle"), MoveView::thumbnailAngle(i, shown)},
                               {QStringLiteral("shift"), MoveView::thumbnailShift(i, shown)}});
    return out;
}

QString MoveViewBridge::message() const
{
    return m_model ? PlatformNames::onScreen(m_model->message()) : QString();
}

QString MoveViewBridge::messageDetail() const
{
    if (!m_model) return {};
    // The note from openAction() replaces the model's detail only while the message it was stored
    // for is still the current one; a different message hides it with no reset needed.
    if (!m_pageNote.isEmpty() && m_model->message() == m_pageNoteFor) return m_pageNote;
    return PlatformNames::onScreen(m_model->messageDetail());
}

QString MoveViewBridge::actionTitle() const
{
    if (!m_model || !m_model->messageAction()) return {};
    return PlatformNames::onScreen(m_model->messageAction()->title);
}

QString MoveViewBridge::status() const
{
    return m_model ? PlatformNames::onScreen(m_model->status()) : QString();
}

bool MoveViewBridge::footerMessage() const
{
    return m_model && !m_model->message().isEmpty() && !m_model->noticeInHeader();
}

QIcon MoveViewBridge::dialogIcon() const
{
    if (!m_model || !m_model->dialogTarget()) return {};
    const qint32 pid = m_model->dialogTarget()->pid;
    // The workspace is asked once per process id and the answer is kept, even an empty one,
    // because both dialogIcon and hasDialogIcon come through here on each read. The old icon is
    // dropped first, so that one application's icon never stands beside another's name.
    if (pid != m_iconPid) {
        m_iconPid = pid;
        m_dialogIcon = QIcon();
        if (platform::Workspace *w = platform::services().workspace)
            if (const auto front = w->frontmost(); front && front->pid == pid)
                m_dialogIcon = w->applicationIcon(front->bundleId);
    }
    return m_dialogIcon;
}

void MoveViewBridge::setTranslucent(bool on)
{
    // Starts as true, so setting true on a new bridge sends no signal.
    if (m_translucent == on) return;
    m_translucent = on;
    Q_EMIT translucentChanged();
}

bool MoveViewBridge::fieldKey(int key, int modifiers, bool composing, int cursorPosition,
                              int selectionLength, int textLength)
{
    if (!m_model) return false;
    MoveModel &model = *m_model;
    return SearchField::intercept(key, Qt::KeyboardModifiers(modifiers), composing, cursorPosition,
                                  selectionLength, textLength, [&model](SearchKey k, bool atEnd) {
                                      return MoveView::handle(model, k, atEnd);
                                  });
}

QString MoveViewBridge::styledText(const MatchHighlight::StyledName &styled, const QColor &accent)
{
    // The runs must be in ascending order and must not overlap, as the text between them is copied
    // from where the last one ended. Each piece is escaped after it is cut, because the run
    // positions count characters of the raw name: "a<b" with a bold run from 2 to 3 gives
    // "a&lt;<b>b</b>". Escaping the whole name first would shift those positions.
    QString out;
    int at = 0;
    for (const MatchHighlight::StyledRun &run : styled.runs) {
        out += styled.text.mid(at, run.textStart - at).toHtmlEscaped();
        QString piece = styled.text.mid(run.textStart, run.textEnd - run.textStart).toHtmlEscaped();
        if (run.underline) piece = QStringLiteral("<u>") + piece + QStringLiteral("</u>");
        if (run.accent)
            piece = QStringLiteral("<font color=\"") + accent.name(QColor::HexRgb) +
                    QStringLiteral("\">") + piece + QStringLiteral("</font>");
        if (run.bold) piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        out += piece;
        at = run.textEnd;
    }
    return out + styled.text.mid(at).toHtmlEscaped();
}

QString MoveViewBridge::styledName(const QString &name, const QString &query, bool selected,
                                   const QColor &accent) const
{
    return styledText(MatchHighlight::attributed(name, query, selected), accent);
}

void MoveViewBridge::openAction()
{
    if (!m_model || !m_model->messageAction()) return;
    const QUrl &url = m_model->messageAction()->url;
    if (SettingsPages::isSettingsPage(url)) {
        // A settings page with no command cannot be opened here, so its explanation is shown in
        // place of the detail text. The model has not changed and sends nothing; without the
        // signal below QML would keep the old detail.
        if (const SettingsPages::Page page = SettingsPages::page(url); page.command.isEmpty()) {
            m_pageNote = page.explanation;
            m_pageNoteFor = m_model->message();
            Q_EMIT changed();
            return;
        }
    }
    if (platform::Workspace *w = platform::services().workspace)
        w->openURL(m_model->messageAction()->url);
}

void MoveViewBridge::enterPath(const QString &path)
{
    if (m_model) m_model->enter(QUrl::fromLocalFile(path));
}

void MoveViewBridge::jumpPath(const QString &path)
{
    if (m_model) m_model->jump(QUrl::fromLocalFile(path));
}

void MoveViewBridge::probePath(const QString &path)
{
    if (m_model) m_model->probeChildren(QUrl::fromLocalFile(path));
}

QColor MoveViewBridge::opaque(const QColor &tint, bool dark) const
{
    return PanelChrome::opaqueTint(tint, PanelChrome::opaqueBase(dark));
}

void MoveViewBridge::dragWindow()
{
    // The bridge does not know its window: the controller that listens marks the panel as moved by
    // the user, which lets its position be stored, and starts the system move.
    Q_EMIT dragRequested();
}
