#include "batch/windows/AddToArchiveDlg.h"
#include "ui_AddToArchiveDlg.h"

#include "batch/CommandLine.h"
#include "batch/UCompressOption.h"
#include "batch/windows/DialogHelpers.h"
#include "batch/windows/ZipOptionPages.h"
#include "lang/widgets/vmLang.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

TAddToArchiveDlg::TAddToArchiveDlg(const TCompressSettings& settings, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AddToArchiveDlg>())
{
    ui->setupUi(this);
    new TvmLang(this);
    FZipOptions = new TZipOptionPages(this, settings);
    FormCreate();

    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &TAddToArchiveDlg::CancelBtnClick);
    connect(ui->ComboZipProcessMod, &QComboBox::currentIndexChanged, this,
        &TAddToArchiveDlg::ComboZipProcessModChange);
    connect(ui->RDsavetosameDir, &QRadioButton::clicked, this, &TAddToArchiveDlg::RDsavetosameDirClick);
    connect(ui->RDapponitedPath, &QRadioButton::clicked, this, &TAddToArchiveDlg::RDapponitedPathClick);
    connect(
        ui->ComboExtractPath, &QComboBox::editTextChanged, this, &TAddToArchiveDlg::ComboExtractPathChange);
    connect(ui->btnBrowse, &QPushButton::clicked, this, &TAddToArchiveDlg::btnBrowseClick);
}

TAddToArchiveDlg::~TAddToArchiveDlg() = default;

void TAddToArchiveDlg::FormCreate()
{
    ui->PageControl3->setCurrentIndex(0);
    ui->ComboZipProcessMod->setCurrentIndex(0);
    FZipOptions->FormCreate();
    LoadStoredListIntoCombo("LastSavePath", ui->ComboExtractPath);
    ComboZipProcessModChange();
}

void TAddToArchiveDlg::ApplyCommandCode(uint8_t code)
{
    if (code == scDirToZipPlus)
        ui->ComboZipProcessMod->setCurrentIndex(2);
    else if (code == scFileToZipPlus)
        ui->ComboZipProcessMod->setCurrentIndex(1);
    ComboZipProcessModChange();
    if (code == scFileToZipPlus) {
        ui->ChkAllSubFolders->setChecked(false);
        ui->ChkAllSubFolders->setEnabled(false);
    }
}

void TAddToArchiveDlg::SetProposedName(const QString& name)
{
    FProposedName = name;
    ui->ComboAddToArchive->setEditText(name);
    const QString folder = QFileInfo(name).absolutePath();
    if (!name.trimmed().isEmpty() && QFileInfo(folder).isDir())
        QDir::setCurrent(folder);
}

void TAddToArchiveDlg::CancelBtnClick()
{
    reject();
}

void TAddToArchiveDlg::ComboZipProcessModChange()
{
    const bool allInOne = ui->ComboZipProcessMod->currentIndex() <= 0;
    ui->GroupTargetPath->setVisible(!allInOne);
    ui->GroupAddToArchive->setVisible(allInOne);
    ui->ComboFilePath->setEnabled(allInOne);
    if (allInOne && ui->ComboAddToArchive->currentText().trimmed().isEmpty())
        ui->ComboAddToArchive->setEditText(FProposedName);
    UpdateStatus();
}

void TAddToArchiveDlg::TakeChosenArchiveName(const QString& chosen)
{
    FZipOptions->TakeChosenArchiveName(chosen);
}

void TAddToArchiveDlg::RDsavetosameDirClick()
{
    UpdateStatus();
}

void TAddToArchiveDlg::RDapponitedPathClick()
{
    if (ui->ComboExtractPath->currentText().trimmed().isEmpty() && ui->ComboExtractPath->count() > 0)
        ui->ComboExtractPath->setCurrentIndex(ui->ComboExtractPath->count() - 1);
    UpdateStatus();
}

void TAddToArchiveDlg::ComboExtractPathChange()
{
    UpdateStatus();
}

void TAddToArchiveDlg::btnBrowseClick()
{
    if (!BrowseTargetFolderInto(ui->ComboExtractPath, FLastBrowsedFolder, this)) {
        ui->ComboExtractPath->setFocus();
        return;
    }
    UpdateStatus();
}

void TAddToArchiveDlg::UpdateTargetStatus()
{
    const bool appointed = ui->RDapponitedPath->isChecked();
    ui->ComboExtractPath->setEnabled(appointed);
    ui->btnBrowse->setEnabled(appointed);
    ui->chkKeepOriFolderStructure->setEnabled(appointed);
}

void TAddToArchiveDlg::UpdateStatus()
{
    UpdateTargetStatus();
    ui->OKBtn->setEnabled(
        !ui->RDapponitedPath->isChecked() || IsAppointedPath(ui->ComboExtractPath->currentText()));
}

void TAddToArchiveDlg::PWDstatus()
{
    FZipOptions->PWDstatus();
}

void TAddToArchiveDlg::AutoLoadComment()
{
    FZipOptions->AutoLoadComment();
}

void TAddToArchiveDlg::AutoLoadAttachedFile()
{
    FZipOptions->AutoLoadAttachedFile();
}

void TAddToArchiveDlg::SaveComment()
{
    FZipOptions->SaveComment();
}

QString TAddToArchiveDlg::GetFinalFullTargetZipName() const
{
    return FZipOptions->GetFinalFullTargetZipName();
}

void TAddToArchiveDlg::SetZipOptions(TCompressSettings& settings)
{
    const QString path = ui->ComboExtractPath->currentText().trimmed();
    settings.SetTargetOption(ui->RDsavetosameDir->isChecked() ? 0 : 3);
    settings.SetSourceListOption(4);
    settings.SetIncludeAllSubFolders(ui->ChkAllSubFolders->isChecked());
    settings.SetIgnoreError(ui->ComboZipProcessMod->currentIndex() > 0);
    settings.SetLastUsedPathCount(ui->ComboExtractPath->count());
    settings.SetLastUsedFileCount(ui->ComboAddToArchive->count());
    settings.SetMakeDirByFileName(false);
    settings.SetRebuildSourceStructure(ui->chkKeepOriFolderStructure->isChecked());
    settings.SetTargetPath(ToStd(path));

    settings.SetProcessMod(static_cast<uint8_t>(std::max(0, ui->ComboZipProcessMod->currentIndex())));
    // Both pattern boxes count, whatever radio button is chosen.
    settings.SetProcessFileTypeList(ToStd(ui->ComboProcessThese->currentText().trimmed()));
    settings.SetExclusionList(ToStd(ui->ComboExclusion->currentText().trimmed()));
    FZipOptions->ApplyTo(settings);
}

bool ShowAddToArchiveDialog(
    TCompressSettings& settings, uint8_t code, const QString& proposedName, QWidget* parent)
{
    TAddToArchiveDlg dialog(settings, parent);
    dialog.ApplyCommandCode(code);
    dialog.SetProposedName(proposedName);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.SetZipOptions(settings);
    SaveComboAsStoredList("LastSavePath", dialog.findChild<QComboBox*>(QStringLiteral("ComboExtractPath")));
    return true;
}
