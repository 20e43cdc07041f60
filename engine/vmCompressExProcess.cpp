// The archive-rewriting step shared by Zip, DeleteEntries and SaveModifiedZipFile: kept
// entries copied byte for byte, replacements in place, new entries appended, then the
// central directory and the end record, and the result put in place of the old archive.
#include "engine/vmCompressEx.h"

#include "engine/vmBufferStream.h"
#include "engine/vmByteOrder.h"
#include "engine/vmCompressExData.h"
#include "engine/vmCompressExOutput.h"
#include "engine/vmCompressExRules.h"
#include "engine/vmCompressExVolumes.h"
#include "engine/vmDirSearch.h"
#include "engine/vmEngineTexts.h"
#include "engine/vmFileUtils.h"
#include "engine/vmWildcard.h"
#include "engine/vmWorkerPool.h"
#include "platform/core/FileKinds.h"
#include "platform/core/FileTimes.h"
#include "platform/core/MessageHooks.h"
#include "platform/core/PathNames.h"
#include "platform/core/PumpingWait.h"
#include "platform/core/RestoreGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {
constexpr size_t kCopyBlock = 1 << 20;
// Room a local or central record may need beyond what it declares, so that a header never
// straddles two volumes.
constexpr uint32_t kHeaderSlack = 64;
// What the first volume keeps free beyond the central directory's records when it is to
// hold them (SaveZipInfoOnFirstDisk); a removable disk keeps more.
constexpr int64_t kDirectoryMargin = 2048;
constexpr int64_t kSpanDirectoryMargin = 4096;
// Packing levels at and below / at and above which a deflated entry's flags say "fast" /
// "maximum".
constexpr int kFastLevelMax = 2;
constexpr int kMaximumLevelMin = 8;
// Above this many bytes a new entry gets its Zip64 record from the start: deflate may grow
// incompressible data a little, and the local header must keep its length when rewritten.
constexpr uint64_t kZip64Margin = 0xFFFFFFFFull - (64ull << 20);

// The old local extra field without its Zip64 and AES records, which the rewritten header
// brings afresh. A damaged tail is dropped.
std::string FilterLocalExtra(const uint8_t* p, size_t n)
{
    std::string out;
    size_t i = 0;
    while (i + 4 <= n) {
        const uint16_t tag = GetLe16(p + i);
        const size_t len = GetLe16(p + i + 2);
        if (i + 4 + len > n)
            break;
        if (tag != Zip64ExtraTag && tag != AesExtraTag)
            out.append(reinterpret_cast<const char*>(p + i), 4 + len);
        i += 4 + len;
    }
    return out;
}

// Sets the sizes; forced keeps the uncompressed size in a Zip64 record even when it fits,
// so that a header written before the sizes were known keeps its length.
void SetEntrySizes(TZipHeaderInfo& h, uint64_t unpacked, uint64_t packed, bool forced)
{
    h.SetUncompressedSize(unpacked);
    h.SetCompressedSize(packed);
    if (forced && h.UnpackedSize32 != Zip64Marker32) {
        h.UnpackedSize32 = Zip64Marker32;
        if (!h.Zip64Record)
            h.Zip64Record.emplace();
        h.Zip64Record->UncompressedSize = unpacked;
    }
}

time_t DosToTimeOrNow(uint32_t dos)
{
    time_t t;
    if (!DosDateTimeToUnix(dos, t))
        t = std::time(nullptr);
    return t;
}

bool IsAsciiText(const std::string& s)
{
    for (char c : s)
        if (static_cast<uint8_t>(c) >= 0x80)
            return false;
    return true;
}

// An unlinked scratch file for entry data that must be known before its header is written.
class TScratchFile {
public:
    explicit TScratchFile(const std::string& folder)
    {
        std::string name;
        FFd = CreateTempFileIn(WriterTempFolder(folder), name);
        if (FFd < 0)
            throw EFCreateError("Cannot create a temporary file in " + WriterTempFolder(folder), errno);
        ::unlink(name.c_str());
        FFile = std::make_unique<THandleStream>(FFd);
        FStream = std::make_unique<TS_BufferStream>(FFile.get(), 64 * 1024);
    }
    ~TScratchFile()
    {
        FStream.reset();
        FFile.reset();
        ::close(FFd);
    }
    TS_BufferStream& Stream() { return *FStream; }

private:
    int FFd = -1;
    std::unique_ptr<THandleStream> FFile;
    std::unique_ptr<TS_BufferStream> FStream;
};

// What the old archive holds for a kept entry ahead of its data.
struct TKeptLocal {
    TStream* In = nullptr; // the part that holds the entry, positioned at its data
    std::string Name; // the name bytes of the local header
    std::string Extra; // its extra field less the records the new header brings afresh
};
} // namespace

// One run of the rewriting step: its output, the entries written, the new end record.
class TWriterRun {
public:
    TWriterRun(TvmCompressEx& c, TvmCompressEx::TProcessMode mode)
        : C(c)
        , FMode(mode)
    {
    }
    int Execute();

private:
    void Prepare();
    void OpenSink();
    // Every entry of the old archive: dropped, replaced by a newer file, or copied.
    void WalkExisting();
    bool DropIfListed(const TZipHeaderInfo& h);
    bool ReplaceFromFile(const TZipHeaderInfo& h, int i);
    void AddRemaining();
    void AddStreams();
    void WriteCentralAndEnd();
    void Finish();

    bool MatchesForDelete(const std::string& line, const TZipHeaderInfo& h) const;

    // An entry of the old archive copied as it is; the steps in the order it runs them.
    void CopyKeptEntry(const TZipHeaderInfo& h);
    TKeptLocal ReadKeptLocal(const TZipHeaderInfo& src);
    std::unique_ptr<TZipHeaderInfo> KeptHeader(const TZipHeaderInfo& src, const std::string& oldName) const;
    void CopyKeptData(TStream* in, uint64_t packed);
    void WriteDataDescriptor(const TZipHeaderInfo& h);

    std::unique_ptr<TZipHeaderInfo> ZipOneFile(const std::string& item);
    std::unique_ptr<TZipHeaderInfo> ZipOneStream(TStream& source, const std::string& storedName);
    // A symbolic link as a link: its target is the entry's data, stored and never encrypted.
    std::unique_ptr<TZipHeaderInfo> ZipOneLink(const std::string& item, const struct stat& st);

    // A new entry from a file, folder, link or stream; the steps in the order it runs them.
    std::unique_ptr<TZipHeaderInfo> WriteEntry(const std::string& fname, std::unique_ptr<TZipHeaderInfo> h,
        int fd, TStream* source, uint64_t size, bool isFolder);
    std::string SetNewEntryFields(TZipHeaderInfo& h, const std::string& stored, bool isFolder) const;
    bool StartNewEntry(const std::string& fname, TZipHeaderInfo& h, const std::string& stored, uint64_t size);
    TEntryDataWriter::TSettings ChooseMethod(TZipHeaderInfo& h, bool isFolder, uint64_t size) const;
    void PrepareDataWriter(uint64_t size);
    std::unique_ptr<TScratchFile> SpoolToScratch(TStream& source, int& fd) const;
    TEntryDataWriter::TResult PackData(TZipHeaderInfo& h, const std::string& timeRecord, int fd,
        uint64_t size, const TEntryDataWriter::TSettings& settings, std::unique_ptr<TScratchFile>& scratch);
    void SetPackedFields(
        TZipHeaderInfo& h, const TEntryDataWriter::TResult& r, const std::string& fname, uint64_t size);
    void RewriteLocalHeader(TZipHeaderInfo& h);
    void CopyToVolumes(TZipHeaderInfo& h, const std::string& timeRecord, TScratchFile& scratch,
        const std::string& fname, uint64_t size, uint64_t packed);
    void EndNewEntry(const std::string& fname, const TEntryDataWriter::TResult& r, const TStream* source);

    // The local record of h (its declared extra length included) followed by extra, on the
    // volume where it fits whole.
    void WriteLocalRecord(TZipHeaderInfo& h, const std::string& extra);
    void Accept(std::unique_ptr<TZipHeaderInfo> h, bool isNew);
    void SkipFile(TSkipReason reason, const std::string& name);
    void Progress(uint64_t delta);
    void FileProgress(uint64_t done, uint64_t size);
    void AfterWrite();
    TStream& Old();
    TStream& Out() { return FSink->Stream(); }
    void WriteOut(const void* p, size_t n);

    TvmCompressEx& C;
    TvmCompressEx::TProcessMode FMode;
    bool FExisted = false;
    bool FOldMultiPart = false;
    std::unique_ptr<TArchiveSink> FSink;
    std::vector<std::unique_ptr<TZipHeaderInfo>> FWritten; // output order
    std::unordered_set<std::string> FNames; // stored names written in this run
    TEndCentral FEnd;
    std::vector<std::string> FDispose;
    int FCount = 0;
    int64_t FProgressTotal = 0;
    bool FHalfFile = false; // volumes: the data is copied once more after packing
    std::unique_ptr<TWorkerPool> FPool; // made with the first file; outlives FData
    std::unique_ptr<TEntryDataWriter> FData;
    std::unique_ptr<uint8_t[]> FCopyBuf;
    // Modification time of the new entry being written (UTC seconds), and whether it is a
    // symbolic link.
    int64_t FEntryTime = 0;
    bool FEntryIsLink = false;
    uint64_t FEntryReadReported = 0; // source bytes of the new entry already in the progress

    // Add mode: FilesList lines still to write, and their stored names for the lookup.
    std::vector<std::string> FItems;
    std::vector<bool> FItemDone;
    std::unordered_map<std::string, std::vector<size_t>> FItemByName;
};

int TvmCompressEx::ProcessFiles(TProcessMode mode)
{
    SetCancelRequested(false);
    if (ZipName().empty())
        return 0;
    const TZipSortMode savedSort = SortMode();
    const bool savedKeep = KeepZipOpen();
    SetKeepZipOpen(true);
    FBusy = true;
    struct Restore {
        TvmCompressEx& c;
        TZipSortMode sort;
        bool keep;
        ~Restore()
        {
            try {
                if (c.Directory() != nullptr)
                    c.SortEntries(sort);
                else
                    c.SetSortMode(sort);
            } catch (const std::exception&) {
                // Only building the ordered view can fail here (memory, a list past its
                // limit). The entries then stay in archive order until the next sort, which
                // beats ending the program from a destructor; the engine has no log to tell,
                // and the run's own outcome is what the caller sees.
            }
            c.SetKeepZipOpen(keep);
            c.CloseArchiveFile(); // closing only lets go of the stream: it cannot throw
            c.FilesList().clear();
            c.FBusy = false;
        }
    } restore { *this, savedSort, savedKeep };

    TWriterRun run(*this, mode);
    return run.Execute();
}

TStream& TWriterRun::Old()
{
    TStream* s = C.ArchiveStream();
    if (s == nullptr) {
        C.OpenArchiveFile();
        s = C.ArchiveStream();
    }
    if (s == nullptr)
        throw EBadZipFile(EngineText::kNotAZipFile);
    return *s;
}

void TWriterRun::Prepare()
{
    // An archive the user may not write is refused before any work.
    if (C.FMultiZipInfo.MultiMode == mmNone)
        CheckArchiveWritable(C.ZipName());
    FExisted = IsExistingRegularFile(C.ZipName());
    if (FExisted) {
        // The directory is loaded before gathering, so that freshening sees the entries and
        // an unchanged comment is carried over; a comment the caller set is kept.
        TEndCentral& end = C.EndCentral();
        const bool modified = end.Modified;
        const std::string comment = end.Comment();
        C.OpenArchiveFile();
        if (modified)
            C.SetArchiveComment(comment);
        FOldMultiPart = C.NumberOfDisks() > 1;
    }
    if (C.Directory() != nullptr)
        C.SortEntries(ByNone);
    if (C.FDispose)
        FDispose.reserve(C.FilesList().size());

    if (FMode == TvmCompressEx::pmAdd && !C.FilesList().empty()) {
        C.ExpandFileList();
        if (!C.FilesList().empty() && C.OnStartZipInfo) {
            bool stop = false;
            TEndCentral blank;
            C.OnStartZipInfo(&C, static_cast<int>(C.FilesList().size()), C.FTotalBytes, blank, stop);
            if (stop)
                throw EUserCanceled(EngineText::kZipCanceled);
        }
    }
    FProgressTotal = C.FTotalBytes;
    if (FExisted && C.Directory() != nullptr)
        for (const TZipHeaderInfo* h : *C.Directory())
            FProgressTotal += static_cast<int64_t>(h->CompressedSize());
}

void TWriterRun::OpenSink()
{
    const TMultiZipInfo& mz = C.FMultiZipInfo;
    if (mz.MultiMode == mmNone) {
        FSink = std::make_unique<TSingleFileSink>(C.ZipName());
        return;
    }
    FHalfFile = true;
    FProgressTotal *= 2;
    TVolumeSink::TCallbacks cb;
    const TMultiMode multiMode = mz.MultiMode;
    cb.VolumeName = [this, multiMode](uint32_t n, bool first, bool last) {
        if (multiMode == mmBlocks) {
            std::string name = C.BaseNameNoExt();
            C.PartFileName(name, static_cast<int>(n), last ? spLast : (first ? spFirst : spMiddle));
            return name;
        }
        if (last)
            return FSink ? static_cast<TVolumeSink*>(FSink.get())->VolumeNames().back() : C.ZipName();
        std::string name = C.ZipName();
        C.AskForDisk(static_cast<int>(n), name);
        if (name.empty())
            throw EUserCanceled(EngineText::kZipCanceled);
        if (IsExistingRegularFile(name))
            ::unlink(name.c_str());
        return name;
    };
    cb.VolumeRoom = [this, multiMode](uint32_t n, const std::string& name) -> uint64_t {
        const TMultiZipInfo& m = C.FMultiZipInfo;
        int64_t room;
        if (multiMode == mmBlocks) {
            room = (n == 1 && m.FirstBlockSize > 0) ? m.FirstBlockSize : m.BlockSize;
        } else {
            struct statvfs vfs { };
            const std::string folder = ExtractFilePath(name).empty() ? "." : ExtractFilePath(name);
            room = ::statvfs(folder.c_str(), &vfs) == 0
                ? static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize)
                : m.BlockSize;
        }
        if (n == 1) {
            room -= m.SaveOnFirstDisk;
            if (m.SaveZipInfoOnFirstDisk) {
                const int64_t entries = static_cast<int64_t>(C.FilesList().size())
                    + (C.Directory() ? C.Directory()->Count() : 0);
                room -= entries * (ZipCentralHeaderSize + kHeaderSlack) + ZipEndCentralSize
                    + C.EndCentral().EocdRecord.CommentLength + kDirectoryMargin;
                if (multiMode == mmSpan)
                    room -= kSpanDirectoryMargin;
            }
        }
        // Every volume must hold at least one header and some data.
        return static_cast<uint64_t>(std::max<int64_t>(room, 64 * 1024));
    };
    cb.PrepareVolume = [this](uint32_t n) {
        if (C.OnPrepareNextDisk)
            C.OnPrepareNextDisk(&C, static_cast<int>(n));
    };
    FSink = std::make_unique<TVolumeSink>(std::move(cb));
}

void TWriterRun::SkipFile(TSkipReason reason, const std::string& name)
{
    bool retry = false;
    if (C.OnSkippingFile)
        C.OnSkippingFile(&C, reason, name, -1, retry);
}

void TWriterRun::Progress(uint64_t delta)
{
    C.FBytesDone += static_cast<int64_t>(delta);
    if (C.OnTotalPercentDone)
        C.OnTotalPercentDone(&C, PercentOf(C.FBytesDone, FProgressTotal));
}

void TWriterRun::FileProgress(uint64_t done, uint64_t size)
{
    if (C.OnFilePercentDone) {
        int pct = PercentOf(static_cast<int64_t>(done), static_cast<int64_t>(size));
        C.OnFilePercentDone(&C, FHalfFile ? pct / 2 : pct);
    }
}

void TWriterRun::AfterWrite()
{
    C.CheckCancel();
}

void TWriterRun::WriteOut(const void* p, size_t n)
{
    if (n != 0 && Out().Write(p, static_cast<int64_t>(n)) != static_cast<int64_t>(n))
        throw ENotEnoughRoom(EngineText::kNoRoom);
}

void TWriterRun::Accept(std::unique_ptr<TZipHeaderInfo> h, bool isNew)
{
    FNames.insert(h->Path());
    FWritten.push_back(std::move(h));
    if (isNew)
        ++FCount;
}

bool TWriterRun::MatchesForDelete(const std::string& line, const TZipHeaderInfo& h) const
{
    if (HasWildcards(line)) {
        if (line.find('/') != std::string::npos)
            return IsWildcardMatch(line, h.Path());
        return IsWildcardMatch(line, h.FileName());
    }
    return line == h.Path();
}

void TWriterRun::CopyKeptEntry(const TZipHeaderInfo& src)
{
    TKeptLocal local = ReadKeptLocal(src);
    auto h = KeptHeader(src, local.Name);
    // A traditionally encrypted entry made with a data descriptor checks its password against
    // the time, not the CRC: it keeps bit 3 and gets its descriptor back after the data.
    const bool descriptor
        = src.HasDataDescriptor() && src.IsEncrypted() && src.EncryptionStrength == esPKStandard;
    if (!descriptor)
        h->GeneralFlags &= static_cast<uint16_t>(~gpfDataDescriptor);
    h->LocalExtraLength = static_cast<uint16_t>(local.Extra.size());
    WriteLocalRecord(*h, local.Extra);
    CopyKeptData(local.In, src.CompressedSize());
    if (descriptor)
        WriteDataDescriptor(*h);
    Accept(std::move(h), false);
}

// Checks the local header against the file and reads its name and extra field.
TKeptLocal TWriterRun::ReadKeptLocal(const TZipHeaderInfo& src)
{
    TKeptLocal local;
    local.In = &Old();
    if (FOldMultiPart && static_cast<int>(src.DiskStart()) != C.CurrentDisk())
        local.In = C.OpenDisk(static_cast<int>(src.DiskStart()) + 1);
    TStream& in = *local.In;

    const uint64_t offset = src.LocalHeaderOffset();
    const int64_t size = in.Size();
    uint8_t fixed[ZipLocalHeaderSize];
    if (offset + ZipLocalHeaderSize > static_cast<uint64_t>(size))
        throw EBadZipFile(EngineText::kNotAZipFile);
    in.Seek(static_cast<int64_t>(offset), soBeginning);
    if (in.Read(fixed, ZipLocalHeaderSize) != ZipLocalHeaderSize || GetLe32(fixed) != ZipLocalHeaderSignature)
        throw EBadZipFile(EngineText::kNotAZipFile);
    const uint16_t nameLen = GetLe16(fixed + 26);
    const uint16_t extraLen = GetLe16(fixed + 28);
    const uint64_t dataStart = offset + ZipLocalHeaderSize + nameLen + extraLen;
    if (!FOldMultiPart && dataStart + src.CompressedSize() > static_cast<uint64_t>(size))
        throw EBadZipFile(EngineText::kNotAZipFile);
    local.Name.assign(nameLen, '\0');
    if (nameLen > 0 && in.Read(local.Name.data(), nameLen) != nameLen)
        throw EBadZipFile(EngineText::kNotAZipFile);
    std::vector<uint8_t> oldExtra(extraLen);
    if (extraLen > 0 && in.Read(oldExtra.data(), extraLen) != extraLen)
        throw EBadZipFile(EngineText::kNotAZipFile);
    local.Extra = FilterLocalExtra(oldExtra.data(), oldExtra.size());
    return local;
}

// The header of the copy: the old entry's fields, its name bytes where they still name it.
std::unique_ptr<TZipHeaderInfo> TWriterRun::KeptHeader(
    const TZipHeaderInfo& src, const std::string& oldName) const
{
    auto h = C.NewEntryHeader();
    h->Assign(src);
    h->SourceExtraPosition = src.SourceExtraPosition;
    h->SourceExtraLength = src.SourceExtraLength;
    h->SetHeldExtra(src.HeldExtra());
    h->KeepVersionMadeBy = true;
    // The name goes back as the very bytes it came with, under its old flags, when they
    // name this entry (a Unicode path record, kept with them, may name it instead). Other
    // names are stored anew: UTF-8 stays UTF-8, OEM stays OEM where it can.
    if (!oldName.empty() && (src.UnicodePathRecord || h->DecodedPath(oldName) == src.Path())) {
        h->SetStoredNameBytes(oldName);
    } else {
        const bool utf8
            = (src.GeneralFlags & gpfUtf8Name) != 0 || (oldName == src.Path() && !IsAsciiText(oldName));
        h->OemConvert = utf8 ? oemNever : oemFlexible;
    }
    return h;
}

// The packed data in large blocks, read across the parts of an old multi-part archive and
// written across the new volumes.
void TWriterRun::CopyKeptData(TStream* in, uint64_t packed)
{
    uint64_t done = 0;
    uint64_t left = packed;
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kCopyBlock));
        int64_t got = in->Read(FCopyBuf.get(), static_cast<int64_t>(want));
        while (got < static_cast<int64_t>(want) && FOldMultiPart && C.CurrentDisk() + 1 < C.NumberOfDisks()) {
            // The data goes on in the next part of the old archive.
            const int64_t more = got < 0 ? 0 : got;
            in = C.OpenDisk(C.CurrentDisk() + 2);
            const int64_t rest = in->Read(FCopyBuf.get() + more, static_cast<int64_t>(want) - more);
            got = more + (rest < 0 ? 0 : rest);
        }
        if (got != static_cast<int64_t>(want))
            throw EBadZipFile(EngineText::kNotAZipFile);
        FSink->WriteData(FCopyBuf.get(), want);
        left -= want;
        done += want;
        FileProgress(done, packed);
        Progress(want);
        AfterWrite();
    }
}

void TWriterRun::WriteDataDescriptor(const TZipHeaderInfo& h)
{
    uint8_t dd[24];
    PutLe32(dd, ZipSpanSignature); // the data descriptor signature has the same value
    PutLe32(dd + 4, h.Crc32);
    size_t n;
    if (h.Zip64Record) {
        PutLe64(dd + 8, h.CompressedSize());
        PutLe64(dd + 16, h.UncompressedSize());
        n = 24;
    } else {
        PutLe32(dd + 8, static_cast<uint32_t>(h.CompressedSize()));
        PutLe32(dd + 12, static_cast<uint32_t>(h.UncompressedSize()));
        n = 16;
    }
    FSink->EnsureRoom(n);
    WriteOut(dd, n);
}

void TWriterRun::WriteLocalRecord(TZipHeaderInfo& h, const std::string& extra)
{
    FSink->EnsureRoom(h.LocalRecordSize() + kHeaderSlack);
    h.SetDiskStart(FSink->Disk());
    h.WriteLocal(Out());
    h.SetDiskStart(FSink->Disk());
    WriteOut(extra.data(), extra.size());
}

std::unique_ptr<TZipHeaderInfo> TWriterRun::ZipOneFile(const std::string& item)
{
    const bool isFolder = !item.empty() && item.back() == '/';
    auto h = C.NewEntryHeader();
    if (isFolder) {
        struct stat st { };
        const bool exists = ::stat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        FEntryTime = exists ? st.st_mtime : std::time(nullptr);
        h->DosDateTime = UnixToDosDateTime(static_cast<time_t>(FEntryTime));
        // A folder that is gone by now is stored as an ordinary one.
        const uint32_t mode = exists ? st.st_mode : (S_IFDIR | 0755);
        h->ExternalAttributes
            = (mode << 16) | AttributesFromMode(PathLastPart(item.substr(0, item.size() - 1)), mode);
        return WriteEntry(item, std::move(h), -1, nullptr, 0, true);
    }

    struct stat st { };
    if (!C.FFollowLinks && ::lstat(item.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return ZipOneLink(item, st);
    if (::stat(item.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (C.OnNoSuchFile)
            C.OnNoSuchFile(&C, item);
        return nullptr;
    }
    int fd;
    for (;;) {
        fd = ::open(item.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            break;
        bool retry = false;
        if (C.OnSkippingFile)
            C.OnSkippingFile(&C, srFileOpenError, item, -1, retry);
        if (!retry) {
            C.FBytesDone += 0;
            FProgressTotal -= st.st_size;
            return nullptr;
        }
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    if (::fstat(fd, &st) != 0) {
        SkipFile(srFileOpenError, item);
        return nullptr;
    }
    FEntryTime = st.st_mtime;
    h->DosDateTime = UnixToDosDateTime(st.st_mtime);
    h->ExternalAttributes
        = (static_cast<uint32_t>(st.st_mode) << 16) | AttributesFromMode(PathLastPart(item), st.st_mode);
#if defined(POSIX_FADV_SEQUENTIAL)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return WriteEntry(item, std::move(h), fd, nullptr, static_cast<uint64_t>(st.st_size), false);
}

std::unique_ptr<TZipHeaderInfo> TWriterRun::ZipOneLink(const std::string& item, const struct stat& st)
{
    std::vector<uint8_t> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 1);
    ssize_t n;
    for (;;) {
        n = ::readlink(item.c_str(), reinterpret_cast<char*>(target.data()), target.size());
        if (n < 0) {
            SkipFile(srFileOpenError, item);
            return nullptr;
        }
        if (static_cast<size_t>(n) < target.size())
            break;
        target.resize(target.size() * 2); // the link changed since it was found
    }
    target.resize(static_cast<size_t>(n));
    auto h = C.NewEntryHeader();
    FEntryTime = st.st_mtime;
    h->DosDateTime = UnixToDosDateTime(st.st_mtime);
    h->ExternalAttributes
        = (static_cast<uint32_t>(st.st_mode) << 16) | AttributesFromMode(PathLastPart(item), st.st_mode);
    TMemoryStream data(std::move(target));
    FEntryIsLink = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset { FEntryIsLink };
    return WriteEntry(item, std::move(h), -1, &data, static_cast<uint64_t>(n), false);
}

std::unique_ptr<TZipHeaderInfo> TWriterRun::ZipOneStream(TStream& source, const std::string& storedName)
{
    auto h = C.NewEntryHeader();
    FEntryTime = std::time(nullptr);
    h->DosDateTime = UnixToDosDateTime(static_cast<time_t>(FEntryTime));
    // A stream becomes an ordinary file of its owner's.
    h->ExternalAttributes = ((S_IFREG | 0644u) << 16) | faArchive;
    const int64_t size = source.Size() - source.Position();
    return WriteEntry(
        storedName, std::move(h), -1, &source, static_cast<uint64_t>(std::max<int64_t>(size, 0)), false);
}

std::unique_ptr<TZipHeaderInfo> TWriterRun::WriteEntry(const std::string& fname,
    std::unique_ptr<TZipHeaderInfo> h, int fd, TStream* source, uint64_t size, bool isFolder)
{
    // Stored name: a stream names its entry itself; a file or folder follows the options.
    const std::string stored = source && !FEntryIsLink ? fname : C.StoredNameOf(fname);
    if (stored.empty() || stored == "/")
        return nullptr; // a folder entry without a name (the root itself) is no entry
    const std::string timeRecord = SetNewEntryFields(*h, stored, isFolder);
    if (!StartNewEntry(fname, *h, stored, size))
        return nullptr;
    const TEntryDataWriter::TSettings settings = ChooseMethod(*h, isFolder, size);
    if (isFolder) {
        WriteLocalRecord(*h, timeRecord);
        if (C.OnEndZip)
            C.OnEndZip(&C, fname, 0, 0, 0);
        return h;
    }

    PrepareDataWriter(size);
    // A stream source goes through a descriptor-free path: it is spooled to scratch first.
    std::unique_ptr<TScratchFile> streamCopy;
    if (source)
        streamCopy = SpoolToScratch(*source, fd);
    std::unique_ptr<TScratchFile> scratch;
    const TEntryDataWriter::TResult r = PackData(*h, timeRecord, fd, size, settings, scratch);
    SetPackedFields(*h, r, fname, size);
    if (!FSink->Spanning())
        RewriteLocalHeader(*h);
    else
        CopyToVolumes(*h, timeRecord, *scratch, fname, size, r.BytesWritten);
    EndNewEntry(fname, r, source);
    return h;
}

// Name, attributes and time of a new entry; returns the extended-timestamp record that
// travels in both headers.
std::string TWriterRun::SetNewEntryFields(TZipHeaderInfo& h, const std::string& stored, bool isFolder) const
{
    h.SetPath(stored);
    h.InternalAttributes = 0;
    // Every new entry is written as a Unix tool writes it (the caller left st_mode in the
    // high half of the attributes), with its modification time in an extended-timestamp
    // record.
    SetUnixEntryFields(h, h.ExternalAttributes >> 16, h.ExternalAttributes & 0xFF, C.FUtf8Names);
    std::string timeRecord = ExtendedTimeRecord(FEntryTime);
    h.LocalExtraLength = static_cast<uint16_t>(timeRecord.size());
    h.SetHeldExtra(timeRecord);
    if (isFolder) {
        h.CompressionMethod = ZipMethodStored;
        h.Crc32 = 0;
        SetEntrySizes(h, 0, 0, false);
    }
    return timeRecord;
}

// False when the entry is not written: its stored name is taken in this run, or OnStartZip
// skips it. Its size then leaves the progress total.
bool TWriterRun::StartNewEntry(
    const std::string& fname, TZipHeaderInfo& h, const std::string& stored, uint64_t size)
{
    if (FNames.count(stored) != 0) {
        bool retry = false;
        FProgressTotal -= static_cast<int64_t>(size);
        if (C.OnSkippingFile)
            C.OnSkippingFile(&C, srNoOverwrite, fname, -1, retry);
        return false;
    }
    if (C.OnStartZip) {
        bool skip = false;
        C.OnStartZip(&C, fname, h, skip);
        if (skip) {
            FProgressTotal -= static_cast<int64_t>(size);
            SkipFile(srSkippedInStartZip, fname);
            return false;
        }
    }
    return true;
}

// Method, level flags and encryption of the entry, and the settings its data is made with.
TEntryDataWriter::TSettings TWriterRun::ChooseMethod(TZipHeaderInfo& h, bool isFolder, uint64_t size) const
{
    // A link stays readable without the password: bsdtar would otherwise make a link to
    // the encrypted bytes.
    const bool encrypt = !C.Password().empty() && !isFolder && !FEntryIsLink;
    if (encrypt) {
        h.GeneralFlags |= gpfEncrypted;
        h.EncryptionStrength = C.FEncryptStrength;
    }
    const int level = C.FPackLevel;
    const bool store
        = isFolder || FEntryIsLink || level == 0 || MatchesPatternList(C.FNoCompressList, h.FileName());
    if (!isFolder) {
        h.CompressionMethod = store ? ZipMethodStored : ZipMethodDeflated;
        h.GeneralFlags &= static_cast<uint16_t>(~gpfDeflateSpeedMask);
        if (level <= kFastLevelMax)
            h.GeneralFlags |= gpfDeflateFast;
        else if (level >= kMaximumLevelMin)
            h.GeneralFlags |= gpfDeflateMaximum;
    }
    SetEntrySizes(h, size, 0, size > kZip64Margin);

    TEntryDataWriter::TSettings settings;
    settings.Store = store;
    settings.Level = level;
    settings.Password = encrypt ? C.Password() : std::string();
    settings.Strength = C.FEncryptStrength;
    return settings;
}

// The data writer and its workers are made with the first file; its progress and
// encryption events are bound to this entry.
void TWriterRun::PrepareDataWriter(uint64_t size)
{
    if (!FData) {
        FPool = std::make_unique<TWorkerPool>(WorkerThreadsFor(C.Threads()));
        FData = std::make_unique<TEntryDataWriter>(FPool.get());
        FData->AfterWrite = [this] { AfterWrite(); };
    }
    FEntryReadReported = 0;
    FData->OnSourceRead = [this, size](uint64_t done) {
        FileProgress(done, size);
        Progress(done - FEntryReadReported);
        FEntryReadReported = done;
    };
    if (C.OnEncrypt)
        FData->OnEncrypt = [this](uint8_t* b, size_t n, const std::string& pw) {
            C.OnEncrypt(&C, b, static_cast<int>(n), pw);
        };
    else
        FData->OnEncrypt = nullptr;
}

// Copies source to an unlinked scratch file; fd becomes its descriptor, at its start.
std::unique_ptr<TScratchFile> TWriterRun::SpoolToScratch(TStream& source, int& fd) const
{
    auto copy = std::make_unique<TScratchFile>(C.FTempPath);
    std::vector<uint8_t> buf(kCopyBlock);
    for (;;) {
        const int64_t n = source.Read(buf.data(), static_cast<int64_t>(buf.size()));
        if (n <= 0)
            break;
        if (copy->Stream().Write(buf.data(), n) != n)
            throw ENotEnoughRoom(EngineText::kNoRoom);
    }
    if (!copy->Stream().Flush())
        throw ENotEnoughRoom(EngineText::kNoRoom);
    fd = static_cast<THandleStream*>(copy->Stream().Stream())->Handle();
    ::lseek(fd, 0, SEEK_SET);
    return copy;
}

// Packs the data of fd behind a provisional local header, or, on volumes, into a scratch
// file first, so that the header can be written once with its final values and never
// straddles two volumes.
TEntryDataWriter::TResult TWriterRun::PackData(TZipHeaderInfo& h, const std::string& timeRecord, int fd,
    uint64_t size, const TEntryDataWriter::TSettings& settings, std::unique_ptr<TScratchFile>& scratch)
{
    if (!FSink->Spanning()) {
        h.SetDiskStart(0);
        h.WriteLocal(Out());
        WriteOut(timeRecord.data(), timeRecord.size());
        return FData->Write(fd, size, Out(), settings);
    }
    scratch = std::make_unique<TScratchFile>(C.FTempPath);
    const TEntryDataWriter::TResult r = FData->Write(fd, size, scratch->Stream(), settings);
    if (!scratch->Stream().Flush())
        throw ENotEnoughRoom(EngineText::kNoRoom);
    return r;
}

void TWriterRun::SetPackedFields(
    TZipHeaderInfo& h, const TEntryDataWriter::TResult& r, const std::string& fname, uint64_t size)
{
    if (r.BytesRead < size) {
        C.ShowEngineMessage(emShortRead, EngineText::kShortRead, MB_OK, fname);
    }
    h.Crc32 = r.Crc32;
    // Stored when deflating did not make it smaller; the level's flags stay, as for a name
    // on the no-compress list.
    if (r.Stored)
        h.CompressionMethod = ZipMethodStored;
    SetEntrySizes(h, r.BytesRead, r.BytesWritten, size > kZip64Margin);
}

// The provisional local header is written again with the final sizes and CRC.
void TWriterRun::RewriteLocalHeader(TZipHeaderInfo& h)
{
    TStream& out = Out();
    const int64_t end = out.Position();
    out.Seek(static_cast<int64_t>(h.LocalHeaderOffset()), soBeginning);
    h.WriteLocal(out);
    out.Seek(end, soBeginning);
}

// Volumes: the final local header, then the packed data from scratch across the volumes;
// the file's percentage runs from 50 to 100 while it is copied.
void TWriterRun::CopyToVolumes(TZipHeaderInfo& h, const std::string& timeRecord, TScratchFile& scratch,
    const std::string& fname, uint64_t size, uint64_t packed)
{
    WriteLocalRecord(h, timeRecord);
    if (C.OnStartSpanCopy)
        C.OnStartSpanCopy(&C, fname, static_cast<int64_t>(packed));
    scratch.Stream().Seek(0, soBeginning);
    uint64_t copied = 0;
    FSink->WriteSpanning(scratch.Stream(), packed, [&](uint64_t n) {
        copied += n;
        if (C.OnFilePercentDone)
            C.OnFilePercentDone(
                &C, 50 + PercentOf(static_cast<int64_t>(copied), static_cast<int64_t>(packed)) / 2);
        Progress(n * (size ? size : 1) / (packed ? packed : 1));
        AfterWrite();
    });
}

void TWriterRun::EndNewEntry(
    const std::string& fname, const TEntryDataWriter::TResult& r, const TStream* source)
{
    if (C.OnEndZip)
        C.OnEndZip(
            &C, fname, static_cast<int64_t>(r.BytesRead), static_cast<int64_t>(r.BytesWritten), Out().Size());
    if (C.FDispose && (!source || FEntryIsLink))
        FDispose.push_back(fname);
}

void TWriterRun::WalkExisting()
{
    TSortedZip* dir = C.Directory();
    if (dir == nullptr)
        return;
    // The old archive is read: its last part has the last part's name.
    const TOnScopeExit restoreReading([this, was = C.ReadingMode()] { C.SetReadingMode(was); });
    C.SetReadingMode(true);
    // Add mode: each remaining line's stored name, for the lookup of its entry.
    if (FMode == TvmCompressEx::pmAdd) {
        for (size_t j = 0; j < FItems.size(); ++j)
            FItemByName[C.StoredNameOf(FItems[j])].push_back(j);
    }
    for (int i = 0; i < dir->Count(); ++i) {
        C.CheckCancel();
        TZipHeaderInfo* h = dir->Get(i);
        if (h->CommentLength != 0 && h->Comment().empty())
            C.EntryComment(i);
        if (FMode == TvmCompressEx::pmDelete && DropIfListed(*h))
            continue;
        if (FMode == TvmCompressEx::pmAdd && !FItemByName.empty() && ReplaceFromFile(*h, i))
            continue;
        if (C.OnUpdate)
            C.OnUpdate(&C, uaKeeping, i);
        CopyKeptEntry(*h);
    }
}

// Delete mode: true when a line of FilesList matches h and OnDeleteEntry lets it go. A
// matching line without wildcards, or one whose entry is kept by OnDeleteEntry, is used up.
bool TWriterRun::DropIfListed(const TZipHeaderInfo& h)
{
    TvmCompressEx::TStrings& lines = C.FilesList();
    for (size_t j = 0; j < lines.size(); ++j) {
        if (!MatchesForDelete(lines[j], h))
            continue;
        bool skip = false;
        if (C.OnDeleteEntry)
            C.OnDeleteEntry(&C, h.Path(), skip);
        if (skip) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
            return false;
        }
        ++FCount;
        if (!HasWildcards(lines[j]))
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
        FProgressTotal -= static_cast<int64_t>(h.CompressedSize());
        return true;
    }
    return false;
}

// Add mode: true when a file to add has h's stored name and replaced it (always with
// zaReplace, otherwise when the file is newer). A file that is not newer is used up and
// the entry stays; so does an entry whose file could not be written.
bool TWriterRun::ReplaceFromFile(const TZipHeaderInfo& h, int i)
{
    auto it = FItemByName.find(h.Path());
    size_t j = SIZE_MAX;
    if (it != FItemByName.end())
        for (size_t k : it->second)
            if (!FItemDone[k]) {
                j = k;
                break;
            }
    if (j == SIZE_MAX)
        return false;
    const std::string& item = FItems[j];
    if (C.FZipAction != zaReplace) {
        struct stat st { };
        time_t fileTime = std::time(nullptr);
        const int got = C.FFollowLinks ? ::stat(item.c_str(), &st) : ::lstat(item.c_str(), &st);
        if (got == 0)
            fileTime = DosToTimeOrNow(UnixToDosDateTime(st.st_mtime));
        if (DosToTimeOrNow(h.DosDateTime) >= fileTime) {
            FItemDone[j] = true;
            if (C.FDispose)
                FDispose.push_back(item);
            FProgressTotal -= st.st_size;
            return false;
        }
    }
    if (C.OnUpdate)
        C.OnUpdate(&C, uaReplacing, i);
    FItemDone[j] = true;
    FProgressTotal -= static_cast<int64_t>(h.CompressedSize());
    auto nh = ZipOneFile(item);
    if (nh) {
        Accept(std::move(nh), true);
        return true;
    }
    // Nothing came of the file: the old entry stays as it was.
    FProgressTotal += static_cast<int64_t>(h.CompressedSize());
    return false;
}

void TWriterRun::AddRemaining()
{
    for (size_t j = 0; j < FItems.size(); ++j) {
        if (FItemDone[j])
            continue;
        FItemDone[j] = true;
        auto h = ZipOneFile(FItems[j]);
        if (h)
            Accept(std::move(h), true);
    }
}

void TWriterRun::AddStreams()
{
    if (!C.OnGetNextStream)
        return;
    for (;;) {
        TStream* stream = nullptr;
        std::string name;
        C.OnGetNextStream(&C, stream, name);
        if (stream == nullptr)
            break;
        ToForwardSlashes(name);
        while (!name.empty() && name[0] == '/')
            name.erase(0, 1);
        auto h = ZipOneStream(*stream, name);
        if (h)
            Accept(std::move(h), true);
    }
}

void TWriterRun::WriteCentralAndEnd()
{
    TStream* source = (FExisted && !FOldMultiPart) ? C.ArchiveStream() : nullptr;
    const bool saveConfig = FSink->Spanning() && C.FMultiZipInfo.SaveZipInfoOnFirstDisk;
    TMemoryStream config;

    // The first record decides where the directory starts.
    if (!FWritten.empty())
        FSink->EnsureRoom(FWritten.front()->CentralRecordSize() + kHeaderSlack);
    const uint32_t startDisk = FSink->Disk();
    const uint64_t offset = static_cast<uint64_t>(Out().Position());
    uint64_t onThisDisk = 0;
    uint64_t centralSize = 0;
    TMemoryStream record;
    for (auto& h : FWritten) {
        record.Clear();
        h->WriteCentral(record, source);
        const auto n = static_cast<uint64_t>(record.Size());
        const uint32_t before = FSink->Disk();
        FSink->EnsureRoom(n);
        if (FSink->Disk() != before)
            onThisDisk = 0;
        WriteOut(record.Memory(), n);
        if (saveConfig)
            config.WriteBuffer(record.Memory(), static_cast<int64_t>(n));
        ++onThisDisk;
        centralSize += n;
    }
    FEnd.SetEntriesThisDisk(static_cast<uint32_t>(onThisDisk));
    FEnd.SetTotalEntries(FWritten.size());
    FEnd.SetCentralStartDisk(startDisk);
    FEnd.SetCentralOffset(offset);
    FEnd.SetCentralSize(centralSize);
    // The end records and the comment stay together on the last volume.
    FSink->EnsureRoom(
        ZipEndCentralSize + Zip64EndCentralSize + Zip64EndLocatorSize + FEnd.EocdRecord.CommentLength);
    if (FSink->Disk() != startDisk && onThisDisk == FWritten.size() && FSink->Disk() != 0) {
        // Every record landed before the end record's volume.
        FEnd.SetEntriesThisDisk(0);
    }
    FEnd.SetThisDisk(FSink->Disk());
    FEnd.WriteToStream(Out());

    if (saveConfig && FSink->VolumeCount() > 1) {
        try {
            FEnd.WriteToStream(config);
            const std::string name = ChangeFileExt(C.ZipName(), ".zfc");
            TFileStream f(name, fmCreate);
            f.WriteBuffer(config.Memory(), config.Size());
        } catch (const std::exception&) {
            throw EConfigFileSaveError("Unable to save Zip Configuration File to disk");
        }
    }
}

void TWriterRun::Finish()
{
    const std::string name = C.ZipName();
    FSink->Commit();
    FSink.reset();
    // The handle on the archive just replaced is its last one: closing it frees the old
    // file's blocks, which keeps the file system busy for a while when the archive is large.
    RunWhilePumping([this] { C.CloseArchiveStream(); });

    // The reader takes the new archive as its own.
    const TZipSortMode sort = C.SortMode();
    C.ClearArchive();
    C.SetZipName(name);
    C.SetSortMode(sort);
    try {
        if (C.FMultiZipInfo.MultiMode == mmNone)
            C.ReadArchive();
    } catch (const std::exception&) {
        // The archive is written; a directory that cannot be read back is read on demand.
    }

    const std::string archive = NormalizePath(name);
    for (const std::string& file : FDispose) {
        if (file == archive)
            continue; // the archive was added to itself: it is not a source to remove
        bool skip = false;
        if (C.OnDisposeFile)
            C.OnDisposeFile(&C, file, skip);
        if (!skip)
            ::unlink(file.c_str());
    }
    if (C.OnTotalPercentDone)
        C.OnTotalPercentDone(&C, 100);
}

int TWriterRun::Execute()
{
    Prepare();
    FCopyBuf.reset(new uint8_t[kCopyBlock]);
    if (FMode == TvmCompressEx::pmAdd) {
        FItems = C.FilesList();
        FItemDone.assign(FItems.size(), false);
    }

    // The new end record carries the comment over (read now when it was not yet).
    if (FExisted || C.EndCentral().Modified) {
        if (FExisted && C.HasArchiveComment() && C.EndCentral().Comment().empty())
            C.ArchiveComment();
        FEnd.Assign(C.EndCentral());
        FEnd.SetEntriesThisDisk(0);
        FEnd.SetTotalEntries(0);
    } else {
        FEnd.Clear();
    }
    FEnd.Modified = false;

    try {
        OpenSink();
        if (FExisted)
            WalkExisting();
        if (FMode == TvmCompressEx::pmAdd) {
            AddRemaining();
            AddStreams();
        }
        WriteCentralAndEnd();
    } catch (const EWriteError&) {
        // Headers go out through WriteBuffer; a refused write there is the same full disk.
        FSink.reset();
        throw ENotEnoughRoom(EngineText::kNoRoom);
    } catch (...) {
        // Not handled here: the unfinished output is let go and the failure goes on to the
        // caller as it was.
        FSink.reset();
        throw;
    }
    Finish();
    return FCount;
}
