// The engine's archive component: one archive name, its open stream, its directory of
// entries, and the settings and events of reading and extracting. The writer derives from it.
#pragma once

#include "engine/vmZipDefines.h"
#include "engine/vmZipExceptions.h"
#include "engine/vmZipFastList.h"
#include "platform/core/Streams.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TLFNFileStream;

// What a missing end record means: parts still to come, a damaged archive to rebuild from
// its local headers, or no archive at all.
enum TIncompleteZipMode { izAssumeMulti, izAssumeBad, izAssumeNotAZip };
// How an archive is split: not at all, over removable volumes, or into numbered part files.
enum TMultiMode { mmNone, mmSpan, mmBlocks };
// Naming of part files: data.z01 ... data.zip, or data.001, data.002 ...
enum TBlockMode { bmStandard, bmClassic };
enum TSplitPartType { spFirst, spMiddle, spLast };
enum TUZOverwriteMode { Prompt, Always, Never, ifNewer, ifOlder };
enum TSkipReason {
    srBadPassword,
    srNoOverwrite,
    srFileOpenError,
    srCreateError,
    srArchiveBitNotSet,
    srExcludeList,
    srNoFileToFreshen,
    srSkippedInStartZip,
    // FollowLinks: a symbolic link to a folder is neither followed nor stored.
    srLinkToFolder
};

// The MessageID of OnHandleMessage: which engine message box is being shown.
enum TEngineMessageId : int {
    emInsertDisk = 184, // "Please insert disk N of the multi-disk set."
    emInflateOutOfMemory = 193, // "*** inflate out of memory ***"
    emReplaceFile = 196, // "Replace existing file NAME?"
    emUnknownMethod = 197, // "Unknown Compression Method"
    emShortRead = 208, // "Amount read of uncompressed file is less than originally reported file size"
};

// The reader component. Not thread-safe: one thread uses one component. Failures are raised
// as EKestrelException subclasses with fixed English texts (and platform stream errors for
// files that cannot be opened); the component stays reusable after any of them.
class TvmDeCompressEx {
public:
    using TStrings = std::vector<std::string>;

    TvmDeCompressEx();
    virtual ~TvmDeCompressEx();
    TvmDeCompressEx(const TvmDeCompressEx&) = delete;
    TvmDeCompressEx& operator=(const TvmDeCompressEx&) = delete;

    // ---- Hooks the program sets (none in a console program or a test) ----

    // Asks the user for an archive to open (title, filter "Name|*.ext|...", start folder);
    // true with the chosen path, false when cancelled.
    static std::function<bool(const std::string& title, const std::string& filter,
        const std::string& startFolder, std::string& chosen)>
        OpenArchiveDialogHook;
    // Asks the user for a target folder (may create it); true with the chosen folder.
    static std::function<bool(const std::string& startFolder, std::string& chosen)> SelectFolderHook;

    // ---- Published properties ----

    int ThisVersion() const { return 451; }
    void SetThisVersion(int) { }
    int ThisBuild() const { return 1; }
    void SetThisBuild(int) { }
    std::string ThisReleaseLevel() const { return "Release"; }
    void SetThisReleaseLevel(const std::string&) { }

    const std::string& ZipName() const { return FZipName; }
    // A new name forgets the directory (read it with ReadArchive). A name ending in "?" asks
    // through OpenArchiveDialogHook; without a hook, or when cancelled, EUserCanceled.
    virtual void SetZipName(const std::string& value);
    const std::string& DestDir() const { return FDestDir; }
    // "?" asks through SelectFolderHook (EUserCanceled without a hook or when cancelled). A
    // trailing "/" is removed.
    void SetDestDir(const std::string& value);
    const std::string& RootDir() const { return FRootDir; }
    // A non-empty value gains a trailing "/"; RelativePathList becomes that value alone.
    void SetRootDir(const std::string& value);
    const TStrings& RelativePathList() const { return FRelativePathList; }
    void SetRelativePathList(const TStrings& v) { FRelativePathList = v; }
    TZipSortMode SortMode() const { return FSortMode; }
    // Takes effect at the next directory read; SortEntries re-sorts at once.
    void SetSortMode(TZipSortMode v) { FSortMode = v; }
    bool RecreateDirs() const { return FRecreateDirs; }
    void SetRecreateDirs(bool v) { FRecreateDirs = v; }
    TUZOverwriteMode OverwriteMode() const { return FOverwriteMode; }
    void SetOverwriteMode(TUZOverwriteMode v) { FOverwriteMode = v; }
    const TStrings& FilesList() const { return FFilesList; }
    TStrings& FilesList() { return FFilesList; }
    void SetFilesList(const TStrings& v) { FFilesList = v; }
    bool DoAll() const { return FDoAll; }
    void SetDoAll(bool v) { FDoAll = v; }
    TIncompleteZipMode IncompleteZipMode() const { return FIncompleteZipMode; }
    void SetIncompleteZipMode(TIncompleteZipMode v) { FIncompleteZipMode = v; }
    bool KeepZipOpen() const { return FKeepZipOpen; }
    void SetKeepZipOpen(bool v) { FKeepZipOpen = v; }
    bool DoProcessMessages() const { return FDoProcessMessages; }
    void SetDoProcessMessages(bool v) { FDoProcessMessages = v; }
    bool RetainAttributes() const { return FRetainAttributes; }
    void SetRetainAttributes(bool v) { FRetainAttributes = v; }
    bool ReplaceReadOnly() const { return FReplaceReadOnly; }
    void SetReplaceReadOnly(bool v) { FReplaceReadOnly = v; }
    bool FlushFilesOnClose() const { return FFlushFilesOnClose; }
    void SetFlushFilesOnClose(bool v) { FFlushFilesOnClose = v; }
    // Worker threads for compressing: 0 (the default) uses every core this process may run
    // on. What is written never depends on it; events stay on the caller's thread.
    int Threads() const { return FThreads; }
    void SetThreads(int v) { FThreads = v < 0 ? 0 : v; }
    TBlockMode BlockMode() const { return FBlockMode; }
    void SetBlockMode(TBlockMode v) { FBlockMode = v; }
    TOEMConvert OEMConvert() const { return FOEMConvert; }
    void SetOEMConvert(TOEMConvert v);

    // ---- Public state ----

    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& v) { FPassword = v; }
    // Flags a caller sets (from a pumped event or another callback) to stop or hold a loop.
    bool CancelRequested() const { return FCancelRequested; }
    void SetCancelRequested(bool v) { FCancelRequested = v; }
    bool PauseRequested() const { return FPauseRequested; }
    void SetPauseRequested(bool v) { FPauseRequested = v; }

    // ---- Events (sender first; answers through the reference parameters) ----

    // No end record was found; the handler may change the mode (it is IncompleteZipMode).
    std::function<void(TvmDeCompressEx* Sender, TIncompleteZipMode& IncompleteMode)> OnInCompleteZip;
    // A spanned archive needs part NextDisk (1-based); FName holds ZipName, empty = cancel.
    std::function<void(TvmDeCompressEx* Sender, int NextDisk, std::string& FName)> OnGetNextDisk;
    // The file name of part PartNum (1-based) of a blocked archive; FName holds BaseNameNoExt.
    std::function<void(TvmDeCompressEx* Sender, std::string& FName, int PartNum, TSplitPartType SplitType)>
        OnFileNameForSplitPart;
    // Every engine message box: id, text, caption, style; Return = the button pressed.
    std::function<void(TvmDeCompressEx* Sender, int MessageID, const std::string& Msg1,
        const std::string& Msg2, unsigned Flags, int& Return)>
        OnHandleMessage;
    // Extraction events.
    std::function<void(TvmDeCompressEx* Sender, int NumFiles, int64_t TotalBytes, bool& StopNow)>
        OnStartUnZipInfo;
    std::function<void(TvmDeCompressEx* Sender, int FileIndex, std::string& FName, bool& Skip)> OnStartUnZip;
    std::function<void(TvmDeCompressEx* Sender, int FileIndex, const std::string& FName)> OnEndUnZip;
    std::function<void(TvmDeCompressEx* Sender, int FileIndex, std::string& NewPassword)> OnBadPassword;
    std::function<void(TvmDeCompressEx* Sender, bool& OverWriteIt, int FileIndex, std::string& FName)>
        OnPromptForOverwrite;
    std::function<void(
        TvmDeCompressEx* Sender, TSkipReason Reason, const std::string& FName, int FileIndex, bool& Retry)>
        OnSkippingFile;
    std::function<void(TvmDeCompressEx* Sender, int Percent)> OnFilePercentDone;
    std::function<void(TvmDeCompressEx* Sender, int Percent)> OnTotalPercentDone;
    std::function<void(TvmDeCompressEx* Sender, uint32_t CalcCRC, uint32_t StoredCRC, int FileIndex)>
        OnBadCRC;
    std::function<void(TvmDeCompressEx* Sender, int FileCount)> OnUnZipComplete;
    std::function<void(TvmDeCompressEx* Sender, char*& Buffer, const std::string& FName, int AmountUsed,
        int BufferNum, bool& Quit)>
        OnGetNextBuffer;
    std::function<void(TvmDeCompressEx* Sender, uint8_t* Buffer, int Length, const std::string& Password)>
        OnDecrypt;

    // ---- Reading and the directory ----

    // Reads the directory of ZipName (again only when the file changed since). Without an end
    // record and with izAssumeMulti, ends quietly with no entries unless OnInCompleteZip is
    // set, which is then asked again on every attempt. Raises ENotAZipFile, EBadZipFile,
    // EUserCanceled, or the platform's open error.
    void ReadArchive();

    // Entries of the ordered view (archive order under ByNone). An index outside
    // 0..EntryCount()-1 raises EListError "Index %d is out of range".
    int EntryCount() const;
    std::string EntryName(int i) const;
    std::string EntryDirectory(int i) const;
    // The stored DOS date-time as local calendar time; now when it names no real date.
    time_t EntryDateTime(int i) const;
    uint32_t EntryDosDateTime(int i) const;
    uint32_t EntryCrc(int i) const;
    int64_t EntryPackedSize(int i) const;
    int64_t EntryUnpackedSize(int i) const;
    uint32_t EntryAttributes(int i) const;
    bool EntryIsEncrypted(int i) const;
    // The header behind entry i; valid until the directory is read again or cleared.
    TZipHeaderInfo* EntryHeader(int i) const;
    // Read from the archive on first use.
    std::string EntryComment(int i);
    void SetEntryComment(int i, const std::string& text);
    bool HasArchiveComment() const;
    std::string ArchiveComment();
    void SetArchiveComment(const std::string& text);
    // Orders the view by mode and keeps it in SortMode.
    void SortEntries(TZipSortMode mode);

    // ---- Shared with extraction and the writer ----

    // Opens ZipName when no stream is open and reads the directory unless it is loaded and
    // the file's modification time is unchanged.
    void OpenArchiveFile();
    // Closes the archive stream unless KeepZipOpen.
    void CloseArchiveFile();
    // Forgets everything about the archive, its name included.
    void ClearArchive();
    void PartFileName(std::string& name, int n, TSplitPartType splitType);
    // Sleeps in steps of one second, pumping messages, while PauseRequested is set.
    void WaitWhilePaused();
    // A header whose OemConvert is the component's OEMConvert.
    std::unique_ptr<TZipHeaderInfo> NewEntryHeader() const;

    virtual bool GetCheckDiskLabels() const { return FCheckDiskLabels; }
    virtual void SetCheckDiskLabels(bool v) { FCheckDiskLabels = v; }
    virtual TMultiMode GetMultiMode() const { return FMultiMode; }
    virtual void SetMultiMode(TMultiMode v) { FMultiMode = v; }

    // Copies the settings, lists and event handlers of another component (not its archive
    // state beyond ZipName).
    void Assign(const TvmDeCompressEx& source);

    // Extraction of the chosen entries below DestDir; returns the number extracted.
    int ExtractEntries();

    // ---- Extraction (engine/vmDeCompressExtract.cpp) ----

    // When set, ExtractEntries decodes and checks the chosen entries as usual, events
    // included, but creates no folders or files and asks no overwrite question.
    bool TestOnly() const { return FTestOnly; }
    void SetTestOnly(bool v) { FTestOnly = v; }

    // Why the entry last judged failed its check, readable in OnBadCRC and OnBadPassword.
    enum TEntryFault {
        efNone,
        efTooLong, // the data ran past the declared size
        efDamaged, // the compressed data is damaged or ends early
        efSizeMismatch, // fewer bytes than declared came out
        efCrc, // the CRC-32 differs
        efAuthCode, // the AES authentication code differs
    };
    struct TEntryCheck {
        TEntryFault Fault = efNone;
        uint64_t Declared = 0; // the declared uncompressed size
        uint64_t Produced = 0; // bytes that came out (at most Declared)
        uint32_t Crc = 0; // CRC-32 of those bytes
    };
    const TEntryCheck& LastEntryCheck() const { return FLastEntryCheck; }

private:
    friend class TExtractRun;
    bool FTestOnly = false;
    TEntryCheck FLastEntryCheck;

public:
    // ---- End of extraction ----

    // ---- Archive state ----

    // Modification time (ns since the epoch) of the file when its directory was read; 0 none.
    int64_t ArchiveFileDate() const { return FArchiveFileDate; }
    const std::string& BaseNameNoExt() const { return FBaseNameNoExt; }
    int NumberOfDisks() const { return FNumberOfDisks; }
    int CurrentDisk() const { return FCurrentDisk; }
    // The directory was rebuilt from local headers.
    bool Recovered() const { return FRecovered; }
    bool ReadingMode() const { return FReadingMode; }
    bool HasDirectory() const { return FDirectory != nullptr; }
    TZipHeaderInfo& WorkHeader() { return *FWorkHeader; }
    TEndCentral& EndCentral() { return FEndCentral; }
    const TEndCentral& EndCentral() const { return FEndCentral; }
    // The directory in archive order (null before the first read), and the ordered view.
    TSortedZip* Directory() const { return FDirectory.get(); }
    TSortedZip* OrderedView() const { return FSortedView ? FSortedView.get() : FDirectory.get(); }
    TStream* ArchiveStream() const;

    static constexpr int BufferSize = 8192;

protected:
    // Engine internals: the writer reaches them as a derived class, extraction as a friend,
    // other engine units and tests through TDeCompressExInternal (vmDeCompressExInternal.h).
    friend struct TDeCompressExInternal;

    // Reads the directory through stream (normally the archive stream).
    void ReadDirectoryFrom(TStream* stream);
    // Closes the current part and opens part n (1-based); returns the new archive stream.
    TStream* OpenDisk(int n);
    // Asks OnGetNextDisk, or the user on a spanned set, for part n; an empty name cancels.
    void AskForDisk(int n, std::string& name);
    // Shows an engine message through OnHandleMessage or the platform's message box.
    int ShowEngineMessage(int id, const std::string& text, unsigned flags, const std::string& caption);

    void SetReadingMode(bool v) { FReadingMode = v; }
    void SetCurrentDisk(int v) { FCurrentDisk = v; }
    // Pumps messages when DoProcessMessages; a set CancelRequested is cleared and raises
    // EUserCanceled "User Aborted Operation", a set PauseRequested waits.
    void CheckCancel(bool pump = true);
    // Rebuilds the directory from local headers; false when it was tried before in this read
    // or no local header is found.
    bool RecoveryScan(TStream& stream);
    // Two entries of the directory share a stretch of the file. Such a directory is read as
    // damaged: after OnInCompleteZip, izAssumeBad rebuilds it from the local headers;
    // otherwise, or when no local header is found, the archive is cleared and EBadZipFile
    // raised.
    void RebuildUntrustedDirectory(TStream& stream);
    void CloseArchiveStream();
    void DiscardDirectory();
    // The name part of ZipName after which parts and ".zfc" are named.
    static std::string ComputeBaseNameNoExt(const std::string& name);

private:
    TZipHeaderInfo* CheckedEntry(int i) const;
    bool VolumeLabelTest(int n) const;
    std::string ReadCommentAt(TStream& stream, uint64_t position, bool centralRecord, uint16_t length);

    // The steps of ReadDirectoryFrom, in the order it runs them.
    struct TDirectoryRead;
    struct TCentralPass;
    // Finds the end record in the stream, or else in the ".zfc" file beside the first part.
    bool FindEndRecord(TDirectoryRead& read);
    // Learns the parts from the end record and moves to the first central record.
    void SeekCentralDirectory(TDirectoryRead& read);
    // No end record: OnInCompleteZip may change IncompleteZipMode, which decides between
    // ENotAZipFile, EIncompleteZip and a rebuild from the local headers.
    void HandleMissingEndRecord(TStream& stream);
    // Reads every central record; leaves stream on the part and at the position after them.
    void ReadCentralRecords(TStream*& stream, bool configFile);
    // The steps of ReadCentralRecords, in the order it runs them for each record.
    bool ReadCentralRecord(TCentralPass& pass, TZipHeaderInfo& h);
    // A record that does not read: a single-part archive is rebuilt from its local headers,
    // anything else is cleared and refused.
    void RecoverFromBadRecord(TCentralPass& pass);
    // Keeps the record's comment and extra field when they lie on an earlier part, else
    // skips them.
    void KeepCommentAndExtra(TCentralPass& pass, TZipHeaderInfo& h);
    // After a rebuild: the entry h completes, or null.
    TZipHeaderInfo* CompleteRecoveredEntry(const TZipHeaderInfo& h);
    // False when h names a local header named before: the directory was then rebuilt.
    bool AddCentralRecord(TCentralPass& pass, std::unique_ptr<TZipHeaderInfo>& h);
    // The archive comment of a multi-part archive, read from the last part.
    void ReadLastPartComment(TDirectoryRead& read);
    void SettleCurrentDisk(const TDirectoryRead& read);

    std::string FZipName;
    std::string FDestDir;
    std::string FRootDir;
    TStrings FRelativePathList;
    TZipSortMode FSortMode = ByNone;
    bool FRecreateDirs = false;
    TUZOverwriteMode FOverwriteMode = Prompt;
    TStrings FFilesList;
    bool FDoAll = false;
    TIncompleteZipMode FIncompleteZipMode = izAssumeMulti;
    bool FKeepZipOpen = false;
    bool FDoProcessMessages = true;
    bool FRetainAttributes = true;
    bool FReplaceReadOnly = false;
    bool FFlushFilesOnClose = false;
    int FThreads = 0;
    TBlockMode FBlockMode = bmStandard;
    TOEMConvert FOEMConvert = oemAlways;

    std::string FPassword;
    bool FCancelRequested = false;
    bool FPauseRequested = false;

    std::unique_ptr<TSortedZip> FDirectory;
    std::unique_ptr<TSortedZip> FSortedView; // null when the view is the directory itself
    std::unique_ptr<TZipHeaderInfo> FWorkHeader;
    TEndCentral FEndCentral;
    std::unique_ptr<TLFNFileStream> FArchiveStream;
    int64_t FArchiveFileDate = 0;
    std::string FBaseNameNoExt;
    int FNumberOfDisks = 1;
    int FCurrentDisk = 0;
    bool FRecovered = false;
    bool FReadingMode = false;
    TMultiMode FMultiMode = mmNone;
    bool FCheckDiskLabels = true;
    int64_t FLastPump = 0;
    unsigned FPumpCalls = 0;
};
