// The archive window: one ZIP archive as a sortable list of its entries, with the commands,
// status panels, recent archives, language menu and the settings it keeps between runs.
#pragma once

#include "app/RegFileType.h"
#include "batch/UCompressOption.h"
#include "batch/UDecompressOption.h"
#include "engine/vmDeCompressEx.h"

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Ui {
class Form1;
}

class QLabel;
class QMenu;
class QProgressBar;
class QTableView;
class TEntryListModel;
class TFormCompressing;
class TFormDecompressing;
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
    // A damaged archive keeps the list and the archive that were shown before.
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
    // their owner keeps them for the whole run. The extraction runner answers a missing end
    // record while an archive is read.
    void SetRunnerWindows(TFormDecompressing* decompressing, TFormCompressing* compressing);
    TFormDecompressing* FormDecompressing() const;
    TFormCompressing* FormCompressing() const;
    // The answer to a missing end record: the extraction runner's when there is one, else the
    // same msg54 and msg55 box, taking the file for no archive.
    void InCompleteZip(TvmDeCompressEx* sender, TIncompleteZipMode& mode);
    // Chooses the archive for Open (the open dialog unless replaced, as tests do).
    std::function<std::string()> SelectArchiveHook;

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

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void InitMainWindow();
    void ConnectCommands();
    void RestoreWindowPlacement();
    void SaveWindowPlacement();
    void FormDestroy();
    void DeleteTempPaths();
    void DefaultIncompleteZip(TIncompleteZipMode& mode);
    void PumpDuringLoad(int position);

    std::unique_ptr<Ui::Form1> ui;
    TEntryListModel* FModel = nullptr;
    TvmLang* FLang = nullptr;
    TvmMRUFileList* FMRU = nullptr;
    QMenu* FPopupMenuOpen = nullptr;
    QLabel* FPanels[2] = { nullptr, nullptr };
    QProgressBar* FProgress = nullptr;
    TRegFileType FRegFileType1;
    QPointer<TFormDecompressing> FFormDecompressing;
    QPointer<TFormCompressing> FFormCompressing;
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
    bool FCloseAfterLoad = false;
    bool FActivated = false;
    bool FDestroyed = false;
};
