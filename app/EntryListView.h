// The archive window's list of entries: a table view whose rows can be dragged out to a file
// manager as files.
#pragma once

#include <QTableView>

#include <functional>

class QMimeData;

class TEntryListView : public QTableView {
    Q_OBJECT
public:
    explicit TEntryListView(QWidget* parent = nullptr);

    // Makes the data of a drag of the selected rows (null: nothing to drag). The window
    // extracts the entries first, so the data names files that exist.
    std::function<QMimeData*()> OnMakeDragData;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    // Rows are the items of this list: Home and End go to the first and the last row (a
    // table would go to the first and last column).
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
};
