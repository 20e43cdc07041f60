// The compression runner: packs files and folders into archives by one TCompressSettings
// record (all into one archive, each file or each folder into its own), one writer per
// archive, reporting to its progress window through ICompressView.
#pragma once

#include "batch/CompressRunnerView.h"
#include "batch/RunnerSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TAutoGenPasswordListReport;
class TCompressSettings;
class TvmCompressEx;
struct TZipHeaderInfo;

// Not thread-safe; runs on the user-interface thread. The writer's packing runs through
// RunEngineJob (on a job thread while this thread pumps), its events coming back here, so
// every handler and view call still happens on this thread. One runner lives as long as its
// window and is reused by every later run. Failures of one item are swallowed and the next item
// follows; the flows that say otherwise below let the failure pass.
class TCompressRunner {
public:
    explicit TCompressRunner(ICompressView& view);
    ~TCompressRunner();
    TCompressRunner(const TCompressRunner&) = delete;
    TCompressRunner& operator=(const TCompressRunner&) = delete;

    // Shell commands 1 to 11 on the items of the command line (made absolute), or on
    // items. Shows the Add-to-archive dialog first for codes 1, 6 and 9; codes 4 and 5 hand
    // the archive to the mail program. A failure of the run is shown with ShowInformation;
    // only a password report that cannot be opened is raised ("%s \r\n( %s )").
    void RunCompressCommand(uint8_t code);
    void RunCompressCommand(uint8_t code, const std::vector<std::string>& items);
    // The batch wizard's run: items by ProcessMod and SourceListOption of settings.
    void RunCompressJob(const std::vector<std::string>& items, TCompressSettings& settings);

    // All items into one archive (an empty name is derived with AllInOneArchiveName). A
    // writer failure passes to the caller.
    void CompressListToArchive(
        TCompressSettings& settings, const std::vector<std::string>& items, const std::string& archiveName);
    // The files directly in folder into one archive (an empty name: ItemArchiveName of
    // folder/<folder name>.zip, so the archive lies inside the folder). Failures pass.
    void CompressFolderToArchive(
        TCompressSettings& settings, const std::string& folder, const std::string& archiveName);
    // One file or folder into its own archive named by ItemArchiveName. Failures pass.
    void CompressItemToArchive(TCompressSettings& settings, const std::string& item);
    void CompressEachFileOfList(TCompressSettings& settings, const std::vector<std::string>& items);
    void CompressEachItem(TCompressSettings& settings, const std::vector<std::string>& items, bool perFolder);
    // With perFolder every folder found (path itself included) that directly holds a file
    // gets its own archive; otherwise every file found does.
    void CompressFolderItems(
        TCompressSettings& settings, const std::string& path, bool recurse, bool perFolder);

    std::string AllInOneArchiveName(
        const TCompressSettings& settings, const std::string& firstItem, bool single) const;
    // Creates the archive's folder when it is missing.
    std::string ItemArchiveName(const TCompressSettings& settings, const std::string& item) const;

    // One archive: the files of list with the record's options and password, then the
    // attached files and the comment (AddAttachmentsAndComment). An archive that received
    // no entry and held none before is removed. A writer failure passes to the caller.
    void CompressJob(
        TCompressSettings& settings, const std::vector<std::string>& list, const std::string& archive);
    // Steps of CompressJob: which files the writer gets, then its options and password.
    void ChooseFiles(const TCompressSettings& settings, const std::vector<std::string>& list,
        const std::string& archive, TvmCompressEx& writer);
    void ConfigureWriter(
        const TCompressSettings& settings, const std::string& archive, TvmCompressEx& writer);
    // Adds the attached files (unencrypted) and sets the comment of an existing archive.
    void AddAttachmentsAndComment(const TCompressSettings& settings, const std::string& archive);

    void ShowRunnerWindow(bool show);
    // The random-password report of the current run (only while PasswordOption is 4).
    void StartPasswordReport();
    // Writes the footer and opens the report with the desktop; raises std::runtime_error
    // "<system text> \r\n( <report file> )" when it cannot be opened.
    void FinishPasswordReport();
    TAutoGenPasswordListReport* PasswordReport() const { return FReport.get(); }
    // Removes the folder that held the copies of the attached files.
    void RemoveAttachmentCopies();

    // The name the writer reported for the last job's archive.
    const std::string& LastArchiveName() const { return FLastArchiveName; }
    bool CancelPressed() const { return FView.CancelPressed(); }
    ICompressView& View() const { return FView; }

private:
    std::unique_ptr<TvmCompressEx> NewWriter(const TCompressSettings& settings, const std::string& archive);
    void ApplyPresets(TCompressSettings& settings, uint8_t code, const std::vector<std::string>& items);
    void RunItems(uint8_t code, TCompressSettings& settings, const std::vector<std::string>& items);
    void StartZip(TvmCompressEx* sender, const std::string& fname, bool& skip);
    std::string AttachmentFolder(bool create);

    ICompressView& FView;
    TRunnerCore FCore;
    std::vector<std::string> FProcessTypes;
    std::string FLastArchiveName;
    std::unique_ptr<TAutoGenPasswordListReport> FReport;
    std::string FAttachmentFolder; // private folder of this run's attached-file copies
    std::string FMailFolder; // private folder of the archive of codes 4 and 5
};

// The "only process these file types" patterns: SplitPatternList, where a single "*",
// "*." or "*.*" (any case) counts as no filter at all.
std::vector<std::string> ProcessTypesOf(const std::string& text);
// The runner's matcher: a pattern holding "/" is matched against the whole path, any other
// against the file name; "*", "?" and "<a-f>" sets ("<!...>"/"<^...>" negated), ignoring case.
bool MatchWildcard(const std::string& pattern, const std::string& path);
// The archive comment of a run: the text of CommentFileFullName when it exists; else the
// comment the archive has now (current), so that an archive gaining files keeps its comment;
// else none (empty: no comment is stored).
std::string CommentTextOf(const TCompressSettings& settings, const std::string& current = std::string());
