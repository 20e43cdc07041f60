// The dialog that collects the packing options of the shell commands "addto",
// "dirtozipplus" and "filetozipplus".
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

class TCompressSettings;
class TZipOptionPages;
namespace Ui {
class AddToArchiveDlg;
}

class TAddToArchiveDlg : public QDialog {
    Q_OBJECT
public:
    // settings gives the comment file and the password the dialog starts from; the dialog
    // edits a copy of it until SetZipOptions.
    explicit TAddToArchiveDlg(const TCompressSettings& settings, QWidget* parent = nullptr);
    ~TAddToArchiveDlg() override;

    // Presets for a shell command: code 6 packs each folder, code 9 each file (without
    // subfolders).
    void ApplyCommandCode(uint8_t code);
    // The proposed archive name; its folder becomes the current folder.
    void SetProposedName(const QString& name);

    void SetZipOptions(TCompressSettings& settings);
    void SaveComment();
    void AutoLoadComment();
    void AutoLoadAttachedFile();
    // The trimmed archive name with ".zip" added unless it ends so (any case), placed in the
    // current folder when it has no folder part.
    QString GetFinalFullTargetZipName() const;
    void UpdateStatus();
    void UpdateTargetStatus();
    void PWDstatus();

    void FormCreate();
    void CancelBtnClick();
    void ComboZipProcessModChange();
    void RDsavetosameDirClick();
    void RDapponitedPathClick();
    void ComboExtractPathChange();
    void btnBrowseClick();

    // The archive name, the password, the attached files and the comment (shared with the
    // batch wizard): their handlers live there.
    TZipOptionPages& ZipOptions() { return *FZipOptions; }
    // Takes a chosen archive name as "Browse ..." does (TZipOptionPages::TakeChosenArchiveName).
    void TakeChosenArchiveName(const QString& chosen);

private:
    std::unique_ptr<Ui::AddToArchiveDlg> ui;
    TZipOptionPages* FZipOptions;
    QString FProposedName;
    QString FLastBrowsedFolder;
};

// Shows the dialog for a shell command (code 1, 6 or 9) with the proposed archive name.
// True when confirmed with Start; only then is settings filled and the path list kept.
bool ShowAddToArchiveDialog(
    TCompressSettings& settings, uint8_t code, const QString& proposedName, QWidget* parent = nullptr);
