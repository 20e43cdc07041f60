#include "batch/CompressRunner.h"

#include "batch/CommandLine.h"
#include "batch/EngineJob.h"
#include "batch/ErrorLog.h"
#include "batch/FolderSearch.h"
#include "batch/PasswordReport.h"
#include "batch/RandomPassword.h"
#include "batch/UCompressOption.h"
#include "batch/ZipAndMail.h"
#include "engine/vmCompressEx.h"
#include "engine/vmFileUtils.h"
#include "engine/vmWildcard.h"
#include "lang/DLogFile.h"
#include "lang/MessageTexts.h"
#include "lang/TextUtil.h"
#include "platform/core/TempFiles.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// A file or folder the writer passed over: the reason goes to Error.log.
void LogSkippedFile(TSkipReason reason, const std::string& name)
{
    std::string why;
    switch (reason) {
    case srLinkToFolder:
        // Only met when links are followed: descending could go round in a loop.
        why = ReadMessage(68, "Symbolic link to a folder, not followed");
        break;
    case srFileOpenError:
        why = ReadMessage(45, "Error Opening File");
        break;
    case srNoOverwrite:
        why = ReadMessage(47, "Entry exists");
        break;
    default:
        // Excluded, not to be freshened, archive bit clear: passed over as asked.
        return;
    }
    AppendSkippedToErrorLog(name, why);
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The last name of a folder path; the root itself has none and gives "root".
std::string LastFolderName(const std::string& folder)
{
    const std::string name = PathLastPart(WithoutTrailingSlash(folder));
    return name.empty() || name == "/" ? std::string("root") : name;
}

// The name without its extension; a name that is all extension (".profile") stays whole.
std::string BaseNameOf(const std::string& name)
{
    const std::string base = ChangeFileExt(name, "");
    return base.empty() ? name : base;
}

std::string WithZipExtension(const std::string& name)
{
    return EqualsIgnoreCase(ExtractFileExt(name), ".zip") ? name : name + ".zip";
}

} // namespace

// ---- pattern lists ----------------------------------------------------------------------

std::vector<std::string> ProcessTypesOf(const std::string& text)
{
    std::vector<std::string> types = SplitPatternList(text);
    if (types.size() == 1 && (types[0] == "*" || types[0] == "*." || types[0] == "*.*"))
        types.clear();
    return types;
}

bool MatchWildcard(const std::string& pattern, const std::string& path)
{
    const std::string text = pattern.find('/') != std::string::npos ? path : PathLastPart(path);
    return IsWildcardMatch(pattern, text);
}

std::string CommentTextOf(const TCompressSettings& settings, const std::string& current)
{
    std::string text;
    const std::string& file = settings.CommentFileFullName();
    if (!file.empty() && IsExistingRegularFile(file)) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream buf;
        buf << in.rdbuf();
        text = buf.str();
    }
    // No comment unless the user wrote one: an empty text is stored as none at all.
    return text.empty() ? current : text;
}

// ---- runs -------------------------------------------------------------------------------

TCompressRunner::TCompressRunner(ICompressView& view)
    : FView(view)
    , FCore(view)
{
    FCore.AfterOutermostRun = [this] { RemoveAttachmentCopies(); };
}

TCompressRunner::~TCompressRunner()
{
    RemoveAttachmentCopies();
}

void TCompressRunner::ShowRunnerWindow(bool show)
{
    FCore.ShowWindow(show);
}

void TCompressRunner::ApplyPresets(
    TCompressSettings& settings, uint8_t code, const std::vector<std::string>& items)
{
    const TCmdPresets p = CommandPresets(code, items);
    ApplyCommonPresets(settings, p);
    if (p.ProcessMod)
        settings.SetProcessMod(*p.ProcessMod);
}

void TCompressRunner::RunCompressCommand(uint8_t code)
{
    RunCompressCommand(code, AbsoluteItemPaths(CommandLineItems()));
}

void TCompressRunner::RunCompressCommand(uint8_t code, const std::vector<std::string>& items)
{
    TRunScope scope(FCore);
    TCompressSettings settings("", "DllZipOptions");
    if (!items.empty())
        settings.SetFirstItem(items.front());
    ApplyPresets(settings, code, items);
    // A single folder puts an all-in-one archive beside the folder; the archives of the
    // per-file and per-folder commands stay beside their files and inside their folders.
    if (settings.ProcessMod() != 0)
        settings.SetTargetOption(CommandPresets(code, items.size(), false).TargetOption.value_or(0));

    const bool mail = IsMailCommand(code);
    if (mail) {
        // A fixed name in the shared temporary folder could be prepared by another user;
        // the archive to mail is built in a folder of this run's own.
        FMailFolder = UniqueTempFolder();
        if (FMailFolder.empty())
            return;
        settings.SetTargetPath(IncludeTrailingSlash(FMailFolder));
        // Also for a single folder, whose archive would otherwise lie beside it: the
        // archive is deleted after mailing and must never be one the user already had.
        settings.SetTargetOption(3);
    }

    bool confirmed = true;
    if (code == scAddTo || code == scDirToZipPlus || code == scFileToZipPlus) {
        const std::string proposed
            = AllInOneArchiveName(settings, items.empty() ? std::string() : items.front(), items.size() == 1);
        confirmed = FView.ShowAddToArchiveDialog(settings, code, proposed);
    }
    if (confirmed) {
        // Started after the dialog, which is where random passwords are chosen: a run
        // must never make passwords that no report lists.
        if (settings.PasswordOption() == 4)
            StartPasswordReport();
        RunItems(code, settings, items);
    }
    if (mail) {
        std::error_code ec;
        std::filesystem::remove_all(FMailFolder, ec);
        FMailFolder.clear();
    }
    FinishPasswordReport();
}

void TCompressRunner::RunItems(
    uint8_t code, TCompressSettings& settings, const std::vector<std::string>& items)
{
    ShowRunnerWindow(true);
    struct THide {
        TCompressRunner& R;
        ~THide() { R.ShowRunnerWindow(false); }
    } hide { *this };

    try {
        if (settings.ProcessMod() == 1 || settings.ProcessMod() == 2) {
            const bool perFolder = settings.ProcessMod() == 2;
            for (const std::string& item : items) {
                try {
                    if (IsExistingFolder(item))
                        CompressFolderItems(settings, item, settings.IncludeAllSubFolders(), perFolder);
                    else
                        CompressItemToArchive(settings, item);
                } catch (...) {
                    // One item's failure does not stop the others.
                    LogHandledException("compression of one item");
                }
                if (FCore.PumpAndCheckCancel())
                    break;
            }
            return;
        }
        std::vector<std::string> list;
        for (const std::string& item : items) {
            if (IsExistingFolder(item)) {
                list.push_back(IncludeTrailingSlash(item) + "*.*");
                if (code != scAddTo)
                    settings.SetIncludeAllSubFolders(true);
            } else {
                list.push_back(item);
            }
        }
        FLastArchiveName.clear();
        if (!FMailFolder.empty() && !list.empty()) {
            // Named as if it were packed beside the items ("a.txt" gives "a.zip"), not
            // after the run's private folder.
            TCompressSettings beside = settings;
            beside.SetTargetOption(0);
            beside.SetFullTargetZipName("");
            const std::string name = AllInOneArchiveName(beside, list.front(), list.size() <= 1);
            settings.SetFullTargetZipName(IncludeTrailingSlash(FMailFolder) + PathLastPart(name));
        }
        CompressListToArchive(settings, list, "");
        if (IsMailCommand(code)) {
            ShowRunnerWindow(false);
            if (!FLastArchiveName.empty() && IsExistingRegularFile(FLastArchiveName))
                ZipAndMail(FView, FLastArchiveName);
            if (!FLastArchiveName.empty())
                DeleteFileClearingAttributes(FLastArchiveName);
        }
    } catch (const std::exception& e) {
        FView.ShowInformation(e.what());
    } catch (...) {
        // A shell command ends here whatever happened; there is no text to show.
        LogHandledException("compression command");
    }
}

void TCompressRunner::RunCompressJob(const std::vector<std::string>& items, TCompressSettings& settings)
{
    TRunScope scope(FCore);
    if (settings.PasswordOption() == 4)
        StartPasswordReport();
    switch (settings.ProcessMod()) {
    case 0:
        try {
            CompressListToArchive(settings, items, "");
        } catch (...) {
            // The passwords already handed out must still reach the user.
            FinishPasswordReport();
            throw;
        }
        break;
    case 1:
        if (settings.SourceListOption() == 0 || settings.SourceListOption() == 3)
            CompressEachFileOfList(settings, items);
        else
            CompressEachItem(settings, items, false);
        break;
    case 2:
        CompressEachItem(settings, items, true);
        break;
    default:
        break;
    }
    FinishPasswordReport();
    RemoveAttachmentCopies();
}

// ---- list operations --------------------------------------------------------------------

void TCompressRunner::CompressListToArchive(
    TCompressSettings& settings, const std::vector<std::string>& items, const std::string& archiveName)
{
    if (items.empty())
        return;
    TRunScope scope(FCore);
    std::string name = archiveName;
    if (TrimView(name).empty())
        name = AllInOneArchiveName(settings, items.front(), items.size() <= 1);
    CompressJob(settings, items, name);
}

void TCompressRunner::CompressEachFileOfList(
    TCompressSettings& settings, const std::vector<std::string>& items)
{
    TRunScope scope(FCore);
    for (const std::string& item : items) {
        try {
            CompressItemToArchive(settings, item);
        } catch (...) {
            // One file's failure does not stop the others.
            LogHandledException("compression of one file of a list");
        }
        if (FCore.PumpAndCheckCancel())
            break;
    }
}

void TCompressRunner::CompressEachItem(
    TCompressSettings& settings, const std::vector<std::string>& items, bool perFolder)
{
    TRunScope scope(FCore);
    for (const std::string& item : items) {
        try {
            CompressFolderItems(settings, item, settings.IncludeAllSubFolders(), perFolder);
        } catch (...) {
            // One item's failure does not stop the others.
            LogHandledException("compression of one item of a list");
        }
        if (FCore.PumpAndCheckCancel())
            break;
    }
}

namespace {

bool HoldsFileDirectly(const std::string& folder)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec))
            return true;
    return false;
}

} // namespace

void TCompressRunner::CompressFolderItems(
    TCompressSettings& settings, const std::string& path, bool recurse, bool perFolder)
{
    TRunScope scope(FCore);
    std::vector<std::string> found;
    if (IsExistingFolder(path))
        found = FolderSearch(path, "*", perFolder ? fskFolders : fskFiles, true, true, recurse);
    else
        found.push_back(path);
    for (const std::string& entry : found) {
        try {
            if (perFolder) {
                if (HoldsFileDirectly(entry))
                    CompressFolderToArchive(settings, entry, "");
            } else {
                CompressItemToArchive(settings, entry);
            }
        } catch (...) {
            // One file's or folder's failure does not stop the others in the folder.
            LogHandledException("compression of one item of a folder");
        }
        if (FCore.PumpAndCheckCancel())
            break;
    }
}

void TCompressRunner::CompressFolderToArchive(
    TCompressSettings& settings, const std::string& folder, const std::string& archiveName)
{
    TRunScope scope(FCore);
    const std::string dir = IncludeTrailingSlash(folder);
    std::string name = archiveName;
    if (TrimView(name).empty())
        name = ItemArchiveName(settings, dir + LastFolderName(dir) + ".zip");
    CompressJob(settings, { dir + "*.*" }, name);
}

void TCompressRunner::CompressItemToArchive(TCompressSettings& settings, const std::string& item)
{
    TRunScope scope(FCore);
    CompressJob(settings, { item }, ItemArchiveName(settings, item));
}

// ---- archive names ----------------------------------------------------------------------

namespace {

// The output folder of item by the record's target rules (empty when there is none).
std::string TargetFolderOf(const TCompressSettings& settings, const std::string& item)
{
    const std::string root = RootFolderOf(settings.FirstItem(), settings.SourceListOption(), true);
    std::string targetPath = Trim(settings.TargetPath());
    if (!targetPath.empty() && targetPath != "/")
        targetPath = IncludeTrailingSlash(targetPath);
    const bool rebuild = settings.RebuildSourceStructure() && !EqualsIgnoreCase(targetPath, root);
    std::string folder
        = TargetFolderFor(root, targetPath, item, true, true, rebuild, false, settings.TargetOption());
    if (TrimView(folder).empty())
        folder = PathFolderPart(item);
    return folder;
}

} // namespace

std::string TCompressRunner::AllInOneArchiveName(
    const TCompressSettings& settings, const std::string& firstItem, bool single) const
{
    if (settings.ProcessMod() == 0 && !TrimView(settings.FullTargetZipName()).empty())
        return WithZipExtension(Trim(settings.FullTargetZipName()));
    std::string folder = TargetFolderOf(settings, firstItem);
    if (!TrimView(folder).empty() && settings.TargetOption() != 0)
        folder = IncludeTrailingSlash(folder);
    else
        folder = PathFolderPart(firstItem);

    if (single && PathLastPart(firstItem) == "*.*")
        return folder + LastFolderName(PathFolderPart(firstItem)) + ".zip";
    if (single && IsExistingFolder(firstItem))
        return folder + LastFolderName(firstItem) + ".zip";
    if (single)
        return folder + BaseNameOf(PathLastPart(firstItem)) + ".zip";
    return folder + LastFolderName(folder.empty() ? CurrentFolder() : folder) + ".zip";
}

std::string TCompressRunner::ItemArchiveName(const TCompressSettings& settings, const std::string& item) const
{
    if (settings.ProcessMod() == 0 && !TrimView(settings.FullTargetZipName()).empty())
        return WithZipExtension(Trim(settings.FullTargetZipName()));
    const std::string folder = IncludeTrailingSlash(TargetFolderOf(settings, item));
    const std::string name = folder + Trim(BaseNameOf(PathLastPart(WithoutTrailingSlash(item)))) + ".zip";
    const std::string dir = PathFolderPart(name);
    if (!dir.empty() && !IsExistingFolder(dir))
        ForceDirectories(dir);
    return name;
}

// ---- one archive ------------------------------------------------------------------------

std::unique_ptr<TvmCompressEx> TCompressRunner::NewWriter(
    const TCompressSettings& settings, const std::string& archive)
{
    auto writer = std::make_unique<TvmCompressEx>();
    // Entries as Linux tools read them (the user's "WriteOemNames" and "FollowLinks").
    writer->UseWriterSettings(ReadWriterSettings());
    writer->SetDoProcessMessages(true);
    writer->SetThreads(ThreadsSetting());
    writer->OnStartZip = [this](TvmCompressEx* sender, const std::string& fname, TZipHeaderInfo&,
                             bool& skip) { StartZip(sender, fname, skip); };
    writer->OnSkippingFile = [](TvmDeCompressEx*, TSkipReason reason, const std::string& name, int, bool&) {
        LogSkippedFile(reason, name);
    };
    writer->OnDisposeFile = [](TvmCompressEx* sender, const std::string& fname, bool& skip) {
        // A moving run must never delete the archive it has just written.
        if (fname == sender->ZipName())
            skip = true;
    };
    writer->OnTotalPercentDone = [this](TvmDeCompressEx*, int percent) {
        FView.SetProgress(-1, percent);
        FCore.WaitWhilePaused();
    };
    writer->OnFilePercentDone = [this](TvmDeCompressEx*, int percent) { FView.SetProgress(percent, -1); };
    writer->SetZipName(archive);
    writer->SetPackLevel(PackLevelOf(settings.CompressRate()));
    writer->SetStore83Names(settings.Store83());
    return writer;
}

void TCompressRunner::StartZip(TvmCompressEx* sender, const std::string& fname, bool& skip)
{
    try {
        FView.SetProcessingText(ReadProcessText(3));
        FView.SetToText(ReadProcessText(28));
        skip = FView.CancelPressed();
        if (skip)
            FView.SetProcessingText(ReadProcessText(1));
        FView.RestoreCursor();
        FView.SetFileText(PathLastPart(WithoutTrailingSlash(fname)));
        FView.SetTargetText(sender->ZipName());
    } catch (...) {
        // A progress window that fails to show a name must not stop the compression.
        LogHandledException("progress of the compression runner");
    }
}

void TCompressRunner::CompressJob(
    TCompressSettings& settings, const std::vector<std::string>& list, const std::string& archive)
{
    TRunScope scope(FCore);
    if (settings.IsForcedCreateNewZip() && IsExistingRegularFile(archive))
        DeleteFileClearingAttributes(archive);

    std::unique_ptr<TvmCompressEx> writer = NewWriter(settings, archive);
    FLastArchiveName = writer->ZipName();
    ChooseFiles(settings, list, archive, *writer);
    ConfigureWriter(settings, archive, *writer);

    std::string current;
    if (IsExistingRegularFile(archive)) {
        writer->ReadArchive();
        current = writer->ArchiveComment();
    }
    writer->SetArchiveComment(CommentTextOf(settings, current));
    HandEventsToStartingThread(*writer);
    int written = 0;
    RunEngineJob([&writer, &written] { written = writer->Zip(); });
    if (written == 0) {
        struct stat st;
        const bool missing = ::stat(archive.c_str(), &st) != 0;
        // An archive without a single entry is as good as none: a job that packed nothing
        // leaves nothing behind.
        if (!missing && (st.st_size == 0 || writer->EntryCount() == 0)) {
            writer.reset();
            DeleteFileClearingAttributes(archive);
        }
    }
    writer.reset();
    AddAttachmentsAndComment(settings, archive);
}

// The items of the list as the writer's file patterns, filtered by the file types to
// process or the exclusion list.
void TCompressRunner::ChooseFiles(const TCompressSettings& settings, const std::vector<std::string>& list,
    const std::string& archive, TvmCompressEx& writer)
{
    FProcessTypes = ProcessTypesOf(settings.ProcessFileTypeList());
    if (FProcessTypes.empty()) {
        std::vector<std::string> exclude;
        for (const std::string& piece : SplitPatternList(settings.ExclusionList()))
            if (!TrimView(piece).empty())
                exclude.push_back(piece);
        writer.SetExcludeList(exclude);
    }

    std::vector<std::string>& files = writer.FilesList();
    for (std::string entry : list) {
        if (IsExistingFolder(entry))
            entry = IncludeTrailingSlash(entry) + "*.*";
        // An archive is never packed into itself (a second "each file" run over a folder
        // meets the archives of the first).
        if (IsSameFile(entry, archive))
            continue;
        if (FProcessTypes.empty()) {
            files.push_back(entry);
        } else if (list.size() == 1 && PathLastPart(entry) == "*.*") {
            for (const std::string& pattern : FProcessTypes)
                files.push_back(PathFolderPart(entry) + pattern);
        } else {
            for (const std::string& pattern : FProcessTypes) {
                if (MatchWildcard(pattern, entry)) {
                    files.push_back(entry);
                    break;
                }
            }
        }
    }
}

void TCompressRunner::ConfigureWriter(
    const TCompressSettings& settings, const std::string& archive, TvmCompressEx& writer)
{
    std::string password;
    if (settings.PasswordOption() == 4)
        password = NewRandomPassword();
    else
        password = Trim(settings.Password());
    writer.SetPassword(password);
    writer.SetZipAction(
        settings.ZipAction() <= 2 ? static_cast<TZipAction>(settings.ZipAction()) : zaReplace);
    writer.SetDispose(settings.DeleteSourceFileWhenDone());
    writer.SetStorePaths(settings.PathStore() == 1);
    const bool recurse = settings.ProcessMod() == 0 && settings.IncludeAllSubFolders();
    writer.SetRecurse(recurse);
    writer.SetAddDirEntriesOnRecurse(recurse);
    if (recurse) {
        writer.SetRelativePaths(settings.PathStore() == 0);
        writer.SetRootDir(RootFolderOf(settings.FirstItem(), settings.SourceListOption(), true));
    }
    if (settings.PasswordOption() == 4 && FReport && !TrimView(password).empty())
        FReport->AddRow(archive, password);
}

std::string TCompressRunner::AttachmentFolder(bool create)
{
    if (FAttachmentFolder.empty() && create)
        FAttachmentFolder = UniqueTempFolder();
    return FAttachmentFolder;
}

void TCompressRunner::AddAttachmentsAndComment(const TCompressSettings& settings, const std::string& archive)
{
    if (!IsExistingRegularFile(archive))
        return;
    TRunScope scope(FCore);

    std::vector<std::string> copies;
    if (settings.AttachedFileCount() != 0) {
        std::vector<std::string> attached;
        StringListSection::Load("AttachedFiles", attached);
        for (const std::string& file : attached) {
            if (!IsExistingRegularFile(file))
                continue;
            const std::string folder = AttachmentFolder(true);
            if (folder.empty())
                break;
            const std::string copy = IncludeTrailingSlash(folder) + PathLastPart(file);
            std::error_code ec;
            std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec);
            if (!ec)
                copies.push_back(copy);
        }
    }

    std::unique_ptr<TvmCompressEx> writer = NewWriter(settings, archive);
    // Nothing to add and the comment already in place: rewriting would change nothing.
    writer->ReadArchive();
    const std::string comment = CommentTextOf(settings, writer->ArchiveComment());
    if (copies.empty() && writer->ArchiveComment() == comment)
        return;
    writer->SetArchiveComment(comment);
    writer->SetZipAction(zaUpdate);
    writer->SetDispose(false);
    writer->SetStorePaths(true);
    writer->SetRecurse(true);
    writer->SetAddDirEntriesOnRecurse(true);
    writer->SetRelativePaths(true);
    writer->SetRootDir(IncludeTrailingSlash(FAttachmentFolder.empty() ? TempFolder() : FAttachmentFolder));
    for (const std::string& copy : copies)
        writer->FilesList().push_back(copy);
    HandEventsToStartingThread(*writer);
    RunEngineJob([&writer] { writer->Zip(); });
}

// ---- password report and clean-up -------------------------------------------------------

void TCompressRunner::StartPasswordReport()
{
    FReport = std::make_unique<TAutoGenPasswordListReport>(PasswordReportFolder());
}

void TCompressRunner::FinishPasswordReport()
{
    if (!FReport)
        return;
    std::unique_ptr<TAutoGenPasswordListReport> report = std::move(FReport);
    report->WriteFooter();
    std::string error;
    if (!FView.OpenWithShell(report->FileName(), error))
        throw std::runtime_error(error + " \r\n( " + report->FileName() + " )");
}

void TCompressRunner::RemoveAttachmentCopies()
{
    if (FAttachmentFolder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(FAttachmentFolder, ec);
    FAttachmentFolder.clear();
}
