#pragma once
// The panel list's rows as an item model: the here row while browsing, then one row per
// result. Rows are read from the move model only when the list draws them, so a keystroke that
// brings 200 results builds only the rows on screen.

#include <QAbstractListModel>
#include <QPointer>

class MoveModel;

class PanelRows : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        hereRole = Qt::UserRole + 1,
        rowRole,
        pathRole,
        nameRole,
        displayPathRole,
        indentedRole
    };

    explicit PanelRows(MoveModel *model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Called when the results or the browse state changed.
    void reload();

private:
    QPointer<MoveModel> m_model;
};
