// Extraction of chosen entries: choosing, output paths, password checks, overwrite
// decisions, decoding through the input and output stages, CRC and authentication checks,
// dates and attributes.
#include "engine/vmDeCompressEx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "engine/vmExtractPaths.h"
#include "engine/vmExtractStages.h"
#include "engine/vmLegacyDecoders.h"
#include "engine/vmWildcard.h"
#include "engine/vmZipAES.h"
#include "engine/vmZipCrypt.h"
#include "platform/core/AppFolders.h"
#include "platform/core/FileAttributes.h"
#include "platform/core/FileTimes.h"
#include "platform/core/MessageHooks.h"

namespace {

// A symbolic link's stored target is its data; longer ones cannot be made anyway.
constexpr size_t kMaxLinkTarget = 4096;

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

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

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsUnixSymlink(const TZipHeaderInfo& h)
{
    return (h.VersionMadeBy >> 8) == 3 && ((h.ExternalAttributes >> 16) & 0170000) == 0120000;
}

// Closes a descriptor however ExtractOne is left.
class TOutputFile {
public:
    ~TOutputFile() { Close(); }
    int fd = -1;
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

void FlushQuietly(TFileSink* sink)
{
    if (!sink)
        return;
    try {
        sink->Flush();
    } catch (...) {
    }
}

// Keeps a flag of the component for the duration of a call.
template <class T> class TRestore {
public:
    TRestore(T& ref, T value)
        : FRef(ref)
        , FOld(ref)
    {
        ref = value;
    }
    ~TRestore() { FRef = FOld; }

private:
    T& FRef;
    T FOld;
};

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
    void ChooseEntries();
    void ExtractOne(int i);
    // Seeks to the local header of the work header, reads it and stands at the entry data.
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

    struct TFolderAttributes {
        std::string path;
        uint32_t attributes;
        uint16_t versionMadeBy;
    };
    // Folder attributes wait for the end: a read-only folder must first receive its files.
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
            for (int i = 0; i < Z.EntryCount(); ++i) {
                if (!Z.EntryHeader(i)->MatchFlag)
                    continue;
                do
                    ExtractOne(i);
                while (Retry);
            }
        }
    } catch (...) {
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

void TExtractRun::PositionAtData()
{
    TZipHeaderInfo& wh = Z.WorkHeader();
    if (Z.NumberOfDisks() > 1 && static_cast<int>(wh.DiskStart()) != Z.CurrentDisk())
        Z.OpenDisk(static_cast<int>(wh.DiskStart()) + 1);
    Z.ArchiveStream()->Seek(static_cast<int64_t>(wh.LocalHeaderOffset()), soBeginning);
    uint8_t local[ZipLocalHeaderSize];
    Reader.ReadExact(local, sizeof local);
    Reader.Skip(static_cast<uint64_t>(Le16(local + 26)) + Le16(local + 28));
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
        return Z.ShowEngineMessage(196, "Replace existing file " + Z.EntryName(i) + "?",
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
    const bool testOnly = Z.TestOnly();
    const std::string folder
        = ExtractFolderFor(Z.DestDir(), wh.Directory(), Z.RecreateDirs(), Z.RelativePathList());

    if (wh.FileName().empty()) {
        if (!testOnly && Z.RecreateDirs()) {
            Target.ForceFolder(folder);
            std::string rel;
            if (Z.RetainAttributes() && Target.Below(folder, rel) && !rel.empty())
                FolderAttributes.push_back({ folder, wh.ExternalAttributes, wh.VersionMadeBy });
        }
        ++Count;
        return;
    }

    // The local header is read first, as its fields say where the data begins.
    PositionAtData();

    // A stored name may hold separators of the other kind and must not climb out.
    const std::vector<std::string> nameParts = SafePathComponents(wh.FileName());
    std::string fname = folder;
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
        return;

    // A stored name made only of "..", "." or separators names no file.
    if (fname.empty() || fname.back() == '/') {
        Skipping(srCreateError, fname, i);
        SkipBookkeeping();
        return;
    }
    if (!testOnly) {
        const size_t slash = fname.find_last_of('/');
        if (slash != std::string::npos && slash > 0)
            Target.ForceFolder(fname.substr(0, slash));
    }

    const bool encrypted = wh.IsEncrypted();
    const bool aes = encrypted && wh.EncryptionStrength != esPKStandard;
    Remaining = wh.CompressedSize();
    if (encrypted && !CheckPassword(i))
        return;

    const bool link = IsUnixSymlink(wh);
    struct stat existing;
    bool exists = !testOnly && Target.Stat(fname, existing);
    if (exists && Z.OverwriteMode() != Always) {
        if (!DecideOverwrite(i, fname)) {
            Skipping(srNoOverwrite, fname, i);
            SkipBookkeeping();
            return;
        }
        exists = Target.Stat(fname, existing);
    }

    TOutputFile out;
    if (!testOnly && !link) {
        // A link in the way is replaced, never written through.
        if (exists && S_ISLNK(existing.st_mode))
            Target.Remove(fname);
        // The read-only attribute guards the file even from a user allowed to write it.
        bool readOnly = exists && S_ISREG(existing.st_mode) && (existing.st_mode & S_IWUSR) == 0;
        if (readOnly && Z.ReplaceReadOnly()) {
            Target.AddOwnerWrite(fname);
            readOnly = false;
        }
        if (!readOnly)
            out.fd = Target.CreateFile(fname);
        if (out.fd < 0 && !readOnly && errno == EACCES && Z.ReplaceReadOnly() && Target.AddOwnerWrite(fname))
            out.fd = Target.CreateFile(fname);
        if (out.fd < 0) {
            Skipping(srCreateError, fname, i);
            SkipBookkeeping();
            return;
        }
    }

    // Events may have moved the archive stream since the header was read.
    PositionAtData();
    if (encrypted)
        Reader.Skip(aes ? AesSaltLength(wh.EncryptionStrength) + AesVerifierSize : ZipCryptHeaderSize);

    TExtractDecryptor decryptor;
    const uint16_t method = wh.ActualMethod();
    if (encrypted) {
        if (Z.OnDecrypt && method != ZipMethodStored) {
            decryptor.Kind = TExtractDecryptor::Custom;
            decryptor.Decrypt = [this](uint8_t* buf, size_t len) {
                Z.OnDecrypt(&Z, buf, static_cast<int>(len), Z.Password());
            };
        } else if (aes) {
            decryptor.Kind = TExtractDecryptor::Aes;
            decryptor.AesContext = &Aes();
        } else {
            decryptor.Kind = TExtractDecryptor::ZipCrypto;
            decryptor.ZipCrypt = &Crypt;
        }
    }

    std::unique_ptr<TExtractSink> sink;
    TFileSink* fileSink = nullptr;
    TMemorySink* linkSink = nullptr;
    if (link) {
        sink = std::make_unique<TMemorySink>(kMaxLinkTarget);
        linkSink = static_cast<TMemorySink*>(sink.get());
    } else if (testOnly) {
        sink = std::make_unique<TNullSink>();
    } else {
        sink = std::make_unique<TFileSink>(out.fd);
        fileSink = static_cast<TFileSink*>(sink.get());
    }

    const uint64_t size = wh.UncompressedSize();
    TExtractInput input(Reader, Remaining, decryptor);
    TExtractOutput output(*sink, size);
    output.Progress = [this, size](uint64_t written, size_t block) {
        BytesDone += block;
        if (Z.OnFilePercentDone)
            Z.OnFilePercentDone(&Z, PercentDone(written, size));
        if (Z.OnTotalPercentDone)
            Z.OnTotalPercentDone(
                &Z, PercentDone(BytesDone, TotalBytes > 0 ? static_cast<uint64_t>(TotalBytes) : 0));
    };

    bool decoded = true;
    bool oversize = false;
    try {
        switch (method) {
        case 0:
            Unstore(input, output);
            break;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6: {
            TLegacyResult r;
            if (method == 1)
                r = Unshrink(input, output, size);
            else if (method == 6)
                r = Explode(input, output, size, Remaining, wh.GeneralFlags);
            else
                r = Unreduce(input, output, size, method - 1);
            if (r == TLegacyResult::OutOfMemory)
                Z.ShowEngineMessage(193, "*** inflate out of memory ***", MB_OK, "Error");
            decoded = r == TLegacyResult::Done;
            break;
        }
        case 8:
            decoded = Inflate(input, output) == TDecodeResult::Done;
            break;
        default:
            Z.ShowEngineMessage(197, "Unknown Compression Method", MB_OK, "Zip Error");
            break;
        }
    } catch (const EBiggerThanUncompressed&) {
        decoded = false;
        oversize = true;
    } catch (const ECantWriteUCF&) {
        if (!link) {
            FlushQuietly(fileSink);
            throw;
        }
        // A link target that does not fit is no link this system can make.
        decoded = false;
        oversize = true;
    } catch (...) {
        // The part written so far stays on disk as it is.
        FlushQuietly(fileSink);
        throw;
    }
    if (fileSink)
        fileSink->Flush();

    bool codeOk = true;
    if (aes && decryptor.Kind != TExtractDecryptor::Custom) {
        // Every encrypted byte counts for the code, also those a decoder left unread.
        uint8_t scrap[ExtractBlockSize];
        while (input.Fill(scrap, sizeof scrap) > 0) { }
        uint8_t stored[AesCodeSize];
        uint8_t computed[AesCodeSize];
        Reader.ReadExact(stored, sizeof stored);
        AesEndEntry(computed, Aes());
        codeOk = AesCodesEqual(stored, computed);
    }

    if (out.fd >= 0) {
        if (decoded) {
            time_t t;
            if (DosDateTimeToUnix(SanitizeDosDateTime(wh.DosDateTime), t)) {
                const struct timespec times[2] = { { 0, UTIME_OMIT }, { t, 0 } };
                ::futimens(out.fd, times);
            }
        }
        if (Z.FlushFilesOnClose())
            ::fsync(out.fd);
        out.Close();
        if (decoded && Z.RetainAttributes())
            ApplyEntryAttributes(fname, wh.ExternalAttributes, wh.VersionMadeBy);
    }

    const uint32_t crc = output.Crc();
    // A decoder that stopped early is judged by what it wrote: the CRC (when one is stored)
    // and the size must both agree. Data running past the declared size always fails.
    const bool accepted
        = !oversize && (wh.Crc32 == 0 || crc == wh.Crc32) && codeOk && output.Written() == size;
    bool written = accepted;
    if (accepted && link && !testOnly) {
        const std::string& target = linkSink->Data();
        written = Target.LinkStaysInside(fname, target);
        if (written) {
            if (Target.Stat(fname, existing) && !S_ISDIR(existing.st_mode))
                Target.Remove(fname);
            written = Target.CreateSymlink(fname, target);
        }
        if (written) {
            time_t t;
            if (DosDateTimeToUnix(SanitizeDosDateTime(wh.DosDateTime), t)) {
                const struct timespec times[2] = { { 0, UTIME_OMIT }, { t, 0 } };
                ::utimensat(AT_FDCWD, fname.c_str(), times, AT_SYMLINK_NOFOLLOW);
            }
        } else {
            Skipping(srCreateError, fname, i);
            return;
        }
    }

    if (accepted) {
        if (Z.OnEndUnZip)
            Z.OnEndUnZip(&Z, i, fname);
        ++Count;
        return;
    }
    if (encrypted) {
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
        Z.OnBadCRC(&Z, crc, wh.Crc32, i);
    }
    if (!testOnly && !link)
        Target.Remove(fname);
}

void TExtractRun::ApplyFolderAttributes()
{
    // Innermost folders first, so that a folder without write permission is closed last.
    for (auto it = FolderAttributes.rbegin(); it != FolderAttributes.rend(); ++it)
        ApplyEntryAttributes(it->path, it->attributes, it->versionMadeBy);
    FolderAttributes.clear();
}
