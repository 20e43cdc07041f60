#include "batch/windows/SingleExtractToDlg.h"
#include "ui_SingleExtractToDlg.h"

#include "batch/UDecompressOption.h"
#include "batch/windows/DialogHelpers.h"
#include "lang/widgets/MessageBoxes.h"
#include "lang/widgets/vmLang.h"

TSingleExtractToDlg::TSingleExtractToDlg(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SingleExtractToDlg>())
{
    ui->setupUi(this);
    new TvmLang(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnBrowse, &QPushButton::clicked, this, &TSingleExtractToDlg::btnBrowseClick);
    connect(ui->chkunzDelSRC, &QCheckBox::clicked, this, &TSingleExtractToDlg::chkunzDelSRCClick);
    connect(
        ui->RDextractFileTypes, &QRadioButton::clicked, this, &TSingleExtractToDlg::RDextractFileTypesClick);
    connect(
        ui->EdextractFileTypes, &QLineEdit::textEdited, this, &TSingleExtractToDlg::EdextractFileTypesChange);
    connect(ui->ComboExtractPath, &QComboBox::editTextChanged, this, &TSingleExtractToDlg::UpdateStatus);
    for (QRadioButton* radio :
        { ui->RDapponitedPath, ui->RDextractSelected, ui->RDextractAll, ui->RDextractFileTypes })
        connect(radio, &QRadioButton::toggled, this, &TSingleExtractToDlg::UpdateStatus);
    FormCreate();
}

TSingleExtractToDlg::~TSingleExtractToDlg() = default;

void TSingleExtractToDlg::FormCreate()
{
    ApplyShowHintSetting(this);
    LoadStoredListIntoCombo("LastSavePath", ui->ComboExtractPath);
    if (ui->ComboExtractPath->currentText().trimmed().isEmpty() && ui->ComboExtractPath->count() > 0)
        ui->ComboExtractPath->setCurrentIndex(ui->ComboExtractPath->count() - 1);
    UpdateStatus();
}

void TSingleExtractToDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui->ComboExtractPath->setFocus();
    UpdateStatus();
}

QString TSingleExtractToDlg::TargetPath() const
{
    return ui->ComboExtractPath->currentText().trimmed();
}

TSingleExtractToDlg::TFilesChoice TSingleExtractToDlg::FilesChoice() const
{
    if (ui->RDextractSelected->isChecked())
        return fcSelected;
    if (ui->RDextractFileTypes->isChecked())
        return fcPatterns;
    return fcAll;
}

QString TSingleExtractToDlg::PatternText() const
{
    return ui->EdextractFileTypes->text();
}

bool TSingleExtractToDlg::RecreateDirs() const
{
    return ui->chkRecreateDirsWhenExtract->isChecked();
}

bool TSingleExtractToDlg::MakeFolderByName() const
{
    return ui->chkMakeFolderWhenUnz->isChecked();
}

bool TSingleExtractToDlg::DeleteSource() const
{
    return ui->chkunzDelSRC->isChecked();
}

int TSingleExtractToDlg::GetOverwriteActionInt() const
{
    return OverwriteActionOf(ui->RGUnzExtractOverwrite, ui->RGUnzExtractRename, ui->RGUnzExtractSkip);
}

void TSingleExtractToDlg::SetTargetPath(const QString& path)
{
    ui->ComboExtractPath->setEditText(path);
}

void TSingleExtractToDlg::SetFilesChoice(TFilesChoice choice, bool allowSelected)
{
    ui->RDextractSelected->setEnabled(allowSelected);
    if (choice == fcSelected && !allowSelected)
        choice = fcAll;
    switch (choice) {
    case fcSelected:
        ui->RDextractSelected->setChecked(true);
        break;
    case fcAll:
        ui->RDextractAll->setChecked(true);
        break;
    case fcPatterns:
        ui->RDextractFileTypes->setChecked(true);
        break;
    }
    UpdateStatus();
}

void TSingleExtractToDlg::SetDeleteSourceAvailable(bool available)
{
    ui->chkunzDelSRC->setEnabled(available);
    ui->chkunzDelSRC->setVisible(available);
    if (!available)
        ui->chkunzDelSRC->setChecked(false);
}

void TSingleExtractToDlg::SetSingleArchiveForm()
{
    ui->chkMakeFolderWhenUnz->setChecked(false);
    ui->chkunzDelSRC->setChecked(false);
    const int panelHeight = ui->Panel1->sizeHint().height();
    ui->Panel1->hide();
    resize(width(), std::max(minimumSizeHint().height(), height() - panelHeight + 3));
}

void TSingleExtractToDlg::UpdateStatus()
{
    bool ok = IsAppointedPath(ui->ComboExtractPath->currentText());
    if (ui->RDextractFileTypes->isChecked() && ui->EdextractFileTypes->text().trimmed().isEmpty())
        ok = false;
    ui->OKBtn->setEnabled(ok);
}

void TSingleExtractToDlg::btnBrowseClick()
{
    if (BrowseTargetFolderInto(ui->ComboExtractPath, FLastBrowsedFolder, this))
        UpdateStatus();
}

void TSingleExtractToDlg::chkunzDelSRCClick(bool checked)
{
    if (checked && !AskConfirm(0))
        ui->chkunzDelSRC->setChecked(false);
}

void TSingleExtractToDlg::RDextractFileTypesClick()
{
    ui->EdextractFileTypes->setFocus();
    UpdateStatus();
}

void TSingleExtractToDlg::EdextractFileTypesChange()
{
    ui->RDextractFileTypes->setChecked(true);
    UpdateStatus();
}

void TSingleExtractToDlg::SetUnzipOptions(TDecompressSettings& settings, bool commandLine) const
{
    settings.SetPasswordOption(2);
    settings.SetOverwriteAction(static_cast<uint8_t>(GetOverwriteActionInt()));
    settings.SetDeleteSourceFileWhenDone(commandLine && DeleteSource());
    settings.SetIncludeAllSubFolders(false);
    settings.SetRecreateDirsWhenExtract(RecreateDirs());
    settings.SetIgnoreError(false);
    const int paths = ui->ComboExtractPath->count();
    settings.SetLastUsedPathCount(paths < 2 ? 0 : paths - 1);
    settings.SetExtractAllInnerArchive(false);
    settings.SetMakeDirByFileName(MakeFolderByName());
    settings.SetRebuildSourceStructure(false);
    const QString path = TargetPath();
    settings.SetTargetPath(ToStd(path));
    settings.SetTargetOption(path.isEmpty() ? 0 : 3);
    const bool patterns = FilesChoice() == fcPatterns && !PatternText().trimmed().isEmpty();
    settings.SetExtractFileTypeList(patterns ? ToStd(PatternText()) : std::string());
    settings.SetPassword(std::string());
}

bool ShowSingleExtractDialog(TDecompressSettings& settings, bool commandLine, const QString& folder,
    bool allowSelected, QWidget* parent)
{
    TSingleExtractToDlg dialog(parent);
    if (commandLine) {
        dialog.SetFilesChoice(TSingleExtractToDlg::fcAll, false);
        dialog.SetDeleteSourceAvailable(true);
    } else {
        dialog.SetDeleteSourceAvailable(false);
        dialog.SetFilesChoice(
            allowSelected ? TSingleExtractToDlg::fcSelected : TSingleExtractToDlg::fcAll, allowSelected);
    }
    dialog.SetTargetPath(folder);
    dialog.UpdateStatus();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.SetUnzipOptions(settings, commandLine);
    if (IsAppointedPath(dialog.TargetPath()))
        ForceFolder(dialog.TargetPath());
    SaveComboAsStoredList("LastSavePath", dialog.findChild<QComboBox*>(QStringLiteral("ComboExtractPath")));
    return true;
}
