// The dialog that asks where and how to extract many archives at once.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class TDecompressSettings;
namespace Ui {
class BatchExtractToDlg;
}

class TBatchExtractToDlg : public QDialog {
    Q_OBJECT
public:
    explicit TBatchExtractToDlg(QWidget* parent = nullptr);
    ~TBatchExtractToDlg() override;

    // From a shell command the delete-source box is offered and "All files" chosen; from
    // the archive window the box is disabled.
    void SetStartedFromCommandLine(bool value);
    bool StartedFromCommandLine() const { return FFromCommandLine; }

    void SetUnzipOptions(TDecompressSettings& settings) const;
    // "Always ask user" 3, "Overwrite" 4, "Rename" 5, "Skip" 6; 3 without a choice.
    int GetOverwriteActionInt() const;
    void UpdateStatus();

    void FormCreate();
    void RDextractFileTypesClick();
    void EdextractFileTypesChange();
    void RDapponitedPathClick();
    void ComboExtractPathChange();
    void btnBrowseClick();
    void chkunzDelSRCClick(bool checked);

private:
    std::unique_ptr<Ui::BatchExtractToDlg> ui;
    QString FLastBrowsedFolder;
    bool FFromCommandLine = false;
};

// What the batch extract dialog and the batch wizard offer, as they write it into a record:
// passwords asked for, no prompt for damaged archives, and a target folder only when it is
// an absolute path (else beside each archive).
struct TExtractChoices {
    int OverwriteAction = 3;
    bool DeleteSource = false;
    bool IncludeSubFolders = false;
    bool RecreateDirs = true;
    bool MakeFolderPerArchive = true;
    bool KeepFolderStructure = true;
    bool SaveToSourceFolder = true;
    QString TargetPath;
    // The patterns as they go to ExtractFileTypeList (empty: every entry).
    QString Patterns;
    // Items of the remembered-path box.
    int RememberedPaths = 0;
};
void ApplyExtractChoices(const TExtractChoices& choices, TDecompressSettings& settings);
// The choices shown by a window with the batch extract controls (found by their objectNames),
// the patterns aside: each window reads its pattern box its own way.
TExtractChoices ExtractChoicesOf(const QWidget* window);

// Shows the dialog. On Extract: fills the record, creates the chosen target folder and
// remembers the path list; returns true.
bool ShowBatchExtractDialog(TDecompressSettings& settings, bool fromCommandLine, QWidget* parent = nullptr);
