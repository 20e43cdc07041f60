#include "batch/ExtractRunner.h"

#include "batch/CommandLine.h"
#include "batch/EngineJob.h"
#include "batch/ErrorLog.h"
#include "batch/FolderSearch.h"
#include "batch/UDecompressOption.h"
#include "engine/vmFileUtils.h"
#include "engine/vmWildcard.h"
#include "engine/vmZipExceptions.h"
#include "engine/vmZipFastList.h"
#include "lang/DLogFile.h"
#include "lang/MessageTexts.h"
#include "lang/TextUtil.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// At most max bytes, never ending inside a UTF-8 sequence.
std::string CutUtf8(const std::string& s, size_t max)
{
    if (s.size() <= max)
        return s;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

std::string ReplaceFirst(std::string text, const std::string& what, const std::string& with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

TExtractRunner::TExtractRunner(IExtractView& view)
    : FView(view)
    , FCore(view)
{
}

TExtractRunner::~TExtractRunner() = default;

TDecompressSettings& TExtractRunner::OwnSettings()
{
    if (!FOwnSettings)
        FOwnSettings = std::make_unique<TDecompressSettings>("", "TempUnZipOptions");
    return *FOwnSettings;
}

void TExtractRunner::ShowExtractRunnerWindow(bool show)
{
    FCore.ShowWindow(show);
}

// ---- entry points -----------------------------------------------------------------------

void TExtractRunner::RunExtractCommand(uint8_t code, bool showDialog)
{
    RunExtractCommand(code, showDialog, AbsoluteItemPaths(CommandLineItems()));
}

void TExtractRunner::RunExtractCommand(uint8_t code, bool showDialog, const std::vector<std::string>& items)
{
    TRunScope scope(FCore);
    FOwnSettings = std::make_unique<TDecompressSettings>("", "DllUnZipOptions");
    TDecompressSettings& settings = *FOwnSettings;
    ApplyCommonPresets(settings, CommandPresets(code, items));

    if (showDialog) {
        bool confirmed;
        if (items.size() == 1 && !IsExistingFolder(items.front()))
            confirmed = FView.ShowSingleExtractDialog(settings, true, PathFolderPart(items.front()), false);
        else
            confirmed = FView.ShowBatchExtractDialog(settings, CmdLineMode);
        if (!confirmed)
            return;
    }
    if (!items.empty())
        settings.SetFirstItem(items.front());
    FSettings = &settings;
    ShowExtractRunnerWindow(true);
    for (const std::string& item : items) {
        try {
            ExtractItem(item);
        } catch (...) {
            // One item's failure does not stop the others; the skipped entries are in Error.log.
            LogHandledException("extraction of one item");
        }
        if (FCore.PumpAndCheckCancel())
            break;
    }
    ShowExtractRunnerWindow(false);
}

void TExtractRunner::ExtractItem(const std::string& item)
{
    if (IsExistingFolder(item))
        ExtractFolder(*FSettings, item, FSettings->IncludeAllSubFolders());
    else
        ExtractArchive(FSettings, item);
}

void TExtractRunner::ExtractList(TDecompressSettings& settings, const std::vector<std::string>& list)
{
    TRunScope scope(FCore);
    FSettings = &settings;
    for (const std::string& entry : list) {
        try {
            settings.SetFirstItem(entry);
            ExtractItem(entry);
        } catch (...) {
            // One item's failure does not stop the others; the skipped entries are in Error.log.
            LogHandledException("extraction of one listed item");
        }
        if (FCore.PumpAndCheckCancel())
            break;
    }
}

void TExtractRunner::ExtractFolder(TDecompressSettings& settings, const std::string& folder, bool recurse)
{
    TRunScope scope(FCore);
    FSettings = &settings;
    const std::vector<std::string> found = FolderSearch(folder, "*.zip", fskFiles, false, true, recurse);
    for (const std::string& archive : found) {
        try {
            settings.SetFirstItem(found.front());
            ExtractArchive(&settings, archive);
        } catch (...) {
            // One archive's failure does not stop the others in the folder.
            LogHandledException("extraction of one archive of a folder");
        }
        if (FCore.PumpAndCheckCancel())
            break;
    }
}

std::vector<std::string> TExtractRunner::ExtractPatternsOf(const std::string& list)
{
    std::string text = Trim(list);
    if (text.empty())
        return {};
    for (char& c : text)
        if (c == ',')
            c = ';';
    std::vector<std::string> patterns;
    if (text.find(';') == std::string::npos) {
        // The lines of the untrimmed text.
        std::string line;
        for (size_t i = 0; i <= list.size(); ++i) {
            const char c = i < list.size() ? list[i] : '\n';
            if (c == '\r' || c == '\n') {
                if (!line.empty())
                    patterns.push_back(line);
                line.clear();
                if (c == '\r' && i + 1 < list.size() && list[i + 1] == '\n')
                    ++i;
            } else {
                line += c;
            }
        }
    } else {
        patterns = SplitPatternList(text);
    }
    // "Everything" must also take names without a dot (README, docs/LICENSE), which the
    // pattern "*.*" would pass over.
    if (patterns.size() == 1 && (TrimView(patterns[0]) == "*.*" || TrimView(patterns[0]) == "*"))
        patterns.clear();
    return patterns;
}

void TExtractRunner::OpenArchiveReader(
    TvmDeCompressEx& reader, const std::string& archive, const TDecompressSettings& rec)
{
    AttachHandlers(reader);
    // Entries are decoded ahead on as many workers as the user's "Threads" allows.
    reader.SetThreads(ThreadsSetting());
    reader.SetZipName(archive);
    reader.ReadArchive();
    reader.SetPassword(rec.Password());
}

int TExtractRunner::ExtractArchive(TDecompressSettings* settings, const std::string& archive)
{
    if (!EqualsIgnoreCase(ExtractFileExt(archive), ".zip"))
        return 0;
    TRunScope scope(FCore);
    TDecompressSettings& rec = settings ? *settings : OwnSettings();
    FSettings = &rec;

    TvmDeCompressEx reader;
    OpenArchiveReader(reader, archive, rec);

    if (FExactEntries.empty()) {
        const std::vector<std::string> patterns = ExtractPatternsOf(rec.ExtractFileTypeList());
        reader.SetDoAll(patterns.empty());
        reader.SetFilesList(patterns);
    } else {
        ChooseExactEntries(reader);
    }
    reader.SetRecreateDirs(rec.RecreateDirsWhenExtract());
    reader.SetReplaceReadOnly(true);
    reader.SetRetainAttributes(true);

    std::string folder;
    try {
        const std::string root = RootFolderOf(rec.FirstItem(), rec.SourceListOption(), true);
        folder = TargetFolderFor(root, Trim(rec.TargetPath()), reader.ZipName(), true, true,
            rec.RebuildSourceStructure(), rec.MakeDirByFileName(), rec.TargetOption());
        if (TrimView(folder).empty())
            folder = PathFolderPart(reader.ZipName());
    } catch (...) {
        // A source or target that yields no folder falls back to the target as written.
        LogHandledException("target folder of an extraction");
        folder = rec.TargetPath();
    }
    folder = IncludeTrailingSlash(folder);
    reader.SetDestDir(folder);

    FSkippedInArchive = false;
    HandEventsToStartingThread(reader);
    int count = 0;
    RunEngineJob([&reader, &count] { count = reader.ExtractEntries(); });
    FLastPassword = reader.Password();
    if (count == 0) {
        // Folders made for this archive go again when nothing came out of it.
        const std::string dest = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
        if (::rmdir(dest.c_str()) == 0) {
            const std::string parent = ExtractFileDir(dest);
            if (!parent.empty() && parent != dest)
                ::rmdir(parent.c_str());
        }
    } else if (rec.DeleteSourceFileWhenDone() && !FSkippedInArchive) {
        // Only a complete extraction may cost the archive: an entry skipped for its
        // password, an existing file or a cancel exists nowhere else.
        DeleteFileClearingAttributes(archive);
    }
    return count;
}

void TExtractRunner::ChooseExactEntries(TvmDeCompressEx& reader) const
{
    // The reader picks by pattern and ignores case; each name becomes a pattern that matches
    // only itself (up to case), and StartUnZip passes over a namesake in another case.
    std::vector<std::string> patterns;
    patterns.reserve(FExactEntries.size());
    for (const std::string& name : FExactEntries)
        patterns.push_back(WildcardLiteral(name));
    reader.SetDoAll(false);
    reader.SetFilesList(patterns);
}

int TExtractRunner::ExtractEntriesByName(
    TDecompressSettings* settings, const std::string& archive, const std::vector<std::string>& names)
{
    if (names.empty())
        return 0;
    TRunScope scope(FCore);
    FExactEntries = std::unordered_set<std::string>(names.begin(), names.end());
    struct TForget {
        std::unordered_set<std::string>& Names;
        ~TForget() { Names.clear(); }
    } forget { FExactEntries };
    return ExtractArchive(settings, archive);
}

int TExtractRunner::ExtractWithTypes(
    TDecompressSettings* settings, const std::string& archive, const std::vector<std::string>& patterns)
{
    TRunScope scope(FCore);
    TDecompressSettings& rec = settings ? *settings : OwnSettings();
    std::string text;
    for (size_t i = 0; i < patterns.size(); ++i)
        text += (i ? "\r\n" : "") + patterns[i];
    rec.SetExtractFileTypeList(text);
    return ExtractArchive(&rec, archive);
}

TViewOutcome TExtractRunner::ExtractEntryForView(TDecompressSettings* settings, const std::string& archive,
    bool viewer, bool shell, const std::string& folder, const std::string& entryName)
{
    TRunScope scope(FCore);
    std::unique_ptr<TDecompressSettings> fresh;
    if (!settings) {
        fresh = std::make_unique<TDecompressSettings>("", "TempUnZipOptions");
        settings = fresh.get();
    }
    TDecompressSettings& rec = *settings;
    const std::string target = Trim(folder);
    rec.SetIgnoreError(true);
    rec.SetExtractFileTypeList(entryName);
    rec.SetFirstItem(entryName);
    rec.SetTargetOption(3);
    rec.SetRecreateDirsWhenExtract(false);
    rec.SetMakeDirByFileName(false);
    // The entry's own folders have nothing to do with where the file is wanted.
    rec.SetRebuildSourceStructure(false);
    rec.SetTargetPath(target);
    const bool existed = IsExistingFolder(target);
    ForceDirectories(target);

    // The entry is chosen by its exact name: a "," or ";" in it is no list separator here.
    FExactEntries = { entryName };
    FLastPassword.clear();
    bool cancelled = false;
    try {
        ExtractArchive(&rec, archive);
    } catch (const EUserCanceled&) {
        cancelled = true;
    } catch (...) {
        // The outcome is judged below by whether the file arrived.
        LogHandledException("extraction of one entry");
    }
    FExactEntries.clear();
    if (fresh)
        FSettings = nullptr;

    const std::string expected = IncludeTrailingSlash(target) + PathLastPart(entryName);
    struct stat st;
    if (::stat(expected.c_str(), &st) != 0) {
        // A cancelled view is no damaged entry: nothing to report.
        if (!cancelled) {
            const std::string text = ReplaceFirst(
                ReadMessage(50, "Cannot open file %s, it maybe corrupted or require password."), "%s",
                expected);
            FView.ShowError(text);
            AppendErrorLog(text);
        }
        // The folder goes with its contents only when this call made it: a folder handed
        // in that held the user's files loses nothing.
        std::error_code ec;
        if (!existed)
            DeleteFolderTree(PathFolderPart(expected));
        else
            std::filesystem::remove(PathFolderPart(expected), ec);
        return voNotExtracted;
    }
    std::string error;
    if (shell) {
        if (FView.OpenWithShell(expected, error))
            return voShell;
        FView.OpenInTextViewer(expected);
        return voViewer;
    }
    if (viewer && !FView.OpenInTextViewer(expected) && FView.OpenWithShell(expected, error))
        return voShell;
    return voViewer;
}

// ---- reader events ----------------------------------------------------------------------

void TExtractRunner::AttachHandlers(TvmDeCompressEx& reader)
{
    reader.OnStartUnZip = [this](TvmDeCompressEx* sender, int index, std::string& fname, bool& skip) {
        StartUnZip(sender, index, fname, skip);
    };
    reader.OnBadPassword = [this](TvmDeCompressEx* sender, int index, std::string& newPassword) {
        BadPassword(sender, index, newPassword);
    };
    reader.OnPromptForOverwrite
        = [this](TvmDeCompressEx* sender, bool& overwrite, int index, std::string& fname) {
              PromptForOverwrite(sender, overwrite, index, fname);
          };
    reader.OnSkippingFile = [this](TvmDeCompressEx*, TSkipReason reason, const std::string& fname, int index,
                                bool&) { SkippingFile(reason, fname, index); };
    reader.OnTotalPercentDone = [this](TvmDeCompressEx* sender, int percent) {
        FView.SetProgress(-1, percent);
        FCore.WaitWhilePaused();
        // A large entry is not finished first: the reader stops at its next block, and the
        // file it was writing never appears.
        if (FView.CancelPressed()) {
            FSkippedInArchive = true;
            sender->SetCancelRequested(true);
        }
    };
    reader.OnFilePercentDone = [this](TvmDeCompressEx*, int percent) { FView.SetProgress(percent, -1); };
    if (FSettings && !FSettings->IgnoreError())
        reader.OnInCompleteZip = [this](TvmDeCompressEx* sender, TIncompleteZipMode& mode) {
            HandleInCompleteZip(sender, mode);
        };
}

void TExtractRunner::StartUnZip(TvmDeCompressEx* sender, int index, const std::string& fname, bool& skip)
{
    if (!FExactEntries.empty()
        && !FExactEntries.count(sender->EntryDirectory(index) + sender->EntryName(index))) {
        skip = true;
        return;
    }
    try {
        FView.RestoreCursor();
        FView.SetProcessingText(ReadProcessText(2));
        FView.SetToText(ReadProcessText(28));
        FView.SetFileText(sender->EntryDirectory(index) + sender->EntryName(index));
        FView.SetTargetText(PathFolderPart(fname));
        skip = FView.CancelPressed();
        if (skip) {
            FSkippedInArchive = true;
            FView.SetProcessingText(ReadProcessText(1));
        }
    } catch (...) {
        // A progress window that fails to show a name must not stop the extraction.
        LogHandledException("progress of the extraction runner");
    }
}

void TExtractRunner::BadPassword(TvmDeCompressEx* sender, int index, std::string& newPassword)
{
    if (!FSettings || FSettings->PasswordOption() == 0)
        return;
    std::string entry;
    try {
        entry = sender->EntryDirectory(index) + sender->EntryName(index);
    } catch (const EListError&) {
        // An index the reader does not know: the question goes without the entry's name.
        LogHandledException("password question");
    }
    std::string password = newPassword;
    TPasswordFailChoice choice = pfAlwaysAsk;
    const bool confirmed = FView.AskPassword(entry, password, choice);
    if (confirmed && choice == pfAlwaysSkip)
        FSettings->SetPasswordOption(0);
    if (confirmed && !TrimView(password).empty()) {
        newPassword = password;
        return;
    }
    FView.ShowInformation(CutUtf8(ReadProcessText(15) + "\n" + entry, 255));
}

std::string TExtractRunner::RenamedOutputName(const std::string& path)
{
    const std::string folder = PathFolderPart(path);
    const std::string name = PathLastPart(path);
    const std::string ext = ExtractFileExt(name);
    std::string base = name.substr(0, name.size() - ext.size());
    // "a(2)" counts on from "a".
    if (base.size() >= 3 && base.back() == ')') {
        const size_t open = base.find_last_of('(');
        if (open != std::string::npos && open + 2 < base.size()
            && base.find_first_not_of("0123456789", open + 1) == base.size() - 1)
            base.erase(open);
    }
    for (int n = 1;; ++n) {
        const std::string candidate = folder + base + "(" + std::to_string(n) + ")" + ext;
        struct stat st;
        if (::lstat(candidate.c_str(), &st) != 0)
            return candidate;
    }
}

void TExtractRunner::PromptForOverwrite(
    TvmDeCompressEx* sender, bool& overwrite, int index, std::string& fname)
{
    uint8_t action = FSettings ? FSettings->OverwriteAction() : static_cast<uint8_t>(oaAlwaysAsk);
    // The archive being read is never written over.
    if (IsSameFile(fname, sender->ZipName()))
        action = oaRenameToAll;
    if (action < oaYesToAll) {
        TOverwritePrompt prompt;
        prompt.ExistingFile = fname;
        struct stat st;
        if (::stat(fname.c_str(), &st) == 0) {
            prompt.ExistingTime = st.st_mtime;
            prompt.ExistingSize = st.st_size;
        }
        try {
            prompt.EntryTime = sender->EntryDateTime(index);
            prompt.EntrySize = sender->EntryUnpackedSize(index);
            prompt.EntryName = sender->EntryDirectory(index) + sender->EntryName(index);
        } catch (const EListError&) {
            // An index the reader does not know: the question shows the existing file only.
            LogHandledException("overwrite question");
        }
        action = FView.AskOverwrite(prompt);
        if (action > oaNoToAll || action == oaAlwaysAsk)
            action = oaNo;
        if (FSettings)
            FSettings->SetOverwriteAction(action);
    }
    switch (action) {
    case oaYes:
    case oaYesToAll:
        overwrite = true;
        break;
    case oaRename:
    case oaRenameToAll:
        fname = RenamedOutputName(fname);
        overwrite = true;
        break;
    default:
        overwrite = false;
        break;
    }
}

void TExtractRunner::SkippingFile(TSkipReason reason, const std::string& fname, int index)
{
    FSkippedInArchive = true;
    if (FTestReport) {
        // A test reports its failures in its own window.
        if (reason == srBadPassword)
            AddTestFailure(fname, tfBadPassword, std::string());
        return;
    }
    std::string why;
    switch (reason) {
    case srBadPassword:
        why = ReadMessage(46, "Password is incorrect");
        break;
    case srNoOverwrite:
        why = index == -1 ? ReadMessage(47, "Entry existed")
                          : ReadMessage(48, "Overwrite option has been set to No");
        break;
    default:
        why = ReadMessage(45, "Error Opening File");
        break;
    }
    AppendSkippedToErrorLog(fname, why);
}

void TExtractRunner::HandleInCompleteZip(TvmDeCompressEx*, TIncompleteZipMode& mode)
{
    FView.ShowError(ReadMessage(54, "Cannot open the file, it is not a valid archive.") + "\r\n"
        + ReadMessage(55, "If you dowanload it from internet, try to download this file again."));
    FView.SetCancelPressed(true);
    mode = izAssumeNotAZip;
}
