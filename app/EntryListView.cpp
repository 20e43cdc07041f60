#include "app/EntryListView.h"

#include <QDrag>
#include <QMimeData>

TEntryListView::TEntryListView(QWidget* parent)
    : QTableView(parent)
{
}

void TEntryListView::startDrag(Qt::DropActions)
{
    QMimeData* data = OnMakeDragData ? OnMakeDragData() : nullptr;
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The files are copies made for the drag: a target may copy or move them, never
    // anything in the archive.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

QModelIndex TEntryListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction == MoveHome || cursorAction == MoveEnd)
        return QTableView::moveCursor(cursorAction, modifiers | Qt::ControlModifier);
    return QTableView::moveCursor(cursorAction, modifiers);
}
