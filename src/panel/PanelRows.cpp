/*
 * Presents the move model's state as a flat list for QML. It stores no rows: the count and every
 * value are fetched from the move model on request, and reload() tells the views to ask again.
 * While browsing, row 0 is the current folder and the results shift down by one.
 */
#include "panel/PanelRows.h"

#include "panel/MoveModel.h"
#include "search/Paths.h"

PanelRows::PanelRows(MoveModel *model, QObject *parent) : QAbstractListModel(parent), m_model(model)
{
}

int PanelRows::rowCount(const QModelIndex &parent) const
{
    // A valid parent has no children, since the list is flat. The guarded pointer turns null when
    // the move model is destroyed, which leaves an empty list.
    return parent.isValid() || !m_model ? 0 : m_model->rowCount();
}

QVariant PanelRows::data(const QModelIndex &index, int role) const
{
    if (!m_model || !index.isValid() || index.row() >= m_model->rowCount()) return {};
    const bool browsing = !m_model->browse().path.isEmpty();
    const int row = index.row();
    if (browsing && row == 0) {
        // The browse path is known to be non-empty here, so last() has an entry to return.
        const QString folder = m_model->browse().path.last();
        switch (role) {
        case hereRole:
            return true;
        case rowRole:
            return 0;
        case pathRole:
            return folder;
        case nameRole:
            return Paths::lastComponent(folder);
        case displayPathRole:
            return QString();
        case indentedRole:
            return false;
        default:
            return {};
        }
    }
    // While browsing, row 1 reads result 0; otherwise row 1 reads result 1. The move model's row
    // count must include the extra row, or this index would not match the results.
    const FolderResult &r = m_model->results().at(row - (browsing ? 1 : 0));
    switch (role) {
    case hereRole:
        return false;
    case rowRole:
        return row;
    case pathRole:
        return r.url;
    case nameRole:
        return Paths::lastComponent(r.url);
    case displayPathRole:
        return r.displayPath();
    case indentedRole:
        return r.depthLevel > 0;
    default:
        return {};
    }
}

QHash<int, QByteArray> PanelRows::roleNames() const
{
    return {{hereRole, "here"},
            {rowRole, "row"},
            {pathRole, "path"},
            {nameRole, "name"},
            {displayPathRole, "displayPath"},
            {indentedRole, "indented"}};
}

void PanelRows::reload()
{
    // Nothing happens between the two calls because the data lives in the move model, which has
    // already changed.
    beginResetModel();
    endResetModel();
}
