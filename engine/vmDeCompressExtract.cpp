// Extraction of chosen entries: choosing, output paths, password checks, overwrite
// decisions, decoding through the input and output stages, CRC and authentication checks,
// dates and attributes.
#include "engine/vmDeCompressEx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/vmBufferStream.h"
#include "engine/vmByteOrder.h"
#include "engine/vmExtractAhead.h"
#include "engine/vmExtractPaths.h"
#include "engine/vmExtractReadyFile.h"
#include "engine/vmExtractStages.h"
#include "engine/vmInflate.h"
#include "engine/vmLegacyDecoders.h"
#include "engine/vmWildcard.h"
#include "engine/vmWorkerPool.h"
#include "engine/vmZipAES.h"
#include "engine/vmZipCrypt.h"
#include "platform/core/AppFolders.h"
#include "platform/core/AsciiText.h"
#include "platform/core/FileAttributes.h"
#include "platform/core/FileKinds.h"
#include "platform/core/FileTimes.h"
#include "platform/core/MessageHooks.h"
#include "platform/core/PendingFile.h"
#include "platform/core/RestoreGuard.h"

namespace {

// A symbolic link's stored target is its data; longer ones cannot be made anyway.
constexpr size_t kMaxLinkTarget = 4096;

// The legacy methods, decoded on this thread only.
constexpr uint16_t kMethodShrunk = 1;
constexpr uint16_t kMethodReduced1 = 2;
constexpr uint16_t kMethodReduced2 = 3;
constexpr uint16_t kMethodReduced3 = 4;
constexpr uint16_t kMethodReduced4 = 5;
constexpr uint16_t kMethodImploded = 6;

constexpr auto Le16 = GetLe16;
constexpr auto Le32 = GetLe32;

// min(100, part x 100 / whole), rounded half to even; 0 for an empty whole.
int PercentDone(uint64_t part, uint64_t whole)
{
    if (whole == 0)
        return 0;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(part) * 100;
    uint64_t q = static_cast<uint64_t>(scaled / whole);
    const uint64_t r = static_cast<uint64_t>(scaled % whole);
    if (r > whole - r || (r == whole - r && (q & 1)))
        ++q;
    return q > 100 ? 100 : static_cast<int>(q);
}

constexpr auto IsFolder = IsExistingFolder;

bool IsUnixSymlink(const TZipHeaderInfo& h)
{
    return (h.VersionMadeBy >> 8) == 3 && ((h.ExternalAttributes >> 16) & 0170000) == 0120000;
}

// The modification time an extracted file, link or folder gets: the extended timestamp of
// its local header when it has one (UTC, to the second), else its DOS date-time (local
// time, even seconds); false when neither names a time.
bool EntryModificationTime(const TZipHeaderInfo& h, const std::optional<int64_t>& exact, time_t& t)
{
    if (exact) {
        t = static_cast<time_t>(*exact);
        return true;
    }
    return DosDateTimeToUnix(SanitizeDosDateTime(h.DosDateTime), t);
}

// Sets the modification time of the open file fd.
void StampModificationTime(int fd, const TZipHeaderInfo& h, const std::optional<int64_t>& exact)
{
    time_t t;
    if (EntryModificationTime(h, exact, t)) {
        const struct timespec times[2] = { { 0, UTIME_OMIT }, { t, 0 } };
        ::futimens(fd, times);
    }
}

// Keeps a flag of the component for the duration of a call.
template <class T> using TRestore = TRestoreGuard<T>;

} // namespace

// One ExtractEntries call: its work state and the steps of every entry.
class TExtractRun {
public:
    explicit TExtractRun(TvmDeCompressEx& owner)
        : Z(owner)
        , Target(owner.DestDir())
    {
        Reader.CurrentStream = [this] { return Z.ArchiveStream(); };
        if (Z.NumberOfDisks() > 1)
            Reader.NextPart = [this] { return Z.OpenDisk(Z.CurrentDisk() + 2); };
        Reader.BlockPoint = [this] { Z.CheckCancel(); };
    }

    int Run();

private:
    // What decoding one entry gave.
    struct TDecoded {
        bool Complete = true; // the method's data ended normally
        bool TooLong = false; // the data ran past the declared size
        bool CodeOk = true; // the AES authentication code matched (or there is none)
        uint32_t Crc = 0;
        uint64_t Written = 0;
    };

    void ChooseEntries();
    // With more than one worker thread: plans the chosen entries that workers can decode
    // ahead (single-part archives only).
    void PlanAhead();
    TExtractAhead::TEntry AheadEntry(int i, const TZipHeaderInfo& h) const
    {
        return { i, h.LocalHeaderOffset(), h.CompressedSize(), h.UncompressedSize(), h.ActualMethod() };
    }
    // AheadEntry with what a worker needs to write the entry's file.
    TExtractAhead::TEntry AheadFileEntry(int i, const TZipHeaderInfo& h) const;
    // The folder where workers make the files they write ahead: the target folder, when it
    // has unnamed files; -1 otherwise (and for testing, which writes nothing).
    int AheadFileFolder();
    void ExtractOne(int i);
    void ExtractFolderEntry(const std::string& folder);
    // The output path of the file entry i below folder, as OnStartUnZip leaves it; false
    // when the entry is skipped.
    bool OutputName(int i, const std::string& folder, std::string& fname);
    // The job a worker decoded ahead for entry i, if any.
    TExtractAhead::TJob* TakeAhead(int i);
    // Decides about an existing file and opens where the entry goes: for a file, a new
    // pending file in its folder, or the file a worker wrote ahead for it when that can be
    // named there (ahead is dropped otherwise). False when the entry is skipped (reported).
    bool PrepareOutput(int i, std::string& fname, bool link, TOutputPlace& place, TPendingFile& pending,
        TExtractAhead::TJob*& ahead, TReadyFile& ready);
    bool CreateOutputFile(
        TOutputPlace& place, TPendingFile& pending, TExtractAhead::TJob*& ahead, TReadyFile& ready);
    TDecoded Decode(TExtractSink& sink, TExtractAhead::TJob* ahead);
    // The steps of Decode: how the entry's bytes are decrypted; without a job decoded ahead
    // the archive positioned at the data (past an encryption header); the
    // decoder of the entry's method (false when its data ended abnormally); and for AES the
    // check of the authentication code after the data.
    TExtractDecryptor ChooseDecryptor();
    void PositionForDecoding();
    bool DecodeByMethod(TExtractInput& input, TExtractOutput& output);
    bool AesCodeMatches(TExtractInput& input);
    // Sets LastEntryCheck from what decoding gave; true when the entry is accepted.
    bool Judge(const TDecoded& d);
    // Puts an accepted entry in place; false when that failed (reported).
    bool PlaceOutput(int i, const std::string& fname, TOutputPlace& place, TPendingFile& pending,
        TReadyFile& ready, const TMemorySink* link);
    void Rejected(int i, const TDecoded& d);
    // Seeks to the local header of the work header, reads it (ExactTime from its extended
    // timestamp) and stands at the entry data.
    void PositionAtData();
    bool CheckPassword(int i);
    bool DecideOverwrite(int i, std::string& fname);
    void SkipBookkeeping() { TotalBytes -= static_cast<int64_t>(Z.WorkHeader().UncompressedSize()); }
    void Skipping(TSkipReason reason, const std::string& name, int i)
    {
        if (Z.OnSkippingFile) {
            bool retry = false;
            Z.OnSkippingFile(&Z, reason, name, i, retry);
        }
    }
    void ApplyFolderAttributes();

    TvmDeCompressEx& Z;
    TExtractTarget Target;
    TArchiveReader Reader;
    TZipCrypt Crypt;
    // Made on the first AES entry: setting up the cipher library costs more than decoding a
    // small archive, and most archives have no AES entry.
    std::unique_ptr<AesEntryContext> FAes;
    AesEntryContext& Aes()
    {
        if (!FAes)
            FAes = std::make_unique<AesEntryContext>();
        return *FAes;
    }

    int NumFiles = 0;
    int64_t TotalBytes = 0;
    uint64_t BytesDone = 0;
    int Count = 0;
    bool Retry = false;
    // The remaining compressed bytes of the entry being extracted.
    uint64_t Remaining = 0;
    // Where its data begins, as its local header says.
    uint64_t DataOffset = 0;
    // Entries decoded ahead on worker threads (none with one thread).
    std::unique_ptr<TExtractAhead> Ahead;
    // The workers write small files themselves, with the entries' modes when AheadModes.
    bool AheadFiles = false;
    bool AheadModes = false;
    // The modification time of its local extended timestamp, when it has one.
    std::optional<int64_t> ExactTime;

    struct TFolderAttributes {
        std::string path;
        uint32_t attributes;
        uint16_t versionMadeBy;
        bool applyMode;
        time_t mtime; // -1: none
    };
    // The extended timestamp of a folder entry's local header, read without disturbing the
    // extraction: nothing when it cannot be read (or lies on another part).
    std::optional<int64_t> FolderExactTime();
    // Folder attributes and times wait for the end: a read-only folder must first receive
    // its files, and every file made in a folder changes its time.
    std::vector<TFolderAttributes> FolderAttributes;
};

int TvmDeCompressEx::ExtractEntries()
{
    if (DestDir() == "?")
        return 0;
    SetCancelRequested(false);
    ReadArchive();
    OpenArchiveFile();
    TExtractRun run(*this);
    return run.Run();
}

int TExtractRun::Run()
{
    // Extraction is a reading operation: the part naming needs to know the last part.
    TRestore<bool> reading(Z.FReadingMode, true);
    const bool keepOpen = Z.KeepZipOpen();
    Z.SetKeepZipOpen(true);
    const TZipSortMode oldSort = Z.SortMode();
    const bool resort = Z.NumberOfDisks() > 1 && oldSort != ByNone;

    auto finish = [&] {
        // The workers read the archive: they stop before it may close.
        Ahead.reset();
        ApplyFolderAttributes();
        Z.FilesList().clear();
        if (resort)
            Z.SortEntries(oldSort);
        if (Z.OnUnZipComplete)
            Z.OnUnZipComplete(&Z, Count);
        Z.SetKeepZipOpen(keepOpen);
    };

    try {
        if (!Z.TestOnly() && !Z.DestDir().empty() && !IsFolder(Z.DestDir()))
            ForceDirectories(Z.DestDir());
        if (resort)
            Z.SortEntries(ByNone);
        ChooseEntries();
        bool stopNow = false;
        if (Z.OnStartUnZipInfo)
            Z.OnStartUnZipInfo(&Z, NumFiles, TotalBytes, stopNow);
        if (NumFiles > 0 && !stopNow) {
            PlanAhead();
            for (int i = 0; i < Z.EntryCount(); ++i) {
                if (!Z.EntryHeader(i)->MatchFlag)
                    continue;
                if (Ahead)
                    Ahead->Advance(i);
                do
                    ExtractOne(i);
                while (Retry);
            }
        }
    } catch (...) {
        // Whatever stopped the run (cancel, a fatal archive error, a hook's own exception)
        // goes on to the caller as it is; only the run's state is put back first.
        Z.SetCancelRequested(false);
        finish();
        throw;
    }
    finish();
    Z.CloseArchiveFile();
    return Count;
}

void TExtractRun::ChooseEntries()
{
    std::vector<std::string> patterns;
    for (const std::string& p : Z.FilesList())
        patterns.push_back(LowerAscii(p));
    for (int i = 0; i < Z.EntryCount(); ++i) {
        Z.CheckCancel();
        TZipHeaderInfo* h = Z.EntryHeader(i);
        h->MatchFlag = Z.DoAll();
        if (h->FileName().empty() && !Z.RecreateDirs()) {
            h->MatchFlag = false;
        } else if (!Z.DoAll()) {
            const std::string path = LowerAscii(h->Path());
            for (const std::string& p : patterns) {
                if (IsWildcardMatch(p, path)) {
                    h->MatchFlag = true;
                    break;
                }
            }
        }
        if (h->MatchFlag) {
            ++NumFiles;
            TotalBytes += static_cast<int64_t>(h->UncompressedSize());
        }
    }
}

void TExtractRun::PlanAhead()
{
    const unsigned threads = WorkerThreadsFor(Z.Threads());
    if (threads < 2 || Z.NumberOfDisks() > 1 || !Z.FArchiveStream)
        return;
    const int fileFolder = AheadFileFolder();
    AheadFiles = fileFolder >= 0;
    AheadModes = Z.RetainAttributes();
    Ahead = std::make_unique<TExtractAhead>(Z.FArchiveStream->Handle(), threads, fileFolder);
    for (int i = 0; i < Z.EntryCount(); ++i) {
        const TZipHeaderInfo& h = *Z.EntryHeader(i);
        if (h.MatchFlag && !h.FileName().empty()
            && TExtractAhead::Decodable(h.ActualMethod(), h.IsEncrypted()))
            Ahead->Plan(AheadFileEntry(i, h));
    }
}

TExtractAhead::TEntry TExtractRun::AheadFileEntry(int i, const TZipHeaderInfo& h) const
{
    TExtractAhead::TEntry e = AheadEntry(i, h);
    e.ToFile = AheadFiles && !IsUnixSymlink(h) && h.UncompressedSize() <= TExtractAhead::FileAheadMax;
    // A link's target is kept even in a test: one too long for a link fails it.
    e.Discard = Z.TestOnly() && !IsUnixSymlink(h);
    if (e.ToFile) {
        time_t t;
        e.HasDosTime = DosDateTimeToUnix(SanitizeDosDateTime(h.DosDateTime), t);
        e.DosTime = e.HasDosTime ? t : 0;
        e.ApplyMode = AheadModes;
        e.ExternalAttributes = h.ExternalAttributes;
        e.VersionMadeBy = h.VersionMadeBy;
    }
    return e;
}

int TExtractRun::AheadFileFolder()
{
    if (Z.TestOnly())
        return -1;
    const std::string& root = Target.Root();
    const int fd = ::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && UnnamedFilesWork(fd))
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

void TExtractRun::PositionAtData()
{
    TZipHeaderInfo& wh = Z.WorkHeader();
    if (Z.NumberOfDisks() > 1 && static_cast<int>(wh.DiskStart()) != Z.CurrentDisk())
        Z.OpenDisk(static_cast<int>(wh.DiskStart()) + 1);
    Z.ArchiveStream()->Seek(static_cast<int64_t>(wh.LocalHeaderOffset()), soBeginning);
    uint8_t local[ZipLocalHeaderSize];
    Reader.ReadExact(local, sizeof local);
    Reader.Skip(Le16(local + 26));
    const uint16_t extraLength = Le16(local + 28);
    ExactTime.reset();
    if (extraLength != 0) {
        std::vector<uint8_t> extra(extraLength);
        Reader.ReadExact(extra.data(), extra.size());
        int64_t mtime;
        if (FindExtendedMtime(extra.data(), extra.size(), mtime))
            ExactTime = mtime;
    }
    DataOffset = static_cast<uint64_t>(Z.ArchiveStream()->Position());
}

bool TExtractRun::CheckPassword(int i)
{
    TZipHeaderInfo& wh = Z.WorkHeader();
    const bool aes = wh.EncryptionStrength != esPKStandard;
    const size_t saltLen = aes ? AesSaltLength(wh.EncryptionStrength) : 0;
    const uint64_t overhead = aes ? saltLen + AesVerifierSize + AesCodeSize : ZipCryptHeaderSize;
    while (true) {
        bool passed = false;
        // An entry too short for its encryption header cannot be decrypted by any password.
        if ((!aes || saltLen != 0) && wh.CompressedSize() >= overhead) {
            PositionAtData();
            if (aes) {
                uint8_t head[AesMaxSaltSize + AesVerifierSize];
                Reader.ReadExact(head, saltLen + AesVerifierSize);
                uint8_t verifier[AesVerifierSize];
                passed = AesBeginEntry(wh.EncryptionStrength, Z.Password(), head, verifier, Aes()) == AesOk
                    && verifier[0] == head[saltLen] && verifier[1] == head[saltLen + 1];
            } else {
                uint8_t head[ZipCryptHeaderSize];
                Reader.ReadExact(head, sizeof head);
                passed = Crypt.DecryptHeader(Z.Password(), head)
                    == PasswordCheckByte(wh.GeneralFlags, wh.DosDateTime, wh.Crc32);
            }
        }
        if (passed) {
            Remaining = wh.CompressedSize() - overhead;
            return true;
        }
        if (Z.OnBadPassword) {
            std::string answer = Z.Password();
            Z.OnBadPassword(&Z, i, answer);
            if (answer != Z.Password()) {
                Z.SetPassword(answer);
                continue;
            }
        }
        Skipping(srBadPassword, wh.Path(), i);
        SkipBookkeeping();
        return false;
    }
}

bool TExtractRun::DecideOverwrite(int i, std::string& fname)
{
    const TZipHeaderInfo& wh = Z.WorkHeader();
    switch (Z.OverwriteMode()) {
    case Always:
        return true;
    case Never:
        return false;
    case Prompt: {
        if (Z.OnPromptForOverwrite) {
            bool overwrite = false;
            Z.OnPromptForOverwrite(&Z, overwrite, i, fname);
            return overwrite;
        }
        return Z.ShowEngineMessage(emReplaceFile, "Replace existing file " + Z.EntryName(i) + "?",
                   MB_YESNO | MB_ICONQUESTION, "File Exists Alert")
            == IDYES;
    }
    case ifNewer:
    case ifOlder: {
        time_t mtime = 0;
        if (!FileModificationTime(fname, mtime))
            return false;
        const uint32_t fileDos = UnixToDosDateTime(mtime);
        const uint32_t entryDos = SanitizeDosDateTime(wh.DosDateTime);
        return Z.OverwriteMode() == ifNewer ? entryDos > fileDos : entryDos < fileDos;
    }
    }
    return false;
}

void TExtractRun::ExtractOne(int i)
{
    Retry = false;
    TZipHeaderInfo& wh = Z.WorkHeader();
    wh.Assign(*Z.EntryHeader(i));
    const std::string folder
        = ExtractFolderFor(Z.DestDir(), wh.Directory(), Z.RecreateDirs(), Z.RelativePathList());
    if (wh.FileName().empty()) {
        ExtractFolderEntry(folder);
        return;
    }

    // The local header is read first, as its fields say where the data begins; a worker
    // that decoded the entry ahead has read it already.
    TExtractAhead::TJob* ahead = TakeAhead(i);
    if (ahead) {
        DataOffset = TExtractAhead::DataOffset(*ahead);
        ExactTime = TExtractAhead::ExactTime(*ahead);
    } else {
        PositionAtData();
    }
    std::string fname;
    if (!OutputName(i, folder, fname)) {
        if (ahead)
            Ahead->Drop(*ahead);
        return;
    }
    const bool testOnly = Z.TestOnly();
    if (!testOnly) {
        const size_t slash = fname.find_last_of('/');
        if (slash != std::string::npos && slash > 0)
            Target.ForceFolder(fname.substr(0, slash));
    }

    const bool encrypted = wh.IsEncrypted();
    Remaining = wh.CompressedSize();
    if (encrypted && !CheckPassword(i))
        return;

    const bool link = IsUnixSymlink(wh);
    if (ahead && TExtractAhead::WroteFile(*ahead) && (link || testOnly)) {
        Ahead->Drop(*ahead);
        ahead = nullptr;
    }
    TOutputPlace place;
    TPendingFile pending;
    TReadyFile ready;
    if (!testOnly && !PrepareOutput(i, fname, link, place, pending, ahead, ready)) {
        if (ahead)
            Ahead->Drop(*ahead);
        return;
    }

    std::unique_ptr<TExtractSink> sink;
    if (link)
        sink = std::make_unique<TMemorySink>(kMaxLinkTarget);
    else if (testOnly)
        sink = std::make_unique<TNullSink>();
    else
        sink = std::make_unique<TFileSink>(ready.Holds() ? ready.Fd() : pending.Fd());
    const TDecoded d = Decode(*sink, ahead);

    if (!Judge(d)) {
        // Nothing was put in place: a file of that name stays exactly as it was.
        Rejected(i, d);
        return;
    }
    if (!testOnly
        && !PlaceOutput(
            i, fname, place, pending, ready, link ? static_cast<const TMemorySink*>(sink.get()) : nullptr))
        return;
    if (Z.OnEndUnZip)
        Z.OnEndUnZip(&Z, i, fname);
    ++Count;
}

void TExtractRun::ExtractFolderEntry(const std::string& folder)
{
    const TZipHeaderInfo& wh = Z.WorkHeader();
    if (!Z.TestOnly() && Z.RecreateDirs()) {
        Target.ForceFolder(folder);
        std::string rel;
        time_t t;
        if (Target.Below(folder, rel) && !rel.empty())
            FolderAttributes.push_back({ folder, wh.ExternalAttributes, wh.VersionMadeBy,
                Z.RetainAttributes(), EntryModificationTime(wh, FolderExactTime(), t) ? t : -1 });
    }
    ++Count;
}

bool TExtractRun::OutputName(int i, const std::string& folder, std::string& fname)
{
    // A stored name may hold separators of the other kind and must not climb out.
    const std::vector<std::string> nameParts = SafePathComponents(Z.WorkHeader().FileName());
    fname = folder;
    if (Z.RecreateDirs()) {
        for (size_t k = 0; k < nameParts.size(); ++k)
            fname += (k ? "/" : "") + nameParts[k];
    } else if (!nameParts.empty()) {
        fname += nameParts.back();
    }
    bool skip = false;
    if (Z.OnStartUnZip)
        Z.OnStartUnZip(&Z, i, fname, skip);
    if (skip)
        return false;
    // A stored name made only of "..", "." or separators names no file.
    if (fname.empty() || fname.back() == '/') {
        Skipping(srCreateError, fname, i);
        SkipBookkeeping();
        return false;
    }
    return true;
}

bool TExtractRun::PrepareOutput(int i, std::string& fname, bool link, TOutputPlace& place,
    TPendingFile& pending, TExtractAhead::TJob*& ahead, TReadyFile& ready)
{
    bool ok = Target.OpenPlace(fname, place);
    struct stat existing;
    bool exists = ok && place.Stat(existing);
    const bool decided = exists && Z.OverwriteMode() != Always;
    if (decided) {
        const std::string asked = fname;
        if (!DecideOverwrite(i, fname)) {
            Skipping(srNoOverwrite, fname, i);
            SkipBookkeeping();
            return false;
        }
        // The question may have given the entry another name.
        if (fname != asked) {
            ok = Target.OpenPlace(fname, place);
            exists = ok && place.Stat(existing);
        }
    }
    // The old file is never opened for writing: the entry goes to a new file in the same
    // folder, which replaces the old name only once the entry has passed its checks. Other
    // names of the old file (hard links) and a link in its place never see the new data.
    if (ok && !link) {
        // The read-only attribute guards the file even from a user allowed to replace it.
        ok = !(exists && S_ISDIR(existing.st_mode))
            && !(exists && place.ReadOnlyFile(decided ? nullptr : &existing) && !Z.ReplaceReadOnly())
            && CreateOutputFile(place, pending, ahead, ready);
    }
    if (!ok) {
        Skipping(srCreateError, fname, i);
        SkipBookkeeping();
    }
    return ok;
}

bool TExtractRun::CreateOutputFile(
    TOutputPlace& place, TPendingFile& pending, TExtractAhead::TJob*& ahead, TReadyFile& ready)
{
    if (ahead && TExtractAhead::WroteFile(*ahead)) {
        dev_t dev;
        if (!TReadyFileSeams::OtherFileSystem.load() && place.Device(dev) && dev == Ahead->FileDevice()) {
            ready.Adopt(TExtractAhead::TakeFile(*ahead), TExtractAhead::Stamped(*ahead));
            return true;
        }
        // The worker's file cannot be named in a folder on another file system: the entry
        // is decoded into a file there instead.
        Ahead->Drop(*ahead);
        ahead = nullptr;
    }
    return pending.Create(place.Folder());
}

TExtractDecryptor TExtractRun::ChooseDecryptor()
{
    const TZipHeaderInfo& wh = Z.WorkHeader();
    TExtractDecryptor decryptor;
    if (!wh.IsEncrypted())
        return decryptor;
    if (Z.OnDecrypt && wh.ActualMethod() != ZipMethodStored) {
        decryptor.Kind = TExtractDecryptor::Custom;
        decryptor.Decrypt
            = [this](uint8_t* buf, size_t len) { Z.OnDecrypt(&Z, buf, static_cast<int>(len), Z.Password()); };
    } else if (wh.EncryptionStrength != esPKStandard) {
        decryptor.Kind = TExtractDecryptor::Aes;
        decryptor.AesContext = &Aes();
    } else {
        decryptor.Kind = TExtractDecryptor::ZipCrypto;
        decryptor.ZipCrypt = &Crypt;
    }
    return decryptor;
}

TExtractAhead::TJob* TExtractRun::TakeAhead(int i)
{
    const TZipHeaderInfo& wh = Z.WorkHeader();
    return Ahead && !wh.IsEncrypted() ? Ahead->Take(AheadEntry(i, wh)) : nullptr;
}

void TExtractRun::PositionForDecoding()
{
    TZipHeaderInfo& wh = Z.WorkHeader();
    // Events may have moved the archive stream since the header was read.
    PositionAtData();
    if (wh.IsEncrypted()) {
        const bool aes = wh.EncryptionStrength != esPKStandard;
        Reader.Skip(aes ? AesSaltLength(wh.EncryptionStrength) + AesVerifierSize : ZipCryptHeaderSize);
    }
}

bool TExtractRun::DecodeByMethod(TExtractInput& input, TExtractOutput& output)
{
    const TZipHeaderInfo& wh = Z.WorkHeader();
    const uint16_t method = wh.ActualMethod();
    const uint64_t size = wh.UncompressedSize();
    TLegacyResult legacy;
    switch (method) {
    case ZipMethodStored:
        return Unstore(input, output) == TDecodeResult::Done;
    case ZipMethodDeflated:
        return InflateStream(input, output) == TDecodeResult::Done;
    case kMethodShrunk:
        legacy = Unshrink(input, output, size);
        break;
    case kMethodReduced1:
    case kMethodReduced2:
    case kMethodReduced3:
    case kMethodReduced4:
        legacy = Unreduce(input, output, size, method - kMethodShrunk);
        break;
    case kMethodImploded:
        legacy = Explode(input, output, size, Remaining, wh.GeneralFlags);
        break;
    default:
        Z.ShowEngineMessage(emUnknownMethod, "Unknown Compression Method", MB_OK, "Zip Error");
        return true;
    }
    if (legacy == TLegacyResult::OutOfMemory)
        Z.ShowEngineMessage(emInflateOutOfMemory, "*** inflate out of memory ***", MB_OK, "Error");
    return legacy == TLegacyResult::Done;
}

bool TExtractRun::AesCodeMatches(TExtractInput& input)
{
    // Every encrypted byte counts for the code, also those a decoder left unread.
    uint8_t scrap[ExtractBlockSize];
    while (input.Fill(scrap, sizeof scrap) > 0) { }
    uint8_t stored[AesCodeSize];
    uint8_t computed[AesCodeSize];
    Reader.ReadExact(stored, sizeof stored);
    AesEndEntry(computed, Aes());
    return AesCodesEqual(stored, computed);
}

TExtractRun::TDecoded TExtractRun::Decode(TExtractSink& sink, TExtractAhead::TJob* ahead)
{
    if (!ahead)
        PositionForDecoding();
    const TExtractDecryptor decryptor = ChooseDecryptor();
    const uint64_t size = Z.WorkHeader().UncompressedSize();
    TExtractInput input(Reader, Remaining, decryptor);
    TExtractOutput output(sink, size);
    output.Progress = [this, size](uint64_t written, size_t block) {
        BytesDone += block;
        if (Z.OnFilePercentDone)
            Z.OnFilePercentDone(&Z, PercentDone(written, size));
        if (Z.OnTotalPercentDone)
            Z.OnTotalPercentDone(
                &Z, PercentDone(BytesDone, TotalBytes > 0 ? static_cast<uint64_t>(TotalBytes) : 0));
    };

    TDecoded d;
    try {
        d.Complete = ahead ? Ahead->Replay(*ahead, output, Reader.BlockPoint) == TDecodeResult::Done
                           : DecodeByMethod(input, output);
    } catch (const EBiggerThanUncompressed&) {
        d.Complete = false;
        d.TooLong = true;
    } catch (const ECantWriteUCF&) {
        // A link target that does not fit is no link this system can make; a file that
        // cannot be written stops the extraction.
        if (!dynamic_cast<TMemorySink*>(&sink))
            throw;
        d.Complete = false;
        d.TooLong = true;
    }
    if (auto* file = dynamic_cast<TFileSink*>(&sink))
        file->Flush();
    if (decryptor.Kind == TExtractDecryptor::Aes)
        d.CodeOk = AesCodeMatches(input);
    d.Crc = output.Crc();
    d.Written = output.Written();
    return d;
}

bool TExtractRun::Judge(const TDecoded& d)
{
    const TZipHeaderInfo& wh = Z.WorkHeader();
    TvmDeCompressEx::TEntryCheck& check = Z.FLastEntryCheck;
    check.Declared = wh.UncompressedSize();
    check.Produced = d.Written;
    check.Crc = d.Crc;
    // A decoder that stopped early is judged by what it wrote: the CRC (when one is stored)
    // and the size must both agree. Data running past the declared size always fails.
    const bool crcOk = wh.Crc32 == 0 || d.Crc == wh.Crc32;
    if (d.TooLong)
        check.Fault = TvmDeCompressEx::efTooLong;
    else if (!crcOk && !d.Complete)
        check.Fault = TvmDeCompressEx::efDamaged;
    else if (d.Written != check.Declared)
        check.Fault = TvmDeCompressEx::efSizeMismatch;
    else if (!crcOk)
        check.Fault = TvmDeCompressEx::efCrc;
    else if (!d.CodeOk)
        check.Fault = TvmDeCompressEx::efAuthCode;
    else
        check.Fault = TvmDeCompressEx::efNone;
    return check.Fault == TvmDeCompressEx::efNone;
}

bool TExtractRun::PlaceOutput(int i, const std::string& fname, TOutputPlace& place, TPendingFile& pending,
    TReadyFile& ready, const TMemorySink* link)
{
    const TZipHeaderInfo& wh = Z.WorkHeader();
    bool placed;
    if (link) {
        const std::string& target = link->Data();
        time_t t;
        placed = Target.LinkStaysInside(fname, target)
            && place.PlaceSymlink(target, EntryModificationTime(wh, ExactTime, t) ? t : -1);
    } else {
        // Time and mode go to the new file itself, before it has a name anyone could swap.
        // A worker's file may have them already, set the same way.
        const int fd = ready.Holds() ? ready.Fd() : pending.Fd();
        const bool stamped = ready.Holds() && ready.Stamped();
        if (!stamped)
            StampModificationTime(fd, wh, ExactTime);
        if (Z.RetainAttributes() && !(stamped && AheadModes))
            ApplyEntryAttributes(fd, wh.ExternalAttributes, wh.VersionMadeBy);
        if (Z.FlushFilesOnClose())
            ::fsync(fd);
        placed = ready.Holds() ? ready.Commit(place.Folder(), place.Name(), Z.FlushFilesOnClose())
                               : pending.Commit(place.Name());
        ready.Close();
        pending.Discard();
    }
    if (!placed)
        Skipping(srCreateError, fname, i);
    return placed;
}

void TExtractRun::Rejected(int i, const TDecoded& d)
{
    const TZipHeaderInfo& wh = Z.WorkHeader();
    if (wh.IsEncrypted()) {
        if (Z.OnBadPassword) {
            std::string answer = Z.Password();
            Z.OnBadPassword(&Z, i, answer);
            if (answer != Z.Password()) {
                Z.SetPassword(answer);
                Retry = true;
            }
        }
        if (!Retry)
            Skipping(srBadPassword, wh.Path(), i);
    } else if (Z.OnBadCRC) {
        Z.OnBadCRC(&Z, d.Crc, wh.Crc32, i);
    }
}

std::optional<int64_t> TExtractRun::FolderExactTime()
{
    const TZipHeaderInfo& wh = Z.WorkHeader();
    TStream* in = Z.ArchiveStream();
    if (in == nullptr || Z.NumberOfDisks() > 1)
        return std::nullopt;
    uint8_t local[ZipLocalHeaderSize];
    in->Seek(static_cast<int64_t>(wh.LocalHeaderOffset()), soBeginning);
    if (in->Read(local, sizeof local) != sizeof local || Le32(local) != ZipLocalHeaderSignature)
        return std::nullopt;
    std::vector<uint8_t> extra(Le16(local + 28));
    in->Seek(Le16(local + 26), soCurrent);
    int64_t mtime;
    if (extra.empty()
        || in->Read(extra.data(), static_cast<int64_t>(extra.size())) != static_cast<int64_t>(extra.size())
        || !FindExtendedMtime(extra.data(), extra.size(), mtime))
        return std::nullopt;
    return mtime;
}

void TExtractRun::ApplyFolderAttributes()
{
    // Innermost folders first, so that a folder without write permission is closed last.
    for (auto it = FolderAttributes.rbegin(); it != FolderAttributes.rend(); ++it)
        Target.ApplyFolderAttributes(it->path, it->attributes, it->versionMadeBy, it->applyMode, it->mtime);
    FolderAttributes.clear();
}
