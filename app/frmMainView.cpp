// The archive window's View command, the watcher that notices another program rewriting the
// open archive, the write-back of entries edited in their desktop program, and the removal of
// the view folders when the window goes.
#include "app/frmMain.h"

#include "app/BusyCursor.h"
#include "app/CurStatus.h"
#include "app/EntryListModel.h"
#include "app/EntryTexts.h"
#include "app/EntryWriteBack.h"
#include "app/FileWatch.h"
#include "app/ShellItem.h"
#include "app/TempViewFolders.h"
#include "app/TextViewerDLG.h"
#include "app/ViewEntry.h"
#include "batch/windows/frmDecompressing.h"
#include "lang/MessageTexts.h"
#include "lang/widgets/MessageBoxes.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTimer>

void TForm1::ConnectViewCommands()
{
    connect(ui->ToolButtonSView, &QAction::triggered, this, [this] { ListView1DblClick(vsToolButton); });
    connect(ui->mnuView1, &QAction::triggered, this, [this] { ListView1DblClick(vsMenu); });
    // A double-click on empty space gives no index and does nothing.
    connect(ui->ListView1, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex& index) { ListView1DblClick(vsList, index.row()); });

    // The window's own rewrites are no news from another program.
    connect(this, &TForm1::ArchiveRewriteStarting, this, [this] { PauseFileWatch(); });
    connect(this, &TForm1::ArchiveRewriteFinished, this, [this] { ResumeFileWatch(); });

    FWriteBack = new TEntryWriteBack(this);
    FWriteBack->CanWriteNow
        = [this] { return !FLoading && !CommandRunning() && QApplication::activeModalWidget() == nullptr; };
    FWriteBack->BeforeWrite = [this](const TViewedEntry&) {
        ++FCommandDepth;
        BlockCommands(true);
        PauseFileWatch();
    };
    FWriteBack->AfterWrite = [this](const TViewedEntry& entry, bool written) {
        ResumeFileWatch();
        --FCommandDepth;
        BlockCommands(false);
        if (written && entry.Archive == CurStatus.ArchiveName)
            ReloadArchive();
        if (FCloseAfterLoad) {
            FCloseAfterLoad = false;
            QTimer::singleShot(0, this, &QWidget::close);
        }
    };
}

// ---- View ------------------------------------------------------------------------------

void TForm1::ListView1DblClick(TViewSource source, int row)
{
    if (FLoading || CommandRunning() || CurStatus.ArchiveName.empty())
        return;
    QItemSelectionModel* selection = ListView()->selectionModel();
    if (!selection->hasSelection()) {
        if (source == vsToolButton)
            ShowInformation(ReadMessage(12, "Please select a item then try this."));
        return;
    }
    if (row < 0) {
        const QModelIndex current = selection->currentIndex();
        if (current.isValid() && selection->isRowSelected(current.row()))
            row = current.row();
        else
            row = selection->selectedRows().first().row();
    }
    const TShellItem* item = EntryAt(row);
    if (!item)
        return;
    const std::string entryName = EntryNameOf(*item);
    const bool fromList = source == vsList;

    EnsureRunnerWindows();
    FFormDecompressing->OnOpenInTextViewer = [this](const std::string& path) {
        // The viewer is read with the normal cursor; the busy one is back when it closes.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        TTextViewerDLG::ShowFile(this, path);
        QApplication::restoreOverrideCursor();
        return true;
    };
    RunCommand([&] {
        TBusyCursor busy;
        ViewArchiveEntry(ExtractRunner(), CurStatus.ArchiveName, entryName, fromList, !fromList, FWriteBack);
    });
    UpdateCaption(CurStatus.ArchiveName);
    ui->ToolBar1->update();
}

// ---- the archive watcher ---------------------------------------------------------------

void TForm1::PointFileWatchAt(const std::string& name)
{
    if (FWatchPauses > 0)
        return; // ResumeFileWatch points it at the archive then shown
    if (!FFileWatch) {
        FFileWatch = new TFileWatch(this);
        FFileWatch->OnChange = [this](TFileWatch*) { WatchedFileChanged(); };
    }
    if (name.empty()) {
        // No archive shown: a change to the one shown before is nobody's concern.
        FFileWatch->Pause();
        return;
    }
    if (IsExistingRegularFile(name)) {
        FFileWatch->SetEnabled(true);
        FFileWatch->SetFileName(name);
        FFileWatch->Rearm();
    } else {
        FFileWatch->SetEnabled(false);
    }
}

void TForm1::PauseFileWatch()
{
    if (FWatchPauses++ == 0 && FFileWatch)
        FFileWatch->Pause();
}

void TForm1::ResumeFileWatch()
{
    if (FWatchPauses <= 0 || --FWatchPauses > 0)
        return;
    if (FFileWatch && !CurStatus.ArchiveName.empty()) {
        FFileWatch->Resume();
        PointFileWatchAt(CurStatus.ArchiveName);
    }
}

void TForm1::WatchedFileChanged()
{
    if (FLoading || CommandRunning() || QApplication::activeModalWidget() != nullptr) {
        // Asked once the window is free again; a reload in the middle of a command would pull
        // the list from under it.
        if (!FReloadQuestionWaiting) {
            FReloadQuestionWaiting = true;
            QTimer::singleShot(TEntryWriteBack::RetryMilliseconds, this, [this] {
                FReloadQuestionWaiting = false;
                WatchedFileChanged();
            });
        }
        return;
    }
    // The archive was closed or another one opened meanwhile.
    if (!FFileWatch || CurStatus.ArchiveName.empty() || FFileWatch->WatchedFile() != CurStatus.ArchiveName)
        return;
    const std::string question
        = FormatStr(ReadMessage(17, "The File \"%s\" has been changed from an external Program."),
              CurStatus.ArchiveName)
        + "\n" + ReadMessage(19, "Reload the File?");
    if (AskYesNo(question) == IDYES)
        ReloadArchive();
}

// ---- the end of the run ----------------------------------------------------------------

void TForm1::DeleteTempPaths()
{
    // Saves in the view folders are no longer offered once the folders go.
    if (FWriteBack)
        FWriteBack->Clear();
    ::DeleteTempPaths();
}
