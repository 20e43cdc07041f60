// The archive window's commands on its archive: New, Add, Extract, Test, Delete, Comment and
// Options > Password, and the drag of rows out to a file manager. Each shows its dialog, fills
// a fresh option record and hands the work to a runner or a writer; the window reloads the
// archive afterwards where it changed.
#include "app/frmMain.h"

#include "app/AddFilesDLG.h"
#include "app/CommentDLG.h"
#include "app/CurStatus.h"
#include "app/DeleteComfirmDlg.h"
#include "app/EntryListModel.h"
#include "app/EntryTexts.h"
#include "app/FormNewZip.h"
#include "app/TestReportDlg.h"
#include "batch/ArchiveOpenFailure.h"
#include "batch/CompressRunner.h"
#include "batch/EngineJob.h"
#include "batch/ExtractRunner.h"
#include "batch/RunnerSupport.h"
#include "batch/windows/AddPasswordDlg.h"
#include "batch/windows/SingleExtractToDlg.h"
#include "batch/windows/frmBatchWizard.h"
#include "batch/windows/frmCompressing.h"
#include "batch/windows/frmDecompressing.h"
#include "engine/vmCompressEx.h"
#include "engine/vmFileUtils.h"
#include "engine/vmWildcard.h"
#include "lang/MessageTexts.h"
#include "lang/TextUtil.h"
#include "lang/widgets/MessageBoxes.h"
#include "platform/core/AppFolders.h"
#include "platform/core/TempFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTableView>
#include <QUrl>

#include <exception>
#include <unordered_set>

namespace {

// "All files" of the delete dialog: every entry, names without a dot included.
constexpr const char* EveryEntry = "*";
// The extraction runner's choice for a target folder given by the user.
constexpr uint8_t AppointedTarget = 3;

} // namespace

// ---- running commands ----------------------------------------------------------------

void TForm1::EnsureRunnerWindows()
{
    // The program makes both runner windows at start; a window used on its own (a test, a
    // benchmark) makes its own.
    if (!FFormDecompressing) {
        FOwnDecompressing = std::make_unique<TFormDecompressing>();
        FFormDecompressing = FOwnDecompressing.get();
        FFormDecompressing->SetMainWindow(this);
    }
    if (!FFormCompressing) {
        FOwnCompressing = std::make_unique<TFormCompressing>();
        FFormCompressing = FOwnCompressing.get();
        FFormCompressing->SetMainWindow(this);
    }
}

TCompressRunner& TForm1::CompressRunner()
{
    EnsureRunnerWindows();
    return FFormCompressing->Runner();
}

TExtractRunner& TForm1::ExtractRunner()
{
    EnsureRunnerWindows();
    return FFormDecompressing->Runner();
}

void TForm1::RunCommand(const std::function<void()>& command)
{
    // The runners let events through while they work: a second command must not start in
    // the middle of the first, so the window's own controls are switched off meanwhile (the
    // runner windows, which have no parent, keep their Cancel).
    if (FLoading || CommandRunning())
        return;
    ++FCommandDepth;
    BlockCommands(true);
    std::string failure;
    try {
        command();
    } catch (const EUserCanceled&) {
        // Cancelled by the user: nothing to report.
    } catch (const ENotAZipFile& e) {
        failure = UnreadableArchiveMessage(CurStatus.ArchiveName, e);
    } catch (const EBadZipFile& e) {
        failure = UnreadableArchiveMessage(CurStatus.ArchiveName, e);
    } catch (const std::exception& e) {
        failure = TranslateEngineMessage(e.what());
    }
    --FCommandDepth;
    BlockCommands(false);
    if (!failure.empty())
        ShowError(failure);
    if (FCloseAfterLoad) {
        FCloseAfterLoad = false;
        close();
    }
}

void TForm1::RewriteArchive(const std::function<void()>& work)
{
    const QString archive = QString::fromStdString(CurStatus.ArchiveName);
    if (FRewriteDepth++ == 0)
        emit ArchiveRewriteStarting(archive);
    struct TFinish {
        TForm1* Window;
        QString Archive;
        ~TFinish()
        {
            if (--Window->FRewriteDepth == 0)
                emit Window->ArchiveRewriteFinished(Archive);
        }
    } finish { this, archive };
    work();
}

void TForm1::RunWriterWithProgress(TvmCompressEx& writer, const std::function<void()>& work)
{
    EnsureRunnerWindows();
    TFormCompressing& window = *FFormCompressing;
    window.SetCancelPressed(false);
    window.SetProcessingText(ReadProcessText(4));
    window.SetFileText(std::string());
    window.SetToText(ReadProcessText(28));
    window.SetTargetText(writer.ZipName());
    writer.SetDoProcessMessages(true);
    writer.OnTotalPercentDone = [&window](TvmDeCompressEx* sender, int percent) {
        window.SetProgress(-1, percent);
        // The writer stops at its next check; the archive stays as it was.
        if (window.CancelPressed())
            sender->SetCancelRequested(true);
    };
    HandEventsToStartingThread(writer);
    window.ShowRunnerWindow(true);
    try {
        RunEngineJob(work);
    } catch (...) {
        window.ShowRunnerWindow(false);
        throw;
    }
    window.ShowRunnerWindow(false);
}

std::vector<std::string> TForm1::SelectedEntryNames() const
{
    std::vector<std::string> names;
    const QModelIndexList rows = ListView()->selectionModel()->selectedRows();
    std::vector<int> order;
    order.reserve(static_cast<size_t>(rows.size()));
    for (const QModelIndex& index : rows)
        order.push_back(index.row());
    std::sort(order.begin(), order.end());
    for (int row : order)
        if (const TShellItem* item = EntryAt(row))
            names.push_back(EntryNameOf(*item));
    return names;
}

// ---- New and Add -----------------------------------------------------------------------

void TForm1::ToolButtonSNewClick()
{
    RunCommand([this] { NewArchive(); });
}

void TForm1::NewArchive()
{
    TFormNewZip form(this);
    form.Execute();
    std::string name = Trim(form.FileName());
    if (name.empty())
        return;
    CloseArchive();
    if (!EqualsIgnoreCase(ExtractFileExt(name), ".zip"))
        name += ".zip";
    CurStatus.ArchiveName = name;

    std::error_code ec;
    if (std::filesystem::exists(name, ec)) {
        const std::string question = FormatStr(ReadMessage(15, "Cannot create %s . ") + "\n"
                + ReadMessage(13, "File already exists.") + " " + ReadMessage(14, "Open existing file?"),
            name);
        if (AskYesNo(question) == IDYES) {
            ReloadArchive();
            UpdateCaption(CurStatus.ArchiveName);
            UpdateStatusBar();
        } else {
            CurStatus.ArchiveName.clear(); // the window stays without an archive
        }
        return;
    }
    if (!form.AutoShowAddDialog()) {
        // Nothing is written: the archive comes into being with its first files.
        CurStatus.ArchiveName.clear();
        return;
    }
    if (AddFilesToArchive() && IsExistingRegularFile(name)) {
        ReloadArchive();
        UpdateCaption(CurStatus.ArchiveName);
    } else {
        CurStatus.ArchiveName.clear(); // cancelled, or nothing was packed
    }
    UpdateStatusBar();
}

void TForm1::ToolButtonSAddClick()
{
    if (CurStatus.ArchiveName.empty())
        return;
    RunCommand([this] {
        if (AddFilesToArchive())
            ReloadArchive();
        repaint();
        UpdateCaption(CurStatus.ArchiveName);
        UpdateStatusBar();
    });
}

bool TForm1::AddFilesToArchive()
{
    TCompressSettings settings(FIniFileName, "TempZipOptions");
    // A password given through Options > Password applies to the files added; the Add
    // dialog's own "Password ..." replaces it.
    settings.SetPasswordOption(FCompressSettings->PasswordOption());
    settings.SetPassword(FCompressSettings->Password());
    TAddFilesDLG dialog(this);
    dialog.setObjectName(QStringLiteral("AddFilesDLG"));
    dialog.SetArchiveName(CurStatus.ArchiveName);
    dialog.SetOptions(&settings);
    if (!dialog.Execute())
        return false;

    RewriteArchive([&] { RunAddition(settings, dialog); });
    return true;
}

void TForm1::RunAddition(TCompressSettings& settings, const TAddFilesDLG& dialog)
{
    TCompressRunner& runner = CompressRunner();
    runner.ShowRunnerWindow(true);
    try {
        if (dialog.Wildcard()) {
            // A pattern without a folder searches the folder the file dialog showed.
            const QString pattern = dialog.FileList().first();
            const QString folder
                = QDir::cleanPath(QDir(dialog.Folder()).absoluteFilePath(QFileInfo(pattern).path()));
            runner.CompressFolderToArchive(settings, folder.toStdString(), CurStatus.ArchiveName);
        } else {
            std::vector<std::string> files;
            for (const QString& file : dialog.FileList())
                files.push_back(file.toStdString());
            runner.CompressListToArchive(settings, files, CurStatus.ArchiveName);
        }
    } catch (...) {
        runner.ShowRunnerWindow(false);
        throw;
    }
    runner.ShowRunnerWindow(false);
}

// ---- Extract and Test ------------------------------------------------------------------

void TForm1::ToolButtonSExtractClick()
{
    if (CurStatus.ArchiveName.empty())
        return;
    RunCommand([this] {
        ExtractFromArchive(CurStatus.ArchiveName);
        UpdateCaption(CurStatus.ArchiveName);
    });
}

void TForm1::ExtractFromArchive(const std::string& archive)
{
    TSingleExtractToDlg dialog(this);
    dialog.SetSingleArchiveForm();
    const bool selected = ListView()->selectionModel()->hasSelection();
    dialog.SetFilesChoice(selected ? TSingleExtractToDlg::fcSelected : TSingleExtractToDlg::fcAll, selected);
    const std::string archiveFolder = PathFolderPart(archive);
    dialog.SetTargetPath(QString::fromStdString(archiveFolder));
    dialog.UpdateStatus();
    if (dialog.exec() != QDialog::Accepted)
        return;

    const std::string target = Trim(IncludeTrailingSlash(dialog.TargetPath().toStdString()));
    const TSingleExtractToDlg::TFilesChoice choice = dialog.FilesChoice();
    const std::string pattern = Trim(dialog.PatternText().toStdString());
    const bool extractAll = choice == TSingleExtractToDlg::fcAll
        || (choice == TSingleExtractToDlg::fcPatterns && pattern.empty());

    TDecompressSettings settings(FIniFileName, "TempUnZipOptions");
    settings.SetFirstItem(archive);
    settings.SetTargetPath(target);
    settings.SetMakeDirByFileName(false);
    settings.SetExtractFileTypeList(
        choice == TSingleExtractToDlg::fcPatterns && !pattern.empty() ? pattern : std::string());
    settings.SetOverwriteAction(static_cast<uint8_t>(dialog.GetOverwriteActionInt()));
    settings.SetRecreateDirsWhenExtract(dialog.RecreateDirs());
    if (target != IncludeTrailingSlash(archiveFolder))
        settings.SetTargetOption(AppointedTarget);
    RunExtraction(settings, archive, extractAll);
}

void TForm1::RunExtraction(TDecompressSettings& settings, const std::string& archive, bool extractAll)
{
    TExtractRunner& runner = ExtractRunner();
    const std::string patterns = Trim(settings.ExtractFileTypeList());
    // Selected rows go by their exact names: a "," or ";" in a stored name splits nothing.
    const std::vector<std::string> names
        = extractAll || !patterns.empty() ? std::vector<std::string>() : SelectedEntryNames();
    runner.ShowExtractRunnerWindow(true);
    try {
        if (extractAll)
            runner.ExtractArchive(&settings, archive);
        else if (!patterns.empty())
            runner.ExtractWithTypes(&settings, archive, { patterns });
        else
            runner.ExtractEntriesByName(&settings, archive, names);
    } catch (...) {
        runner.ShowExtractRunnerWindow(false);
        throw;
    }
    runner.ShowExtractRunnerWindow(false);
}

void TForm1::ToolButtonSTestClick()
{
    if (CurStatus.ArchiveName.empty())
        return;
    RunCommand([this] {
        const std::vector<std::string> names = SelectedEntryNames();
        TDecompressSettings settings(FIniFileName, "TempUnZipOptions");
        TExtractRunner& runner = ExtractRunner();
        runner.ShowExtractRunnerWindow(true);
        TArchiveTestReport report;
        try {
            report = runner.TestArchive(&settings, CurStatus.ArchiveName, names);
        } catch (...) {
            runner.ShowExtractRunnerWindow(false);
            throw;
        }
        runner.ShowExtractRunnerWindow(false);
        TTestReportDlg dialog(this);
        dialog.ShowReport(report);
        dialog.exec();
    });
}

// ---- Delete ----------------------------------------------------------------------------

void TForm1::DeleteCommand()
{
    // Del reaches here also without an archive; there is nothing to delete then.
    if (CurStatus.ArchiveName.empty() || FShownArchive.empty())
        return;
    RunCommand([this] {
        if (DeleteFromArchive(CurStatus.ArchiveName)) {
            UpdateCaption(CurStatus.ArchiveName);
            ReloadArchive();
        }
    });
}

bool TForm1::DeleteFromArchive(const std::string& archive)
{
    TDeleteComfirmDlg dialog(this);
    const std::vector<std::string> selected = SelectedEntryNames();
    dialog.SetSelectionAvailable(!selected.empty());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    switch (dialog.FilesChoice()) {
    case TDeleteComfirmDlg::fcSelected: {
        // Exact names: a selected name holding "*" or "?" must not take other entries along.
        // Such a name becomes a pattern of itself, repeated once for every entry it could
        // meet (the writer drops a pattern line whose match the handler refuses), and the
        // handler lets only the selected names go.
        const std::unordered_set<std::string> chosen(selected.begin(), selected.end());
        std::vector<std::string> lines;
        for (const std::string& name : selected) {
            if (!HasWildcards(name)) {
                lines.push_back(name);
                continue;
            }
            const std::string pattern = WildcardLiteral(name);
            const bool byPath = name.find('/') != std::string::npos;
            for (const TShellItem& item : FModel->Entries()) {
                const std::string path = EntryNameOf(item);
                if (IsWildcardMatch(pattern, byPath ? path : PathLastPart(path)))
                    lines.push_back(pattern);
            }
        }
        RewriteArchive([&] {
            TvmCompressEx writer;
            writer.SetZipName(archive);
            writer.SetFilesList(lines);
            writer.OnDeleteEntry = [&chosen](TvmCompressEx*, const std::string& path, bool& skip) {
                skip = !chosen.count(path);
            };
            RunWriterWithProgress(writer, [&writer] { writer.DeleteEntries(); });
        });
        break;
    }
    case TDeleteComfirmDlg::fcAll:
        DeleteEntriesByList(archive, { EveryEntry });
        break;
    case TDeleteComfirmDlg::fcPatterns: {
        std::vector<std::string> patterns;
        for (const QString& pattern : dialog.Patterns())
            patterns.push_back(pattern.toStdString());
        DeleteEntriesByList(archive, patterns);
        break;
    }
    }
    return true;
}

int TForm1::DeleteEntriesByList(const std::string& archive, const std::vector<std::string>& names)
{
    int removed = 0;
    RewriteArchive([&] {
        TvmCompressEx writer;
        writer.SetZipName(archive);
        writer.SetFilesList(names);
        RunWriterWithProgress(writer, [&] { removed = writer.DeleteEntries(); });
    });
    return removed;
}

// ---- Comment and Password --------------------------------------------------------------

void TForm1::ToolButtonScommentClick()
{
    if (CurStatus.ArchiveName.empty())
        return;
    RunCommand([this] {
        TCommentDLG dialog(this);
        dialog.SetComment(CurStatus.Comment);
        dialog.SetArchiveName(CurStatus.ArchiveName);
        dialog.OnSave = [this](const std::string& archive, const std::string& text) {
            WriteArchiveComment(archive, text);
        };
        dialog.exec();
        CurStatus.Comment = dialog.Comment();
        // Changes neither saved nor accepted at closing: the archive's own comment again.
        if (dialog.Modified())
            ReloadArchive();
    });
}

void TForm1::WriteArchiveComment(const std::string& archive, const std::string& text)
{
    RewriteArchive([&] {
        TvmCompressEx writer;
        writer.SetIncompleteZipMode(izAssumeNotAZip);
        writer.SetZipName(archive);
        writer.ReadArchive();
        // A cleared comment leaves the archive with none (length 0).
        writer.SetArchiveComment(text);
        RunWriterWithProgress(writer, [&writer] { writer.SaveModifiedZipFile(); });
    });
}

void TForm1::mnuPasswordClick()
{
    ShowAddPasswordDialog(*FCompressSettings, this);
}

// ---- batch wizard ----------------------------------------------------------------------

void TForm1::Batchzip1Click()
{
    RunCommand([this] {
        EnsureRunnerWindows();
        RunBatchWizard(TFormBatchWizard::wmZip, FFormDecompressing, FFormCompressing, this);
    });
}

void TForm1::BatchExtract1Click()
{
    RunCommand([this] {
        EnsureRunnerWindows();
        RunBatchWizard(TFormBatchWizard::wmExtract, FFormDecompressing, FFormCompressing, this);
    });
}

// ---- drag out --------------------------------------------------------------------------

QMimeData* TForm1::MakeDragData()
{
    const std::vector<std::string> names = SelectedEntryNames();
    if (names.empty() || CurStatus.ArchiveName.empty() || CommandRunning() || FLoading)
        return nullptr;
    // A private folder of its own (0700) for every drag; it goes when the window closes, as
    // the folders of viewed entries do, because the drop target may copy from it later.
    const std::string folder = UniqueTempFolder();
    if (folder.empty())
        return nullptr;
    if (TempPathList)
        TempPathList->push_back(folder);

    QList<QUrl> urls;
    RunCommand([&] {
        TDecompressSettings settings(FIniFileName, "TempUnZipOptions");
        settings.SetFirstItem(CurStatus.ArchiveName);
        settings.SetTargetPath(IncludeTrailingSlash(folder));
        settings.SetTargetOption(AppointedTarget);
        settings.SetMakeDirByFileName(false);
        // Entries keep their folders inside the private folder, so two rows of the same
        // name from different folders both come out; each file is dragged by itself.
        settings.SetRecreateDirsWhenExtract(true);
        TExtractRunner& runner = ExtractRunner();
        runner.ShowExtractRunnerWindow(true);
        try {
            runner.ExtractEntriesByName(&settings, CurStatus.ArchiveName, names);
        } catch (...) {
            runner.ShowExtractRunnerWindow(false);
            throw;
        }
        runner.ShowExtractRunnerWindow(false);
        for (const std::string& name : names) {
            const std::string file = IncludeTrailingSlash(folder) + name;
            if (IsExistingRegularFile(file))
                urls.append(QUrl::fromLocalFile(QString::fromStdString(file)));
        }
    });
    if (urls.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}
