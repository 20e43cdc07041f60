// The dialog that collects the packing options of the shell commands "addto",
// "dirtozipplus" and "filetozipplus".
#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

class TCompressSettings;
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
    void ButtonAddToArchiveClick();
    void RDsavetosameDirClick();
    void RDapponitedPathClick();
    void ComboExtractPathChange();
    void btnBrowseClick();
    void rdbNoPWDClick();
    void BtnUserPWDClick();
    void btnAddIncludeFileClick();
    void btnIncRemoveSelClick();
    void ComboProcessTheseChange();
    void ComboExclusionChange();
    void ButtonLoadCommentClick();

    // Adds a file to the attached files (ticked) unless it is listed already.
    void AddAttachedFile(const QString& path, bool ticked);
    // Takes a chosen archive name as "Browse ..." does: ".zip" added, the replace question
    // asked when the file exists, the name remembered and shown.
    void TakeChosenArchiveName(const QString& chosen);
    bool ReplaceExisting() const { return FReplaceExisting; }

private:
    std::unique_ptr<Ui::AddToArchiveDlg> ui;
    // The password button's record: what the password dialog leaves reaches the caller's
    // record only when the dialog is confirmed.
    std::unique_ptr<TCompressSettings> FPasswordRecord;
    QString FCommentFile;
    QString FProposedName;
    QString FLastBrowsedFolder;
    bool FReplaceExisting = false;
    // The archive the replace answer was given for; it does not carry over to another name.
    QString FReplaceName;
};

// Shows the dialog for a shell command (code 1, 6 or 9) with the proposed archive name.
// True when confirmed with Start; only then is settings filled and the path list kept.
bool ShowAddToArchiveDialog(
    TCompressSettings& settings, uint8_t code, const QString& proposedName, QWidget* parent = nullptr);
