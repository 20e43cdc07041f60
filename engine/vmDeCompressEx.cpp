#include "engine/vmDeCompressEx.h"

#include "engine/vmBufferStream.h"
#include "engine/vmByteOrder.h"
#include "engine/vmEngineTexts.h"
#include "engine/vmFileUtils.h"
#include "platform/core/AsciiText.h"
#include "platform/core/FileTimes.h"
#include "platform/core/MessageHooks.h"
#include "platform/core/PathNames.h"
#include "platform/core/RestoreGuard.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_set>

std::function<bool(const std::string&, const std::string&, const std::string&, std::string&)>
    TvmDeCompressEx::OpenArchiveDialogHook;
std::function<bool(const std::string&, std::string&)> TvmDeCompressEx::SelectFolderHook;

namespace {

// Blocks in which the recovery scan reads local headers.
constexpr int64_t kRecoveryBlock = 1 << 20;
// Where a damaged self-extracting archive is scanned from: its stub comes first.
constexpr int64_t kSfxScanStart = 14000;
// How often the loops give the user interface a chance (pumping itself can be costly).
constexpr int64_t kPumpIntervalMs = 20;

int64_t ModificationTimeNs(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The modification time of the file behind a stream; 0 for streams without a file.
int64_t StreamFileTime(TStream* s)
{
    if (auto* f = dynamic_cast<TLFNFileStream*>(s))
        return ModificationTimeNs(f->Handle());
    if (auto* h = dynamic_cast<THandleStream*>(s))
        return ModificationTimeNs(h->Handle());
    return 0;
}

// Moves forward by count bytes, but never past the end of the stream.
void SkipForward(TStream& s, uint64_t count)
{
    int64_t pos = s.Position();
    int64_t size = s.Size();
    uint64_t room = size > pos ? static_cast<uint64_t>(size - pos) : 0;
    s.SetPosition(pos + static_cast<int64_t>(std::min(count, room)));
}

// Archive order: part, then local header offset.
struct TEntryKey {
    uint32_t disk;
    uint64_t offset;
    bool operator==(const TEntryKey&) const = default;
    bool operator<(const TEntryKey& o) const { return disk != o.disk ? disk < o.disk : offset < o.offset; }
};
struct TEntryKeyHash {
    size_t operator()(const TEntryKey& k) const
    {
        return std::hash<uint64_t>()(k.offset * 1000003u ^ k.disk);
    }
};

// Collects the headers of one pass over the central directory and notices at once when two
// of them name the same local header. Headers mostly come in archive order, so a set is only
// built once one arrives out of order. Owns the headers until MoveInto.
class TDirectoryBuilder {
public:
    TDirectoryBuilder() = default;
    ~TDirectoryBuilder() { Clear(); }
    TDirectoryBuilder(const TDirectoryBuilder&) = delete;
    TDirectoryBuilder& operator=(const TDirectoryBuilder&) = delete;

    void Reserve(size_t n) { FHeaders.reserve(n); }

    // False (and h untouched) when an earlier header has the same part and offset.
    bool Add(std::unique_ptr<TZipHeaderInfo>& h)
    {
        TEntryKey key { h->DiskStart(), h->LocalHeaderOffset() };
        if (FInOrder) {
            if (!FHeaders.empty() && !(FLast < key)) {
                if (FLast == key)
                    return false;
                FInOrder = false;
                FSeen.reserve(FHeaders.size() * 2);
                for (const TZipHeaderInfo* p : FHeaders)
                    FSeen.insert(TEntryKey { p->DiskStart(), p->LocalHeaderOffset() });
            }
        }
        if (!FInOrder && !FSeen.insert(key).second)
            return false;
        FLast = key;
        FHeaders.push_back(h.get());
        h.release();
        return true;
    }

    void Clear()
    {
        for (TZipHeaderInfo* h : FHeaders)
            delete h;
        FHeaders.clear();
        FSeen.clear();
        FInOrder = true;
    }

    // Hands every header to list (which then owns them). The pointers go over as they are:
    // a directory of millions of entries is not copied once more on the way.
    void MoveInto(TSortedZip& list)
    {
        list.AddAll(FHeaders);
        FHeaders.clear();
        FHeaders.shrink_to_fit();
        FSeen.clear();
        FInOrder = true;
    }

private:
    std::vector<TZipHeaderInfo*> FHeaders;
    std::unordered_set<TEntryKey, TEntryKeyHash> FSeen;
    TEntryKey FLast { 0, 0 };
    bool FInOrder = true;
};

// Serves the many small reads and seeks of a pass over the central directory from large
// blocks of the stream it wraps (not owned), so that the pass costs a few reads instead of
// several system calls per record. Read-only; the wrapped stream's size must not change
// while it is used, and its own position is left wherever the last block ended.
class TReadAheadStream : public TStream {
public:
    static constexpr int64_t BlockSize = 256 * 1024;

    explicit TReadAheadStream(TStream* base, int64_t blockSize = BlockSize)
        : FBlockSize(blockSize)
        , FBase(base)
        , FPos(base->Position())
        , FSize(base->Size())
    {
    }

    TStream* Base() const { return FBase; }

    int64_t Read(void* buffer, int64_t count) override
    {
        auto* out = static_cast<uint8_t*>(buffer);
        int64_t done = 0;
        while (done < count && FPos < FSize) {
            if (FPos < FBlockStart || FPos >= FBlockStart + static_cast<int64_t>(FBlock.size())) {
                if (!Fill(std::max(FBlockSize, count - done)))
                    break;
            }
            int64_t offset = FPos - FBlockStart;
            int64_t n = std::min(count - done, static_cast<int64_t>(FBlock.size()) - offset);
            std::memcpy(out + done, FBlock.data() + offset, static_cast<size_t>(n));
            done += n;
            FPos += n;
        }
        return done;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, int origin) override
    {
        int64_t base = origin == soBeginning ? 0 : (origin == soCurrent ? FPos : FSize);
        int64_t target;
        if (origin < soBeginning || origin > soEnd || __builtin_add_overflow(base, offset, &target)
            || target < 0)
            throw EStreamError("Seek error");
        FPos = target;
        return FPos;
    }
    int64_t Size() override { return FSize; }

private:
    bool Fill(int64_t want)
    {
        FBlock.resize(static_cast<size_t>(std::min(want, FSize - FPos)));
        FBase->SetPosition(FPos);
        int64_t got = ReadUpTo(*FBase, FBlock.data(), static_cast<int64_t>(FBlock.size()));
        FBlock.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
        FBlockStart = FPos;
        return got > 0;
    }

    int64_t FBlockSize;
    TStream* FBase;
    int64_t FPos;
    int64_t FSize;
    int64_t FBlockStart = 0;
    std::vector<uint8_t> FBlock;
};

bool SameStoredPath(const TZipHeaderInfo& a, const TZipHeaderInfo& b)
{
    return a.PathView() == b.PathView() && a.FileNameView() == b.FileNameView();
}

// True when the data of entry a, counted from its local header, would run into the local
// header of b, which lies after it on the same part. The local name and extra field are not
// read at this point and not counted, so only a real overlap is seen.
bool RunsInto(const TZipHeaderInfo& a, uint64_t aOffset, const TZipHeaderInfo& b)
{
    if (a.DiskStart() != b.DiskStart())
        return false;
    uint64_t end;
    return __builtin_add_overflow(aOffset, ZipLocalHeaderSize + a.CompressedSize(), &end)
        || end > b.LocalHeaderOffset();
}

// Entries whose stretches of the file overlap: an archive made to multiply a little data
// into a lot (every entry's data runs on into the next one's), or a damaged directory.
bool HasOverlappingEntries(const TSortedZip& directory)
{
    for (int k = 0; k + 1 < directory.Count(); ++k) {
        const TZipHeaderInfo& a = *directory.Get(k);
        if (RunsInto(a, a.LocalHeaderOffset(), *directory.Get(k + 1)))
            return true;
    }
    return false;
}

// Where the first local header of a damaged archive starts: the first signature at or after
// pos whose "version needed" is plausible; -1 when there is none. checkCancel is called after
// every 10 KiB or more examined.
template <class FCheckCancel> int64_t FindFirstLocalHeader(TStream& s, int64_t pos, FCheckCancel checkCancel)
{
    const int64_t size = s.Size();
    std::vector<uint8_t> buf(65536);
    int64_t examined = 0;
    while (pos + 6 <= size) {
        s.SetPosition(pos);
        int64_t got = ReadUpTo(s, buf.data(), static_cast<int64_t>(buf.size()));
        if (got < 6)
            break;
        int64_t found = -1;
        int64_t i = 0;
        for (; i + 6 <= got; ++i) {
            if (buf[i] == 0x50 && buf[i + 1] == 0x4B && buf[i + 2] == 0x03 && buf[i + 3] == 0x04) {
                if (buf[i + 5] < 10) {
                    found = pos + i;
                    break;
                }
                i += 5; // the version bytes were read and rejected
            }
        }
        examined += i;
        if (examined >= 10240) {
            examined = 0;
            checkCancel();
        }
        if (found >= 0)
            return found;
        // Bytes that could start a signature are looked at again with the next block.
        pos += std::max<int64_t>(1, i);
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------- construction, properties

TvmDeCompressEx::TvmDeCompressEx()
    : FWorkHeader(NewEntryHeader())
{
}

TvmDeCompressEx::~TvmDeCompressEx()
{
    // The stream closes first, then the ordered view goes before the directory whose headers
    // it points at. Neither step can throw: both only let go of what they own.
    CloseArchiveStream();
    DiscardDirectory();
}

void TvmDeCompressEx::SetZipName(const std::string& value)
{
    if (value == FZipName)
        return;
    std::string name = value;
    if (!name.empty() && name.back() == '?') {
        std::string folder = ExtractFilePath(name.substr(0, name.size() - 1));
        if (folder.empty() || !FolderExists(folder)) {
            const char* home = std::getenv("HOME");
            folder = (home && *home && FolderExists(home)) ? std::string(home) : std::string("/");
        }
        std::string chosen;
        if (!OpenArchiveDialogHook
            || !OpenArchiveDialogHook(
                EngineText::kOpenDialogTitle, EngineText::kOpenDialogFilter, folder, chosen))
            throw EUserCanceled(EngineText::kZipNameCanceled);
        name = chosen;
    }
    FZipName = name;
    FBaseNameNoExt = ComputeBaseNameNoExt(name);
    DiscardDirectory();
    FArchiveFileDate = 0;
    FEndCentral.Clear();
    CloseArchiveStream();
    FRecovered = false;
}

void TvmDeCompressEx::SetDestDir(const std::string& value)
{
    std::string dir = value;
    if (dir == "?") {
        std::string start = (!FDestDir.empty() && FolderExists(FDestDir)) ? FDestDir : CurrentFolder();
        std::string chosen;
        if (!SelectFolderHook || !SelectFolderHook(start, chosen))
            throw EUserCanceled(EngineText::kDestDirCanceled);
        dir = chosen;
    }
    // The root folder keeps its "/": an empty DestDir would mean the current folder.
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    FDestDir = dir;
}

void TvmDeCompressEx::SetRootDir(const std::string& value)
{
    FRootDir = value;
    if (!FRootDir.empty() && FRootDir.back() != '/')
        FRootDir += '/';
    FRelativePathList.assign(1, FRootDir);
}

void TvmDeCompressEx::SetOEMConvert(TOEMConvert v)
{
    FOEMConvert = v;
    FWorkHeader->OemConvert = v;
}

std::unique_ptr<TZipHeaderInfo> TvmDeCompressEx::NewEntryHeader() const
{
    auto h = std::make_unique<TZipHeaderInfo>();
    h->OemConvert = FOEMConvert;
    return h;
}

void TvmDeCompressEx::Assign(const TvmDeCompressEx& s)
{
    if (&s == this)
        return;
    SetZipName(s.FZipName);
    FDestDir = s.FDestDir;
    FRootDir = s.FRootDir;
    FSortMode = s.FSortMode;
    FRecreateDirs = s.FRecreateDirs;
    FOverwriteMode = s.FOverwriteMode;
    FFilesList = s.FFilesList;
    FRelativePathList = s.FRelativePathList;
    FDoAll = s.FDoAll;
    FIncompleteZipMode = s.FIncompleteZipMode;
    FKeepZipOpen = s.FKeepZipOpen;
    FDoProcessMessages = s.FDoProcessMessages;
    FRetainAttributes = s.FRetainAttributes;
    FReplaceReadOnly = s.FReplaceReadOnly;
    OnStartUnZipInfo = s.OnStartUnZipInfo;
    OnFilePercentDone = s.OnFilePercentDone;
    OnTotalPercentDone = s.OnTotalPercentDone;
    OnStartUnZip = s.OnStartUnZip;
    OnEndUnZip = s.OnEndUnZip;
    OnPromptForOverwrite = s.OnPromptForOverwrite;
    OnSkippingFile = s.OnSkippingFile;
    OnBadPassword = s.OnBadPassword;
    OnBadCRC = s.OnBadCRC;
    OnInCompleteZip = s.OnInCompleteZip;
    OnGetNextDisk = s.OnGetNextDisk;
    OnUnZipComplete = s.OnUnZipComplete;
    OnGetNextBuffer = s.OnGetNextBuffer;
    OnFileNameForSplitPart = s.OnFileNameForSplitPart;
}

std::string TvmDeCompressEx::ComputeBaseNameNoExt(const std::string& name)
{
    const std::string last = PathLastPart(name);
    return PathFolderPart(name) + last.substr(0, last.find('.'));
}

TStream* TvmDeCompressEx::ArchiveStream() const
{
    return FArchiveStream.get();
}

// ---------------------------------------------------------------- messages, cancel, pause

int TvmDeCompressEx::ShowEngineMessage(
    int id, const std::string& text, unsigned flags, const std::string& caption)
{
    if (OnHandleMessage) {
        int ret = 0;
        OnHandleMessage(this, id, text, caption, flags, ret);
        return ret;
    }
    return ShowMessageBox(text, caption, flags);
}

void TvmDeCompressEx::WaitWhilePaused()
{
    while (FPauseRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        PumpMessages();
    }
}

void TvmDeCompressEx::CheckCancel(bool pump)
{
    if (!FDoProcessMessages)
        return;
    // The clock is looked at every few calls only: per entry it would cost more than the entry.
    if (pump && (FPumpCalls++ % 16 == 0)) {
        int64_t now = MonotonicMilliseconds();
        if (FLastPump == 0 || now - FLastPump >= kPumpIntervalMs) {
            FLastPump = now;
            PumpMessages();
        }
    }
    if (FCancelRequested) {
        FCancelRequested = false;
        throw EUserCanceled(EngineText::kUserAborted);
    }
    if (FPauseRequested)
        WaitWhilePaused();
}

// ---------------------------------------------------------------- opening and closing

void TvmDeCompressEx::CloseArchiveStream()
{
    FArchiveStream.reset();
}

void TvmDeCompressEx::DiscardDirectory()
{
    FSortedView.reset();
    FDirectory.reset();
}

void TvmDeCompressEx::ReadArchive()
{
    FCancelRequested = false;
    TRestoreGuard<bool> reading(FReadingMode, true);
    try {
        while (true) {
            try {
                OpenArchiveFile();
                break;
            } catch (const EIncompleteZip&) {
                CloseArchiveStream();
                if (!OnInCompleteZip)
                    break;
            }
        }
    } catch (...) {
        // Not handled here: whatever failed, no half-read directory is kept, and the failure
        // goes on to the caller as it was.
        ClearArchive();
        throw;
    }
    CloseArchiveFile();
}

void TvmDeCompressEx::OpenArchiveFile()
{
    if (!FArchiveStream)
        FArchiveStream = std::make_unique<TLFNFileStream>(
            FZipName, BufferSize, FFlushFilesOnClose, fmOpenRead | fmShareDenyWrite);
    if (FDirectory && StreamFileTime(FArchiveStream.get()) == FArchiveFileDate)
        return;
    ReadDirectoryFrom(FArchiveStream.get());
}

void TvmDeCompressEx::CloseArchiveFile()
{
    if (!FKeepZipOpen)
        CloseArchiveStream();
}

void TvmDeCompressEx::ClearArchive()
{
    CloseArchiveStream();
    DiscardDirectory();
    FEndCentral.Clear();
    FRecovered = false;
    FArchiveFileDate = 0;
    FNumberOfDisks = 1;
    FCurrentDisk = 0;
    SetMultiMode(mmNone);
    FZipName.clear();
    FBaseNameNoExt.clear();
}

// ---------------------------------------------------------------- parts

TStream* TvmDeCompressEx::OpenDisk(int n)
{
    CloseArchiveStream();
    std::string name;
    if (GetMultiMode() == mmBlocks) {
        TSplitPartType type = n == 1 ? spFirst : spMiddle;
        if (FReadingMode && n == FNumberOfDisks)
            type = spLast;
        name = FBaseNameNoExt;
        PartFileName(name, n, type);
    } else {
        name = FZipName;
        while (true) {
            AskForDisk(n, name);
            if (name.empty())
                throw EUserCanceled(EngineText::kNewDiskCanceled);
            if (FileExists(name) && (!GetCheckDiskLabels() || VolumeLabelTest(n)))
                break;
        }
    }
    FArchiveStream = std::make_unique<TLFNFileStream>(name, BufferSize, false, fmOpenRead | fmShareDenyNone);
    FCurrentDisk = n - 1;
    FArchiveFileDate = StreamFileTime(FArchiveStream.get());
    FZipName = name;
    return FArchiveStream.get();
}

bool TvmDeCompressEx::VolumeLabelTest(int n) const
{
    if (GetMultiMode() != mmSpan)
        return true;
    // Linux volumes carry no label this test could read: a part is taken as it comes.
    std::string label = DiskLabel(FZipName);
    if (label.empty())
        return true;
    char want[16];
    std::snprintf(want, sizeof want, "%3.3d", n);
    return RightPart(label, 3) == want;
}

void TvmDeCompressEx::AskForDisk(int n, std::string& name)
{
    if (OnGetNextDisk) {
        OnGetNextDisk(this, n, name);
        return;
    }
    if (GetMultiMode() != mmSpan)
        return;
    int answer = ShowEngineMessage(
        emInsertDisk, "Please insert disk " + std::to_string(n) + " of the multi-disk set.", MB_OKCANCEL, "");
    if (answer == IDCANCEL)
        name.clear();
}

void TvmDeCompressEx::PartFileName(std::string& name, int n, TSplitPartType splitType)
{
    if (OnFileNameForSplitPart) {
        OnFileNameForSplitPart(this, name, n, splitType);
        return;
    }
    char suffix[32];
    if (FBlockMode == bmClassic)
        std::snprintf(suffix, sizeof suffix, ".%3.3d", n);
    else if (splitType == spLast)
        std::snprintf(suffix, sizeof suffix, ".zip");
    else
        std::snprintf(suffix, sizeof suffix, ".z%2.2d", n);
    name += suffix;
}

// ---------------------------------------------------------------- reading the directory

// One read of the directory: where its records are read (the archive stream, a part opened
// since, or the ".zfc" file a multi-part writer left) and whether another part was opened.
struct TvmDeCompressEx::TDirectoryRead {
    explicit TDirectoryRead(TStream* stream)
        : Cur(stream)
    {
    }

    TStream* Cur;
    std::unique_ptr<TLFNFileStream> ConfigFile;
    bool PartOpened = false;

    bool ConfigCase() const { return ConfigFile != nullptr; }
};

// One pass over the central records. Every part visited keeps its read-ahead until the pass
// is over; Cur is the one read now.
struct TvmDeCompressEx::TCentralPass {
    TCentralPass(TStream* raw, bool configCase)
        : ConfigCase(configCase)
    {
        Cur = Open(raw);
    }

    TStream* Open(TStream* raw)
    {
        Windows.push_back(std::make_unique<TReadAheadStream>(raw));
        return Windows.back().get();
    }

    // No more records than the rest of the stream could hold: bounds what is reserved.
    uint64_t RecordsThatFit() const
    {
        int64_t room = Cur->Size() - Cur->Position();
        return room > 0 ? static_cast<uint64_t>(room) / ZipCentralHeaderSize : 0;
    }

    const bool ConfigCase;
    std::vector<std::unique_ptr<TReadAheadStream>> Windows;
    TStream* Cur = nullptr;
    TDirectoryBuilder Pending;
    // The record read last, while the next one may show that it declared an extra field it
    // does not have.
    uint16_t PrevExtra = 0;
    TZipHeaderInfo* PrevHeader = nullptr;
};

void TvmDeCompressEx::ReadDirectoryFrom(TStream* stream)
{
    TRestoreGuard<bool> reading(FReadingMode, true);
    FArchiveFileDate = StreamFileTime(stream);
    DiscardDirectory();
    FEndCentral.Clear();

    TDirectoryRead read(stream);
    if (FindEndRecord(read))
        SeekCentralDirectory(read);
    else
        HandleMissingEndRecord(*read.Cur);

    if (!FDirectory)
        FDirectory = std::make_unique<TSortedZip>(ByNone, dupError, true);
    FNumberOfDisks = static_cast<int>(std::min<uint32_t>(FEndCentral.ThisDisk(), INT_MAX - 2)) + 1;

    const int diskBefore = FCurrentDisk;
    ReadCentralRecords(read.Cur, read.ConfigCase());
    read.PartOpened = read.PartOpened || FCurrentDisk != diskBefore;

    ReadLastPartComment(read);
    SettleCurrentDisk(read);
    SortEntries(FSortMode);
}

bool TvmDeCompressEx::FindEndRecord(TDirectoryRead& read)
{
    auto usable = [this](TStream& s) {
        return FEndCentral.FindInStream(s) && FEndCentral.ThisDisk() >= FEndCentral.CentralStartDisk();
    };
    if (usable(*read.Cur))
        return true;
    // A multi-part writer may have left the directory beside the first part.
    std::string zfc = ChangeFileExt(FZipName, ".zfc");
    if (FZipName.empty() || !FileExists(zfc))
        return false;
    read.ConfigFile = std::make_unique<TLFNFileStream>(zfc, BufferSize, false, fmOpenRead | fmShareDenyWrite);
    FEndCentral.Clear();
    if (usable(*read.ConfigFile)) {
        read.Cur = read.ConfigFile.get();
        return true;
    }
    read.ConfigFile.reset();
    return false;
}

void TvmDeCompressEx::SeekCentralDirectory(TDirectoryRead& read)
{
    const bool configCase = read.ConfigCase();
    const uint32_t thisDisk = FEndCentral.ThisDisk();
    FCurrentDisk = configCase ? 0 : static_cast<int>(std::min<uint32_t>(thisDisk, INT_MAX - 1));
    // Known before any part is opened, so that OpenDisk names the last part correctly.
    FNumberOfDisks = static_cast<int>(std::min<uint32_t>(thisDisk, INT_MAX - 2)) + 1;
    if (thisDisk > 0 && GetMultiMode() == mmNone)
        SetMultiMode(IsRemovableDrive(FZipName) ? mmSpan : mmBlocks);
    else if (thisDisk == 0)
        SetMultiMode(mmNone);
    if (FEndCentral.TotalEntries() == 0)
        return;
    uint64_t offset = FEndCentral.CentralOffset();
    if (!configCase) {
        const uint32_t startDisk = FEndCentral.CentralStartDisk();
        if (GetMultiMode() != mmNone && static_cast<int64_t>(startDisk) != FCurrentDisk) {
            read.Cur = OpenDisk(static_cast<int>(std::min<uint32_t>(startDisk, INT_MAX - 2)) + 1);
            read.PartOpened = true;
        }
    } else {
        offset = 0;
    }
    int64_t size = read.Cur->Size();
    read.Cur->SetPosition(static_cast<int64_t>(std::min<uint64_t>(offset, static_cast<uint64_t>(size))));
}

void TvmDeCompressEx::HandleMissingEndRecord(TStream& stream)
{
    if (OnInCompleteZip)
        OnInCompleteZip(this, FIncompleteZipMode);
    switch (FIncompleteZipMode) {
    case izAssumeNotAZip:
        throw ENotAZipFile(EngineText::kNotAZipFile);
    case izAssumeMulti:
        throw EIncompleteZip(EngineText::kIncompleteZip);
    case izAssumeBad:
        if (!RecoveryScan(stream)) {
            ClearArchive();
            throw EBadZipFile(EngineText::kNotAZipFile);
        }
        break;
    }
}

void TvmDeCompressEx::ReadCentralRecords(TStream*& raw, bool configCase)
{
    TCentralPass pass(raw, configCase);
    if (!FRecovered)
        pass.Pending.Reserve(
            static_cast<size_t>(std::min<uint64_t>(FEndCentral.TotalEntries(), pass.RecordsThatFit())));

    for (uint64_t i = 0; i < FEndCentral.TotalEntries(); ++i) {
        CheckCancel();
        auto h = NewEntryHeader();
        if (!ReadCentralRecord(pass, *h)) {
            if (FRecovered)
                break;
            RecoverFromBadRecord(pass);
            i = static_cast<uint64_t>(-1); // the loop starts again over the rebuilt directory
            continue;
        }
        const uint16_t extra = h->CentralExtraLength;
        KeepCommentAndExtra(pass, *h);
        if (FRecovered) {
            pass.PrevHeader = CompleteRecoveredEntry(*h);
        } else if (!AddCentralRecord(pass, h)) {
            i = static_cast<uint64_t>(-1);
            continue;
        }
        pass.PrevExtra = extra;
    }
    if (!FRecovered) {
        pass.Pending.MoveInto(*FDirectory);
        if (HasOverlappingEntries(*FDirectory)) {
            RebuildUntrustedDirectory(*pass.Cur);
            // The central records after the last local header complete what the scan found.
            raw = pass.Windows.back()->Base();
            raw->SetPosition(pass.Cur->Position());
            ReadCentralRecords(raw, configCase);
            return;
        }
    }
    TReadAheadStream* last = pass.Windows.back().get();
    raw = last->Base();
    raw->SetPosition(last->Position());
}

bool TvmDeCompressEx::ReadCentralRecord(TCentralPass& pass, TZipHeaderInfo& h)
{
    TNextDiskFunc nextDisk;
    if (!FRecovered && GetMultiMode() != mmNone && !pass.ConfigCase)
        nextDisk = [this, &pass]() -> TStream* { return pass.Open(OpenDisk(FCurrentDisk + 2)); };
    bool ok = h.ReadCentral(pass.Cur, nextDisk);
    if (!ok && pass.PrevExtra != 0) {
        // The record before may have declared an extra field it does not have.
        if (pass.PrevHeader) {
            pass.PrevHeader->CentralExtraLength = 0;
            pass.PrevHeader->SetHeldExtra({});
        }
        pass.Cur->SetPosition(std::max<int64_t>(0, pass.Cur->Position() - pass.PrevExtra));
        ok = h.ReadCentral(pass.Cur, nextDisk);
    }
    pass.PrevExtra = 0;
    pass.PrevHeader = nullptr;
    return ok;
}

void TvmDeCompressEx::RecoverFromBadRecord(TCentralPass& pass)
{
    if (GetMultiMode() != mmNone || !RecoveryScan(*pass.Cur)) {
        ClearArchive();
        throw EBadZipFile(EngineText::kNotAZipFile);
    }
    pass.Pending.Clear();
}

void TvmDeCompressEx::KeepCommentAndExtra(TCentralPass& pass, TZipHeaderInfo& h)
{
    const uint16_t extra = h.CentralExtraLength;
    const uint16_t commentLength = h.CommentLength;
    if (FEndCentral.ThisDisk() > 0 && (commentLength != 0 || extra != 0)) {
        // The part holding this record may not be open when the comment or the other
        // tools' extra records are wanted (a rewrite copies both).
        h.HoldSourceExtra(*pass.Cur);
        std::string text(commentLength, '\0');
        text.resize(static_cast<size_t>(ReadUpTo(*pass.Cur, text.data(), commentLength)));
        h.SetComment(text);
    } else {
        SkipForward(*pass.Cur, static_cast<uint64_t>(extra) + commentLength);
    }
}

TZipHeaderInfo* TvmDeCompressEx::CompleteRecoveredEntry(const TZipHeaderInfo& h)
{
    int index;
    // A central record completes the entry it points at only when both name the same file:
    // the directory was found untrustworthy, and one record naming another's local header
    // must not give that data a wrong name. Nor may it stretch the entry over the next one
    // the scan found.
    if (!FDirectory->Find(&h, index) || !SameStoredPath(*FDirectory->Get(index), h))
        return nullptr;
    if (index + 1 < FDirectory->Count()
        && RunsInto(h, FDirectory->Get(index)->LocalHeaderOffset(), *FDirectory->Get(index + 1)))
        return nullptr;
    TZipHeaderInfo* entry = FDirectory->Get(index);
    uint64_t ownOffset = entry->LocalHeaderOffset();
    entry->Assign(h);
    entry->SetLocalHeaderOffset(ownOffset);
    return entry;
}

bool TvmDeCompressEx::AddCentralRecord(TCentralPass& pass, std::unique_ptr<TZipHeaderInfo>& h)
{
    TZipHeaderInfo* added = h.get();
    if (!pass.Pending.Add(h)) {
        // Two records name one local header: the directory cannot be trusted.
        RebuildUntrustedDirectory(*pass.Cur);
        pass.Pending.Clear();
        return false;
    }
    pass.PrevHeader = added;
    return true;
}

void TvmDeCompressEx::ReadLastPartComment(TDirectoryRead& read)
{
    const uint32_t thisDisk = FEndCentral.ThisDisk();
    if (thisDisk == 0 || !FEndCentral.HasComment())
        return;
    TStream* from = read.Cur;
    if (!read.ConfigCase() && static_cast<int64_t>(thisDisk) != FCurrentDisk) {
        from = OpenDisk(static_cast<int>(std::min<uint32_t>(thisDisk, INT_MAX - 2)) + 1);
        read.PartOpened = true;
    }
    std::string text
        = ReadCommentAt(*from, FEndCentral.CommentPosition, false, FEndCentral.EocdRecord.CommentLength);
    FEndCentral.SetComment(text);
    FEndCentral.Modified = false;
}

void TvmDeCompressEx::SettleCurrentDisk(const TDirectoryRead& read)
{
    // After opening other parts, CurrentDisk already names the part that is open.
    if (read.ConfigCase())
        FCurrentDisk = 0;
    else if (!read.PartOpened)
        FCurrentDisk = static_cast<int>(std::min<uint32_t>(FEndCentral.ThisDisk(), INT_MAX - 1));
}

void TvmDeCompressEx::RebuildUntrustedDirectory(TStream& stream)
{
    if (OnInCompleteZip)
        OnInCompleteZip(this, FIncompleteZipMode);
    if (FIncompleteZipMode == izAssumeBad) {
        if (RecoveryScan(stream))
            return;
        ClearArchive();
        throw EBadZipFile(EngineText::kNotAZipFile);
    }
    ClearArchive();
    throw EBadZipFile(EngineText::kOverlappingEntries);
}

bool TvmDeCompressEx::RecoveryScan(TStream& s)
{
    if (FRecovered)
        return false;
    FRecovered = true;
    DiscardDirectory();

    const int64_t size = s.Size();
    const int64_t start = UpperAscii(ExtractFileExt(FZipName)) == ".EXE" ? kSfxScanStart : 0;
    const int64_t headerAt = FindFirstLocalHeader(s, start, [this] { CheckCancel(); });
    if (headerAt < 0)
        return false;

    // The headers are read front to back through large blocks: most entries of a damaged
    // archive are small, and a read or a seek per entry would cost more than the entry.
    s.SetPosition(headerAt);
    TReadAheadStream scan(&s, kRecoveryBlock);
    FDirectory = std::make_unique<TSortedZip>(ByNone, dupError, true);
    // Collected first and handed over at once: the list grows by little steps, and a million
    // of them would copy and touch its array again and again.
    TDirectoryBuilder found;
    while (true) {
        auto h = NewEntryHeader();
        if (!h->ReadLocal(scan))
            break;
        CheckCancel();
        const int64_t afterName = scan.Position();
        uint64_t skip = static_cast<uint64_t>(h->LocalExtraLength) + h->CompressedSize();
        if (h->HasDataDescriptor())
            skip += 16;
        if (!found.Add(h))
            break;
        const uint64_t room = size > afterName ? static_cast<uint64_t>(size - afterName) : 0;
        if (skip > room) {
            scan.SetPosition(size);
            break;
        }
        scan.SetPosition(afterName + static_cast<int64_t>(skip));
    }
    s.SetPosition(scan.Position());
    found.MoveInto(*FDirectory);

    FEndCentral.SetThisDisk(0);
    FCurrentDisk = 0;
    FEndCentral.SetCentralOffset(static_cast<uint64_t>(s.Position()));
    FEndCentral.SetTotalEntries(static_cast<uint64_t>(FDirectory->Count()));
    FNumberOfDisks = 1;
    return true;
}

std::string TvmDeCompressEx::ReadCommentAt(TStream& s, uint64_t position, bool centralRecord, uint16_t length)
{
    int64_t size = s.Size();
    if (position >= static_cast<uint64_t>(size))
        return {};
    s.SetPosition(static_cast<int64_t>(position));
    if (centralRecord) {
        uint8_t rec[ZipCentralHeaderSize];
        if (ReadUpTo(s, rec, ZipCentralHeaderSize) != ZipCentralHeaderSize)
            return {};
        const uint16_t nameLength = GetLe16(rec + 28);
        const uint16_t extraLength = GetLe16(rec + 30);
        SkipForward(s, static_cast<uint64_t>(nameLength) + extraLength);
    }
    std::string text(length, '\0');
    text.resize(static_cast<size_t>(ReadUpTo(s, text.data(), length)));
    return text;
}

// ---------------------------------------------------------------- entries

TZipHeaderInfo* TvmDeCompressEx::CheckedEntry(int i) const
{
    TSortedZip* view = OrderedView();
    if (!view || i < 0 || i >= view->Count()) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "Index %d is out of range", i);
        throw EListError(msg);
    }
    return view->Get(i);
}

int TvmDeCompressEx::EntryCount() const
{
    TSortedZip* view = OrderedView();
    return view ? view->Count() : 0;
}

std::string TvmDeCompressEx::EntryName(int i) const
{
    return CheckedEntry(i)->FileName();
}

std::string TvmDeCompressEx::EntryDirectory(int i) const
{
    return CheckedEntry(i)->Directory();
}

time_t TvmDeCompressEx::EntryDateTime(int i) const
{
    time_t t;
    if (DosDateTimeToUnix(CheckedEntry(i)->DosDateTime, t))
        return t;
    return time(nullptr);
}

uint32_t TvmDeCompressEx::EntryDosDateTime(int i) const
{
    return CheckedEntry(i)->DosDateTime;
}

uint32_t TvmDeCompressEx::EntryCrc(int i) const
{
    return CheckedEntry(i)->Crc32;
}

int64_t TvmDeCompressEx::EntryPackedSize(int i) const
{
    return static_cast<int64_t>(CheckedEntry(i)->CompressedSize());
}

int64_t TvmDeCompressEx::EntryUnpackedSize(int i) const
{
    return static_cast<int64_t>(CheckedEntry(i)->UncompressedSize());
}

uint32_t TvmDeCompressEx::EntryAttributes(int i) const
{
    return CheckedEntry(i)->ExternalAttributes;
}

bool TvmDeCompressEx::EntryIsEncrypted(int i) const
{
    return CheckedEntry(i)->IsEncrypted();
}

TZipHeaderInfo* TvmDeCompressEx::EntryHeader(int i) const
{
    return CheckedEntry(i);
}

std::string TvmDeCompressEx::EntryComment(int i)
{
    TZipHeaderInfo* h = CheckedEntry(i);
    if (h->CommentLength == 0)
        return {};
    if (!h->Comment().empty())
        return h->Comment();
    OpenArchiveFile();
    h = CheckedEntry(i); // the directory is read again when the file changed
    if (h->CommentLength == 0 || !h->Comment().empty())
        return h->Comment();
    TStream& s = *FArchiveStream;
    int64_t saved = s.Position();
    std::string text = ReadCommentAt(s, h->CentralPosition, true, h->CommentLength);
    s.SetPosition(saved);
    h->SetComment(text);
    if (GetMultiMode() == mmNone)
        CloseArchiveFile();
    return text;
}

void TvmDeCompressEx::SetEntryComment(int i, const std::string& text)
{
    CheckedEntry(i)->SetComment(text);
    FEndCentral.Modified = true;
}

bool TvmDeCompressEx::HasArchiveComment() const
{
    return FEndCentral.HasComment();
}

std::string TvmDeCompressEx::ArchiveComment()
{
    if (!FEndCentral.HasComment())
        return {};
    if (!FEndCentral.Comment().empty())
        return FEndCentral.Comment();
    OpenArchiveFile();
    if (!FEndCentral.HasComment() || !FEndCentral.Comment().empty())
        return FEndCentral.Comment();
    TStream& s = *FArchiveStream;
    int64_t saved = s.Position();
    std::string text
        = ReadCommentAt(s, FEndCentral.CommentPosition, false, FEndCentral.EocdRecord.CommentLength);
    s.SetPosition(saved);
    bool modified = FEndCentral.Modified;
    FEndCentral.SetComment(text);
    FEndCentral.Modified = modified;
    if (GetMultiMode() == mmNone)
        CloseArchiveFile();
    return text;
}

void TvmDeCompressEx::SetArchiveComment(const std::string& text)
{
    FEndCentral.SetComment(text);
    FEndCentral.Modified = true;
}

void TvmDeCompressEx::SortEntries(TZipSortMode mode)
{
    FSortedView.reset();
    if (mode != ByNone && FDirectory) {
        auto view = std::make_unique<TSortedZip>(mode, dupAccept, false);
        view->SetCapacity(FDirectory->Count());
        view->AddAll(FDirectory->Items());
        FSortedView = std::move(view);
    }
    FSortMode = mode;
}
