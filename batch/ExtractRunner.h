// The extraction runner: extracts ZIP archives by one TDecompressSettings record (single
// archives, lists, every archive of a folder), one reader per archive, answering the
// reader's password, overwrite, progress, skip and damaged-archive events through
// IExtractView and writing every skipped entry to "Error.log".
#pragma once

#include "batch/ExtractRunnerView.h"
#include "batch/RunnerSupport.h"
#include "engine/vmDeCompressEx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class TDecompressSettings;

// Why an entry failed its test.
enum TTestFault : uint8_t {
    tfBadCrc, // the data decoded does not match its CRC or its size: damaged
    tfBadPassword, // encrypted, and no password given opened it
    tfUnknownMethod, // a compression method this program does not decode
    tfError, // another failure; the message says which
};

struct TArchiveTestFailure {
    std::string Entry; // stored folder plus name
    TTestFault Fault = tfError;
    std::string Message; // the engine's text, for tfError
};

// What testing an archive found.
struct TArchiveTestReport {
    int Tested = 0; // entries decoded with matching CRC and size
    std::vector<TArchiveTestFailure> Failures; // in archive order, one per entry
    double Seconds = 0; // wall time of the test
    bool Cancelled = false;
};

// Where ExtractEntryForView left the entry.
enum TViewOutcome : uint8_t {
    voNotExtracted, // the file did not come out (msg50 shown, the folder removed)
    voShell, // handed to the desktop's associated program
    voViewer, // shown in the text viewer
};

// Not thread-safe; runs on the user-interface thread. The reader's decoding runs through
// RunEngineJob (on a job thread while this thread pumps), its events coming back here, so
// every handler and view call still happens on this thread. Cancel is looked at before every
// entry and with the progress of a large one; a cancel inside an entry ends the archive with
// EUserCanceled (the entry's file never appears). One runner lives as long as its window and
// is reused by every later run. Only files whose extension is ".zip" (any case) are
// extracted; anything else is passed over without a message.
class TExtractRunner {
public:
    explicit TExtractRunner(IExtractView& view);
    ~TExtractRunner();
    TExtractRunner(const TExtractRunner&) = delete;
    TExtractRunner& operator=(const TExtractRunner&) = delete;

    // Shell commands 12 to 19 on the command line's items (made absolute), or on items;
    // showDialog asks for the extract dialog first (code 12). Failures of one item are
    // swallowed.
    void RunExtractCommand(uint8_t code, bool showDialog);
    void RunExtractCommand(uint8_t code, bool showDialog, const std::vector<std::string>& items);
    // Every archive and folder of list (the batch wizard); settings becomes the run's record
    // and stays the caller's. Failures of one item are swallowed.
    void ExtractList(TDecompressSettings& settings, const std::vector<std::string>& list);
    // Every "*.zip" file of folder (and of its subfolders with recurse). Failures swallowed.
    void ExtractFolder(TDecompressSettings& settings, const std::string& folder, bool recurse);
    // One archive; a null settings uses a record of the runner's own on "TempUnZipOptions".
    // Returns the number of entries extracted. Failures of the archive pass to the caller.
    int ExtractArchive(TDecompressSettings* settings, const std::string& archive);
    // Extracts the entries matching patterns (joined by CR LF into ExtractFileTypeList).
    int ExtractWithTypes(
        TDecompressSettings* settings, const std::string& archive, const std::vector<std::string>& patterns);
    // Extracts exactly the entries named (stored folder plus name). Each name stands for
    // itself: "," and ";" separate nothing, and "*", "?" and "<" are no wildcards in it.
    int ExtractEntriesByName(
        TDecompressSettings* settings, const std::string& archive, const std::vector<std::string>& names);
    // Decodes the entries named (every entry when names is empty) and checks their CRC,
    // size and authentication code without writing anything; the password prompt comes as
    // in an extraction. Failures of single entries are reported, not logged; a failure of
    // the archive itself passes to the caller.
    TArchiveTestReport TestArchive(
        TDecompressSettings* settings, const std::string& archive, const std::vector<std::string>& names);
    // Extracts one entry into folder and opens it: with the desktop when shell is set (the
    // text viewer when that fails), in the text viewer when only viewer is set. When the
    // file did not come out, msg50 is shown and logged and folder is removed.
    TViewOutcome ExtractEntryForView(TDecompressSettings* settings, const std::string& archive, bool viewer,
        bool shell, const std::string& folder, const std::string& entryName);
    // The password the reader held when the last ExtractArchive ended: the one an encrypted
    // entry came out with (kept in memory only).
    const std::string& LastPassword() const { return FLastPassword; }

    void ShowExtractRunnerWindow(bool show);

    // The damaged-archive handler (also attached by the main window to the components it
    // uses for loading an archive and saving a comment): shows msg54 and msg55, sets the
    // cancel flag and answers izAssumeNotAZip.
    void HandleInCompleteZip(TvmDeCompressEx* sender, TIncompleteZipMode& mode);

    bool CancelPressed() const { return FView.CancelPressed(); }
    IExtractView& View() const { return FView; }
    // The record of the current run (null before the first).
    TDecompressSettings* Settings() const { return FSettings; }

    // The first free name "<folder><base>(<n>)<ext>" for an output file that exists, n
    // counting from 1; a base already ending in "(<digits>)" loses that suffix first.
    static std::string RenamedOutputName(const std::string& path);
    // The reader's patterns for ExtractFileTypeList: empty for "extract everything" (a blank
    // list, or one that is only "*.*" or "*"), else the pieces split at ";" (a "," counts as
    // ";"), or at line breaks when there is no ";".
    static std::vector<std::string> ExtractPatternsOf(const std::string& list);

private:
    void AttachHandlers(TvmDeCompressEx& reader);
    // Reads archive's directory into reader, with the handlers attached, the user's number of
    // workers and the record's password.
    void OpenArchiveReader(
        TvmDeCompressEx& reader, const std::string& archive, const TDecompressSettings& rec);
    void ExtractItem(const std::string& item);
    TDecompressSettings& OwnSettings();

    void StartUnZip(TvmDeCompressEx* sender, int index, const std::string& fname, bool& skip);
    void BadPassword(TvmDeCompressEx* sender, int index, std::string& newPassword);
    void PromptForOverwrite(TvmDeCompressEx* sender, bool& overwrite, int index, std::string& fname);
    void SkippingFile(TSkipReason reason, const std::string& fname, int index);
    void ChooseExactEntries(TvmDeCompressEx& reader) const;
    void AddTestFailure(const std::string& entry, TTestFault fault, const std::string& message);

    IExtractView& FView;
    TRunnerCore FCore;
    TDecompressSettings* FSettings = nullptr;
    std::unique_ptr<TDecompressSettings> FOwnSettings;
    // Entries chosen by their exact names (ExtractEntriesByName, ExtractEntryForView).
    std::unordered_set<std::string> FExactEntries;
    TArchiveTestReport* FTestReport = nullptr; // the report of a running TestArchive
    std::string FLastPassword;
    bool FSkippedInArchive = false; // an entry of the current archive was passed over
};
