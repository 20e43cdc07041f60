// The ZIP records as the engine reads and writes them: one entry's local and central
// headers (TZipHeaderInfo) and the end of central directory with its Zip64 companions
// (TEndCentral). Reading never trusts a stored length; writing throws the stream's errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Streams.h"

// Record signatures, compared and written as little-endian 32-bit values.
constexpr uint32_t ZipLocalHeaderSignature = 0x04034B50;
constexpr uint32_t ZipCentralHeaderSignature = 0x02014B50;
constexpr uint32_t ZipEndCentralSignature = 0x06054B50;
constexpr uint32_t Zip64EndCentralSignature = 0x06064B50;
constexpr uint32_t Zip64EndLocatorSignature = 0x07064B50;
// First four bytes of a multi-part archive, and of one that ended up on a single part.
constexpr uint32_t ZipSpanSignature = 0x08074B50;
constexpr uint32_t ZipSpanOneDiskSignature = 0x30304B50;

// Fixed record sizes on disk.
constexpr uint32_t ZipLocalHeaderSize = 30;
constexpr uint32_t ZipCentralHeaderSize = 46;
constexpr uint32_t ZipEndCentralSize = 22;
constexpr uint32_t Zip64EndCentralSize = 56;
constexpr uint32_t Zip64EndLocatorSize = 20;
constexpr uint32_t ZipAesExtraSize = 11; // tag and size included
// The end record plus the longest possible archive comment: how far from the end it may lie.
constexpr uint32_t ZipEndSearchWindow = 65535 + ZipEndCentralSize;

// Extra field tags the engine interprets.
constexpr uint16_t Zip64ExtraTag = 0x0001;
constexpr uint16_t UnicodePathExtraTag = 0x7075;
constexpr uint16_t AesExtraTag = 0x9901;
// Extended timestamp (Info-ZIP "UT"): a flags byte, then the times it flags as signed 32-bit
// UTC seconds. The writer stores the modification time only (flags 1).
constexpr uint16_t ExtendedTimeExtraTag = 0x5455;
constexpr uint16_t ExtendedTimeRecordSize = 9; // tag and size included
constexpr uint16_t AesVendorId = 0x4541; // "AE"

// General purpose flag bits.
constexpr uint16_t gpfEncrypted = 0x0001;
constexpr uint16_t gpfDataDescriptor = 0x0008;
// Bits 1 and 2 of a deflated entry: how hard it was packed (none set: normal).
constexpr uint16_t gpfDeflateSpeedMask = 0x0006;
constexpr uint16_t gpfDeflateMaximum = 0x0002;
constexpr uint16_t gpfDeflateFast = 0x0004;
constexpr uint16_t gpfUtf8Name = 0x0800;

constexpr uint16_t ZipMethodStored = 0;
constexpr uint16_t ZipMethodDeflated = 8;
constexpr uint16_t ZipMethodAes = 99;

// Host byte (high byte of version made by) marking a name this program stored as UTF-8.
constexpr uint16_t ZipHostUtf8 = 0x0B00;
// Host byte of an entry made on Unix: the high 16 bits of its external attributes are st_mode.
constexpr uint16_t ZipHostUnix = 0x0300;

// Field markers meaning "the real value is in a Zip64 record".
constexpr uint32_t Zip64Marker32 = 0xFFFFFFFF;
constexpr uint16_t Zip64Marker16 = 0xFFFF;

// How a header stores its name: OEM code page, UTF-8 (flag bit 11), or OEM when the name
// survives the round trip and UTF-8 otherwise.
enum TOEMConvert : uint8_t { oemAlways, oemNever, oemFlexible };

// The values equal the key-strength byte of the AES extra record.
enum TEncryptStrength : uint8_t { esPKStandard = 0, esAES128 = 1, esAES192 = 2, esAES256 = 3 };

// Clamps each part of a DOS date-time into range (hour <= 23, minute and second <= 59,
// year 1980..2099, month 1..12, day 1..31). An in-range value comes back unchanged.
uint32_t SanitizeDosDateTime(uint32_t dosDateTime);

// The extended-timestamp record (tag, size, flags 1, mtime) for a modification time; empty
// when the time does not fit its signed 32 bits.
std::string ExtendedTimeRecord(int64_t mtime);
// The modification time of the first extended-timestamp record among length bytes of extra
// field that flags one and holds it; false when there is none.
bool FindExtendedMtime(const uint8_t* extra, size_t length, int64_t& mtime);

// Zip64 extended information (tag 0x0001), as it lies on disk when every value is present.
struct Zip64ExtraRecord {
    uint16_t Tag = Zip64ExtraTag;
    uint16_t Size = 0;
    uint64_t UncompressedSize = 0;
    uint64_t CompressedSize = 0;
    uint64_t LocalHeaderOffset = 0;
    uint32_t DiskStart = 0;
};

// Unicode path record (tag 0x7075); the UTF-8 path itself goes into the header's names.
struct UnicodePathExtraRecord {
    uint16_t Tag = UnicodePathExtraTag;
    uint16_t Size = 0;
    uint8_t Version = 0;
    uint32_t NameCrc32 = 0;
};

// AES record (tag 0x9901): 11 bytes on disk.
struct AesExtraRecord {
    uint16_t Tag = AesExtraTag;
    uint16_t Size = 7;
    uint16_t VendorVersion = 1;
    uint16_t VendorId = AesVendorId;
    uint8_t Strength = 0;
    uint16_t Method = 0;
};

// Called when a central record runs off the end of its part: returns the next part's stream
// (owned by the caller) or nullptr when there is none. May throw to cancel.
using TNextDiskFunc = std::function<TStream*()>;

// A record that only some entries carry, kept on the heap so that the others pay one pointer
// for it (a directory may hold millions of entries). Used like std::optional; a copy copies
// the record.
template <class T> class TBoxed {
public:
    TBoxed() = default;
    TBoxed(const TBoxed& o)
        : FValue(o.FValue ? std::make_unique<T>(*o.FValue) : nullptr)
    {
    }
    TBoxed(TBoxed&&) noexcept = default;
    TBoxed& operator=(const TBoxed& o)
    {
        if (this != &o)
            FValue = o.FValue ? std::make_unique<T>(*o.FValue) : nullptr;
        return *this;
    }
    TBoxed& operator=(TBoxed&&) noexcept = default;
    TBoxed& operator=(const T& value)
    {
        FValue = std::make_unique<T>(value);
        return *this;
    }
    explicit operator bool() const { return FValue != nullptr; }
    bool has_value() const { return FValue != nullptr; }
    T& operator*() { return *FValue; }
    const T& operator*() const { return *FValue; }
    T* operator->() { return FValue.get(); }
    const T* operator->() const { return FValue.get(); }
    T& emplace()
    {
        FValue = std::make_unique<T>();
        return *FValue;
    }
    void reset() { FValue.reset(); }

private:
    std::unique_ptr<T> FValue;
};

// Characters on the heap, NUL-terminated (a name never holds a NUL: one read from an archive
// has it replaced), so that a copy needs no length beside the pointer.
class TCharBlock {
public:
    TCharBlock() = default;
    explicit TCharBlock(std::string_view text);
    TCharBlock(const TCharBlock& o)
        : TCharBlock(o.View())
    {
    }
    TCharBlock(TCharBlock&&) noexcept = default;
    TCharBlock& operator=(const TCharBlock& o)
    {
        if (this != &o)
            *this = TCharBlock(o.View());
        return *this;
    }
    TCharBlock& operator=(TCharBlock&&) noexcept = default;
    const char* Data() const { return FData ? FData.get() : ""; }

private:
    std::string_view View() const { return FData ? std::string_view(FData.get()) : std::string_view(); }
    std::unique_ptr<char[]> FData;
};

// One archive entry. Paths in memory are UTF-8 with "/" separators; Directory is empty or
// ends in "/". Plain fields mirror the headers; Zip64 values are reached via the accessors.
//
// A directory keeps one of these per entry, so they are kept small: records and texts that
// most entries lack live on the heap behind one pointer each, the path in one block, the
// small fields as bits. One costs 112 bytes plus its path (which is cut at 65535 bytes).
class TZipHeaderInfo {
public:
    TZipHeaderInfo() { Clear(); }
    ~TZipHeaderInfo() = default;
    TZipHeaderInfo(const TZipHeaderInfo&) = default;
    TZipHeaderInfo& operator=(const TZipHeaderInfo&) = default;

    // Defaults of a new header: made by 45, needs 20, deflated, CRC 0xFFFFFFFF, internal
    // attributes 1, external 0x20 (archive), oemNever, no names, comment or extra records.
    void Clear();

    // Copies the stored fields, names, Zip64 and AES records, a loaded comment and the
    // MatchFlag/EntryState/Selected marks. OemConvert, KeepVersionMadeBy, the Source* fields,
    // HeldExtra and the Unicode path record stay as they are.
    void Assign(const TZipHeaderInfo& source);
    void AssignTo(TZipHeaderInfo& target) const { target.Assign(*this); }

    // Reads one central record at the stream position. On success the stream stands at the
    // start of the record's extra field (the caller skips extra field and comment); on
    // failure (no signature, stream ends inside the fixed part or the name) the position is
    // restored and the header is unchanged. A record cut short at the end of a part is
    // continued on the stream nextDisk returns, which then replaces stream.
    bool ReadCentral(TStream*& stream, const TNextDiskFunc& nextDisk = {});
    // Reads one local header; on success the stream stands just after the name.
    bool ReadLocal(TStream& stream);
    // Interprets the Zip64, Unicode path and AES records among length bytes of extra field
    // at the stream position (fewer when the stream ends first). When storedNameCrc is given,
    // a Unicode path whose CRC differs from it is not applied. Leaves the stream after the
    // bytes read.
    void ParseExtraFields(TStream& stream, uint16_t length, std::optional<uint32_t> storedNameCrc = {});
    void ParseExtraFields(const uint8_t* data, size_t length, std::optional<uint32_t> storedNameCrc = {});

    // Writes the central record. Extra records other than Zip64 and AES are copied from
    // HeldExtra when it holds any, else from the entry's old central extra field in source
    // (may be null for a new entry).
    void WriteCentral(TStream& target, TStream* source);
    // Reads the SourceExtraLength bytes of the old central extra field at the stream position
    // and keeps its records other than Zip64 and AES in HeldExtra, for a rewrite at a time
    // when the stream that holds them is no longer open (a part of a multi-part archive).
    void HoldSourceExtra(TStream& stream);
    // Writes the local header at the target position and records that position as
    // LocalHeaderOffset. The caller writes any old local extra bytes (LocalExtraLength) after it.
    void WriteLocal(TStream& target);

    // Data size of the Zip64 extra record the central or local header needs (0: none).
    uint16_t Zip64DataLength(bool central) const;
    void WriteZip64Extra(TStream& stream, bool central) const;

    // path (UTF-8) in, stored bytes out. True: stored in the OEM code page; false: the caller
    // stores UTF-8 (flag bit 11 and host byte 0x0B have been set).
    bool EncodeStoredName(std::string& path);
    // Stored bytes in. True: converted from OEM to UTF-8; false: the bytes are UTF-8.
    bool DecodeStoredName(std::string& stored) const;
    // The path stored bytes read as under this header's flags and mode ("/" separators).
    std::string DecodedPath(std::string stored) const;
    // Bytes written as the name instead of the encoded path, flags and version left as they
    // are: a kept entry goes back under the very name bytes it came with. Empty: encode.
    void SetStoredNameBytes(std::string_view bytes);

    // Values that may live in the Zip64 record. Setters move a value to Zip64 when it does
    // not fit (>= 0xFFFFFFFF, or a disk above 0xFFFE).
    uint64_t CompressedSize() const;
    void SetCompressedSize(uint64_t value);
    uint64_t UncompressedSize() const;
    void SetUncompressedSize(uint64_t value);
    uint64_t LocalHeaderOffset() const;
    void SetLocalHeaderOffset(uint64_t value);
    uint32_t DiskStart() const;
    void SetDiskStart(uint32_t value);

    bool IsEncrypted() const
    {
        return (GeneralFlags & gpfEncrypted) != 0 || CompressionMethod == ZipMethodAes;
    }
    bool HasDataDescriptor() const { return (GeneralFlags & gpfDataDescriptor) != 0; }
    uint16_t ActualMethod() const;
    uint32_t LocalRecordSize() const { return ZipLocalHeaderSize + StoredNameLength + LocalExtraLength; }
    uint32_t CentralRecordSize() const
    {
        return ZipCentralHeaderSize + StoredNameLength + CentralExtraLength + CommentLength;
    }

    // The name part, the folder part (empty or ending in "/") and both, as copies or as
    // views that stay valid until the path is changed.
    std::string FileName() const { return std::string(FileNameView()); }
    std::string Directory() const { return std::string(DirectoryView()); }
    std::string Path() const { return std::string(PathView()); }
    std::string_view FileNameView() const { return PathView().substr(FNameStart); }
    std::string_view DirectoryView() const { return PathView().substr(0, FNameStart); }
    std::string_view PathView() const { return std::string_view(FPath.Data(), FPathLength); }
    void SetFileName(std::string_view value);
    // Adds the trailing "/" when missing.
    void SetDirectory(std::string_view value);
    // Splits at the last "/".
    void SetPath(std::string_view path);
    const std::string& Comment() const { return FTexts ? FTexts->Comment : EmptyText(); }
    // Sets CommentLength; a text beyond 65535 bytes is cut at a character boundary.
    void SetComment(std::string_view value);
    // The old central extra records kept for a rewrite (see HoldSourceExtra).
    const std::string& HeldExtra() const { return FTexts ? FTexts->HeldExtra : EmptyText(); }
    void SetHeldExtra(std::string_view value);

    uint64_t CentralPosition;
    uint64_t SourceExtraPosition;
    TBoxed<Zip64ExtraRecord> Zip64Record;
    TBoxed<AesExtraRecord> AesRecord;
    TBoxed<UnicodePathExtraRecord> UnicodePathRecord;
    uint32_t DosDateTime;
    uint32_t Crc32;
    uint32_t PackedSize32;
    uint32_t UnpackedSize32;
    uint32_t ExternalAttributes;
    uint32_t LocalOffset32;
    uint16_t VersionMadeBy;
    uint16_t VersionNeeded;
    uint16_t GeneralFlags;
    uint16_t CompressionMethod;
    uint16_t StoredNameLength;
    uint16_t CentralExtraLength;
    uint16_t LocalExtraLength;
    uint16_t CommentLength;
    uint16_t DiskStart16;
    uint16_t InternalAttributes;
    uint16_t SourceExtraLength;
    uint16_t SourceZip64Length;
    uint8_t EntryState;
    TEncryptStrength EncryptionStrength;
    TOEMConvert OemConvert;
    bool MatchFlag : 1;
    bool Selected : 1;
    // A copied entry keeps the version made by of its source: its host byte says how the
    // external attributes are to be read, so storing the name as UTF-8 must not replace it.
    bool KeepVersionMadeBy : 1;

private:
    // Beside the small fields above, so that the header has no holes.
    uint16_t FPathLength = 0;
    uint16_t FNameStart = 0;

    // From a read header: the fields local and central headers share, from "version needed"
    // on, and the state every read starts from.
    void TakeCommonFields(const uint8_t* fields);
    // Sets the name from its stored bytes; returns their CRC when an extra field follows
    // (its Unicode path must name these bytes to apply).
    std::optional<uint32_t> TakeStoredName(std::string&& stored, uint16_t extraLength);
    // An AES entry read with method 99 shows its real method and its strength.
    void TakeAesMethod();
    // The reverse before writing: an AES strength is written as method 99 with the real
    // method in the AES record. True when the header carries that record.
    bool GiveAesMethod();
    void UpdateStoredNameLength();
    // directory + name as the path (cut at 65535 bytes on a character boundary).
    void SetPathParts(std::string_view directory, std::string_view name);
    std::string EncodedPath();
    void AppendZip64Extra(std::string& out, bool central) const;
    void SetNameFromStored(std::string&& stored);
    bool ParseFixedCentral(const uint8_t* rec);

    static const std::string& EmptyText();
    // The texts few entries have.
    struct TTexts {
        std::string Comment;
        std::string HeldExtra;
        std::string StoredName;
    };
    TTexts& Texts();
    void DropEmptyTexts();

    TBoxed<TTexts> FTexts;
    TCharBlock FPath;
};

// The 22-byte end of central directory record as on disk.
struct TEocdRecord {
    uint32_t Signature = ZipEndCentralSignature;
    uint16_t ThisDisk = 0;
    uint16_t StartDisk = 0;
    uint16_t EntriesThisDisk = 0;
    uint16_t TotalEntries = 0;
    uint32_t CentralSize = 0;
    uint32_t CentralOffset = 0;
    uint16_t CommentLength = 0;
};

// The 56-byte Zip64 end of central directory record.
struct TZip64EndRecord {
    uint32_t Signature = Zip64EndCentralSignature;
    uint64_t RecordSize = 44;
    uint16_t VersionMadeBy = 45;
    uint16_t VersionNeeded = 45;
    uint32_t ThisDisk = 0;
    uint32_t StartDisk = 0;
    uint64_t EntriesThisDisk = 0;
    uint64_t TotalEntries = 0;
    uint64_t CentralSize = 0;
    uint64_t CentralOffset = 0;
};

// The 20-byte Zip64 end of central directory locator.
struct TZip64Locator {
    uint32_t Signature = Zip64EndLocatorSignature;
    uint32_t Zip64EndDisk = 0;
    uint64_t Zip64EndOffset = 0;
    uint32_t TotalDisks = 1;
};

// The end of central directory, its Zip64 record and locator, and the archive comment.
class TEndCentral {
public:
    TEndCentral() { Clear(); }
    virtual ~TEndCentral() = default;
    TEndCentral(const TEndCentral&) = default;
    TEndCentral& operator=(const TEndCentral&) = default;

    // Signature set, every other field, the comment, its position and Modified zero, no
    // Zip64 records.
    void Clear();
    // Copies the 22-byte record, a loaded comment and CommentPosition; not the Zip64 records.
    virtual void Assign(const TEndCentral& source);
    virtual void AssignTo(TEndCentral& target) const { target.Assign(*this); }

    // Finds the last end record in the final 65557 bytes and, when a locator precedes it,
    // reads the Zip64 end record it points to. An empty stream is an archive without entries;
    // 1 to 21 bytes, no signature, or a locator pointing outside the stream give false.
    // Comment and Modified are left alone (the comment is read later from CommentPosition).
    // A copy of an end record inside the real record's comment is skipped.
    bool FindInStream(TStream& stream);
    // Writes the Zip64 end record and locator when a field needs them, then the end record
    // and the comment.
    void WriteToStream(TStream& stream);

    uint32_t ThisDisk() const;
    void SetThisDisk(uint32_t value);
    uint32_t CentralStartDisk() const;
    void SetCentralStartDisk(uint32_t value);
    uint32_t EntriesThisDisk() const;
    void SetEntriesThisDisk(uint32_t value);
    uint64_t TotalEntries() const;
    void SetTotalEntries(uint64_t value);
    uint64_t CentralSize() const;
    void SetCentralSize(uint64_t value);
    uint64_t CentralOffset() const;
    void SetCentralOffset(uint64_t value);
    uint32_t TotalDisks() const { return Zip64Locator ? Zip64Locator->TotalDisks : 0; }

private:
    static int64_t PreferEnclosingEndRecord(const std::vector<uint8_t>& buf, int64_t base, int64_t i);

public:
    const std::string& Comment() const { return FComment; }
    // Sets the comment length; a text beyond 65535 bytes is cut at a character boundary.
    // Does not set Modified.
    void SetComment(std::string_view value);
    bool HasComment() const { return EocdRecord.CommentLength != 0; }
    uint32_t RecordSize() const { return ZipEndCentralSize + EocdRecord.CommentLength; }

    TEocdRecord EocdRecord;
    uint64_t CommentPosition;
    bool Modified;
    std::optional<TZip64EndRecord> Zip64End;
    std::optional<TZip64Locator> Zip64Locator;

private:
    std::string FComment;
};
