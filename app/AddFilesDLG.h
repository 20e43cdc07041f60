// The Add command's dialog: the program's file dialog with the packing options below it.
// It returns the chosen files, or after "Add with wildcards" the typed pattern, and fills
// the compression option record of the run.
#pragma once

#include "app/vmCustomOpenDialog.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <string>

class TCompressSettings;
namespace Ui {
class AddFilesDLG;
}

class TAddFilesDLG : public QDialog {
    Q_OBJECT
public:
    explicit TAddFilesDLG(QWidget* parent = nullptr);
    ~TAddFilesDLG() override;

    // The archive the files go to, and the record the dialog fills (kept by the caller).
    void SetArchiveName(const std::string& name) { FArchiveName = name; }
    void SetOptions(TCompressSettings* settings) { FOptions = settings; }

    // Runs the file dialog in the current folder; true when files were chosen or a pattern
    // was given with "Add with wildcards".
    bool Execute();
    // The chosen files (full paths), or the typed pattern alone after "Add with wildcards".
    const QStringList& FileList() const { return FFileList; }
    bool Wildcard() const { return FWildcard; }
    // The folder the file dialog showed when the choice was made.
    const QString& Folder() const { return FFolder; }
    // The file dialog while it runs (null otherwise).
    TvmCustomOpenDialog* OpenDialog() const { return FDialog; }

    void MyOnInitial(TvmCustomOpenDialog* sender, const QRect& staticRect);
    // "Add with wildcards" is usable exactly when the file-name box holds "*" or "?".
    void MyOnTypeChange(TvmCustomOpenDialog* sender);
    void MyOnFileOk(TvmCustomOpenDialog* sender, bool& canClose);
    void BtnAddAllClick();
    void BtnUserPWDClick();
    // Fills the option record from the controls and the result list.
    void SetZipOptions();

private:
    std::unique_ptr<Ui::AddFilesDLG> ui;
    QPointer<TvmCustomOpenDialog> FDialog;
    TCompressSettings* FOptions = nullptr;
    std::string FArchiveName;
    QStringList FFileList;
    QString FFolder;
    bool FWildcard = false;
};
