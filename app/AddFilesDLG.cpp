#include "app/AddFilesDLG.h"
#include "ui_AddFilesDLG.h"

#include "app/vmCustomOpenDialog.h"
#include "batch/UCompressOption.h"
#include "batch/windows/AddPasswordDlg.h"
#include "batch/windows/DialogHelpers.h"
#include "lang/MessageTexts.h"
#include "lang/widgets/vmLang.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The actions of ComboBoxAction in the order of its items.
enum TAddAction { aaAdd = 0, aaFreshen = 1, aaMove = 2, aaUpdate = 3 };
// ZipAction values of the option record.
constexpr uint8_t ZipActionUpdate = 0;
constexpr uint8_t ZipActionReplace = 1;
constexpr uint8_t ZipActionFreshen = 2;
// SourceListOption values of the option record.
constexpr uint8_t SourceFiles = 0;
constexpr uint8_t SourceFolderTree = 2;
constexpr uint8_t SourceSingleFile = 3;

} // namespace

TAddFilesDLG::TAddFilesDLG(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AddFilesDLG>())
{
    ui->setupUi(this);
    new TvmLang(this);
    ui->Panel1->hide();
    ui->BtnComment->hide();
    connect(ui->BtnAddAll, &QPushButton::clicked, this, &TAddFilesDLG::BtnAddAllClick);
    connect(ui->BtnUserPWD, &QPushButton::clicked, this, &TAddFilesDLG::BtnUserPWDClick);
}

TAddFilesDLG::~TAddFilesDLG() = default;

bool TAddFilesDLG::Execute()
{
    FFileList.clear();
    FWildcard = false;
    TvmCustomOpenDialog dialog(parentWidget());
    dialog.setObjectName(QStringLiteral("AddFilesDialog"));
    dialog.setWindowTitle(QString::fromStdString(ReadSectionText(0, "AddFilesDLG", "Add Files ...")));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Every name, also one without a dot, as "*.*" means here.
    dialog.setNameFilter(QStringLiteral("*"));
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setDirectory(QDir::currentPath());
    dialog.setSizeGripEnabled(true);
    dialog.selectFile(QStringLiteral("*.*"));
    dialog.AddPanel(ui->Panel1);
    dialog.OnInitial = [this](TvmCustomOpenDialog* sender, const QRect& rect) { MyOnInitial(sender, rect); };
    dialog.OnTypeChange = [this](TvmCustomOpenDialog* sender) { MyOnTypeChange(sender); };
    dialog.OnFileOK = [this](TvmCustomOpenDialog* sender, bool& canClose) { MyOnFileOk(sender, canClose); };
    FDialog = &dialog;
    const bool chosen = dialog.Execute();
    if (chosen && !FWildcard) {
        for (const QString& file : dialog.selectedFiles())
            FFileList.append(QFileInfo(file).absoluteFilePath());
        // The record's source-list choice depends on how many files there are, so it is
        // made again now that they are known.
        SetZipOptions();
    }
    FDialog = nullptr;
    return !FFileList.isEmpty();
}

void TAddFilesDLG::MyOnInitial(TvmCustomOpenDialog* sender, const QRect& staticRect)
{
    sender->SetDialogSize(staticRect.width(), staticRect.height() + ui->Panel1->sizeHint().height());
    sender->HideControl(TvmCustomOpenDialog::FileTypeLabelId);
    sender->HideControl(TvmCustomOpenDialog::FileTypeListId);
    sender->SetControlTexts(
        QString::fromStdString(ReadMessage(10, "Add")), QString(), QString(), QString(), QString());
    MyOnTypeChange(sender);
}

void TAddFilesDLG::MyOnTypeChange(TvmCustomOpenDialog* sender)
{
    const QString spec = sender->GetSpec();
    ui->BtnAddAll->setEnabled(spec.contains(QLatin1Char('*')) || spec.contains(QLatin1Char('?')));
}

void TAddFilesDLG::MyOnFileOk(TvmCustomOpenDialog* sender, bool& canClose)
{
    canClose = true;
    FFolder = sender->GetFolderPath();
    SetZipOptions();
}

void TAddFilesDLG::BtnAddAllClick()
{
    if (!FDialog)
        return;
    FFolder = FDialog->GetFolderPath();
    FFileList.append(FDialog->GetSpec());
    FWildcard = true;
    SetZipOptions();
    FDialog->DoClose();
}

void TAddFilesDLG::BtnUserPWDClick()
{
    if (FOptions)
        ShowAddPasswordDialog(*FOptions, FDialog ? static_cast<QWidget*>(FDialog) : this);
}

void TAddFilesDLG::SetZipOptions()
{
    if (!FOptions)
        return;
    TCompressSettings& o = *FOptions;
    const bool subFolders = ui->ChkAllSubFolders->isChecked();
    if (FWildcard)
        o.SetSourceListOption(subFolders ? SourceFolderTree : SourceFiles);
    else
        o.SetSourceListOption(FFileList.size() < 2 ? SourceSingleFile : SourceFiles);
    o.SetIncludeAllSubFolders(subFolders);
    o.SetIgnoreError(false);
    o.SetMakeDirByFileName(false);
    o.SetRebuildSourceStructure(false);
    o.SetFirstItem(ToStd(WithTrailingSeparator(FFolder)) + "*.*");
    switch (ui->ComboBoxAction->currentIndex()) {
    case aaAdd:
        o.SetZipAction(ZipActionReplace);
        break;
    case aaFreshen:
        o.SetZipAction(ZipActionFreshen);
        break;
    case aaMove:
        o.SetDeleteSourceFileWhenDone(true);
        break;
    case aaUpdate:
        o.SetZipAction(ZipActionUpdate);
        break;
    default:
        break;
    }
    o.SetProcessMod(0);
    o.SetPathStore(static_cast<uint8_t>(std::max(ui->ComboFilePath->currentIndex(), 0)));
    o.SetCompressRate(static_cast<uint8_t>(std::max(ui->ComboBoxCompression->currentIndex(), 0)));
    o.SetStore83(ui->Chkstore83->isChecked());
    o.SetAutoLoadComment(false);
    o.SetIsForcedCreateNewZip(false);
    o.SetProcessFileTypeList(
        FWildcard && !FFileList.isEmpty() ? ToStd(QFileInfo(FFileList.first()).fileName()) : std::string());
    o.SetExclusionList(std::string());
    o.SetFullTargetZipName(FArchiveName);
}
