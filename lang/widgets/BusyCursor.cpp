#include "lang/widgets/BusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace {
int Depth = 0;
}

void BeginBusyCursor()
{
    if (Depth++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndBusyCursor()
{
    if (Depth <= 0)
        return;
    if (--Depth == 0)
        QApplication::restoreOverrideCursor();
}

int BusyCursorDepth()
{
    return Depth;
}
