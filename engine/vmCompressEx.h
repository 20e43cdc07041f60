// The writer component: gathers files and rewrites archives (add, replace, update, freshen,
// move, delete entries, save a changed comment), built on the reader whose state it reuses.
#pragma once

#include "engine/vmCompressExRules.h"
#include "engine/vmDeCompressEx.h"
#include "engine/vmZipDefines.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TEntryDataWriter;
class TWriterRun;

// What Zip does with a file whose entry already exists.
enum TZipAction { zaUpdate, zaReplace, zaFreshen };
// Reported per existing entry while an archive is rewritten.
enum TUpdateAction { uaReplacing, uaKeeping };

// Multi-volume settings. mmNone writes one file.
struct TMultiZipInfo {
    int64_t BlockSize = 1457600;
    int64_t FirstBlockSize = 0; // 0: the first part is BlockSize too
    int64_t SaveOnFirstDisk = 0; // bytes kept free on the first part
    bool SaveZipInfoOnFirstDisk = false;
    TMultiMode MultiMode = mmNone;
    bool CheckDiskLabels = true;
    bool WriteDiskLabels = true;

    void Assign(const TMultiZipInfo& source) { *this = source; }
};

// Not thread-safe. Every operation either completes or leaves the archive file exactly as it
// was (the new archive is written to a temporary file and renamed over the old one only when
// complete and on disk); FilesList is empty afterwards in both cases. Failures are raised as
// EKestrelException subclasses: EUserCanceled (cancel, StopNow), ENotEnoughRoom (the output
// cannot be written), EZCompressionError (zlib), and the reader's errors for a damaged
// archive.
class TvmCompressEx : public TvmDeCompressEx {
public:
    TvmCompressEx();
    ~TvmCompressEx() override;

    // ---- Options ----

    int PackLevel() const { return FPackLevel; }
    // 0 stores; 1..9 deflate at that level (values outside are clamped).
    void SetPackLevel(int v);
    bool Recurse() const { return FRecurse; }
    void SetRecurse(bool v) { FRecurse = v; }
    bool Dispose() const { return FDispose; }
    void SetDispose(bool v) { FDispose = v; }
    bool StorePaths() const { return FStorePaths; }
    // false also turns StoreVolumes and RelativePaths off.
    void SetStorePaths(bool v);
    bool RelativePaths() const { return FRelativePaths; }
    // true also turns StorePaths and Recurse on.
    void SetRelativePaths(bool v);
    bool StoreVolumes() const { return FStoreVolumes; }
    // true also turns StorePaths on. Keeps the leading "/" of stored folders.
    void SetStoreVolumes(bool v);
    TZipAction ZipAction() const { return FZipAction; }
    void SetZipAction(TZipAction v) { FZipAction = v; }
    const TMultiZipInfo& MultiZipInfo() const { return FMultiZipInfo; }
    TMultiZipInfo& MultiZipInfo() { return FMultiZipInfo; }
    void SetMultiZipInfo(const TMultiZipInfo& v) { FMultiZipInfo.Assign(v); }
    bool Store83Names() const { return FStore83Names; }
    void SetStore83Names(bool v) { FStore83Names = v; }
    const std::string& TempPath() const { return FTempPath; }
    // Where the temporary archive goes when the archive's own folder refuses new files.
    void SetTempPath(const std::string& v) { FTempPath = v; }
    // The archive bit does not exist on Linux: these two change nothing.
    bool SkipIfArchiveBitNotSet() const { return FSkipIfArchiveBitNotSet; }
    void SetSkipIfArchiveBitNotSet(bool v) { FSkipIfArchiveBitNotSet = v; }
    bool ResetArchiveBitOnZip() const { return FResetArchiveBitOnZip; }
    void SetResetArchiveBitOnZip(bool v) { FResetArchiveBitOnZip = v; }
    // Patterns of files never gathered (a line with "/" matches the full path, others the
    // file name; without regard to case).
    const TStrings& ExcludeList() const { return FExcludeList; }
    void SetExcludeList(const TStrings& v) { FExcludeList = v; }
    // Patterns of stored file names that are stored without compression.
    const TStrings& NoCompressList() const { return FNoCompressList; }
    void SetNoCompressList(const TStrings& v) { FNoCompressList = v; }
    bool AddDirEntriesOnRecurse() const { return FAddDirEntriesOnRecurse; }
    void SetAddDirEntriesOnRecurse(bool v) { FAddDirEntriesOnRecurse = v; }
    bool IncludeHiddenFiles() const { return (FAttributeMask & 0x02) != 0; }
    void SetIncludeHiddenFiles(bool v) { SetMaskBit(0x02, v); }
    bool IncludeSysFiles() const { return (FAttributeMask & 0x04) != 0; }
    void SetIncludeSysFiles(bool v) { SetMaskBit(0x04, v); }
    bool IncludeReadOnlyFiles() const { return (FAttributeMask & 0x01) != 0; }
    void SetIncludeReadOnlyFiles(bool v) { SetMaskBit(0x01, v); }
    bool IncludeArchiveFiles() const { return (FAttributeMask & 0x20) != 0; }
    void SetIncludeArchiveFiles(bool v) { SetMaskBit(0x20, v); }
    // The attribute filter of every file search (0x39 with the defaults).
    uint32_t AttributeMask() const { return FAttributeMask; }
    TEncryptStrength EncryptStrength() const { return FEncryptStrength; }
    // Used only when Password is not empty.
    void SetEncryptStrength(TEncryptStrength v) { FEncryptStrength = v; }

    // New entries store a name that is not plain ASCII as UTF-8 with flag bit 11, whatever
    // OEMConvert says (which then rules reading only). Off by default.
    bool Utf8Names() const { return FUtf8Names; }
    void SetUtf8Names(bool v) { FUtf8Names = v; }
    // A symbolic link met while gathering is stored as a link (mode 0120777, its target as
    // stored data, never followed) unless FollowLinks: then a link to a file is stored as
    // the file it points at and a link to a folder is passed over (srLinkToFolder).
    bool FollowLinks() const { return FFollowLinks; }
    void SetFollowLinks(bool v) { FFollowLinks = v; }
    // The settings of the program's own writers: OEMConvert oemFlexible (OEM where a name
    // has an OEM form), Utf8Names unless "WriteOemNames", FollowLinks from "FollowLinks".
    void UseWriterSettings(const TWriterSettings& settings);

    // Does nothing for the name already set (host paths compare case-sensitively).
    void SetZipName(const std::string& value) override;

    // Multi-part mode and disk-label checks live in MultiZipInfo.
    bool GetCheckDiskLabels() const override { return FMultiZipInfo.CheckDiskLabels; }
    void SetCheckDiskLabels(bool v) override;
    TMultiMode GetMultiMode() const override { return FMultiZipInfo.MultiMode; }
    void SetMultiMode(TMultiMode v) override;

    // Sum of the sizes of the files gathered by the last Zip, and bytes processed so far.
    int64_t TotalBytes() const { return FTotalBytes; }
    int64_t BytesDone() const { return FBytesDone; }

    // Copies the reader's settings and the writer's options and handlers.
    void Assign(const TvmCompressEx& source);

    // ---- Operations ----

    // Adds, replaces, updates or freshens the files of FilesList (files, "folder/" entries,
    // wildcard patterns with an optional leading "|" or ">"); returns the number of
    // entries written, then fires OnZipComplete.
    int Zip();
    // Removes the entries named in FilesList (exact stored names, or patterns: with "/"
    // against folder plus name, without against the name); returns the number removed.
    int DeleteEntries();
    // Rewrites the archive when its comment or an entry comment was changed; else nothing.
    void SaveModifiedZipFile();

    // Turns FilesList into concrete files (the first step of Zip; public for callers that
    // want to see what would be added). Fires OnSkippingFile, OnNoSuchFile, OnRecursingFile.
    void ExpandFileList();
    // The stored folder plus name a file or folder ("/x/y/") gets under the current options.
    std::string StoredNameOf(const std::string& path);

    // ---- Events ----

    std::function<void(TvmCompressEx* Sender, int NumFiles, int64_t TotalBytes, TEndCentral& EndCentralRecord,
        bool& StopNow)>
        OnStartZipInfo;
    std::function<void(
        TvmCompressEx* Sender, const std::string& FName, TZipHeaderInfo& ZipHeader, bool& Skip)>
        OnStartZip;
    std::function<void(TvmCompressEx* Sender, const std::string& FName, int64_t UncompressedSize,
        int64_t CompressedSize, int64_t CurrentZipSize)>
        OnEndZip;
    std::function<void(TvmCompressEx* Sender, TUpdateAction UDAction, int FileIndex)> OnUpdate;
    std::function<void(TvmCompressEx* Sender, const std::string& FName, bool& Skip)> OnDeleteEntry;
    std::function<void(TvmCompressEx* Sender, const std::string& FName, bool& Skip)> OnDisposeFile;
    std::function<void(TvmCompressEx* Sender, const std::string& FName)> OnNoSuchFile;
    std::function<void(TvmCompressEx* Sender, const std::string& FName)> OnRecursingFile;
    std::function<void(TvmCompressEx* Sender, int FileCount)> OnZipComplete;
    std::function<void(TvmCompressEx* Sender, int DiskNum)> OnPrepareNextDisk;
    std::function<void(TvmCompressEx* Sender, const std::string& FName, int64_t FileSize)> OnStartSpanCopy;
    // Asked after the files of Zip: a stream to add as an entry named NextFileName; a null
    // stream ends the questions. The stream stays the caller's.
    std::function<void(TvmCompressEx* Sender, TStream*& Stream, std::string& NextFileName)> OnGetNextStream;
    std::function<void(TvmCompressEx* Sender, uint8_t* Buffer, int Length, const std::string& Password)>
        OnEncrypt;

private:
    enum TProcessMode { pmAdd, pmDelete, pmSave };
    friend class TWriterRun;
    friend class TFileListExpansion;

    void SetMaskBit(uint32_t bit, bool on);
    int ProcessFiles(TProcessMode mode);
    bool StoredNameExists(const std::string& storedName) const;

    int FPackLevel = 6;
    bool FRecurse = false;
    bool FDispose = false;
    bool FStorePaths = false;
    bool FRelativePaths = false;
    bool FStoreVolumes = false;
    TZipAction FZipAction = zaUpdate;
    TMultiZipInfo FMultiZipInfo;
    bool FStore83Names = false;
    std::string FTempPath;
    bool FSkipIfArchiveBitNotSet = false;
    bool FResetArchiveBitOnZip = false;
    TStrings FExcludeList;
    TStrings FNoCompressList;
    bool FAddDirEntriesOnRecurse = false;
    uint32_t FAttributeMask = 0x39;
    TEncryptStrength FEncryptStrength = esPKStandard;
    bool FUtf8Names = false;
    bool FFollowLinks = false;

    int64_t FTotalBytes = 0;
    int64_t FBytesDone = 0;
    bool FBusy = false;
};
