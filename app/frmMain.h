// The archive window: one ZIP archive as a sortable list of its entries, with the commands,
// status panels, recent archives, language menu and the settings it keeps between runs.
#pragma once

#include "app/RegFileType.h"
#include "batch/UCompressOption.h"
#include "batch/UDecompressOption.h"
#include "engine/vmDeCompressEx.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class Form1;
}

class QLabel;
class QMenu;
class QMimeData;
class QProgressBar;
class QTableView;
class TAddFilesDLG;
class TEntryListModel;
class TEntryWriteBack;
class TFileWatch;
class TFormCompressing;
class TFormDecompressing;
class TCompressRunner;
class TExtractRunner;
class TvmCompressEx;
class TvmLang;
class TvmMRUFileList;
struct TShellItem;

// The sort of the list, kept for the whole run (not stored).
extern int SortColumn; // 0-9
extern bool SortDescending;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 10;

    explicit TForm1(QWidget* parent = nullptr);
    // Saves the window placement and the column widths.
    ~TForm1() override;

    // Opens CurStatus.ArchiveName and fills the list; a missing file shows msg16 and closes.
    // A file that is no readable archive is told in one message naming it and the cause, and
    // the list and the archive that were shown before stay.
    void ReloadArchive();
    // Back to the state without an archive.
    void CloseArchive();
    // The caption for an archive name (blank: none).
    void UpdateCaption(const std::string& name);
    void UpdateStatusBar();
    void EnableArchiveCommands(bool on);

    // Reads the archive's directory into the list: false only for an empty path; the reader's
    // errors propagate with the previous list untouched.
    bool LoadArchive(const std::string& path);
    void ClearEntryList();
    const TShellItem* EntryAt(int row) const;
    void SortEntryList(int column);
    void SetSortIndicator(int column, bool on);
    void LoadColumnSettings();
    void BuildColumns();
    void RetranslateColumns();
    void SaveColumnWidths();

    // What a click on a column header does.
    void ListView1ColumnClick(int column);
    // Recomputes the selection count and size after the selection changed.
    void ListView1SelectItem();
    // The desktop association question, as the "PromptAssociate" setting says.
    void CheckAssociation();
    // What becoming the active window does (the first time only; see the .cpp).
    void FormActivate();
    void OpenArchiveByDialog();
    void vmMRUFileList1MRUItemClick(const QString& fileName);
    void RetranslateWindow();
    void ShowHelp();

    // The two runner windows of the interactive program, hidden until a command uses them;
    // their owner keeps them for the whole run.
    void SetRunnerWindows(TFormDecompressing* decompressing, TFormCompressing* compressing);
    TFormDecompressing* FormDecompressing() const;
    TFormCompressing* FormCompressing() const;
    // Chooses the archive for Open (the open dialog unless replaced, as tests do).
    std::function<std::string()> SelectArchiveHook;

    // ---- the commands on the archive (frmMainCommands.cpp) ----

    // New: asks for a name; an existing archive is offered for opening, a new one gets its
    // files through the Add dialog when "Auto show Add dialog" is ticked.
    void NewArchive();
    // Shows the Add dialog and packs what it returns into CurStatus.ArchiveName with the
    // compression runner; true when files were handed to the runner.
    bool AddFilesToArchive();
    void ExtractFromArchive(const std::string& archive);
    // Extracts everything, the record's patterns, or else the selected rows by their exact
    // names.
    void RunExtraction(TDecompressSettings& settings, const std::string& archive, bool extractAll);
    // Shows the delete dialog and removes what it names; true when it was confirmed.
    bool DeleteFromArchive(const std::string& archive);
    // Removes the entries named (exact stored names, or patterns holding a wildcard) with a
    // writer; returns how many were removed.
    int DeleteEntriesByList(const std::string& archive, const std::vector<std::string>& names);
    // Stores text as the archive comment; an empty text removes it.
    void WriteArchiveComment(const std::string& archive, const std::string& text);
    // Stored names of the selected rows, in list order.
    std::vector<std::string> SelectedEntryNames() const;
    // Extracts the selected rows into a private temporary folder and describes the files as
    // a drag (text/uri-list); null when nothing is selected or nothing came out.
    QMimeData* MakeDragData();

    void ToolButtonSNewClick();
    void ToolButtonSAddClick();
    void ToolButtonSExtractClick();
    void ToolButtonSTestClick();
    void DeleteCommand();
    void ToolButtonScommentClick();
    void mnuPasswordClick();
    // The batch wizard in zip or extract mode, on the window's runner windows.
    void Batchzip1Click();
    void BatchExtract1Click();

    // The one place where the window's own commands rewrite its archive (Add, New, Delete,
    // the comment's Save): work runs while the window's commands are blocked, between
    // ArchiveRewriteStarting and ArchiveRewriteFinished (emitted once also when rewrites
    // nest, and also when work throws), so that anything that must not mistake the window's
    // own change for another program's (an archive watcher) can hold itself around it.
    void RewriteArchive(const std::function<void()>& work);
    // True while a command of the window runs (its runner or writer is busy).
    bool CommandRunning() const { return FCommandDepth > 0; }

    // ---- viewing entries and watching the archive (frmMainView.cpp) ----

    // Where View was asked for: the tool button, Action > View (also Alt+V), or a
    // double-click on a row of the list.
    enum TViewSource : uint8_t { vsToolButton, vsMenu, vsList };
    // View: the chosen entry is extracted into a fresh private folder; from the list it goes
    // to the desktop's program for its type (the text viewer when there is none), from the
    // tool bar or the menu to the text viewer. Without a selection the tool button shows
    // msg12. row: the double-clicked row (-1: the current or first selected row).
    void ListView1DblClick(TViewSource source, int row = -1);
    // Another program changed the archive: msg17/msg19, and ReloadArchive on Yes. While a
    // command or a dialog of the window is busy the question waits for it.
    void WatchedFileChanged();
    // Created with the first archive shown; null before.
    TFileWatch* FileWatch() const { return FFileWatch; }
    TEntryWriteBack* WriteBack() const { return FWriteBack; }

    // For tests and the runners.
    TEntryListModel* EntryModel() const { return FModel; }
    QTableView* ListView() const;
    TvmMRUFileList* MRUFileList() const { return FMRU; }
    TRegFileType& RegFileType1() { return FRegFileType1; }
    TCompressSettings* CompressSettings() const { return FCompressSettings.get(); }
    QLabel* StatusPanel(int index) const;
    QMenu* PopupMenuOpen() const { return FPopupMenuOpen; }
    int64_t SelectedSize() const { return FSelectedSize; }
    bool Loading() const { return FLoading; }
    const std::string& IniFileName() const { return FIniFileName; }

    // The hint of the command under the mouse (empty: none) replaces the status panels
    // while it is shown.
    void MyCustomShowHint(const QString& hint);

signals:
    // Around the window's own rewrites of the archive (see RewriteArchive).
    void ArchiveRewriteStarting(const QString& archive);
    void ArchiveRewriteFinished(const QString& archive);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // Steps of FormCreate, in the order it takes them.
    void CreateEntryList();
    void CreateStatusPanels();
    void CreateOpenMenu();
    void SetUpFileTypes();
    void CreateRecentList();
    void InitMainWindow();
    void ConnectCommands();
    void RestoreWindowPlacement();
    void SaveWindowPlacement();
    void FormDestroy();
    void DeleteTempPaths();
    void PumpDuringLoad(int position);
    // Runs a command: the window's commands are blocked meanwhile, and a failure is shown
    // in an error box (a cancel quietly ends it).
    void RunCommand(const std::function<void()>& command);
    void BlockCommands(bool blocked);
    TCompressRunner& CompressRunner();
    TExtractRunner& ExtractRunner();
    void EnsureRunnerWindows();
    // Shows the compression runner's window for a writer the window runs itself (delete,
    // comment): its progress and its Cancel. work runs as an engine job (RunEngineJob), the
    // writer's events coming back to this thread.
    void RunWriterWithProgress(TvmCompressEx& writer, const std::function<void()>& work);
    // Packs what the Add dialog returned, with the runner's window showing.
    void RunAddition(TCompressSettings& settings, const TAddFilesDLG& dialog);
    void ConnectShortcutsBeforeMenus();
    void SetToolBarIcons();
    void RemoveLoadProgress(); // only by the guard of LoadArchive
    void ArrangeStatusPanels();

    // Viewing and watching (frmMainView.cpp).
    void ConnectViewCommands();
    void PointFileWatchAt(const std::string& name);
    void PauseFileWatch();
    void ResumeFileWatch();
    TFileWatch* FFileWatch = nullptr;
    TEntryWriteBack* FWriteBack = nullptr;
    int FWatchPauses = 0; // rewrites under way: the window's own and written-back entries
    bool FReloadQuestionWaiting = false;

    std::unique_ptr<Ui::Form1> ui;
    TEntryListModel* FModel = nullptr;
    TvmLang* FLang = nullptr;
    TvmMRUFileList* FMRU = nullptr;
    QMenu* FPopupMenuOpen = nullptr;
    QLabel* FPanels[2] = { nullptr, nullptr };
    QLabel* FHintPanel = nullptr;
    QString FHint;
    QProgressBar* FProgress = nullptr;
    // When the load last let events through and moved its bar.
    QElapsedTimer FLoadPumpClock;
    TRegFileType FRegFileType1;
    QPointer<TFormDecompressing> FFormDecompressing;
    QPointer<TFormCompressing> FFormCompressing;
    // Runner windows the window made itself when none were given (a window on its own).
    std::unique_ptr<TFormDecompressing> FOwnDecompressing;
    std::unique_ptr<TFormCompressing> FOwnCompressing;
    int FCommandDepth = 0;
    int FRewriteDepth = 0;
    QKeyCombination FPendingCommandKey; // a command key taken from the menu bar
    QPointer<QWidget> FFocusBeforeCommand;
    std::unique_ptr<TCompressSettings> FCompressSettings;
    std::unique_ptr<TDecompressSettings> FDecompressSettings;

    int64_t FSelectedSize = 0;
    QString FYesText, FNoText;
    std::string FIniFileName;
    std::string FShownArchive; // the archive the list shows
    QString FColumnCaptions[ColumnCount];
    int FColumnWidths[ColumnCount] = {};
    bool FColumnsChecked[ColumnCount] = {};
    bool FShowHint = true;
    bool FLoading = false;
    bool FCloseAfterLoad = false; // closed during a load or a command: close when it ends
    bool FActivated = false;
    bool FDestroyed = false;
};
