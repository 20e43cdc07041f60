#include "app/frmMain.h"

#include "app/AboutBox.h"
#include "app/BusyCursor.h"
#include "app/ConfirmRegZipDlg.h"
#include "app/CurStatus.h"
#include "app/EntryListModel.h"
#include "app/EntryTexts.h"
#include "app/HelpFiles.h"
#include "app/OpenArchiveDialog.h"
#include "app/SplashWindow.h"
#include "app/vmMRUFileList.h"
#include "app/vmTipDlg.h"
#include "batch/ArchiveOpenFailure.h"
#include "batch/CommandLine.h"
#include "batch/ExtractRunner.h"
#include "batch/RunnerView.h"
#include "batch/windows/RunnerWindowSupport.h"
#include "batch/windows/frmCompressing.h"
#include "batch/windows/frmDecompressing.h"
#include "lang/DLogFile.h"
#include "lang/MessageTexts.h"
#include "lang/SettingsLocation.h"
#include "lang/widgets/MessageBoxes.h"
#include "lang/widgets/vmLang.h"
#include "platform/core/AppFolders.h"
#include "platform/core/PathNames.h"
#include "platform/desktop/ShellOpen.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <filesystem>

int SortColumn = 0;
bool SortDescending = false;

namespace {

const char* const BuiltinColumnCaptions[TForm1::ColumnCount] = { "Filename", "Path", "Type", "Modified",
    "Unpacked", "Packed", "Ratio", "Attribute", "CRC", "Encrypted" };
const int DefaultColumnWidths[TForm1::ColumnCount] = { 120, 150, 120, 150, 75, 75, 60, 60, 90, 80 };

bool IsBlank(const std::string& s)
{
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool IsExistingFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::Form1>())
{
    ui->setupUi(this);
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

QTableView* TForm1::ListView() const
{
    return ui->ListView1;
}

QLabel* TForm1::StatusPanel(int index) const
{
    return index >= 0 && index < 2 ? FPanels[index] : nullptr;
}

void TForm1::FormCreate()
{
    FSelectedSize = 0;
    FYesText = QString::fromStdString(ReadMessage(60, "Yes"));
    FNoText = QString::fromStdString(ReadMessage(61, "No"));

    CreateEntryList();
    CreateStatusPanels();
    CreateOpenMenu();
    SetToolBarIcons();
    ui->ListView1->OnMakeDragData = [this] { return MakeDragData(); };

    InitMainWindow();
    LoadColumnSettings();

    FShowHint = ReadSettingBool(FIniFileName, "Default", "ShowHint", true);
    qApp->installEventFilter(this);

    if (!TempPathList)
        TempPathList = std::make_unique<std::vector<std::string>>();

    SetUpFileTypes();
    CreateRecentList();

    // Translates the form now and puts the language menu into Options, behind its separator.
    FLang = new TvmLang(this);
    FLang->SetMainMenu(ui->Options1->menuAction());
    FLang->BuildLanguageMenus();
    FLang->OnAfterTranslation = [this] { RetranslateWindow(); };
    SetMessageBoxOwner(this);

    ConnectCommands();
    ConnectViewCommands();
    EnableArchiveCommands(false);
    UpdateCaption(std::string());
    UpdateStatusBar();
    RestoreWindowPlacement();
}

void TForm1::CreateEntryList()
{
    FModel = new TEntryListModel(this);
    FModel->SetYesNoTexts(FYesText, FNoText);
    ui->ListView1->setModel(FModel);
    ui->ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->ListView1->verticalHeader()->setDefaultSectionSize(ui->ListView1->fontMetrics().height() + 4);
    ui->ListView1->setIconSize(QSize(16, 16));
    QHeaderView* header = ui->ListView1->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSectionsMovable(false);
    connect(
        header, &QHeaderView::sectionClicked, this, [this](int section) { ListView1ColumnClick(section); });
    connect(ui->ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { ListView1SelectItem(); });
}

// Status panels: the hint of a command replaces both while it is shown.
void TForm1::CreateStatusPanels()
{
    for (int i = 0; i < 2; ++i) {
        FPanels[i] = new QLabel(ui->StatusBar1);
        FPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        ui->StatusBar1->addWidget(FPanels[i], i == 0 ? 0 : 1);
    }
    FHintPanel = new QLabel(ui->StatusBar1);
    FHintPanel->setObjectName(QStringLiteral("HintPanel"));
    ui->StatusBar1->addWidget(FHintPanel, 1);
    FHintPanel->hide();
    ui->StatusBar1->installEventFilter(this);
}

// The Open button's drop-down menu holds the recent archives.
void TForm1::CreateOpenMenu()
{
    FPopupMenuOpen = new QMenu(this);
    FPopupMenuOpen->setObjectName(QStringLiteral("PopupMenuOpen"));
    if (auto* button = qobject_cast<QToolButton*>(ui->ToolBar1->widgetForAction(ui->ToolButtonSOpen))) {
        button->setMenu(FPopupMenuOpen);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void TForm1::SetUpFileTypes()
{
    FRegFileType1.SetArcExtensions({ ".ZIP" });
    FRegFileType1.SetExtDescription("[Appname]");
    FRegFileType1.SetFileDescription("[Appname file]");
    FRegFileType1.SetIconIndex(0);
    FRegFileType1.SetParamString("%1");
    FRegFileType1.SetActivateOnStartup(false);
    FRegFileType1.Loaded();
}

void TForm1::CreateRecentList()
{
    FMRU = new TvmMRUFileList(this);
    FMRU->setObjectName(QStringLiteral("vmMRUFileList1"));
    FMRU->SetAutoSave(true);
    FMRU->SetMaximum(15);
    FMRU->SetAddToTop(true);
    FMRU->SetUseSubmenu(true);
    FMRU->SetSubmenuName(QStringLiteral("Reopen"));
    FMRU->SetClearItemName(QStringLiteral("&Clear MRU List"));
    FMRU->SetRemoveObsoleteName(QStringLiteral("&Remove Obsolete"));
    FMRU->SetPopupMenu(FPopupMenuOpen);
    FMRU->SetAutoSaveKey(QStringLiteral("AppRecentList"));
    FMRU->SetAutoSaveName(QStringLiteral("APPNAME.INI")); // loads the list
    FMRU->OnMRUItemClick = [this](TvmMRUFileList*, const QString& name) {
        if (!CommandRunning())
            vmMRUFileList1MRUItemClick(name);
    };
}

void TForm1::InitMainWindow()
{
    FIniFileName = SettingsFile();
    FCompressSettings = std::make_unique<TCompressSettings>(FIniFileName, "TempZipOptions");
    FDecompressSettings = std::make_unique<TDecompressSettings>(FIniFileName, "TempUnZipOptions");
}

void TForm1::SetToolBarIcons()
{
    // Names of the freedesktop icon theme, the first one the theme has wins; themes differ
    // in what they offer for an archive's commands.
    struct TIconChoice {
        QAction* Action;
        std::initializer_list<const char*> Names;
    };
    const TIconChoice choices[] = {
        { ui->ToolButtonSnew, { "document-new" } },
        { ui->ToolButtonSOpen, { "document-open" } },
        { ui->ToolButtonSAdd, { "archive-insert", "list-add" } },
        { ui->ToolButtonSExtract, { "archive-extract", "document-save-as", "document-save" } },
        { ui->ToolButtonSTest, { "dialog-ok-apply", "emblem-default", "tools-check-spelling" } },
        { ui->ToolButtonSView, { "document-preview", "document-print-preview", "edit-find" } },
        { ui->ToolButtonSDelete, { "edit-delete" } },
        { ui->ToolButtonScomment, { "document-edit", "accessories-text-editor", "insert-text" } },
        { ui->FileExitItem1, { "application-exit" } },
        { ui->HelpContentsItem1, { "help-contents" } },
        { ui->About1, { "help-about" } },
    };
    // Without a desktop session Qt knows no theme; the widespread Adwaita fills the gaps.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    for (const TIconChoice& choice : choices) {
        for (const char* name : choice.Names) {
            if (QIcon::hasThemeIcon(QLatin1String(name))) {
                choice.Action->setIcon(QIcon::fromTheme(QLatin1String(name)));
                break;
            }
        }
    }
}

void TForm1::ConnectCommands()
{
    // Opening and closing wait until a running command is done with its archive.
    for (QAction* action : { ui->ToolButtonSOpen, ui->Openarchive1 })
        connect(action, &QAction::triggered, this, [this] {
            if (!CommandRunning())
                OpenArchiveByDialog();
        });
    connect(ui->Closearchive1, &QAction::triggered, this, [this] {
        if (!CommandRunning())
            CloseArchive();
    });
    for (QAction* action : { ui->ToolButtonSnew, ui->Newarchive1 })
        connect(action, &QAction::triggered, this, [this] { ToolButtonSNewClick(); });
    for (QAction* action : { ui->ToolButtonSAdd, ui->mnuAdd1 })
        connect(action, &QAction::triggered, this, [this] { ToolButtonSAddClick(); });
    for (QAction* action : { ui->ToolButtonSExtract, ui->mnuExtract1 })
        connect(action, &QAction::triggered, this, [this] { ToolButtonSExtractClick(); });
    for (QAction* action : { ui->ToolButtonSTest, ui->mnuTest1 })
        connect(action, &QAction::triggered, this, [this] { ToolButtonSTestClick(); });
    for (QAction* action : { ui->ToolButtonSDelete, ui->mnuDelete1 })
        connect(action, &QAction::triggered, this, [this] { DeleteCommand(); });
    for (QAction* action : { ui->ToolButtonScomment, ui->mnuComment1 })
        connect(action, &QAction::triggered, this, [this] { ToolButtonScommentClick(); });
    connect(ui->mnuPassword1, &QAction::triggered, this, [this] { mnuPasswordClick(); });
    connect(ui->Batchzip1, &QAction::triggered, this, [this] { Batchzip1Click(); });
    connect(ui->BatchExtract1, &QAction::triggered, this, [this] { BatchExtract1Click(); });
    // F10 opens the menu bar from the keyboard (Alt+A and the other command keys belong to
    // the commands, not to the menu titles that share their letters).
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        ui->ToolBar2->setFocus(Qt::ShortcutFocusReason);
        ui->ToolBar2->setActiveAction(ui->File1->menuAction());
    });
    connect(ui->FileExitItem1, &QAction::triggered, this, &QWidget::close);
    connect(ui->HelpContentsItem1, &QAction::triggered, this, [this] { ShowHelp(); });
    connect(ui->Splashscreen1, &QAction::triggered, this, [this] { ShowSplashAgain(this); });
    connect(ui->TipOfTheDay1, &QAction::triggered, this, [] { ShowTipOfTheDay(true); });
    connect(ui->About1, &QAction::triggered, this, [this] { ShowAboutBox(this); });
    // Esc anywhere in the window ends the program, as closing it does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

// ---- settings kept between runs --------------------------------------------------------

void TForm1::RestoreWindowPlacement()
{
    // A key that is missing keeps what the window has, so without a settings file the
    // window manager places the window.
    const int top = ReadSettingInteger(FIniFileName, "Form1", "Top", INT_MIN);
    const int left = ReadSettingInteger(FIniFileName, "Form1", "Left", INT_MIN);
    const int height = ReadSettingInteger(FIniFileName, "Form1", "Height", this->height());
    const int width = ReadSettingInteger(FIniFileName, "Form1", "Width", this->width());
    QRect placement(
        QPoint(left, top), QSize(std::max(width, minimumWidth()), std::max(height, minimumHeight())));
    const bool placed = top != INT_MIN && left != INT_MIN;
    // A placement saved on a larger screen, another scale factor or a monitor that is gone
    // would leave the window partly out of reach: it is fitted into the available area.
    QScreen* screen = placed ? QGuiApplication::screenAt(placement.topLeft()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        placement.setWidth(std::min(placement.width(), area.width()));
        placement.setHeight(std::min(placement.height(), area.height()));
        if (placed) {
            placement.moveLeft(
                std::clamp(placement.left(), area.left(), area.right() + 1 - placement.width()));
            placement.moveTop(
                std::clamp(placement.top(), area.top(), area.bottom() + 1 - placement.height()));
        }
    }
    if (placed)
        move(placement.topLeft());
    resize(placement.size());
}

void TForm1::SaveWindowPlacement()
{
    // The normal placement, also when the window ends maximised.
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : QRect(pos(), size());
    WriteSettingInteger(FIniFileName, "Form1", "Top", normal.y());
    WriteSettingInteger(FIniFileName, "Form1", "Left", normal.x());
    WriteSettingInteger(FIniFileName, "Form1", "Height", normal.height());
    WriteSettingInteger(FIniFileName, "Form1", "Width", normal.width());
}

void TForm1::LoadColumnSettings()
{
    for (int n = 0; n < ColumnCount; ++n) {
        const std::string key = std::to_string(n);
        FColumnCaptions[n]
            = QString::fromStdString(ReadSectionText(n, "ColumnCaption", BuiltinColumnCaptions[n]));
        FColumnWidths[n]
            = ReadSettingInteger(FIniFileName, "Default", "ColumnWidth" + key, DefaultColumnWidths[n]);
        if (FColumnWidths[n] < 0)
            FColumnWidths[n] = DefaultColumnWidths[n];
        FColumnsChecked[n] = ReadSettingBool(FIniFileName, "Default", "ColumnsChecked" + key, true);
    }
    BuildColumns();
}

void TForm1::BuildColumns()
{
    QStringList captions;
    for (const QString& caption : FColumnCaptions)
        captions.append(caption);
    FModel->SetColumnCaptions(captions);
    QHeaderView* header = ui->ListView1->horizontalHeader();
    header->setMinimumSectionSize(0);
    for (int n = 0; n < ColumnCount; ++n) {
        // A column that is not shown still exists, so a column's position is its number.
        const bool shown = n == 0 || FColumnsChecked[n];
        header->setSectionHidden(n, !shown);
        if (shown)
            header->resizeSection(n, FColumnWidths[n]);
    }
    SetSortIndicator(SortColumn, true);
}

void TForm1::RetranslateColumns()
{
    for (int n = 0; n < ColumnCount; ++n)
        if (n == 0 || FColumnsChecked[n])
            FColumnCaptions[n]
                = QString::fromStdString(ReadSectionText(n, "ColumnCaption", BuiltinColumnCaptions[n]));
    QStringList captions;
    for (const QString& caption : FColumnCaptions)
        captions.append(caption);
    FModel->SetColumnCaptions(captions);
    SetSortIndicator(SortColumn, true);
}

void TForm1::SaveColumnWidths()
{
    const QHeaderView* header = ui->ListView1->horizontalHeader();
    // Column 0 fits its contents at every load, so its width is not kept.
    FColumnWidths[0] = header->sectionSize(0);
    for (int n = 1; n < ColumnCount; ++n) {
        if (!FColumnsChecked[n])
            continue;
        FColumnWidths[n] = header->sectionSize(n);
        WriteSettingInteger(FIniFileName, "Default", "ColumnWidth" + std::to_string(n), FColumnWidths[n]);
    }
}

// ---- caption, commands, status ---------------------------------------------------------

void TForm1::UpdateCaption(const std::string& name)
{
    const std::string format = ReadMessage(0, "Tarnwell") + ": %s";
    const std::string filled = IsBlank(name) ? " " : "- " + PathLastPart(name);
    setWindowTitle(QString::fromStdString(FormatStr(format, filled)));
    if (!IsBlank(name) || FFileWatch)
        PointFileWatchAt(IsBlank(name) ? std::string() : name);
}

void TForm1::EnableArchiveCommands(bool on)
{
    for (QAction* action : { ui->ToolButtonSAdd, ui->ToolButtonSExtract, ui->ToolButtonSTest,
             ui->ToolButtonSView, ui->ToolButtonSDelete, ui->ToolButtonScomment, ui->mnuAdd1, ui->mnuExtract1,
             ui->mnuTest1, ui->mnuDelete1, ui->mnuView1, ui->mnuPassword1, ui->mnuComment1 })
        action->setEnabled(on);
}

void TForm1::BlockCommands(bool blocked)
{
    // Disabled controls lose the keyboard: it goes back to where it was (the list, mostly).
    if (blocked && QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()))
        FFocusBeforeCommand = QApplication::focusWidget();
    // Only the window's own controls: its dialogs are its children and must stay usable.
    for (QWidget* part : { static_cast<QWidget*>(ui->ToolBar1), static_cast<QWidget*>(ui->ToolBar2),
             static_cast<QWidget*>(ui->centralwidget) })
        part->setEnabled(!blocked);
    if (!blocked && FFocusBeforeCommand) {
        FFocusBeforeCommand->setFocus(Qt::OtherFocusReason);
        FFocusBeforeCommand = nullptr;
    }
}

void TForm1::UpdateStatusBar()
{
    const std::string sizeFmt = ReadMessage(64, "%d bytes");
    const QString selected
        = QString::fromStdString(FormatInt(ReadMessage(62, "Selected %d file(s),"), CurStatus.SelectedCount))
        + QLatin1Char(' ') + SizeText(FSelectedSize, sizeFmt);
    const QString total
        = QString::fromStdString(FormatInt(ReadMessage(63, "Total %d file(s),"), CurStatus.FileCount))
        + QLatin1Char(' ') + SizeText(CurStatus.TotalSize, sizeFmt);
    FPanels[0]->setText(selected);
    FPanels[1]->setText(total);
}

void TForm1::RetranslateWindow()
{
    FYesText = QString::fromStdString(ReadMessage(60, "Yes"));
    FNoText = QString::fromStdString(ReadMessage(61, "No"));
    FModel->SetYesNoTexts(FYesText, FNoText);
    UpdateCaption(CurStatus.ArchiveName);
    UpdateStatusBar();
    RetranslateColumns();
}

// ---- the list --------------------------------------------------------------------------

void TForm1::ClearEntryList()
{
    FModel->ClearEntryList();
    FSelectedSize = 0;
}

const TShellItem* TForm1::EntryAt(int row) const
{
    return FModel->EntryAt(row);
}

void TForm1::SetSortIndicator(int column, bool on)
{
    QHeaderView* header = ui->ListView1->horizontalHeader();
    if (on)
        header->setSortIndicator(column, SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    else if (header->sortIndicatorSection() == column)
        header->setSortIndicator(-1, Qt::AscendingOrder);
}

void TForm1::SortEntryList(int column)
{
    if (column < 0 || column >= ColumnCount)
        return;
    SetSortIndicator(SortColumn, false);
    SortColumn = column;
    FModel->SortEntryList(column, SortDescending);
    SetSortIndicator(column, true);
    ui->ListView1->viewport()->update();
}

void TForm1::ListView1ColumnClick(int column)
{
    if (FLoading)
        return;
    TBusyCursor busy;
    if (column == SortColumn)
        SortDescending = !SortDescending;
    else
        SortDescending = false;
    SortEntryList(column);
}

void TForm1::ListView1SelectItem()
{
    const QItemSelection selection = ui->ListView1->selectionModel()->selection();
    const int rows = FModel->rowCount();
    std::vector<char> seen(static_cast<size_t>(rows), 0);
    int32_t count = 0;
    int64_t size = 0;
    for (const QItemSelectionRange& range : selection) {
        for (int r = std::max(range.top(), 0); r <= range.bottom() && r < rows; ++r) {
            if (seen[r])
                continue;
            seen[r] = 1;
            ++count;
            size += FModel->EntryAt(r)->Unpacked;
        }
    }
    CurStatus.SelectedCount = count;
    FSelectedSize = count ? size : 0;
    UpdateStatusBar();
}

// Once per listed entry, so the window repaints and answers input however long the load;
// the bar itself repaints only when its drawn length changes.
void TForm1::PumpDuringLoad(int position)
{
    // Every few milliseconds, not for every entry: letting events through and moving the
    // bar cost more than making an entry's record, and nobody sees the difference.
    constexpr qint64 kPumpIntervalMs = 10;
    if (FLoadPumpClock.isValid() && FLoadPumpClock.elapsed() < kPumpIntervalMs)
        return;
    FLoadPumpClock.start();
    if (FProgress)
        FProgress->setValue(position);
    QCoreApplication::processEvents();
}

bool TForm1::LoadArchive(const std::string& path)
{
    if (path.empty())
        return false;
    FLoading = true;
    struct TLoadingFlag {
        bool& Flag;
        ~TLoadingFlag() { Flag = false; }
    } loadingFlag { FLoading };

    // The open dialog starts where the last archive came from.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty())
        QDir::setCurrent(QString::fromStdString(folder));

    TvmDeCompressEx reader;
    reader.SetDoProcessMessages(true);
    // A file without an end record is no archive to show; the caller says why, once.
    reader.SetIncompleteZipMode(izAssumeNotAZip);
    reader.SetZipName(path);
    reader.ReadArchive(); // failures leave the list as it was

    ClearEntryList();
    const int count = reader.EntryCount();
    FProgress = new QProgressBar(ui->StatusBar1);
    FProgress->setObjectName(QStringLiteral("LoadProgress"));
    FProgress->setRange(0, count + 1);
    FProgress->setTextVisible(false);
    ui->StatusBar1->addWidget(FProgress, 1);
    // The bar lives as long as this load, however it ends: this is its one way out.
    struct TLoadProgress {
        TForm1& Form;
        ~TLoadProgress() { Form.RemoveLoadProgress(); }
    } loadProgress { *this };
    ArrangeStatusPanels();
    ui->StatusBar1->repaint();

    std::vector<TShellItem> entries;
    int64_t total = 0;
    FLoadPumpClock.invalidate();
    entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TShellItem item;
        if (!MakeShellItem(reader, i, item))
            continue;
        PumpDuringLoad(i);
        total += item.Unpacked;
        entries.push_back(std::move(item));
    }
    CurStatus.ArchiveName = path;
    CurStatus.Comment = reader.ArchiveComment();
    CurStatus.SelectedCount = 0;
    CurStatus.FileCount = static_cast<int32_t>(entries.size());
    CurStatus.TotalSize = total;
    FSelectedSize = 0;

    FModel->SetEntries(std::move(entries));
    SortEntryList(SortColumn);
    ui->ListView1->resizeColumnToContents(0);
    return true;
}

void TForm1::RemoveLoadProgress()
{
    ui->StatusBar1->removeWidget(FProgress);
    delete FProgress;
    FProgress = nullptr;
    ArrangeStatusPanels();
}

void TForm1::MyCustomShowHint(const QString& hint)
{
    FHint = hint;
    FHintPanel->setText(hint);
    ArrangeStatusPanels();
}

void TForm1::ArrangeStatusPanels()
{
    // One panel at a time holds the bar: the hint, else the load's progress, else the two
    // status panels. (Panels shown while a hint was up used to be drawn over by it.)
    const bool hint = !FHint.isEmpty();
    FHintPanel->setVisible(hint);
    if (FProgress)
        FProgress->setVisible(!hint);
    for (QLabel* panel : FPanels)
        panel->setVisible(!hint && !FProgress);
}

// ---- archive life ----------------------------------------------------------------------

void TForm1::SetRunnerWindows(TFormDecompressing* decompressing, TFormCompressing* compressing)
{
    FFormDecompressing = decompressing;
    FFormCompressing = compressing;
    if (decompressing)
        decompressing->SetMainWindow(this);
    if (compressing)
        compressing->SetMainWindow(this);
}

TFormDecompressing* TForm1::FormDecompressing() const
{
    return FFormDecompressing.data();
}

TFormCompressing* TForm1::FormCompressing() const
{
    return FFormCompressing.data();
}

void TForm1::ReloadArchive()
{
    if (FLoading)
        return;
    const std::string name = CurStatus.ArchiveName;
    if (!IsExistingFile(name)) {
        ShowError(
            FormatStr(ReadMessage(16, "Cannot find %s - This file may have been deleted or moved."), name));
        CloseArchive();
        return;
    }
    // What is shown stays if the new archive cannot be read, and so does the name of the
    // archive the commands work on: it must match the list.
    bool loaded = false;
    bool failed = false;
    std::string failure;
    {
        TBusyCursor busy;
        try {
            loaded = LoadArchive(name);
        } catch (const std::exception& e) {
            CurStatus.ArchiveName = FShownArchive;
            failed = true;
            failure = UnreadableArchiveMessage(name, e);
        }
    }
    if (failed)
        ShowError(failure);
    if (loaded) {
        FShownArchive = name;
        UpdateCaption(name);
        EnableArchiveCommands(true);
        FMRU->AddItem(QString::fromStdString(name));
    }
    UpdateStatusBar();
    if (FCloseAfterLoad) {
        FCloseAfterLoad = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TForm1::CloseArchive()
{
    if (FLoading)
        return;
    CurStatus.ArchiveName.clear();
    CurStatus.Comment.clear();
    FShownArchive.clear();
    UpdateCaption(std::string());
    EnableArchiveCommands(false);
    ClearEntryList();
    CurStatus.SelectedCount = 0;
    CurStatus.FileCount = 0;
    CurStatus.TotalSize = 0;
    if (FCompressSettings)
        FCompressSettings->SetDefaults();
    if (FDecompressSettings)
        FDecompressSettings->SetDefaults();
    UpdateStatusBar();
}

void TForm1::OpenArchiveByDialog()
{
    if (FLoading)
        return;
    const std::string chosen = SelectArchiveHook ? SelectArchiveHook() : SelectArchiveToOpen(this);
    ui->ToolBar1->update();
    if (!IsBlank(chosen)) {
        // The archive shown stays until the chosen one has been read.
        CurStatus.ArchiveName = chosen;
        ReloadArchive();
        if (FShownArchive == chosen) {
            FCompressSettings->SetDefaults();
            FDecompressSettings->SetDefaults();
        }
    }
    UpdateStatusBar();
}

void TForm1::vmMRUFileList1MRUItemClick(const QString& fileName)
{
    const std::string name = fileName.toStdString();
    if (IsExistingFile(name)) {
        CurStatus.ArchiveName = name;
        ReloadArchive();
        UpdateStatusBar();
    } else {
        ShowError(
            FormatStr(ReadMessage(16, "Cannot find %s - This file may have been deleted or moved."), name));
        FMRU->RemoveItem(fileName);
    }
}

void TForm1::CheckAssociation()
{
    if (FRegFileType1.IsRegistered())
        return;
    int value = ReadSettingInteger(FIniFileName, "Default", "PromptAssociate", 0);
    if (value == 2)
        return;
    if (value == 1) {
        FRegFileType1.Register();
        return;
    }
    bool never = false;
    if (TConfirmRegZipDlg::Ask(this, never)) {
        FRegFileType1.Register();
        value = never ? 1 : 0;
    } else
        value = never ? 2 : 0;
    WriteSettingInteger(FIniFileName, "Default", "PromptAssociate", value);
}

void TForm1::FormActivate()
{
    // Done at the first activation only: asking again every time a dialog closes would never
    // let a "No" end the question, and the archive named at start would push aside whatever
    // the user opened since.
    if (FActivated)
        return;
    FActivated = true;
    show();
    QCoreApplication::processEvents();
    CheckAssociation();
    const std::vector<std::string>& args = ProgramArguments();
    if (StartsWithZipArgument(args)) {
        CurStatus.ArchiveName = QFileInfo(QString::fromStdString(args[1])).absoluteFilePath().toStdString();
        ReloadArchive();
        UpdateStatusBar();
    }
}

void TForm1::ShowHelp()
{
    const std::string file = HelpFileToOpen();
    if (!IsExistingFile(file))
        ShowError(file + " \r\n( the file does not exist )");
    else if (!ShellOpenPath(file))
        ShowError(file + " \r\n( the desktop could not open the file )");
}

// ---- window events ---------------------------------------------------------------------

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !FActivated)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (FLoading || CommandRunning()) {
        // The load or command finishes first (a command's runner is told to stop); the
        // window closes right after it.
        FCloseAfterLoad = true;
        for (IRunnerView* view : { static_cast<IRunnerView*>(FFormDecompressing.data()),
                 static_cast<IRunnerView*>(FFormCompressing.data()) })
            if (view && CommandRunning())
                view->SetCancelPressed(true);
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TForm1::event(QEvent* event)
{
    // The hints of tool buttons and menu items go to the hint panel, never to the bar's
    // own message, which would be drawn over the status panels.
    if (event->type() == QEvent::StatusTip) {
        MyCustomShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The window sees keys first: a command key such as Alt+A runs its command although a
    // menu title shows the same letter, which would otherwise make both keys ambiguous.
    if (event->type() == QEvent::ShortcutOverride && isActiveWindow()
        && QApplication::activeModalWidget() == nullptr) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::AltModifier) {
            const QKeySequence pressed(key->keyCombination());
            for (QAction* action :
                { ui->mnuAdd1, ui->mnuExtract1, ui->mnuTest1, ui->mnuView1, ui->mnuComment1 }) {
                if (action->isEnabled() && action->isVisible() && action->shortcut() == pressed) {
                    event->accept();
                    FPendingCommandKey = key->keyCombination();
                    QTimer::singleShot(0, action, &QAction::trigger);
                    return true;
                }
            }
        }
    }
    if (event->type() == QEvent::KeyPress && FPendingCommandKey != QKeyCombination()) {
        // The key press that follows the taken-over shortcut goes no further.
        const bool same = static_cast<QKeyEvent*>(event)->keyCombination() == FPendingCommandKey;
        FPendingCommandKey = QKeyCombination();
        if (same)
            return true;
    }
    if (watched == ui->StatusBar1 && event->type() == QEvent::Resize)
        FPanels[0]->setFixedWidth(ui->StatusBar1->width() / 2);
    if (!FShowHint && event->type() == QEvent::ToolTip)
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    qApp->removeEventFilter(this);
    FLoading = false;
    // The window is going away: every step of the clean-up runs whatever the one before did,
    // and what a step could not do is recorded.
    try {
        CloseArchive();
    } catch (...) {
        LogHandledException("closing the archive with the window");
    }
    try {
        DeleteTempPaths();
        TempPathList.reset();
    } catch (...) {
        LogHandledException("deleting the temporary files with the window");
    }
    try {
        SaveWindowPlacement();
    } catch (...) {
        LogHandledException("saving the window's placement");
    }
    try {
        SaveColumnWidths();
    } catch (...) {
        LogHandledException("saving the column widths");
    }
    delete FMRU; // saves the recent list; a destructor lets nothing out
    FMRU = nullptr;
    FCompressSettings.reset();
    FDecompressSettings.reset();
    SetMessageBoxOwner(nullptr);
}
