#include "batch/windows/frmBatchWizard.h"
#include "ui_frmBatchWizard.h"

#include "batch/CompressRunner.h"
#include "batch/ExtractRunner.h"
#include "batch/RunnerSupport.h"
#include "batch/UCompressOption.h"
#include "batch/UDecompressOption.h"
#include "batch/windows/AddFolderByDepthDlg.h"
#include "batch/windows/BatchExtractToDlg.h"
#include "batch/windows/DialogHelpers.h"
#include "batch/windows/SelectFolder.h"
#include "batch/windows/ZipOptionPages.h"
#include "batch/windows/frmCompressing.h"
#include "batch/windows/frmDecompressing.h"
#include "lang/MessageTexts.h"
#include "lang/SettingsLocation.h"
#include "lang/widgets/BusyCursor.h"
#include "lang/widgets/MessageBoxes.h"
#include "lang/widgets/vmLang.h"
#include "platform/desktop/ShellOpen.h"

#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <exception>

namespace {

// The window's section in the language files: its captions, and the numbered texts of the
// source page, which says "files or folders" or "folders" by process mode.
constexpr char kSection[] = "frmBatchWizardDLG";
enum TSourceLabelText : int { stFilesAndFolders = 0, stFilesAndFoldersHint, stFolders, stFoldersHint };
// The heading of the last page for a run that failed or was cancelled (the design text says
// it is complete).
enum TOutcomeText : int { otFailed = 4, otCancelled = 5 };

// Where the wizard's size is kept (section kSection of the settings file).
constexpr char kWidthKey[] = "Width";
constexpr char kHeightKey[] = "Height";

// Limit of the remembered archive names and target folders.
constexpr int kRememberedItems = 10;

// The first item of ComboZipProcessMod: everything into one archive.
constexpr int kAllInOneArchive = 0;

QString LastFolderNameOf(const QString& folder)
{
    const QString name = ToQ(PathLastPart(ToStd(WithTrailingSeparator(folder).chopped(1))));
    // The root has no name of its own.
    return name.isEmpty() ? QStringLiteral("root") : name;
}

// The file name without its last extension; a name that is all extension (".profile")
// stays whole.
QString BaseNameOf(const QString& path)
{
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    return base.isEmpty() ? info.fileName() : base;
}

QString FolderOf(const QString& path)
{
    return ToQ(PathFolderPart(ToStd(path)));
}

// Shows a runner window for the length of a run. While the modal wizard waits for the run,
// only a modal window takes input, so the runner window is made modal for that time: its
// Cancel must work.
class TRunnerWindowShown {
public:
    TRunnerWindowShown(QDialog& runnerWindow, QDialog& wizard)
        : FRunnerWindow(runnerWindow)
        , FWizard(wizard)
        , FModality(runnerWindow.windowModality())
    {
        FRunnerWindow.setWindowModality(Qt::ApplicationModal);
        FRunnerWindow.show();
        FRunnerWindow.raise();
        FRunnerWindow.repaint();
    }
    ~TRunnerWindowShown()
    {
        FRunnerWindow.hide();
        FRunnerWindow.setWindowModality(FModality);
        FWizard.raise();
        FWizard.activateWindow();
    }
    TRunnerWindowShown(const TRunnerWindowShown&) = delete;
    TRunnerWindowShown& operator=(const TRunnerWindowShown&) = delete;

private:
    QDialog& FRunnerWindow;
    QDialog& FWizard;
    Qt::WindowModality FModality;
};

// Disables the wizard for the length of a run, failures included.
class TDisabledDuring {
public:
    explicit TDisabledDuring(QWidget& widget)
        : FWidget(widget)
    {
        FWidget.setEnabled(false);
    }
    ~TDisabledDuring() { FWidget.setEnabled(true); }
    TDisabledDuring(const TDisabledDuring&) = delete;
    TDisabledDuring& operator=(const TDisabledDuring&) = delete;

private:
    QWidget& FWidget;
};

} // namespace

TFormBatchWizard::TFormBatchWizard(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::frmBatchWizardDLG>())
{
    ui->setupUi(this);
    PopupMenuList = new QMenu(this);
    PopupMenuList->setObjectName(QStringLiteral("PopupMenuList"));
    PopupMenuList->addActions({ ui->SelectAll1, ui->DeselectAll1, ui->Removeselected1, ui->Clear1 });
    new TvmLang(this);
    FZipOptions = new TZipOptionPages(this, TCompressSettings("", "TempZipOptions"));

    connect(ui->NextButton, &QPushButton::clicked, this, &TFormBatchWizard::NextButtonClick);
    connect(ui->BackButton, &QPushButton::clicked, this, &TFormBatchWizard::BackButtonClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &TFormBatchWizard::CloseButtonClick);
    connect(ui->ButtonAddFile, &QPushButton::clicked, this, &TFormBatchWizard::ButtonAddFileClick);
    connect(ui->ButtonAddFolder, &QPushButton::clicked, this, &TFormBatchWizard::ButtonAddFolderClick);
    connect(ui->ListButton, &QPushButton::clicked, this, &TFormBatchWizard::ListButtonClick);
    connect(ui->SelectAll1, &QAction::triggered, this, &TFormBatchWizard::SelectAll1Click);
    connect(ui->DeselectAll1, &QAction::triggered, this, &TFormBatchWizard::DeselectAll1Click);
    connect(ui->Removeselected1, &QAction::triggered, this, &TFormBatchWizard::Removeselected1Click);
    connect(ui->Clear1, &QAction::triggered, this, &TFormBatchWizard::Clear1Click);
    // A tick set or cleared by the user decides whether the entry is processed.
    connect(ui->ListBoxDirSRCzip, &QListWidget::itemChanged, this,
        &TFormBatchWizard::UpdateSourceListBoxRelatedStatus);
    connect(ui->EditTargetPath, &QLineEdit::textChanged, this, &TFormBatchWizard::EditTargetPathChange);
    connect(ui->BtnSelTargetPath, &QPushButton::clicked, this, &TFormBatchWizard::BtnSelTargetPathClick);
    connect(
        ui->ComboAddToArchive, &QComboBox::editTextChanged, this, &TFormBatchWizard::ComboAddToArchiveChange);
    connect(ui->ComboZipProcessMod, &QComboBox::currentIndexChanged, this,
        &TFormBatchWizard::ComboZipProcessModChange);
    connect(ui->RDextractFileTypes, &QRadioButton::clicked, this, &TFormBatchWizard::RDextractFileTypesClick);
    connect(
        ui->EdextractFileTypes, &QLineEdit::textEdited, this, &TFormBatchWizard::EdextractFileTypesChange);
    connect(ui->chkunzDelSRC, &QCheckBox::clicked, this, &TFormBatchWizard::chkunzDelSRCClick);
    connect(ui->RDsavetosameDir, &QRadioButton::clicked, this, &TFormBatchWizard::RDapponitedPathClick);
    connect(ui->RDapponitedPath, &QRadioButton::clicked, this, &TFormBatchWizard::RDapponitedPathClick);
    connect(ui->btnBrowse, &QPushButton::clicked, this, &TFormBatchWizard::btnBrowseClick);
    connect(
        ui->ComboExtractPath, &QComboBox::editTextChanged, this, &TFormBatchWizard::ComboExtractPathChange);
    FormCreate();
    // Start is attached here, as the form's own handler of the Start action.
    connect(ui->StartButton, &QPushButton::clicked, this, &TFormBatchWizard::GetFileClick);
}

TFormBatchWizard::~TFormBatchWizard()
{
    FormDestroy();
}

void TFormBatchWizard::FormCreate()
{
    ApplyShowHintSetting(this);
    FCompleteHeading = ui->LabelComplete->text(); // translated by now
    FCompressSettings = std::make_unique<TCompressSettings>("", "TempZipOptions");
    FDecompressSettings = std::make_unique<TDecompressSettings>("", "TempUnZipOptions");
    // "All files" shares the handler of "Files:".
    connect(ui->RDextractAll, &QRadioButton::clicked, this, &TFormBatchWizard::RDextractFileTypesClick);
    ui->PageControl1->setCurrentIndex(wpProcessMode);
    ui->PageControl2->setCurrentIndex(0);
    ui->BackButton->setEnabled(false);
    ui->ComboZipProcessMod->setCurrentIndex(0);
    ui->ComboProcessFolderByDepth->setCurrentIndex(0);
    FZipOptions->FormCreate();
    LoadStoredListIntoCombo("LastSavePath", ui->ComboExtractPath);
    ui->ComboExtractPath->setEditText(QString());
    FArchiveName.clear();
    FFirstSource.clear();

    const int width = ReadSettingInteger(std::string(), kSection, kWidthKey, this->width());
    const int height = ReadSettingInteger(std::string(), kSection, kHeightKey, this->height());
    resize(width, height);
    updateStatus(wpProcessMode);
}

void TFormBatchWizard::FormDestroy()
{
    WriteSettingInteger(std::string(), kSection, kWidthKey, width());
    WriteSettingInteger(std::string(), kSection, kHeightKey, height());
}

void TFormBatchWizard::SetWizardMode(uint8_t mode)
{
    FWizardMode = mode == wmExtract ? wmExtract : wmZip;
    QString caption = ToQ(ReadMessage(0)) + QStringLiteral(": %s");
    caption.replace(QLatin1String("%s"),
        ToQ(FWizardMode == wmZip ? ReadMessage(58, "Batch Zip") : ReadMessage(59, "Batch UnZip")));
    setWindowTitle(caption);
    const bool hasFolders = FWizardMode == wmZip;
    if (!hasFolders && ui->RadioProcessFolders->isChecked())
        ui->RadioProcessFilesAndFolders->setChecked(true);
    ui->RadioProcessFolders->setVisible(hasFolders);
    ui->RadioProcessFolders->setEnabled(hasFolders);
}

void TFormBatchWizard::SetRunnerWindows(TFormDecompressing* decompressing, TFormCompressing* compressing)
{
    FDecompressing = decompressing;
    FCompressing = compressing;
}

TFormCompressing& TFormBatchWizard::CompressingWindow()
{
    if (!FCompressing)
        FCompressing = new TFormCompressing(this);
    return *FCompressing;
}

TFormDecompressing& TFormBatchWizard::DecompressingWindow()
{
    if (!FDecompressing)
        FDecompressing = new TFormDecompressing(this);
    return *FDecompressing;
}

int TFormBatchWizard::CurrentPage() const
{
    return ui->PageControl1->currentIndex();
}

int TFormBatchWizard::ProcessMode() const
{
    if (ui->RadioProcessOneFolder->isChecked())
        return pmOneFolder;
    if (ui->RadioProcessFolders->isChecked() && FWizardMode == wmZip)
        return pmFolders;
    return pmFilesAndFolders;
}

QStringList TFormBatchWizard::TickedSources() const
{
    QStringList sources;
    for (int i = 0; i < ui->ListBoxDirSRCzip->count(); ++i)
        if (ui->ListBoxDirSRCzip->item(i)->checkState() == Qt::Checked)
            sources << ui->ListBoxDirSRCzip->item(i)->text();
    return sources;
}

QString TFormBatchWizard::StartFolder() const
{
    return ui->EditTargetPath->text().trimmed();
}

QString TFormBatchWizard::AppointedPath() const
{
    return ui->ComboExtractPath->currentText().trimmed();
}

bool TFormBatchWizard::ZipProcessModShown() const
{
    return !ui->ComboZipProcessMod->isHidden();
}

// ---- navigation -------------------------------------------------------------------------

int TFormBatchWizard::GetNextPageIndex() const
{
    const bool zip = FWizardMode == wmZip;
    switch (CurrentPage()) {
    case wpProcessMode:
        return ProcessMode() == pmOneFolder ? wpAddStartPath : wpAddFiles;
    case wpAddFiles:
    case wpAddStartPath:
        return zip ? wpZipOptions : wpExtractOptions;
    case wpZipOptions:
        // One archive for everything: its name is the target, so the target page is passed.
        return ZipProcessModShown() && ui->ComboZipProcessMod->currentIndex() == kAllInOneArchive
            ? wpStartNow
            : wpTargetPath;
    case wpExtractOptions:
        return wpTargetPath;
    case wpTargetPath:
        return wpStartNow;
    case wpStartNow:
        return wpComplete;
    default:
        return wpProcessMode;
    }
}

int TFormBatchWizard::GetPreviousPageIndex() const
{
    const bool zip = FWizardMode == wmZip;
    switch (CurrentPage()) {
    case wpAddFiles:
    case wpAddStartPath:
        return wpProcessMode;
    case wpZipOptions:
    case wpExtractOptions:
        return ProcessMode() == pmOneFolder ? wpAddStartPath : wpAddFiles;
    case wpTargetPath:
        return zip ? wpZipOptions : wpExtractOptions;
    case wpStartNow:
        return zip && ZipProcessModShown() && ui->ComboZipProcessMod->currentIndex() == kAllInOneArchive
            ? wpZipOptions
            : wpTargetPath;
    case wpComplete:
        return wpStartNow;
    default:
        return wpProcessMode;
    }
}

void TFormBatchWizard::NextButtonClick()
{
    const int page = GetNextPageIndex();
    ui->PageControl1->setCurrentIndex(page);
    updateStatus(page);
}

void TFormBatchWizard::BackButtonClick()
{
    const int page = GetPreviousPageIndex();
    ui->PageControl1->setCurrentIndex(page);
    updateStatus(page);
}

void TFormBatchWizard::CloseButtonClick()
{
    reject();
}

void TFormBatchWizard::SetNext(bool shown, bool enabled)
{
    ui->NextButton->setVisible(shown);
    ui->NextButton->setEnabled(enabled);
    ui->StartButton->setVisible(!shown);
    // Enter presses whichever of the two shows.
    (shown ? ui->NextButton : ui->StartButton)->setDefault(true);
}

void TFormBatchWizard::updateStatus(int page)
{
    const bool folders = ProcessMode() == pmFolders;
    switch (page) {
    case wpProcessMode:
        FArchiveName.clear();
        ui->ListBoxDirSRCzip->clear();
        ui->EditTargetPath->clear();
        FFirstSource.clear();
        SetNext(true, true);
        ui->BackButton->setEnabled(false);
        break;
    case wpAddFiles:
        ui->LabelAddFiles->setText(ToQ(ReadSectionText(folders ? stFolders : stFilesAndFolders, kSection,
            folders ? "Add folder(s):" : "Add file(s) or folder(s):")));
        ui->LabelAddFiles->setToolTip(ToQ(ReadSectionText(folders ? stFoldersHint : stFilesAndFoldersHint,
            kSection, "Only the ticked entries are processed")));
        ui->ButtonAddFile->setVisible(!folders);
        ui->ComboZipProcessMod->setVisible(!folders);
        ui->ComboProcessFolderByDepth->setVisible(folders);
        UpdateArchiveNameGroup();
        SetNext(true, false);
        UpdateSourceListBoxRelatedStatus();
        ui->BackButton->setEnabled(true);
        break;
    case wpAddStartPath:
        ui->ComboZipProcessMod->setVisible(true);
        ui->ComboProcessFolderByDepth->setVisible(false);
        UpdateArchiveNameGroup();
        SetNext(true, QFileInfo(StartFolder()).isDir());
        ui->BackButton->setEnabled(true);
        break;
    case wpZipOptions: {
        if (FArchiveName.isEmpty()) {
            const bool single = ProcessMode() == pmOneFolder || TickedSources().size() == 1;
            FArchiveName = GetAllToOneDesFullName(FFirstSource, single);
            ui->ComboAddToArchive->setEditText(FArchiveName);
        }
        const QString folder = QFileInfo(FArchiveName).absolutePath();
        if (!FArchiveName.isEmpty() && QFileInfo(folder).isDir())
            QDir::setCurrent(folder);
        if (ProcessMode() == pmFilesAndFolders)
            ui->ComboZipProcessMod->setCurrentIndex(kAllInOneArchive);
        ui->ComboZipProcessMod->setEnabled(ProcessMode() != pmFilesAndFolders);
        ComboZipProcessModChange();
        SetNext(true, true);
        UpdateNextOfPage();
        ui->BackButton->setEnabled(true);
        break;
    }
    case wpStartNow:
        FArchiveName = ui->ComboAddToArchive->currentText().trimmed();
        SetNext(false, false);
        ui->BackButton->setEnabled(true);
        break;
    default:
        SetNext(true, true);
        UpdateNextOfPage();
        ui->BackButton->setEnabled(true);
        break;
    }
    FocusPage(page);
}

// Next on the pages whose controls decide it.
void TFormBatchWizard::UpdateNextOfPage()
{
    switch (CurrentPage()) {
    case wpAddFiles:
        ui->NextButton->setEnabled(!TickedSources().isEmpty());
        break;
    case wpAddStartPath:
        ui->NextButton->setEnabled(QFileInfo(StartFolder()).isDir());
        break;
    case wpZipOptions:
        ui->NextButton->setEnabled(
            ui->GroupAddToArchive->isHidden() || !ui->ComboAddToArchive->currentText().trimmed().isEmpty());
        break;
    case wpExtractOptions:
        ui->NextButton->setEnabled(ExtractPatternsComplete());
        break;
    case wpTargetPath:
        ui->NextButton->setEnabled(TargetComplete());
        break;
    default:
        break;
    }
}

// The keyboard starts on each page where the work of that page begins.
void TFormBatchWizard::FocusPage(int page)
{
    QWidget* focus = nullptr;
    switch (page) {
    case wpProcessMode:
        focus = ui->RadioProcessOneFolder->isChecked()
            ? ui->RadioProcessOneFolder
            : (ProcessMode() == pmFolders ? ui->RadioProcessFolders : ui->RadioProcessFilesAndFolders);
        break;
    case wpAddFiles:
        if (ui->ListBoxDirSRCzip->count() > 0)
            focus = ui->ListBoxDirSRCzip;
        else
            focus = ProcessMode() == pmFolders ? ui->ButtonAddFolder : ui->ButtonAddFile;
        break;
    case wpAddStartPath:
        focus = ui->BtnSelTargetPath;
        break;
    case wpZipOptions:
        focus = ui->GroupAddToArchive->isHidden() ? static_cast<QWidget*>(ui->ComboBoxAction)
                                                  : static_cast<QWidget*>(ui->ComboAddToArchive);
        break;
    case wpExtractOptions:
        focus = ui->RDextractFileTypes->isChecked() ? ui->RDextractFileTypes : ui->RDextractAll;
        break;
    case wpTargetPath:
        focus = ui->RDapponitedPath->isChecked() ? ui->RDapponitedPath : ui->RDsavetosameDir;
        break;
    case wpStartNow:
        focus = ui->StartButton;
        break;
    default:
        focus = ui->NextButton;
        break;
    }
    if (focus && focus->isEnabled())
        focus->setFocus();
}

// ---- sources ----------------------------------------------------------------------------

void TFormBatchWizard::UpdateSourceListBoxRelatedStatus()
{
    ui->ListButton->setEnabled(ui->ListBoxDirSRCzip->count() > 0);
    // Unticked entries are not processed, so a list without a tick has nothing to run.
    const QStringList ticked = TickedSources();
    FFirstSource = ticked.isEmpty() ? QString() : ticked.first();
    if (CurrentPage() == wpAddFiles)
        ui->NextButton->setEnabled(!ticked.isEmpty());
}

void TFormBatchWizard::ListBoxCheckAll(bool tick)
{
    {
        const QSignalBlocker blocker(ui->ListBoxDirSRCzip);
        for (int i = 0; i < ui->ListBoxDirSRCzip->count(); ++i)
            ui->ListBoxDirSRCzip->item(i)->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
    }
    UpdateSourceListBoxRelatedStatus();
}

void TFormBatchWizard::AddUniqueToCheckList(const QString& path)
{
    if (path.trimmed().isEmpty())
        return;
    const QString inside = WithTrailingSeparator(path);
    for (int i = 0; i < ui->ListBoxDirSRCzip->count(); ++i) {
        const QString entry = ui->ListBoxDirSRCzip->item(i)->text();
        if (entry == path || entry.startsWith(inside))
            return;
    }
    auto* item = new QListWidgetItem(path, ui->ListBoxDirSRCzip);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
}

void TFormBatchWizard::AddSourceFiles(const QStringList& files)
{
    for (const QString& file : files)
        AddUniqueToCheckList(file);
    FArchiveName.clear();
    UpdateSourceListBoxRelatedStatus();
}

void TFormBatchWizard::AddSourceFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    QDir::setCurrent(folder);
    AddUniqueToCheckList(folder);
    FArchiveName.clear();
    UpdateSourceListBoxRelatedStatus();
}

void TFormBatchWizard::ButtonAddFileClick()
{
    // Every file is "*" on Linux: "*.*" would hide names without a dot.
    const QString filter = FWizardMode == wmExtract ? QStringLiteral("*.zip") : QStringLiteral("*");
    AddSourceFiles(QFileDialog::getOpenFileNames(this, QString(), QDir::currentPath(), filter));
}

void TFormBatchWizard::ButtonAddFolderClick()
{
    if (ProcessMode() == pmFolders) {
        std::vector<std::string> folders;
        ShowFolderByDepthDialog(folders, this);
        if (folders.empty())
            return;
        ui->ListBoxDirSRCzip->clear();
        for (const std::string& folder : folders)
            AddUniqueToCheckList(ToQ(folder));
        FArchiveName.clear();
        UpdateSourceListBoxRelatedStatus();
        return;
    }
    AddSourceFolder(SelectFolder(QDir::currentPath(), this));
}

void TFormBatchWizard::ListButtonClick()
{
    // At the mouse when it is over the button, else (from the keyboard) below the button.
    const QPoint mouse = QCursor::pos();
    const QRect button(ui->ListButton->mapToGlobal(QPoint(0, 0)), ui->ListButton->size());
    PopupMenuList->popup(button.contains(mouse) ? mouse : button.bottomLeft());
}

void TFormBatchWizard::SelectAll1Click()
{
    ListBoxCheckAll(true);
}

void TFormBatchWizard::DeselectAll1Click()
{
    ListBoxCheckAll(false);
}

void TFormBatchWizard::Removeselected1Click()
{
    qDeleteAll(ui->ListBoxDirSRCzip->selectedItems());
    UpdateSourceListBoxRelatedStatus();
}

void TFormBatchWizard::Clear1Click()
{
    ui->ListBoxDirSRCzip->clear();
    UpdateSourceListBoxRelatedStatus();
}

void TFormBatchWizard::TakeStartFolder(const QString& folder)
{
    if (folder.isEmpty())
        return;
    ui->EditTargetPath->setText(folder);
    FFirstSource = folder;
    // A name proposed for another start folder would not fit this one.
    FArchiveName.clear();
    (FWizardMode == wmZip ? FLastZipFolder : FLastExtractFolder) = folder;
}

void TFormBatchWizard::BtnSelTargetPathClick()
{
    TakeStartFolder(SelectFolder(FWizardMode == wmZip ? FLastZipFolder : FLastExtractFolder, this));
}

void TFormBatchWizard::EditTargetPathChange()
{
    UpdateNextOfPage();
}

// ---- zip options ------------------------------------------------------------------------

QString TFormBatchWizard::GetAllToOneDesFullName(const QString& source, bool single) const
{
    QString folder = FolderOf(source);
    if (!single)
        folder = FolderOf(WithTrailingSeparator(folder).chopped(1));
    if (folder.isEmpty())
        folder = QStringLiteral("/");
    QString name;
    if (single && QFileInfo(source).isDir())
        name = folder + LastFolderNameOf(source) + QStringLiteral(".zip");
    else if (single)
        name = folder + BaseNameOf(source) + QStringLiteral(".zip");
    else
        name = folder + LastFolderNameOf(folder) + QStringLiteral(".zip");
    if (QFileInfo::exists(name))
        name = ToQ(TExtractRunner::RenamedOutputName(ToStd(name)));
    return name;
}

void TFormBatchWizard::ComboAddToArchiveChange()
{
    UpdateNextOfPage();
}

void TFormBatchWizard::ButtonAddToArchiveClick()
{
    FZipOptions->ButtonAddToArchiveClick();
}

void TFormBatchWizard::UpdateArchiveNameGroup()
{
    const bool shown = ProcessMode() == pmFilesAndFolders
        || (ZipProcessModShown() && ui->ComboZipProcessMod->isEnabled()
            && ui->ComboZipProcessMod->currentIndex() == kAllInOneArchive);
    ui->GroupAddToArchive->setVisible(shown);
}

void TFormBatchWizard::ComboZipProcessModChange()
{
    UpdateArchiveNameGroup();
    ui->ComboFilePath->setEnabled(ui->ComboZipProcessMod->currentIndex() == kAllInOneArchive);
    UpdateNextOfPage();
}

QString TFormBatchWizard::GetFinalFullTargetZipName() const
{
    return FZipOptions->GetFinalFullTargetZipName();
}

void TFormBatchWizard::SaveComment()
{
    FZipOptions->SaveComment();
}

void TFormBatchWizard::AutoLoadComment()
{
    FZipOptions->AutoLoadComment();
}

void TFormBatchWizard::AutoLoadAttachedFile()
{
    FZipOptions->AutoLoadAttachedFile();
}

void TFormBatchWizard::SetZipOptions()
{
    TCompressSettings& settings = *FCompressSettings;
    const bool sameFolder = ui->RDsavetosameDir->isChecked();
    settings.SetTargetOption(sameFolder ? 0 : 3);
    settings.SetSourceListOption(4);
    settings.SetIncludeAllSubFolders(ProcessMode() == pmFolders || ui->ChkAllSubFolders->isChecked());
    settings.SetIgnoreError(ui->ComboZipProcessMod->currentIndex() != kAllInOneArchive);
    settings.SetLastUsedPathCount(ui->ComboExtractPath->count());
    settings.SetMakeDirByFileName(false);
    settings.SetRebuildSourceStructure(ui->chkKeepOriFolderStructure->isChecked());
    settings.SetTargetPath(ToStd(AppointedPath()));
    FZipOptions->ApplyTo(settings);
    settings.SetProcessMod(
        ZipProcessModShown() ? static_cast<uint8_t>(std::max(0, ui->ComboZipProcessMod->currentIndex())) : 0);
    settings.SetProcessFileTypeList(ui->RBProcessThese->isChecked()
            ? ToStd(ui->ComboProcessThese->currentText().trimmed())
            : std::string());
    settings.SetExclusionList(
        ui->RBExclusion->isChecked() ? ToStd(ui->ComboExclusion->currentText().trimmed()) : std::string());
    FArchiveName = FullZipNameOf(FArchiveName);
    settings.SetFullTargetZipName(ToStd(FArchiveName));
    settings.SetIsForcedCreateNewZip(FZipOptions->ReplaceExistingFor(FArchiveName));
}

// ---- extract options --------------------------------------------------------------------

int TFormBatchWizard::GetOverwriteActionInt() const
{
    return OverwriteActionOf(ui->RGUnzExtractOverwrite, ui->RGUnzExtractRename, ui->RGUnzExtractSkip);
}

bool TFormBatchWizard::ExtractPatternsComplete() const
{
    return !ui->RDextractFileTypes->isChecked() || !ui->EdextractFileTypes->text().trimmed().isEmpty();
}

void TFormBatchWizard::RDextractFileTypesClick()
{
    if (ui->RDextractFileTypes->isChecked())
        ui->EdextractFileTypes->setFocus();
    UpdateNextOfPage();
}

void TFormBatchWizard::EdextractFileTypesChange()
{
    ui->RDextractFileTypes->setChecked(true);
    UpdateNextOfPage();
}

void TFormBatchWizard::chkunzDelSRCClick(bool checked)
{
    if (checked && !AskConfirm(0))
        ui->chkunzDelSRC->setChecked(false);
}

void TFormBatchWizard::SetUnZipOptions()
{
    TExtractChoices choices = ExtractChoicesOf(this);
    if (ui->RDextractFileTypes->isChecked())
        choices.Patterns = ui->EdextractFileTypes->text().trimmed();
    ApplyExtractChoices(choices, *FDecompressSettings);
}

// ---- target -----------------------------------------------------------------------------

bool TFormBatchWizard::TargetComplete() const
{
    return !ui->RDapponitedPath->isChecked() || IsAppointedPath(AppointedPath());
}

void TFormBatchWizard::UpdateTargetStatus()
{
    const bool appointed = ui->RDapponitedPath->isChecked();
    ui->ComboExtractPath->setEnabled(appointed);
    ui->btnBrowse->setEnabled(appointed);
    ui->chkKeepOriFolderStructure->setEnabled(appointed);
    UpdateNextOfPage();
}

void TFormBatchWizard::RDapponitedPathClick()
{
    if (ui->RDapponitedPath->isChecked() && AppointedPath().isEmpty() && ui->ComboExtractPath->count() > 0)
        ui->ComboExtractPath->setCurrentIndex(ui->ComboExtractPath->count() - 1);
    UpdateTargetStatus();
}

void TFormBatchWizard::btnBrowseClick()
{
    if (!BrowseTargetFolderInto(ui->ComboExtractPath, FLastBrowsedFolder, this)) {
        ui->ComboExtractPath->setFocus();
        return;
    }
    UpdateTargetStatus();
}

void TFormBatchWizard::ComboExtractPathChange()
{
    UpdateTargetStatus();
}

// ---- the run ----------------------------------------------------------------------------

void TFormBatchWizard::GetFileClick()
{
    SaveComboAsStoredList("LastSavePath", ui->ComboExtractPath);
    std::string failure;
    try {
        StartNow();
    } catch (const std::exception& e) {
        failure = TranslateEngineMessage(e.what());
    }
    ShowOutcome(failure);
    ui->PageControl1->setCurrentIndex(wpComplete);
    updateStatus(wpComplete);
}

void TFormBatchWizard::ShowOutcome(const std::string& failure)
{
    const bool cancelled
        = FWizardMode == wmZip ? CompressingWindow().CancelPressed() : DecompressingWindow().CancelPressed();
    if (!failure.empty())
        ui->LabelComplete->setText(ToQ(ReadSectionText(otFailed, kSection, "The operation failed:")));
    else if (cancelled)
        ui->LabelComplete->setText(
            ToQ(ReadSectionText(otCancelled, kSection, "The operation was cancelled:")));
    else
        ui->LabelComplete->setText(FCompleteHeading);
    ui->LabelResult->setText(ToQ(failure));
    ui->LabelResult->setVisible(!failure.empty());
}

void TFormBatchWizard::StartNow()
{
    {
        const TBusyCursor busy;
        const TDisabledDuring disabled(*this);
        if (FWizardMode == wmZip)
            RunZip();
        else
            RunExtract();
    }
    myOpenTargetFolder();
}

void TFormBatchWizard::RunZip()
{
    SetZipOptions();
    TFormCompressing& window = CompressingWindow();
    const TRunnerWindowShown shown(window, *this);
    TCompressRunner& runner = window.Runner();
    TCompressSettings& settings = *FCompressSettings;
    switch (ProcessMode()) {
    case pmFilesAndFolders: {
        const QStringList sources = TickedSources();
        std::vector<std::string> items;
        for (const QString& source : sources)
            items.push_back(ToStd(source));
        // Stored paths are relative to the folder of the sources: the entry itself for a
        // single folder, else the folder that holds the first entry.
        if (!items.empty()) {
            settings.SetFirstItem(items.front());
            settings.SetSourceListOption(items.size() == 1 ? 4 : 0);
        }
        runner.RunCompressJob(items, settings);
        break;
    }
    case pmOneFolder:
        settings.SetFirstItem(ToStd(StartFolder()));
        runner.RunCompressJob({ ToStd(StartFolder()) }, settings);
        break;
    case pmFolders:
        PackEachFolder(TickedSources());
        break;
    default:
        break;
    }
}

void TFormBatchWizard::PackEachFolder(const QStringList& folders)
{
    TCompressSettings& settings = *FCompressSettings;
    TFormCompressing& window = CompressingWindow();
    const bool sameFolder = ui->RDsavetosameDir->isChecked();
    for (const QString& folder : folders) {
        const QString inside = WithTrailingSeparator(folder);
        if (sameFolder) {
            settings.SetTargetOption(0);
            settings.SetTargetPath(ToStd(inside));
        } else {
            settings.SetTargetOption(3);
            settings.SetTargetPath(ToStd(WithTrailingSeparator(AppointedPath())));
            // The archive name is given whole, so nothing else makes the appointed folder.
            ForceFolder(AppointedPath());
        }
        settings.SetFirstItem(ToStd(inside));
        settings.SetSourceListOption(4);
        FArchiveName = GetAllToOneDesFullName(inside, true);
        if (sameFolder) {
            settings.SetFullTargetZipName(ToStd(FArchiveName));
        } else {
            if (ui->chkKeepOriFolderStructure->isChecked()) {
                const QString below = ToQ(settings.TargetPath()) + LastFolderNameOf(folder);
                ForceFolder(below);
                settings.SetTargetPath(ToStd(WithTrailingSeparator(below)));
            }
            settings.SetFullTargetZipName(settings.TargetPath() + PathLastPart(ToStd(FArchiveName)));
        }
        settings.SetIncludeAllSubFolders(true);
        window.Runner().RunCompressJob({ ToStd(folder) }, settings);
        // Each folder is a run of its own, which starts with the cancel flag cleared: a
        // cancel must end the whole batch here.
        if (window.CancelPressed())
            break;
    }
}

void TFormBatchWizard::RunExtract()
{
    SetUnZipOptions();
    TFormDecompressing& window = DecompressingWindow();
    const TRunnerWindowShown shown(window, *this);
    TDecompressSettings& settings = *FDecompressSettings;
    if (ProcessMode() == pmOneFolder) {
        window.Runner().ExtractFolder(settings, ToStd(StartFolder()), ui->ChkAllSubFolders->isChecked());
        return;
    }
    std::vector<std::string> items;
    for (const QString& source : TickedSources())
        items.push_back(ToStd(source));
    window.Runner().ExtractList(settings, items);
}

QString TFormBatchWizard::TargetFolderToOpen() const
{
    const bool appointed = ui->RDapponitedPath->isChecked() && IsAppointedPath(AppointedPath());
    if (FWizardMode == wmExtract) {
        if (appointed)
            return AppointedPath();
        return ProcessMode() == pmOneFolder ? StartFolder() : QString();
    }
    switch (ProcessMode()) {
    case pmFilesAndFolders: {
        QString folder = FolderOf(ToQ(FCompressSettings->FullTargetZipName()));
        if (folder.isEmpty())
            folder = FolderOf(ui->ComboAddToArchive->currentText().trimmed());
        const QStringList sources = TickedSources();
        if (folder.isEmpty() && !sources.isEmpty())
            folder = FolderOf(sources.first());
        return folder;
    }
    case pmOneFolder:
        return appointed ? AppointedPath() : StartFolder();
    default:
        return appointed ? AppointedPath() : QString();
    }
}

void TFormBatchWizard::myOpenTargetFolder()
{
    const QString folder = TargetFolderToOpen();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        ShellOpenPath(ToStd(folder));
}

void RunBatchWizard(
    uint8_t mode, TFormDecompressing* decompressing, TFormCompressing* compressing, QWidget* parent)
{
    TFormBatchWizard wizard(parent);
    wizard.SetRunnerWindows(decompressing, compressing);
    wizard.SetWizardMode(mode);
    wizard.exec();
}
