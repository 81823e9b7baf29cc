#pragma once
// The move panel's view side in C++: what the QML views read beyond the model's own properties
// (texts in this desktop's words, the rows with the here row, the breadcrumb, the header) and
// the actions they send back. One per panel; it holds no state of its own beyond the window's
// translucency.

#include "panel/MoveModel.h"
#include "panel/PanelRows.h"
#include "search/MatchHighlight.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QVariantList>

class MoveViewBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(MoveModel *model READ model CONSTANT)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QString hints READ hints NOTIFY changed)
    Q_PROPERTY(bool browsing READ browsing NOTIFY changed)
    Q_PROPERTY(bool queryBlank READ queryBlank NOTIFY changed)
    Q_PROPERTY(QVariantList crumbs READ crumbs NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY rowsChanged)
    Q_PROPERTY(QString hereText READ hereText NOTIFY changed)
    Q_PROPERTY(QString headerKind READ headerKind NOTIFY changed)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY changed)
    Q_PROPERTY(QVariantList thumbnails READ thumbnails NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString messageDetail READ messageDetail NOTIFY changed)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool footerMessage READ footerMessage NOTIFY changed)
    Q_PROPERTY(QIcon dialogIcon READ dialogIcon NOTIFY changed)
    Q_PROPERTY(bool hasNoticeIcon READ hasNoticeIcon NOTIFY changed)
    Q_PROPERTY(bool hasDialogIcon READ hasDialogIcon NOTIFY changed)
    Q_PROPERTY(bool translucent READ translucent NOTIFY translucentChanged)

public:
    explicit MoveViewBridge(MoveModel *model, QObject *parent = nullptr);

    MoveModel *model() const { return m_model; }
    QString placeholder() const;
    QString hints() const;
    bool browsing() const;
    bool queryBlank() const;
    QVariantList crumbs() const;
    QAbstractItemModel *rows() const;
    int resultCount() const { return m_model ? int(m_model->results().size()) : 0; }
    QString hereText() const;
    // "dialog", "files", "notice" or "open", in that order of precedence.
    QString headerKind() const;
    QString headerTitle() const;
    QString headerSubtitle() const;
    QVariantList thumbnails() const;
    QString message() const;
    QString messageDetail() const;
    QString actionTitle() const;
    QString status() const;
    bool footerMessage() const;
    // The icon of the dialog's application, when it is the front one and shows one.
    QIcon dialogIcon() const;
    bool hasDialogIcon() const { return !dialogIcon().isNull(); }
    bool hasNoticeIcon() const { return m_model && !m_model->noticeAppIcon().isNull(); }
    bool translucent() const { return m_translucent; }
    void setTranslucent(bool on);

    // The field's key press; true when the panel consumed it.
    Q_INVOKABLE bool fieldKey(int key, int modifiers, bool composing, int cursorPosition,
                              int selectionLength, int textLength);
    // The folder's name as styled text (bold, underlined, accent-coloured matches); every
    // character of the name stays text, never markup.
    Q_INVOKABLE QString styledName(const QString &name, const QString &query, bool selected,
                                   const QColor &accent) const;
    Q_INVOKABLE void openAction();
    // Browse operations by path (a path is never read as an address).
    Q_INVOKABLE void enterPath(const QString &path);
    Q_INVOKABLE void jumpPath(const QString &path);
    Q_INVOKABLE void probePath(const QString &path);
    // The panel tint made opaque, for a screen without translucency.
    Q_INVOKABLE QColor opaque(const QColor &tint, bool dark) const;
    Q_INVOKABLE void dragWindow();

    // Styled runs as the rich text a QML Text draws, every character of the name escaped.
    static QString styledText(const MatchHighlight::StyledName &styled, const QColor &accent);

Q_SIGNALS:
    void changed();
    void rowsChanged();
    void translucentChanged();
    void dragRequested();

private:
    QPointer<MoveModel> m_model;
    bool m_translucent = true;
    PanelRows *m_rows = nullptr;
    // Why the action's settings page does not exist here, for the message it belongs to.
    QString m_pageNote;
    QString m_pageNoteFor;
    mutable qint32 m_iconPid = 0;
    mutable QIcon m_dialogIcon;
};
