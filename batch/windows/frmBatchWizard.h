// The batch wizard: packs or extracts many files, folders and archives in one run, led page
// by page (process mode, sources or start folder, options, target, start, done), and hands
// the sources to the compression or the extraction runner.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QMenu;
class TCompressSettings;
class TDecompressSettings;
class TFormCompressing;
class TFormDecompressing;
class TZipOptionPages;
namespace Ui {
class frmBatchWizardDLG;
}

class TFormBatchWizard : public QDialog {
    Q_OBJECT
public:
    enum TWizardMode : uint8_t { wmZip = 0, wmExtract = 1 };
    // The pages of PageControl1, by index.
    enum TWizardPage : int {
        wpProcessMode = 0,
        wpAddFiles = 1,
        wpAddStartPath = 2,
        wpZipOptions = 3,
        wpExtractOptions = 4,
        wpTargetPath = 5,
        wpStartNow = 6,
        wpComplete = 7,
    };
    // The items of RadioGroupProcessMod.
    enum TProcessMode : int { pmFilesAndFolders = 0, pmOneFolder = 1, pmFolders = 2 };

    explicit TFormBatchWizard(QWidget* parent = nullptr);
    ~TFormBatchWizard() override;

    // Zip or extract: the caption, and extract mode has no "Process folders".
    void SetWizardMode(uint8_t mode);
    uint8_t WizardMode() const { return FWizardMode; }
    // The program's runner windows; without them the wizard makes its own when it first
    // needs one.
    void SetRunnerWindows(TFormDecompressing* decompressing, TFormCompressing* compressing);

    int CurrentPage() const;
    int ProcessMode() const;
    TCompressSettings& CompressSettings() const { return *FCompressSettings; }
    TDecompressSettings& DecompressSettings() const { return *FDecompressSettings; }
    const QString& ArchiveName() const { return FArchiveName; }
    const QString& FirstSource() const { return FFirstSource; }
    // The source list's ticked entries, in order: what a run processes.
    QStringList TickedSources() const;

    int GetNextPageIndex() const;
    int GetPreviousPageIndex() const;
    void updateStatus(int page);
    // Runs the batch with the chosen options; runner failures that pass the runners are
    // raised after the wizard is enabled again.
    void StartNow();
    // Start: keeps the remembered target folders, runs, and shows the completion page.
    void GetFileClick();
    void SetZipOptions();
    void SetUnZipOptions();
    QString GetFinalFullTargetZipName() const;
    int GetOverwriteActionInt() const;
    // The archive name proposed for source: single, beside it and named after it (a folder
    // gives "<its name>.zip", a file its name with ".zip"); otherwise in the parent of the
    // source's folder, named after that parent (the root "/" gives "root.zip"). An existing
    // name gives way to the first free "<name>(<n>).zip".
    QString GetAllToOneDesFullName(const QString& source, bool single) const;
    // The folder the run wrote to, opened with the desktop (when there is one and it exists).
    void myOpenTargetFolder();
    // The folder myOpenTargetFolder opens (empty: none).
    QString TargetFolderToOpen() const;
    void SaveComment();
    void AutoLoadComment();
    void AutoLoadAttachedFile();
    void UpdateSourceListBoxRelatedStatus();
    void UpdateTargetStatus();
    void ListBoxCheckAll(bool tick);
    // Adds path ticked, unless it is blank, already listed, or a folder that holds a listed
    // entry.
    void AddUniqueToCheckList(const QString& path);

    // What "Add Files ..." and "Add Folder ..." do with the files or the folder chosen.
    void AddSourceFiles(const QStringList& files);
    void AddSourceFolder(const QString& folder);
    // What "Browse ..." of the start-folder page does with the folder chosen.
    void TakeStartFolder(const QString& folder);
    // The archive name, password, attached files and comment (shared with the Add-to
    // dialog); their handlers live there.
    TZipOptionPages& ZipOptions() const { return *FZipOptions; }

    void FormCreate();
    void FormDestroy();
    void NextButtonClick();
    void BackButtonClick();
    void CloseButtonClick();
    void ButtonAddFileClick();
    void ButtonAddFolderClick();
    void ListButtonClick();
    void SelectAll1Click();
    void DeselectAll1Click();
    void Removeselected1Click();
    void Clear1Click();
    void EditTargetPathChange();
    void BtnSelTargetPathClick();
    void ComboAddToArchiveChange();
    void ButtonAddToArchiveClick();
    void ComboZipProcessModChange();
    void RDextractFileTypesClick();
    void EdextractFileTypesChange();
    void chkunzDelSRCClick(bool checked);
    void RDapponitedPathClick();
    void btnBrowseClick();
    void ComboExtractPathChange();

private:
    TFormCompressing& CompressingWindow();
    TFormDecompressing& DecompressingWindow();
    void RunZip();
    void RunExtract();
    // The last page's heading and text for the run just ended: complete, failed (with the
    // failure in words) or cancelled.
    void ShowOutcome(const std::string& failure);
    void PackEachFolder(const QStringList& folders);
    void SetNext(bool shown, bool enabled);
    void FocusPage(int page);
    bool ZipProcessModShown() const;
    void UpdateArchiveNameGroup();
    void UpdateNextOfPage();
    bool ExtractPatternsComplete() const;
    bool TargetComplete() const;
    QString AppointedPath() const;
    QString StartFolder() const;

    std::unique_ptr<Ui::frmBatchWizardDLG> ui;
    QMenu* PopupMenuList = nullptr;
    TZipOptionPages* FZipOptions = nullptr;
    std::unique_ptr<TCompressSettings> FCompressSettings;
    std::unique_ptr<TDecompressSettings> FDecompressSettings;
    QPointer<TFormCompressing> FCompressing;
    QPointer<TFormDecompressing> FDecompressing;

    uint8_t FWizardMode = wmZip;
    QString FArchiveName;
    QString FFirstSource;
    QString FLastExtractFolder;
    QString FLastZipFolder;
    QString FLastBrowsedFolder;
    QString FCompleteHeading; // the last page's heading for a run that went through
};

// Shows the wizard modally in mode 0 (zip) or 1 (extract) with the program's runner windows
// (null: the wizard's own), and frees it when it is closed.
void RunBatchWizard(uint8_t mode, TFormDecompressing* decompressing, TFormCompressing* compressing,
    QWidget* parent = nullptr);
