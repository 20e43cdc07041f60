// The dialog that asks where and how to extract one archive (archive window and the shell
// command on a single archive).
#pragma once

#include <QDialog>
#include <memory>

class TDecompressSettings;
namespace Ui {
class SingleExtractToDlg;
}

class TSingleExtractToDlg : public QDialog {
    Q_OBJECT
public:
    // Which entries to extract.
    enum TFilesChoice { fcSelected = 0, fcAll = 1, fcPatterns = 2 };

    explicit TSingleExtractToDlg(QWidget* parent = nullptr);
    ~TSingleExtractToDlg() override;

    // Results.
    QString TargetPath() const; // trimmed path text
    TFilesChoice FilesChoice() const;
    QString PatternText() const; // untrimmed
    bool RecreateDirs() const;
    bool MakeFolderByName() const;
    bool DeleteSource() const;
    // "Always ask user" 3, "Overwrite" 4, "Rename" 5, "Skip" 6; 3 without a choice.
    int GetOverwriteActionInt() const;

    // Presets used by the callers.
    void SetTargetPath(const QString& path);
    void SetFilesChoice(TFilesChoice choice, bool allowSelected);
    // The delete-source box: shown and usable from a shell command, else hidden and clear.
    void SetDeleteSourceAvailable(bool available);
    // The archive window's form: the panel with "Use archive filename for folder" and
    // "Delete source archive file when done" is hidden with both boxes cleared, and the
    // dialog is that much shorter.
    void SetSingleArchiveForm();

    // Fills the record from the controls; commandLine decides whether the delete-source
    // choice counts.
    void SetUnzipOptions(TDecompressSettings& settings, bool commandLine) const;
    void UpdateStatus();

    void FormCreate();
    void btnBrowseClick();
    void chkunzDelSRCClick(bool checked);
    void RDextractFileTypesClick();
    void EdextractFileTypesChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::SingleExtractToDlg> ui;
    QString FLastBrowsedFolder;
};

// The shell-command form: with commandLine "Selected files" is off, "All files" chosen and
// the delete-source box offered; without it that box is hidden and "Selected files" is
// chosen when allowSelected. The path starts as folder. On Extract the record is filled,
// the target folder created and the path list remembered. True only for Extract.
bool ShowSingleExtractDialog(TDecompressSettings& settings, bool commandLine, const QString& folder,
    bool allowSelected, QWidget* parent = nullptr);
