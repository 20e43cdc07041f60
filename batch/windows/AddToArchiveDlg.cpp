#include "batch/windows/AddToArchiveDlg.h"
#include "ui_AddToArchiveDlg.h"

#include "batch/UCompressOption.h"
#include "batch/windows/AddPasswordDlg.h"
#include "batch/windows/DialogHelpers.h"
#include "lang/MessageTexts.h"
#include "lang/SettingsLocation.h"
#include "lang/widgets/MessageBoxes.h"
#include "lang/widgets/vmLang.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <algorithm>

namespace {

QString ReadTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool HasZipExtension(const QString& name)
{
    return name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

} // namespace

TAddToArchiveDlg::TAddToArchiveDlg(const TCompressSettings& settings, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AddToArchiveDlg>())
    , FPasswordRecord(std::make_unique<TCompressSettings>(settings))
    , FCommentFile(ToQ(settings.CommentFileFullName()))
{
    ui->setupUi(this);
    new TvmLang(this);
    if (FCommentFile.trimmed().isEmpty())
        FCommentFile = ToQ(DefaultCommentFileFullName());
    FormCreate();

    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &TAddToArchiveDlg::CancelBtnClick);
    connect(ui->ComboZipProcessMod, &QComboBox::currentIndexChanged, this,
        &TAddToArchiveDlg::ComboZipProcessModChange);
    connect(ui->ButtonAddToArchive, &QPushButton::clicked, this, &TAddToArchiveDlg::ButtonAddToArchiveClick);
    connect(ui->RDsavetosameDir, &QRadioButton::clicked, this, &TAddToArchiveDlg::RDsavetosameDirClick);
    connect(ui->RDapponitedPath, &QRadioButton::clicked, this, &TAddToArchiveDlg::RDapponitedPathClick);
    connect(
        ui->ComboExtractPath, &QComboBox::editTextChanged, this, &TAddToArchiveDlg::ComboExtractPathChange);
    connect(ui->btnBrowse, &QPushButton::clicked, this, &TAddToArchiveDlg::btnBrowseClick);
    for (QRadioButton* radio : { ui->rdbNoPWD, ui->rdbRandomPWD, ui->rdbUserPWD })
        connect(radio, &QRadioButton::toggled, this, &TAddToArchiveDlg::rdbNoPWDClick);
    connect(ui->BtnUserPWD, &QPushButton::clicked, this, &TAddToArchiveDlg::BtnUserPWDClick);
    connect(ui->btnAddIncludeFile, &QPushButton::clicked, this, &TAddToArchiveDlg::btnAddIncludeFileClick);
    connect(ui->btnIncRemoveSel, &QPushButton::clicked, this, &TAddToArchiveDlg::btnIncRemoveSelClick);
    // Only the user's own typing or choosing selects the pattern's radio button.
    connect(ui->ComboProcessThese->lineEdit(), &QLineEdit::textEdited, this,
        &TAddToArchiveDlg::ComboProcessTheseChange);
    connect(ui->ComboProcessThese, &QComboBox::activated, this, &TAddToArchiveDlg::ComboProcessTheseChange);
    connect(ui->ComboExclusion->lineEdit(), &QLineEdit::textEdited, this,
        &TAddToArchiveDlg::ComboExclusionChange);
    connect(ui->ComboExclusion, &QComboBox::activated, this, &TAddToArchiveDlg::ComboExclusionChange);
    connect(ui->ButtonLoadComment, &QPushButton::clicked, this, &TAddToArchiveDlg::ButtonLoadCommentClick);
}

TAddToArchiveDlg::~TAddToArchiveDlg() = default;

void TAddToArchiveDlg::FormCreate()
{
    ui->PageControl3->setCurrentIndex(0);
    for (QComboBox* combo : { ui->ComboZipProcessMod, ui->ComboFilePath, ui->ComboBoxAction,
             ui->ComboBoxCompression, ui->ComboProcessThese })
        combo->setCurrentIndex(0);
    // Exclusions are stored whatever radio button is chosen, so the box starts empty.
    ui->ComboExclusion->setEditText(QString());
    AutoLoadComment();
    AutoLoadAttachedFile();
    LoadStoredListIntoCombo("LastSavePath", ui->ComboExtractPath);
    ComboZipProcessModChange();
    PWDstatus();
}

void TAddToArchiveDlg::ApplyCommandCode(uint8_t code)
{
    if (code == 6)
        ui->ComboZipProcessMod->setCurrentIndex(2);
    else if (code == 9)
        ui->ComboZipProcessMod->setCurrentIndex(1);
    ComboZipProcessModChange();
    if (code == 9) {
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

void TAddToArchiveDlg::ButtonAddToArchiveClick()
{
    const QString current = ui->ComboAddToArchive->currentText().trimmed();
    QString start = current.isEmpty() ? QDir::currentPath() : QFileInfo(current).absolutePath();
    if (!QFileInfo(start).isDir())
        start = QDir::currentPath();
    QFileDialog dialog(this, QString(), start, QStringLiteral("*.zip"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The replace question below is the program's own; the dialog must not ask first.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    TakeChosenArchiveName(dialog.selectedFiles().first());
}

void TAddToArchiveDlg::TakeChosenArchiveName(const QString& chosen)
{
    if (chosen.trimmed().isEmpty())
        return;
    QString name = chosen.trimmed();
    if (!HasZipExtension(name))
        name += QLatin1String(".zip");
    FReplaceExisting = false;
    FReplaceName.clear();
    if (QFileInfo::exists(name)) {
        QString question = ToQ(ReadMessage(15, "Cannot create %s . "));
        const qsizetype at = question.indexOf(QLatin1String("%s"));
        if (at >= 0)
            question.replace(at, 2, name);
        for (int n : { 13, 22, 23, 24 })
            question += QLatin1Char('\n') + ToQ(ReadMessage(n));
        FReplaceExisting = AskYesNo(ToStd(question)) == IDYES;
        FReplaceName = QFileInfo(name).absoluteFilePath();
    }
    RememberInCombo(ui->ComboAddToArchive, name, 10);
    ui->ComboAddToArchive->setEditText(name);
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
    ui->BtnUserPWD->setEnabled(ui->rdbUserPWD->isChecked());
}

void TAddToArchiveDlg::rdbNoPWDClick()
{
    PWDstatus();
}

void TAddToArchiveDlg::BtnUserPWDClick()
{
    ShowAddPasswordDialog(*FPasswordRecord, this);
}

void TAddToArchiveDlg::AddAttachedFile(const QString& path, bool ticked)
{
    if (path.trimmed().isEmpty())
        return;
    for (int i = 0; i < ui->chklADfiles->count(); ++i)
        if (ui->chklADfiles->item(i)->text() == path)
            return;
    auto* item = new QListWidgetItem(path, ui->chklADfiles);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TAddToArchiveDlg::btnAddIncludeFileClick()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, QString(), QDir::currentPath());
    for (const QString& file : files)
        AddAttachedFile(file, true);
}

void TAddToArchiveDlg::btnIncRemoveSelClick()
{
    qDeleteAll(ui->chklADfiles->selectedItems());
}

void TAddToArchiveDlg::ComboProcessTheseChange()
{
    ui->RBProcessThese->setChecked(true);
}

void TAddToArchiveDlg::ComboExclusionChange()
{
    ui->RBExclusion->setChecked(true);
}

void TAddToArchiveDlg::ButtonLoadCommentClick()
{
    const QString file
        = QFileDialog::getOpenFileName(this, QString(), QDir::currentPath(), QStringLiteral("*.txt"));
    if (file.isEmpty())
        return;
    QFile in(file);
    if (in.open(QIODevice::ReadOnly))
        ui->Memo1->setPlainText(QString::fromUtf8(in.readAll()));
}

void TAddToArchiveDlg::AutoLoadComment()
{
    ui->ChkAutoLoadComment->setChecked(ReadSettingBool(std::string(), "Default", "AutoLoadComment", true));
    if (ui->ChkAutoLoadComment->isChecked() && QFileInfo(FCommentFile).isFile())
        ui->Memo1->setPlainText(ReadTextFile(FCommentFile));
}

void TAddToArchiveDlg::AutoLoadAttachedFile()
{
    const bool tick = ReadSettingBool(std::string(), "Default", "AutoLoadAttachedFiles", true);
    ui->ChkAutoLoadAttachedFile->setChecked(tick);
    std::vector<std::string> files;
    StringListSection::Load("AttachedFiles", files);
    for (const std::string& file : files)
        AddAttachedFile(ToQ(file), tick);
}

void TAddToArchiveDlg::SaveComment()
{
    QFile out(FCommentFile);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(ui->Memo1->toPlainText().toUtf8());
}

QString TAddToArchiveDlg::GetFinalFullTargetZipName() const
{
    QString name = ui->ComboAddToArchive->currentText().trimmed();
    // A blank name leaves the choice to the runner instead of making a file called ".zip".
    if (name.isEmpty())
        return name;
    if (!HasZipExtension(name))
        name += QLatin1String(".zip");
    if (!name.contains(QLatin1Char('/')))
        name = QDir(QDir::currentPath()).filePath(name);
    return name;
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

    switch (ui->ComboBoxAction->currentIndex()) {
    case 0:
        settings.SetZipAction(1);
        break;
    case 1:
        settings.SetZipAction(2);
        break;
    case 2:
        settings.SetDeleteSourceFileWhenDone(true);
        break;
    case 3:
        settings.SetZipAction(0);
        break;
    default:
        break;
    }

    if (ui->rdbNoPWD->isChecked()) {
        // "No password" means none, also when one was typed before.
        settings.SetPasswordOption(0);
        settings.SetPassword(std::string());
    } else if (ui->rdbRandomPWD->isChecked()) {
        settings.SetPasswordOption(4);
    } else {
        settings.SetPasswordOption(FPasswordRecord->PasswordOption());
        settings.SetPassword(FPasswordRecord->Password());
    }

    settings.SetProcessMod(static_cast<uint8_t>(std::max(0, ui->ComboZipProcessMod->currentIndex())));
    settings.SetPathStore(static_cast<uint8_t>(std::max(0, ui->ComboFilePath->currentIndex())));
    settings.SetCompressRate(static_cast<uint8_t>(std::max(0, ui->ComboBoxCompression->currentIndex())));
    settings.SetStore83(ui->Chkstore83->isChecked());
    settings.SetAutoLoadComment(ui->ChkAutoLoadComment->isChecked());
    const QString finalName = GetFinalFullTargetZipName();
    settings.SetIsForcedCreateNewZip(
        FReplaceExisting && !finalName.isEmpty() && QFileInfo(finalName).absoluteFilePath() == FReplaceName);
    int ticked = 0;
    std::vector<std::string> attached;
    for (int i = 0; i < ui->chklADfiles->count(); ++i) {
        attached.push_back(ToStd(ui->chklADfiles->item(i)->text()));
        if (ui->chklADfiles->item(i)->checkState() == Qt::Checked)
            ++ticked;
    }
    settings.SetAttachedFileCount(ticked);
    settings.SetProcessFileTypeList(ToStd(ui->ComboProcessThese->currentText().trimmed()));
    settings.SetExclusionList(ToStd(ui->ComboExclusion->currentText().trimmed()));
    settings.SetFullTargetZipName(ToStd(finalName));

    SaveComment();
    WriteSettingBool(std::string(), "Default", "AutoLoadComment", ui->ChkAutoLoadComment->isChecked());
    WriteSettingBool(
        std::string(), "Default", "AutoLoadAttachedFiles", ui->ChkAutoLoadAttachedFile->isChecked());
    StringListSection::Save("AttachedFiles", attached);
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
