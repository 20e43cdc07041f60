#include "batch/windows/BatchExtractToDlg.h"
#include "ui_BatchExtractToDlg.h"

#include "batch/UDecompressOption.h"
#include "batch/windows/DialogHelpers.h"
#include "lang/widgets/MessageBoxes.h"
#include "lang/widgets/vmLang.h"

#include <QAbstractButton>

TBatchExtractToDlg::TBatchExtractToDlg(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::BatchExtractToDlg>())
{
    ui->setupUi(this);
    new TvmLang(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // "All files" shares the handler of "Files:".
    connect(
        ui->RDextractFileTypes, &QRadioButton::clicked, this, &TBatchExtractToDlg::RDextractFileTypesClick);
    connect(ui->RDextractAll, &QRadioButton::clicked, this, &TBatchExtractToDlg::RDextractFileTypesClick);
    connect(
        ui->EdextractFileTypes, &QLineEdit::textEdited, this, &TBatchExtractToDlg::EdextractFileTypesChange);
    connect(ui->RDsavetosameDir, &QRadioButton::clicked, this, &TBatchExtractToDlg::RDapponitedPathClick);
    connect(ui->RDapponitedPath, &QRadioButton::clicked, this, &TBatchExtractToDlg::RDapponitedPathClick);
    connect(
        ui->ComboExtractPath, &QComboBox::editTextChanged, this, &TBatchExtractToDlg::ComboExtractPathChange);
    connect(ui->btnBrowse, &QPushButton::clicked, this, &TBatchExtractToDlg::btnBrowseClick);
    connect(ui->chkunzDelSRC, &QCheckBox::clicked, this, &TBatchExtractToDlg::chkunzDelSRCClick);
    FormCreate();
}

TBatchExtractToDlg::~TBatchExtractToDlg() = default;

void TBatchExtractToDlg::FormCreate()
{
    ApplyShowHintSetting(this);
    ui->ChkAllSubFolders->setChecked(true);
    LoadStoredListIntoCombo("LastSavePath", ui->ComboExtractPath);
    ui->ComboExtractPath->setEditText(QString());
    UpdateStatus();
}

void TBatchExtractToDlg::SetStartedFromCommandLine(bool value)
{
    FFromCommandLine = value;
    ui->chkunzDelSRC->setEnabled(value);
    if (value)
        ui->RDextractAll->setChecked(true);
    else
        ui->chkunzDelSRC->setChecked(false);
    UpdateStatus();
}

int TBatchExtractToDlg::GetOverwriteActionInt() const
{
    return OverwriteActionOf(ui->RGUnzExtractOverwrite, ui->RGUnzExtractRename, ui->RGUnzExtractSkip);
}

void TBatchExtractToDlg::UpdateStatus()
{
    const bool appointed = ui->RDapponitedPath->isChecked();
    ui->ComboExtractPath->setEnabled(appointed);
    ui->btnBrowse->setEnabled(appointed);
    ui->chkKeepOriFolderStructure->setEnabled(appointed);
    bool ok = !appointed || IsAppointedPath(ui->ComboExtractPath->currentText());
    if (ui->RDextractFileTypes->isChecked() && ui->EdextractFileTypes->text().trimmed().isEmpty())
        ok = false;
    ui->OKBtn->setEnabled(ok);
}

void TBatchExtractToDlg::RDextractFileTypesClick()
{
    if (ui->RDextractFileTypes->isChecked())
        ui->EdextractFileTypes->setFocus();
    UpdateStatus();
}

void TBatchExtractToDlg::EdextractFileTypesChange()
{
    ui->RDextractFileTypes->setChecked(true);
    UpdateStatus();
}

void TBatchExtractToDlg::RDapponitedPathClick()
{
    if (ui->RDapponitedPath->isChecked() && ui->ComboExtractPath->currentText().trimmed().isEmpty()
        && ui->ComboExtractPath->count() > 0)
        ui->ComboExtractPath->setCurrentIndex(ui->ComboExtractPath->count() - 1);
    UpdateStatus();
}

void TBatchExtractToDlg::ComboExtractPathChange()
{
    UpdateStatus();
}

void TBatchExtractToDlg::btnBrowseClick()
{
    if (!BrowseTargetFolderInto(ui->ComboExtractPath, FLastBrowsedFolder, this)) {
        ui->ComboExtractPath->setFocus();
        return;
    }
    UpdateStatus();
}

void TBatchExtractToDlg::chkunzDelSRCClick(bool checked)
{
    if (checked && !AskConfirm(0))
        ui->chkunzDelSRC->setChecked(false);
}

void ApplyExtractChoices(const TExtractChoices& choices, TDecompressSettings& settings)
{
    settings.SetPasswordOption(2);
    settings.SetOverwriteAction(static_cast<uint8_t>(choices.OverwriteAction));
    settings.SetDeleteSourceFileWhenDone(choices.DeleteSource);
    settings.SetIncludeAllSubFolders(choices.IncludeSubFolders);
    settings.SetRecreateDirsWhenExtract(choices.RecreateDirs);
    settings.SetIgnoreError(true);
    settings.SetLastUsedPathCount(choices.RememberedPaths < 2 ? 0 : choices.RememberedPaths - 1);
    settings.SetExtractAllInnerArchive(false);
    settings.SetMakeDirByFileName(choices.MakeFolderPerArchive);
    settings.SetRebuildSourceStructure(choices.KeepFolderStructure);
    const QString path = choices.TargetPath.trimmed();
    if (choices.SaveToSourceFolder || !IsAppointedPath(path)) {
        settings.SetTargetOption(0);
        if (!choices.SaveToSourceFolder)
            settings.SetTargetPath(std::string());
    } else {
        settings.SetTargetPath(ToStd(path));
        settings.SetTargetOption(3);
    }
    settings.SetExtractFileTypeList(ToStd(choices.Patterns));
    settings.SetPassword(std::string());
}

TExtractChoices ExtractChoicesOf(const QWidget* window)
{
    const auto ticked = [window](const char* name) {
        return window->findChild<QAbstractButton*>(QString::fromLatin1(name))->isChecked();
    };
    const auto* paths = window->findChild<QComboBox*>(QStringLiteral("ComboExtractPath"));
    TExtractChoices choices;
    choices.OverwriteAction
        = OverwriteActionOf(window->findChild<QAbstractButton*>(QStringLiteral("RGUnzExtractOverwrite")),
            window->findChild<QAbstractButton*>(QStringLiteral("RGUnzExtractRename")),
            window->findChild<QAbstractButton*>(QStringLiteral("RGUnzExtractSkip")));
    choices.DeleteSource = ticked("chkunzDelSRC");
    choices.IncludeSubFolders = ticked("ChkAllSubFolders");
    choices.RecreateDirs = ticked("chkRecreateDirsWhenExtract");
    choices.MakeFolderPerArchive = ticked("chkMakeFolderWhenUnz");
    choices.KeepFolderStructure = ticked("chkKeepOriFolderStructure");
    choices.SaveToSourceFolder = ticked("RDsavetosameDir");
    choices.TargetPath = paths->currentText();
    choices.RememberedPaths = paths->count();
    return choices;
}

void TBatchExtractToDlg::SetUnzipOptions(TDecompressSettings& settings) const
{
    TExtractChoices choices = ExtractChoicesOf(this);
    const QString patterns = ui->EdextractFileTypes->text();
    if (ui->RDextractFileTypes->isChecked() && !patterns.trimmed().isEmpty())
        choices.Patterns = patterns;
    ApplyExtractChoices(choices, settings);
}

bool ShowBatchExtractDialog(TDecompressSettings& settings, bool fromCommandLine, QWidget* parent)
{
    TBatchExtractToDlg dialog(parent);
    dialog.SetStartedFromCommandLine(fromCommandLine);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.SetUnzipOptions(settings);
    // Only a folder the run will use is made; a relative text would land in whatever the
    // current folder happens to be.
    if (settings.TargetOption() == 3)
        ForceFolder(QString::fromStdString(settings.TargetPath()));
    SaveComboAsStoredList("LastSavePath", dialog.findChild<QComboBox*>(QStringLiteral("ComboExtractPath")));
    return true;
}
