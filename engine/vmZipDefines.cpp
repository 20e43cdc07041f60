/*
 * Reads and writes ZIP central and local headers and the end-of-central-directory records. Reading
 * takes a header's fixed fields first, then its stored name, decoded from OEM or repaired as
 * UTF-8, then walks the extra field. There a Zip64 record supplies values for fields at their
 * all-ones marker, a Unicode path record may replace the name, and an AES record yields the real
 * method and strength. Writing reverses this: the name is encoded, the AES method restored, Zip64
 * and AES records made afresh and other records copied. TEndCentral finds the end record in the
 * file's tail, with any Zip64 locator and record, and writes them back.
 */
#include "engine/vmZipDefines.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <zlib.h>

#include "engine/vmByteOrder.h"
#include "engine/vmZipExceptions.h"
#include "platform/core/AsciiText.h"
#include "platform/core/CodePage.h"

namespace {

// Reads a stored name of n bytes; false when the stream ends first.
bool ReadStoredName(TStream& stream, uint16_t n, std::string& name)
{
    // The string is sized first so ReadUpTo writes straight into it, and a zero-length name needs
    // no read.
    name.assign(n, '\0');
    return n == 0 || ReadUpTo(stream, name.data(), n) == n;
}

bool IsAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

// Names and comments must be valid UTF-8 in memory; a broken sequence becomes U+FFFD, as
// the system's UTF-8 decoder does.
void MakeValidUtf8(std::string& s)
{
    // Valid text, the usual case, is left without a copy.
    if (IsValidUtf8(s))
        return;
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size() + 8);
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        auto c = static_cast<uint8_t>(s[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        uint32_t least;
        // The lead byte sets the sequence length, its payload bits and the smallest code point
        // that length may carry, so overlong forms fail the check below.
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, least = 0x10000;
        } else {
            // A stray continuation byte or a lead byte of 0xF8 or above is replaced alone, and
            // only that byte is consumed.
            out += kReplacement;
            ++i;
            continue;
        }
        size_t k = 1;
        // Collects continuation bytes until the sequence is complete, the text ends or a
        // non-continuation byte appears.
        while (k < len && i + k < n && (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80) {
            cp = cp << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
            ++k;
        }
        // Example: C0 80 decodes to 0, below least 0x80, so it becomes one U+FFFD and i moves by
        // 2. E2 82 followed by 'A' stops at k = 2 and gives one U+FFFD, and 'A' is then copied as
        // it is. Surrogates and values above 0x10FFFF are replaced the same way.
        if (k == len && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF))
            out.append(s, i, len);
        else
            out += kReplacement;
        // All bytes read into a broken sequence are consumed together, so one damaged sequence
        // yields one replacement.
        i += k;
    }
    s = std::move(out);
}

// A stored name in memory: "\\" separates like "/", and a NUL byte, which would end the name
// for every system call, becomes "_". Listing, matching, deleting and extracting then all see
// the name the file system gets.
void TakeNameSeparators(std::string& name)
{
    for (char& c : name) {
        if (c == '\\')
            c = '/';
        else if (c == '\0')
            c = '_';
    }
}

// Cuts a text to the 16-bit length field without splitting a UTF-8 sequence.
std::string_view CutTo16Bit(std::string_view v)
{
    if (v.size() <= 0xFFFF)
        return v;
    size_t n = 0xFFFF;
    // v[n] is the first byte that would be dropped; while it is a continuation byte, the cut moves
    // back toward the start of its sequence. Example: a three-byte sequence starting at 0xFFFE has
    // its second byte at 0xFFFF, so n becomes 0xFFFE and the whole sequence is dropped.
    while (n > 0 && (static_cast<uint8_t>(v[n]) & 0xC0) == 0x80)
        --n;
    return v.substr(0, n);
}

uint32_t CrcOf(std::string_view bytes)
{
    // The finished checksum of the raw stored bytes, compared with the CRC a Unicode path record
    // carries.
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

TEncryptStrength StrengthFromByte(uint8_t b)
{
    // Any other byte, including one from a damaged record, falls back to esPKStandard.
    switch (b) {
    case esAES128:
        return esAES128;
    case esAES192:
        return esAES192;
    case esAES256:
        return esAES256;
    default:
        return esPKStandard;
    }
}

void AppendAesRecord(std::string& out, AesExtraRecord& r, TEncryptStrength strength)
{
    // The strength written comes from the header's EncryptionStrength, not from what was read. The
    // data length 7 covers vendor version (2), vendor id (2), strength (1) and method (2).
    r.Strength = strength;
    AppendLe16(out, AesExtraTag);
    AppendLe16(out, 7);
    AppendLe16(out, r.VendorVersion);
    AppendLe16(out, r.VendorId);
    AppendLe8(out, r.Strength);
    AppendLe16(out, r.Method);
}

// A record field that holds its value when it fits, else its all-ones marker with the value
// in a Zip64 record (created when needed). A record that exists gets every value, so that it
// agrees with the field.
template <typename Field, typename Box, typename Record, typename Value>
void SetMarked(Field& field, Box& record, Value Record::*member, uint64_t value)
{
    // Example for a 32-bit field: 0x1'0000'0000 is stored as 0xFFFFFFFF with the value in a new
    // record. 0xFFFFFFFF itself also counts as wide, since in the field alone it would read as the
    // marker.
    constexpr Field marker = std::numeric_limits<Field>::max();
    const bool wide = value >= marker;
    field = wide ? marker : static_cast<Field>(value);
    if (wide && !record)
        record.emplace();
    // A record that already exists is kept in step even for values that fit.
    if (record)
        (*record).*member = static_cast<Value>(value);
}

// The value a marked field stands for: the Zip64 record's when the field holds the marker and
// the record exists, else the field.
template <typename Field, typename Box, typename Record, typename Value>
uint64_t GetMarked(Field field, const Box& record, Value Record::*member)
{
    // A field at the marker without a record comes back as the marker value itself.
    return field == std::numeric_limits<Field>::max() && record ? static_cast<uint64_t>((*record).*member)
                                                                : field;
}

// Appends the records of an extra field other than Zip64 and AES (which a writer makes
// afresh) to out, as long as out stays within 65535 - reserved bytes. A damaged tail ends
// the walk.
void AppendForeignRecords(std::string& out, const uint8_t* d, size_t n, size_t reserved)
{
    size_t off = 0;
    // Each record is 4 header bytes plus its data length. A record skipped for its tag or for lack
    // of room does not stop the walk; only one that runs past n does.
    while (off + 4 <= n) {
        const uint16_t tag = GetLe16(d + off);
        const size_t recSize = 4u + GetLe16(d + off + 2);
        if (recSize > n - off)
            break;
        if (tag != Zip64ExtraTag && tag != AesExtraTag && out.size() + recSize + reserved <= 0xFFFF)
            out.append(reinterpret_cast<const char*>(d + off), recSize);
        off += recSize;
    }
}

// Small extra fields (nearly all of them) are parsed without a heap allocation.
class TExtraBuffer {
public:
    explicit TExtraBuffer(size_t size)
    {
        // Fields up to 512 bytes use the inline array; longer ones get a heap block that FData
        // then points to.
        if (size > sizeof FSmall) {
            FBig = std::make_unique<uint8_t[]>(size);
            FData = FBig.get();
        }
    }
    uint8_t* Data() { return FData; }

private:
    uint8_t FSmall[512];
    std::unique_ptr<uint8_t[]> FBig;
    uint8_t* FData = FSmall;
};

} // namespace

// A directory holds one header per entry: a bigger one costs a million-entry archive
// another 16 bytes an entry (the heap hands out blocks in steps of 16).
static_assert(sizeof(TZipHeaderInfo) <= 120, "TZipHeaderInfo grew: keep rare fields behind a TBoxed");

TCharBlock::TCharBlock(std::string_view text)
{
    if (text.empty())
        return;
    // An empty text allocates nothing; otherwise the copy gets a terminating NUL.
    FData = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(FData.get(), text.data(), text.size());
    FData[text.size()] = '\0';
}

std::string ExtendedTimeRecord(int64_t mtime)
{
    std::string out;
    // A time outside the signed 32-bit range cannot be stored and yields an empty string, so no
    // record is written.
    if (mtime < INT32_MIN || mtime > INT32_MAX)
        return out;
    AppendLe16(out, ExtendedTimeExtraTag);
    AppendLe16(out, ExtendedTimeRecordSize - 4);
    // Flag bit 0: only the modification time follows.
    out += '\x01';
    AppendLe32(out, static_cast<uint32_t>(static_cast<int32_t>(mtime)));
    return out;
}

bool FindExtendedMtime(const uint8_t* d, size_t n, int64_t& mtime)
{
    size_t off = 0;
    while (off + 4 <= n) {
        const uint16_t tag = GetLe16(d + off);
        const size_t size = GetLe16(d + off + 2);
        // off + 4 <= n holds here, so n - off - 4 cannot wrap. A record that overruns the field
        // ends the search with no time.
        if (size > n - off - 4)
            return false;
        // The modification time comes first when flag bit 0 announces it.
        if (tag == ExtendedTimeExtraTag && size >= 5 && (d[off + 4] & 1) != 0) {
            // The stored value is signed, so times before 1970 come back negative.
            mtime = static_cast<int32_t>(GetLe32(d + off + 5));
            return true;
        }
        off += 4 + size;
    }
    return false;
}

uint32_t SanitizeDosDateTime(uint32_t v)
{
    // DOS layout: seconds in 2-second units in bits 0..4, minutes 5..10, hours 11..15, day 16..20,
    // month 21..24, years since 1980 in 25..31.
    uint32_t hour = (v >> 11) & 0x1F;
    uint32_t minute = (v >> 5) & 0x3F;
    uint32_t seconds = (v & 0x1F) * 2;
    uint32_t year = (v >> 25) & 0x7F; // years since 1980
    uint32_t month = (v >> 21) & 0x0F;
    uint32_t day = (v >> 16) & 0x1F;
    bool clamped = false;
    auto clampMax = [&clamped](uint32_t& x, uint32_t hi) {
        if (x > hi) {
            x = hi;
            clamped = true;
        }
    };
    auto clampMin = [&clamped](uint32_t& x, uint32_t lo) {
        if (x < lo) {
            x = lo;
            clamped = true;
        }
    };
    clampMax(hour, 23);
    clampMax(minute, 59);
    clampMax(seconds, 59);
    clampMax(year, 2099 - 1980);
    clampMin(month, 1);
    clampMax(month, 12);
    clampMin(day, 1);
    // A value needing no change is returned bit for bit.
    if (!clamped)
        return v;
    // Example: 0 has month 0 and day 0, both raised to 1, giving 0x00210000, 1 January 1980 at
    // 00:00:00. A seconds field of 31 (62 s) becomes 59 s and is stored as 29.
    return year << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | seconds / 2;
}

// ---------------------------------------------------------------------------------------
// TZipHeaderInfo

void TZipHeaderInfo::Clear()
{
    // Defaults for a new entry: made by 4.5, needs 2.0, deflated, internal bit 0 (text) set, and
    // the DOS archive attribute 0x20.
    VersionMadeBy = 45;
    VersionNeeded = 20;
    GeneralFlags = 0;
    CompressionMethod = ZipMethodDeflated;
    DosDateTime = 0;
    Crc32 = 0xFFFFFFFF;
    PackedSize32 = 0;
    UnpackedSize32 = 0;
    StoredNameLength = 0;
    CentralExtraLength = 0;
    LocalExtraLength = 0;
    CommentLength = 0;
    DiskStart16 = 0;
    InternalAttributes = 1;
    ExternalAttributes = 0x20;
    LocalOffset32 = 0;
    CentralPosition = 0;
    FPath = TCharBlock();
    FPathLength = 0;
    FNameStart = 0;
    FTexts.reset();
    Zip64Record.reset();
    AesRecord.reset();
    UnicodePathRecord.reset();
    EncryptionStrength = esPKStandard;
    MatchFlag = false;
    EntryState = 0;
    Selected = false;
    OemConvert = oemNever;
    SourceExtraPosition = 0;
    SourceExtraLength = 0;
    SourceZip64Length = 0;
    KeepVersionMadeBy = false;
}

void TZipHeaderInfo::Assign(const TZipHeaderInfo& s)
{
    if (&s == this)
        return;
    VersionMadeBy = s.VersionMadeBy;
    VersionNeeded = s.VersionNeeded;
    GeneralFlags = s.GeneralFlags;
    CompressionMethod = s.CompressionMethod;
    DosDateTime = s.DosDateTime;
    Crc32 = s.Crc32;
    StoredNameLength = s.StoredNameLength;
    CentralExtraLength = s.CentralExtraLength;
    LocalExtraLength = s.LocalExtraLength;
    InternalAttributes = s.InternalAttributes;
    ExternalAttributes = s.ExternalAttributes;
    CentralPosition = s.CentralPosition;
    EncryptionStrength = s.EncryptionStrength;
    // The records are taken before the sizes below, so the setters find them and fill them. A
    // record s lacks leaves this header's own record as it was.
    if (s.Zip64Record)
        Zip64Record = s.Zip64Record;
    if (s.AesRecord)
        AesRecord = s.AesRecord;
    // The setters derive the 32-bit fields and their markers from the full values.
    SetCompressedSize(s.CompressedSize());
    SetUncompressedSize(s.UncompressedSize());
    SetLocalHeaderOffset(s.LocalHeaderOffset());
    SetDiskStart(s.DiskStart());
    FPath = s.FPath;
    FPathLength = s.FPathLength;
    FNameStart = s.FNameStart;
    CommentLength = s.CommentLength;
    // A comment is copied only when one was loaded.
    if (s.CommentLength != 0 && !s.Comment().empty()) {
        Texts().Comment = s.Comment();
    } else if (FTexts) {
        FTexts->Comment.clear(); // a stale text must not be written under the new length
        DropEmptyTexts();
    }
    MatchFlag = s.MatchFlag;
    EntryState = s.EntryState;
    Selected = s.Selected;
}

uint64_t TZipHeaderInfo::CompressedSize() const
{
    return GetMarked(PackedSize32, Zip64Record, &Zip64ExtraRecord::CompressedSize);
}

void TZipHeaderInfo::SetCompressedSize(uint64_t value)
{
    SetMarked(PackedSize32, Zip64Record, &Zip64ExtraRecord::CompressedSize, value);
}

uint64_t TZipHeaderInfo::UncompressedSize() const
{
    return GetMarked(UnpackedSize32, Zip64Record, &Zip64ExtraRecord::UncompressedSize);
}

void TZipHeaderInfo::SetUncompressedSize(uint64_t value)
{
    SetMarked(UnpackedSize32, Zip64Record, &Zip64ExtraRecord::UncompressedSize, value);
}

uint64_t TZipHeaderInfo::LocalHeaderOffset() const
{
    return GetMarked(LocalOffset32, Zip64Record, &Zip64ExtraRecord::LocalHeaderOffset);
}

void TZipHeaderInfo::SetLocalHeaderOffset(uint64_t value)
{
    SetMarked(LocalOffset32, Zip64Record, &Zip64ExtraRecord::LocalHeaderOffset, value);
}

uint32_t TZipHeaderInfo::DiskStart() const
{
    return static_cast<uint32_t>(GetMarked(DiskStart16, Zip64Record, &Zip64ExtraRecord::DiskStart));
}

void TZipHeaderInfo::SetDiskStart(uint32_t value)
{
    SetMarked(DiskStart16, Zip64Record, &Zip64ExtraRecord::DiskStart, value);
}

uint16_t TZipHeaderInfo::ActualMethod() const
{
    // While the AES method is in place, the method the data was compressed with is the one in the
    // AES record.
    return CompressionMethod == ZipMethodAes && AesRecord ? AesRecord->Method : CompressionMethod;
}

void TZipHeaderInfo::UpdateStoredNameLength()
{
    StoredNameLength = FPathLength;
}

const std::string& TZipHeaderInfo::EmptyText()
{
    static const std::string empty;
    return empty;
}

TZipHeaderInfo::TTexts& TZipHeaderInfo::Texts()
{
    // The box is created on first use; most headers never need one.
    return FTexts ? *FTexts : FTexts.emplace();
}

void TZipHeaderInfo::DropEmptyTexts()
{
    // Freed once all three texts are empty, so a header without texts carries no heap block.
    if (FTexts && FTexts->Comment.empty() && FTexts->HeldExtra.empty() && FTexts->StoredName.empty())
        FTexts.reset();
}

void TZipHeaderInfo::SetPathParts(std::string_view directory, std::string_view name)
{
    std::string path;
    path.reserve(directory.size() + name.size());
    path.append(directory).append(name);
    const std::string_view kept = CutTo16Bit(path);
    // Example: directory "a/" and name "b.txt" give path "a/b.txt", FNameStart 2 and FPathLength
    // 7. When the 16-bit cut reaches into the directory, FNameStart is limited to the kept length
    // so it never points past the path.
    FNameStart = static_cast<uint16_t>(std::min(directory.size(), kept.size()));
    FPathLength = static_cast<uint16_t>(kept.size());
    FPath = TCharBlock(kept);
    UpdateStoredNameLength();
}

void TZipHeaderInfo::SetFileName(std::string_view value)
{
    // The directory is copied out first because DirectoryView looks into FPath, which SetPathParts
    // replaces.
    const std::string directory(DirectoryView());
    SetPathParts(directory, value);
}

void TZipHeaderInfo::SetDirectory(std::string_view value)
{
    std::string directory(value);
    // "docs" becomes "docs/"; an empty directory stays empty and leaves the name at the root.
    if (!directory.empty() && directory.back() != '/')
        directory.push_back('/');
    const std::string name(FileNameView());
    SetPathParts(directory, name);
}

void TZipHeaderInfo::SetPath(std::string_view path)
{
    // Splits at the last slash. "a/b/c.txt" gives "a/b/" and "c.txt", "a/" gives "a/" and an empty
    // name, and a path without a slash is all name.
    const size_t k = path.rfind('/');
    if (k == std::string_view::npos)
        SetPathParts({}, path);
    else
        SetPathParts(path.substr(0, k + 1), path.substr(k + 1));
}

void TZipHeaderInfo::SetComment(std::string_view value)
{
    const std::string_view text = CutTo16Bit(value);
    // The length is set even without a text box, so an empty comment allocates nothing.
    CommentLength = static_cast<uint16_t>(text.size());
    if (text.empty() && !FTexts)
        return;
    Texts().Comment.assign(text);
    DropEmptyTexts();
}

void TZipHeaderInfo::SetHeldExtra(std::string_view value)
{
    if (value.empty() && !FTexts)
        return;
    Texts().HeldExtra.assign(value);
    DropEmptyTexts();
}

bool TZipHeaderInfo::EncodeStoredName(std::string& path)
{
    // Returns true when the name is stored in the OEM code page. oemAlways converts any non-ASCII
    // name. oemFlexible keeps ASCII names and converts others only when converting back gives the
    // same text up to case. oemNever, or a failed round trip, stores UTF-8.
    bool oem = false;
    if (OemConvert == oemAlways) {
        if (!IsAscii(path))
            path = AnsiToOem(path);
        oem = true;
    } else if (OemConvert == oemFlexible) {
        if (IsAscii(path)) {
            oem = true;
        } else {
            std::string o = AnsiToOem(path);
            if (EqualsIgnoreCase(OemToAnsi(o), path)) {
                path = std::move(o);
                oem = true;
            }
        }
    }
    if (oem) {
        // A header read as UTF-8 must not keep claiming UTF-8 once its name is stored as OEM.
        GeneralFlags &= static_cast<uint16_t>(~gpfUtf8Name);
        if ((VersionMadeBy & 0xFF00) == ZipHostUtf8 && !KeepVersionMadeBy)
            VersionMadeBy &= 0x00FF;
        return true;
    }
    // A UTF-8 name gets flag bit 11 and, unless the made-by value must be kept, the UTF-8 host
    // byte.
    if (!KeepVersionMadeBy)
        VersionMadeBy = static_cast<uint16_t>((VersionMadeBy & 0x00FF) | ZipHostUtf8);
    GeneralFlags |= gpfUtf8Name;
    return false;
}

bool TZipHeaderInfo::DecodeStoredName(std::string& stored) const
{
    // False means the bytes are to be read as UTF-8: either the UTF-8 flag is set, OEM decoding is
    // off, or under oemFlexible the made-by host is UTF-8.
    if ((GeneralFlags & gpfUtf8Name) != 0 || OemConvert == oemNever)
        return false;
    if (OemConvert == oemFlexible && (VersionMadeBy & ZipHostUtf8) == ZipHostUtf8)
        return false;
    if (IsAscii(stored))
        return true; // every OEM code page agrees with ASCII
    // Many tools store UTF-8 without flag bit 11; such bytes are almost never sensible OEM.
    bool multiByte = false;
    // Only valid text with at least one multi-byte sequence counts as UTF-8 here; other non-ASCII
    // bytes go on to the OEM check.
    if (IsValidUtf8(stored, &multiByte) && multiByte)
        return false;
    std::string ansi = OemToAnsi(stored);
    // Bytes that do not survive OEM to ANSI and back, up to case, are left to be repaired as
    // UTF-8.
    if (!EqualsIgnoreCase(AnsiToOem(ansi), stored))
        return false;
    stored = std::move(ansi);
    return true;
}

std::string TZipHeaderInfo::DecodedPath(std::string stored) const
{
    // Decodes the same way as SetNameFromStored, but returns the text instead of setting the path.
    if (!DecodeStoredName(stored))
        MakeValidUtf8(stored);
    TakeNameSeparators(stored);
    return stored;
}

void TZipHeaderInfo::SetStoredNameBytes(std::string_view bytes)
{
    // Keeps the raw bytes so EncodedPath writes them back unchanged.
    if (bytes.empty() && !FTexts)
        return;
    Texts().StoredName.assign(bytes);
    DropEmptyTexts();
}

void TZipHeaderInfo::SetNameFromStored(std::string&& name)
{
    if (!DecodeStoredName(name))
        MakeValidUtf8(name);
    TakeNameSeparators(name);
    SetPath(name);
}

void TZipHeaderInfo::ParseExtraFields(TStream& stream, uint16_t length, std::optional<uint32_t> storedNameCrc)
{
    if (length == 0)
        return;
    TExtraBuffer buffer(length);
    int64_t got = ReadUpTo(stream, buffer.Data(), length);
    // A short read parses only the bytes that arrived.
    ParseExtraFields(buffer.Data(), static_cast<size_t>(got), storedNameCrc);
}

void TZipHeaderInfo::ParseExtraFields(
    const uint8_t* data, size_t length, std::optional<uint32_t> storedNameCrc)
{
    size_t off = 0;
    while (off + 4 <= length) {
        const uint16_t tag = GetLe16(data + off);
        const uint16_t size = GetLe16(data + off + 2);
        // off + 4 <= length holds here, so the subtraction cannot wrap.
        if (size > length - off - 4)
            break; // a record that overruns the field ends the walk
        const uint8_t* d = data + off + 4;
        switch (tag) {
        case Zip64ExtraTag: {
            // size + 4 can reach 65539, so the recorded length is capped at 0xFFFF.
            SourceZip64Length = static_cast<uint16_t>(std::min<uint32_t>(size + 4u, 0xFFFF));
            Zip64ExtraRecord& z = Zip64Record ? *Zip64Record : Zip64Record.emplace();
            z.Size = size;
            // Values are present only for marked fields, in this order; a short record
            // simply ends early.
            size_t q = 0;
            auto take64 = [&](uint64_t& dst) {
                if (q + 8 > size)
                    return false;
                dst = GetLe64(d + q);
                q += 8;
                return true;
            };
            bool more = true;
            // Example: with only PackedSize32 and LocalOffset32 marked, bytes 0..7 are the
            // compressed size and 8..15 the offset. This needs the 32-bit fields read before the
            // extra field.
            if (UnpackedSize32 == Zip64Marker32)
                more = take64(z.UncompressedSize);
            if (more && PackedSize32 == Zip64Marker32)
                more = take64(z.CompressedSize);
            if (more && LocalOffset32 == Zip64Marker32)
                more = take64(z.LocalHeaderOffset);
            // The disk number is 4 bytes, so it has its own bounds check.
            if (more && DiskStart16 == Zip64Marker16 && q + 4 <= size)
                z.DiskStart = GetLe32(d + q);
            break;
        }
        case UnicodePathExtraTag:
            if (size >= 5) {
                // Layout: version byte, CRC-32 of the stored name (4 bytes), then the UTF-8 path,
                // so 5 bytes is the smallest record.
                UnicodePathRecord = UnicodePathExtraRecord { tag, size, d[0], GetLe32(d + 1) };
                // A path whose CRC no longer matches the stored name belongs to an older name.
                bool current = !storedNameCrc || *storedNameCrc == UnicodePathRecord->NameCrc32;
                // Only version 1 with a non-empty path replaces the name. A missing storedNameCrc
                // accepts any record.
                if (d[0] == 1 && size > 5 && current) {
                    std::string path(reinterpret_cast<const char*>(d + 5), size - 5u);
                    MakeValidUtf8(path);
                    TakeNameSeparators(path);
                    SetPath(path);
                }
            }
            break;
        case AesExtraTag:
            if (size >= 7)
                AesRecord = AesExtraRecord { tag, size, GetLe16(d), GetLe16(d + 2), d[4], GetLe16(d + 5) };
            break;
        default:
            break;
        }
        off += 4u + size;
    }
}

bool TZipHeaderInfo::ReadCentral(TStream*& stream, const TNextDiskFunc& nextDisk)
{
    uint8_t rec[ZipCentralHeaderSize];
    // restore is where reading began in whichever part the stream now refers to. p stays the
    // record's position in the first part and becomes CentralPosition.
    int64_t restore = stream->Position();
    const int64_t p = restore;
    int64_t got = ReadUpTo(*stream, rec, ZipCentralHeaderSize);
    if (got < ZipCentralHeaderSize && nextDisk) {
        // A record cut at the end of a part: what was read must look like its beginning.
        uint8_t sig[4] = { 0x50, 0x4B, 0x01, 0x02 };
        // memcmp runs over min(got, 4) bytes. With nothing read it compares zero bytes and
        // matches, so the next part is asked for; with "PK" read only those two bytes must match.
        if (std::memcmp(rec, sig, static_cast<size_t>(std::min<int64_t>(got, 4))) == 0) {
            // The caller's pointer moves to the next part even when the record then fails.
            if (TStream* next = nextDisk()) {
                stream = next;
                restore = stream->Position();
                got += ReadUpTo(*stream, rec + got, ZipCentralHeaderSize - got);
            }
        }
    }
    // A failed read or a wrong signature leaves the header as it was and puts the position back.
    if (got != ZipCentralHeaderSize || GetLe32(rec) != ZipCentralHeaderSignature) {
        stream->SetPosition(restore);
        return false;
    }
    std::string name;
    // The name is read before any field is taken, so a truncated name also leaves the header
    // untouched.
    if (!ReadStoredName(*stream, GetLe16(rec + 28), name)) {
        stream->SetPosition(restore);
        return false;
    }

    VersionMadeBy = GetLe16(rec + 4);
    // Version needed through uncompressed size share one layout in both header kinds.
    // TakeCommonFields also drops the previous entry's records and texts.
    TakeCommonFields(rec + 6);
    CentralExtraLength = GetLe16(rec + 30);
    CommentLength = GetLe16(rec + 32);
    DiskStart16 = GetLe16(rec + 34);
    InternalAttributes = GetLe16(rec + 36);
    ExternalAttributes = GetLe32(rec + 38);
    LocalOffset32 = GetLe32(rec + 42);
    CentralPosition = static_cast<uint64_t>(p);
    // The name is set before the extra field is parsed, so a current Unicode path record can
    // replace it.
    const std::optional<uint32_t> nameCrc = TakeStoredName(std::move(name), CentralExtraLength);

    if (CentralExtraLength != 0) {
        // The position lets WriteCentral copy foreign records from the source later. The stream is
        // put back there, so it ends at the start of the extra field.
        SourceExtraPosition = static_cast<uint64_t>(stream->Position());
        SourceExtraLength = CentralExtraLength;
        ParseExtraFields(*stream, CentralExtraLength, nameCrc);
        stream->SetPosition(static_cast<int64_t>(SourceExtraPosition));
    }
    // Must follow ParseExtraFields, which supplies the AES record.
    TakeAesMethod();
    return true;
}

bool TZipHeaderInfo::ReadLocal(TStream& stream)
{
    uint8_t rec[ZipLocalHeaderSize];
    const int64_t p = stream.Position();
    if (ReadUpTo(stream, rec, ZipLocalHeaderSize) != ZipLocalHeaderSize
        || GetLe32(rec) != ZipLocalHeaderSignature) {
        stream.SetPosition(p);
        return false;
    }
    std::string name;
    if (!ReadStoredName(stream, GetLe16(rec + 26), name)) {
        stream.SetPosition(p);
        return false;
    }

    // A local header has no made-by, comment, disk or attribute fields, so they are zeroed.
    VersionMadeBy = 0;
    TakeCommonFields(rec + 4);
    LocalExtraLength = GetLe16(rec + 28);
    CentralExtraLength = 0;
    CommentLength = 0;
    DiskStart16 = 0;
    InternalAttributes = 0;
    ExternalAttributes = 0;
    LocalOffset32 = 0; // a local Zip64 record holds no offset for this header to take
    CentralPosition = 0;
    const std::optional<uint32_t> nameCrc = TakeStoredName(std::move(name), LocalExtraLength);

    if (LocalExtraLength != 0) {
        const int64_t extraStart = stream.Position();
        ParseExtraFields(stream, LocalExtraLength, nameCrc);
        // The stream is left at the start of the extra field, as in ReadCentral.
        stream.SetPosition(extraStart);
    }
    // Set after parsing, so an offset of 0xFFFFFFFF or more creates the Zip64 record.
    SetLocalHeaderOffset(static_cast<uint64_t>(p));
    // Entries found only by scanning local headers must still be decryptable.
    TakeAesMethod();
    return true;
}

void TZipHeaderInfo::TakeCommonFields(const uint8_t* f)
{
    VersionNeeded = GetLe16(f);
    GeneralFlags = GetLe16(f + 2);
    CompressionMethod = GetLe16(f + 4);
    DosDateTime = SanitizeDosDateTime(GetLe32(f + 6));
    Crc32 = GetLe32(f + 10);
    PackedSize32 = GetLe32(f + 14);
    UnpackedSize32 = GetLe32(f + 18);
    Zip64Record.reset();
    AesRecord.reset();
    UnicodePathRecord.reset();
    EncryptionStrength = esPKStandard;
    SourceExtraPosition = 0;
    SourceExtraLength = 0;
    SourceZip64Length = 0;
    FTexts.reset();
    MatchFlag = false;
    Selected = false;
}

std::optional<uint32_t> TZipHeaderInfo::TakeStoredName(std::string&& name, uint16_t extraLength)
{
    std::optional<uint32_t> crc;
    // The CRC is taken only when an extra field exists, since only a Unicode path record uses it.
    // It covers the raw stored bytes before decoding.
    if (extraLength != 0)
        crc = CrcOf(name);
    SetNameFromStored(std::move(name));
    return crc;
}

void TZipHeaderInfo::TakeAesMethod()
{
    // Swaps the AES method for the real one and records the strength; without an AES record the
    // method stays as read.
    if (CompressionMethod == ZipMethodAes && AesRecord) {
        EncryptionStrength = StrengthFromByte(AesRecord->Strength);
        CompressionMethod = AesRecord->Method;
    }
}

bool TZipHeaderInfo::GiveAesMethod()
{
    // The reverse of TakeAesMethod before writing. A second call finds the AES method in place and
    // changes nothing. The result tells whether an AES record must be written.
    if (CompressionMethod != ZipMethodAes && IsEncrypted() && EncryptionStrength != esPKStandard) {
        if (!AesRecord)
            AesRecord.emplace();
        AesRecord->Method = CompressionMethod;
        CompressionMethod = ZipMethodAes;
    }
    return CompressionMethod == ZipMethodAes && AesRecord;
}

uint16_t TZipHeaderInfo::Zip64DataLength(bool central) const
{
    uint16_t n = 0;
    // 8 bytes for each marked size and offset, 4 for a marked disk. A local record with a marked
    // uncompressed size carries both sizes (16 bytes), since WriteLocal then marks the compressed
    // field too. Example: central, only the offset marked: 8.
    if (UnpackedSize32 == Zip64Marker32)
        n += 8;
    if (PackedSize32 == Zip64Marker32 || (!central && UnpackedSize32 == Zip64Marker32))
        n += 8;
    if (LocalOffset32 == Zip64Marker32)
        n += 8;
    if (DiskStart16 == Zip64Marker16)
        n += 4;
    return n;
}

void TZipHeaderInfo::AppendZip64Extra(std::string& out, bool central) const
{
    AppendLe16(out, Zip64ExtraTag);
    AppendLe16(out, Zip64DataLength(central));
    if (UnpackedSize32 == Zip64Marker32)
        AppendLe64(out, UncompressedSize());
    // In the local case with only the uncompressed size marked, the compressed size written is the
    // 32-bit field widened.
    if (PackedSize32 == Zip64Marker32)
        AppendLe64(out, CompressedSize());
    else if (!central && UnpackedSize32 == Zip64Marker32)
        AppendLe64(out, PackedSize32);
    if (LocalOffset32 == Zip64Marker32)
        AppendLe64(out, LocalHeaderOffset());
    if (DiskStart16 == Zip64Marker16)
        AppendLe32(out, DiskStart());
}

void TZipHeaderInfo::WriteZip64Extra(TStream& stream, bool central) const
{
    std::string out;
    AppendZip64Extra(out, central);
    stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

std::string TZipHeaderInfo::EncodedPath()
{
    // An empty path stores no name bytes.
    if (FPathLength == 0) {
        StoredNameLength = 0;
        return {};
    }
    // Held stored bytes are written as they were, so a name that was not changed round-trips byte
    // for byte.
    if (FTexts && !FTexts->StoredName.empty()) {
        StoredNameLength = static_cast<uint16_t>(FTexts->StoredName.size());
        return FTexts->StoredName;
    }
    std::string path = Path();
    EncodeStoredName(path); // false: the UTF-8 text is stored as it is
    // The encoded form can differ in length from the path, so the 16-bit limit is checked after
    // encoding.
    if (path.size() > 0xFFFF)
        throw EKestrelException("File name too long: " + Path());
    StoredNameLength = static_cast<uint16_t>(path.size());
    return path;
}

void TZipHeaderInfo::WriteLocal(TStream& target)
{
    const std::string name = EncodedPath();
    // The header's offset is where it is about to be written. Setting it before Zip64DataLength
    // lets a large offset be counted.
    SetLocalHeaderOffset(static_cast<uint64_t>(target.Position()));
    const uint16_t z = Zip64DataLength(false);
    VersionNeeded = z > 0 ? 45 : 20;
    const bool aes = GiveAesMethod();
    // The length counts LocalExtraLength bytes besides the Zip64 and AES records appended here.
    // Above 65535 the header cannot be written.
    const size_t extra = LocalExtraLength + (z > 0 ? z + 4u : 0u) + (aes ? ZipAesExtraSize : 0u);
    if (extra > 0xFFFF)
        throw EKestrelException("Extra field too long: " + Path());

    std::string out;
    out.reserve(ZipLocalHeaderSize + name.size() + extra);
    AppendLe32(out, ZipLocalHeaderSignature);
    AppendLe16(out, VersionNeeded);
    AppendLe16(out, GeneralFlags);
    AppendLe16(out, CompressionMethod);
    AppendLe32(out, DosDateTime);
    AppendLe32(out, Crc32);
    // With a marked uncompressed size both size fields hold the marker, and both sizes go in the
    // Zip64 record.
    AppendLe32(out, UnpackedSize32 == Zip64Marker32 ? Zip64Marker32 : PackedSize32);
    AppendLe32(out, UnpackedSize32);
    AppendLe16(out, static_cast<uint16_t>(name.size()));
    AppendLe16(out, static_cast<uint16_t>(extra));
    out += name;
    if (z > 0)
        AppendZip64Extra(out, false);
    if (aes)
        AppendAesRecord(out, *AesRecord, EncryptionStrength);
    target.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

void TZipHeaderInfo::HoldSourceExtra(TStream& stream)
{
    // Any earlier held extra is dropped first, also when the source has none.
    SetHeldExtra({});
    if (SourceExtraLength == 0)
        return;
    // Reads from the stream's current position. Records are held with no room reserved;
    // WriteCentral cuts them again once its own records' size is known.
    TExtraBuffer buffer(SourceExtraLength);
    const auto got = static_cast<size_t>(ReadUpTo(stream, buffer.Data(), SourceExtraLength));
    std::string held;
    AppendForeignRecords(held, buffer.Data(), got, 0);
    SetHeldExtra(held);
}

void TZipHeaderInfo::WriteCentral(TStream& target, TStream* source)
{
    const std::string name = EncodedPath();
    const uint16_t z = Zip64DataLength(true);
    const bool aes = GiveAesMethod();
    // Version 5.1 for AES, 4.5 for Zip64, else 2.0. This is set after GiveAesMethod, so the method
    // is already final.
    VersionNeeded = CompressionMethod == ZipMethodAes ? 51 : z > 0 ? 45 : 20;
    const size_t own = (z > 0 ? z + 4u : 0u) + (aes ? ZipAesExtraSize : 0u);

    // Other tools' extra records survive a rewrite; Zip64 and AES are made afresh. A record
    // that no longer fits the 16-bit length is dropped rather than corrupting the header.
    std::string kept;
    const std::string& held = HeldExtra();
    if (!held.empty()) {
        // Held records take precedence over the source. own is reserved so that kept plus own fits
        // 16 bits, which makes the cast to extra exact.
        AppendForeignRecords(kept, reinterpret_cast<const uint8_t*>(held.data()), held.size(), own);
    } else if (SourceExtraLength != 0 && source) {
        TExtraBuffer buffer(SourceExtraLength);
        // The source position is saved and restored, so the caller's reading of the source is not
        // disturbed.
        const int64_t sourcePos = source->Position();
        source->SetPosition(static_cast<int64_t>(SourceExtraPosition));
        const auto got = static_cast<size_t>(ReadUpTo(*source, buffer.Data(), SourceExtraLength));
        source->SetPosition(sourcePos);
        AppendForeignRecords(kept, buffer.Data(), got, own);
    }
    const auto extra = static_cast<uint16_t>(kept.size() + own);
    // A record whose values all fit is dropped, so later reads agree with the header just written.
    if (z == 0)
        Zip64Record.reset();
    // The length field must match the bytes that follow, also for a comment never loaded.
    const std::string& comment = Comment();
    // Example: CommentLength 5 with a 3-byte text writes 3 bytes and a length of 3.
    const auto commentBytes = comment.empty()
        ? uint16_t(0)
        : static_cast<uint16_t>(std::min<size_t>(CommentLength, comment.size()));

    std::string out;
    out.reserve(ZipCentralHeaderSize + name.size() + extra + commentBytes);
    AppendLe32(out, ZipCentralHeaderSignature);
    AppendLe16(out, VersionMadeBy);
    AppendLe16(out, VersionNeeded);
    AppendLe16(out, GeneralFlags);
    AppendLe16(out, CompressionMethod);
    AppendLe32(out, DosDateTime);
    AppendLe32(out, Crc32);
    AppendLe32(out, PackedSize32);
    AppendLe32(out, UnpackedSize32);
    AppendLe16(out, static_cast<uint16_t>(name.size()));
    AppendLe16(out, extra);
    AppendLe16(out, commentBytes);
    AppendLe16(out, DiskStart16);
    AppendLe16(out, InternalAttributes);
    AppendLe32(out, ExternalAttributes);
    AppendLe32(out, LocalOffset32);
    out += name;
    out += kept;
    if (z > 0)
        AppendZip64Extra(out, true);
    if (aes)
        AppendAesRecord(out, *AesRecord, EncryptionStrength);
    out.append(comment, 0, commentBytes);
    target.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
    // Keeps the length just written, so it matches the header on disk.
    CentralExtraLength = extra;
}

// ---------------------------------------------------------------------------------------
// TEndCentral

void TEndCentral::Clear()
{
    EocdRecord = TEocdRecord {};
    FComment.clear();
    CommentPosition = 0;
    Modified = false;
    Zip64End.reset();
    Zip64Locator.reset();
}

void TEndCentral::Assign(const TEndCentral& s)
{
    if (&s == this)
        return;
    EocdRecord = s.EocdRecord;
    // A comment is copied only when one was loaded. The Zip64 records and Modified are left as
    // they were.
    if (s.EocdRecord.CommentLength != 0 && !s.FComment.empty())
        FComment = s.FComment;
    else
        FComment.clear();
    CommentPosition = s.CommentPosition;
}

uint32_t TEndCentral::ThisDisk() const
{
    return static_cast<uint32_t>(GetMarked(EocdRecord.ThisDisk, Zip64End, &TZip64EndRecord::ThisDisk));
}

void TEndCentral::SetThisDisk(uint32_t value)
{
    SetMarked(EocdRecord.ThisDisk, Zip64End, &TZip64EndRecord::ThisDisk, value);
}

uint32_t TEndCentral::CentralStartDisk() const
{
    return static_cast<uint32_t>(GetMarked(EocdRecord.StartDisk, Zip64End, &TZip64EndRecord::StartDisk));
}

void TEndCentral::SetCentralStartDisk(uint32_t value)
{
    SetMarked(EocdRecord.StartDisk, Zip64End, &TZip64EndRecord::StartDisk, value);
}

uint32_t TEndCentral::EntriesThisDisk() const
{
    // The Zip64 count is 64 bits, so it is capped to fit the return type.
    return static_cast<uint32_t>(std::min<uint64_t>(
        GetMarked(EocdRecord.EntriesThisDisk, Zip64End, &TZip64EndRecord::EntriesThisDisk), 0xFFFFFFFF));
}

void TEndCentral::SetEntriesThisDisk(uint32_t value)
{
    SetMarked(EocdRecord.EntriesThisDisk, Zip64End, &TZip64EndRecord::EntriesThisDisk, value);
}

uint64_t TEndCentral::TotalEntries() const
{
    return GetMarked(EocdRecord.TotalEntries, Zip64End, &TZip64EndRecord::TotalEntries);
}

void TEndCentral::SetTotalEntries(uint64_t value)
{
    SetMarked(EocdRecord.TotalEntries, Zip64End, &TZip64EndRecord::TotalEntries, value);
}

uint64_t TEndCentral::CentralSize() const
{
    return GetMarked(EocdRecord.CentralSize, Zip64End, &TZip64EndRecord::CentralSize);
}

void TEndCentral::SetCentralSize(uint64_t value)
{
    SetMarked(EocdRecord.CentralSize, Zip64End, &TZip64EndRecord::CentralSize, value);
}

uint64_t TEndCentral::CentralOffset() const
{
    return GetMarked(EocdRecord.CentralOffset, Zip64End, &TZip64EndRecord::CentralOffset);
}

void TEndCentral::SetCentralOffset(uint64_t value)
{
    SetMarked(EocdRecord.CentralOffset, Zip64End, &TZip64EndRecord::CentralOffset, value);
}

void TEndCentral::SetComment(std::string_view value)
{
    // The record's length follows the cut text.
    FComment.assign(CutTo16Bit(value));
    EocdRecord.CommentLength = static_cast<uint16_t>(FComment.size());
}

namespace {

// True when the end record at buf[j] (archive position base + j) stands right after the
// central directory it describes and its comment runs exactly to the end of the data.
bool IsSelfConsistentEnd(const std::vector<uint8_t>& buf, int64_t base, int64_t j)
{
    const uint8_t* e = &buf[static_cast<size_t>(j)];
    // Zip64-marked values cannot be checked here, so such a candidate is never preferred.
    uint32_t cdSize = GetLe32(e + 12), cdOffset = GetLe32(e + 16);
    if (cdSize == Zip64Marker32 || cdOffset == Zip64Marker32)
        return false;
    // Example: a directory at offset 1000 of size 200 needs this record at archive position 1200,
    // and a comment length that ends exactly at the end of the window.
    return uint64_t(cdOffset) + cdSize == uint64_t(base + j)
        && j + int64_t(ZipEndCentralSize) + GetLe16(e + 20) == int64_t(buf.size());
}

} // namespace

// An archive comment may itself hold a copy of an end record (50 4B 05 06 ...). Taking
// the last signature would then cut the comment short and lose its head on the next
// rewrite. When the last record found is not where its own directory says the end record
// should be, but an earlier one is, and the later one lies inside the earlier one's
// comment, the earlier one is the real end record.
int64_t TEndCentral::PreferEnclosingEndRecord(const std::vector<uint8_t>& buf, int64_t base, int64_t i)
{
    const uint8_t* e = &buf[static_cast<size_t>(i)];
    // The last record is kept when its directory ends exactly where it stands.
    if (uint64_t(GetLe32(e + 16)) + GetLe32(e + 12) == uint64_t(base + i))
        return i;
    for (int64_t j = i - 1; j >= 0; --j) {
        if (buf[static_cast<size_t>(j)] != 0x50
            || GetLe32(&buf[static_cast<size_t>(j)]) != ZipEndCentralSignature)
            continue;
        // A candidate qualifies only when its fixed part ends at or before i, so that i lies in
        // its comment, and only when it passes the full check.
        if (j + int64_t(ZipEndCentralSize) <= i && IsSelfConsistentEnd(buf, base, j))
            return j;
    }
    return i;
}

bool TEndCentral::FindInStream(TStream& stream)
{
    const int64_t size = stream.Size();
    // A nonempty stream too short for an end record is rejected. An empty stream counts as an
    // empty archive.
    if (size < static_cast<int64_t>(ZipEndCentralSize)) {
        if (size != 0)
            return false;
        EocdRecord = TEocdRecord {};
        CommentPosition = 0;
        Zip64End.reset();
        Zip64Locator.reset();
        return true;
    }
    // Only the trailing window is searched. An end record lying further back, behind a longer
    // comment, is not found.
    const int64_t window = std::min<int64_t>(ZipEndSearchWindow, size);
    std::vector<uint8_t> buf(static_cast<size_t>(window));
    stream.SetPosition(size - window);
    if (ReadUpTo(stream, buf.data(), window) != window)
        return false;

    // Scans backwards from the last position where a whole fixed record fits.
    int64_t i = window - ZipEndCentralSize;
    while (i >= 0
        && !(buf[static_cast<size_t>(i)] == 0x50
            && GetLe32(&buf[static_cast<size_t>(i)]) == ZipEndCentralSignature))
        --i;
    if (i < 0)
        return false;
    i = PreferEnclosingEndRecord(buf, size - window, i);
    const uint8_t* e = &buf[static_cast<size_t>(i)];
    TEocdRecord rec;
    rec.ThisDisk = GetLe16(e + 4);
    rec.StartDisk = GetLe16(e + 6);
    rec.EntriesThisDisk = GetLe16(e + 8);
    rec.TotalEntries = GetLe16(e + 10);
    rec.CentralSize = GetLe32(e + 12);
    rec.CentralOffset = GetLe32(e + 16);
    rec.CommentLength = GetLe16(e + 20);

    std::optional<TZip64Locator> locator;
    std::optional<TZip64EndRecord> zip64;
    // A locator counts only when it stands directly before the end record and lies inside the
    // window.
    if (i >= static_cast<int64_t>(Zip64EndLocatorSize)
        && GetLe32(e - Zip64EndLocatorSize) == Zip64EndLocatorSignature) {
        const uint8_t* l = e - Zip64EndLocatorSize;
        locator.emplace();
        locator->Zip64EndDisk = GetLe32(l + 4);
        locator->Zip64EndOffset = GetLe64(l + 8);
        locator->TotalDisks = GetLe32(l + 16);
        // The Zip64 end record must lie wholly inside the stream.
        if (locator->Zip64EndOffset > static_cast<uint64_t>(size - Zip64EndCentralSize))
            return false;
        uint8_t z[Zip64EndCentralSize];
        stream.SetPosition(static_cast<int64_t>(locator->Zip64EndOffset));
        if (ReadUpTo(stream, z, Zip64EndCentralSize) != Zip64EndCentralSize)
            return false;
        zip64.emplace();
        zip64->Signature = GetLe32(z);
        zip64->RecordSize = GetLe64(z + 4);
        zip64->VersionMadeBy = GetLe16(z + 12);
        zip64->VersionNeeded = GetLe16(z + 14);
        zip64->ThisDisk = GetLe32(z + 16);
        zip64->StartDisk = GetLe32(z + 20);
        zip64->EntriesThisDisk = GetLe64(z + 24);
        zip64->TotalEntries = GetLe64(z + 32);
        zip64->CentralSize = GetLe64(z + 40);
        zip64->CentralOffset = GetLe64(z + 48);
    }
    // Nothing is stored until every read has succeeded, so a failed search leaves the previous
    // state in place.
    EocdRecord = rec;
    // The comment is not read here; only its absolute position is kept.
    CommentPosition = static_cast<uint64_t>(size - window + i + ZipEndCentralSize);
    Zip64Locator = locator;
    Zip64End = zip64;
    return true;
}

void TEndCentral::WriteToStream(TStream& stream)
{
    std::string out;
    // An existing Zip64 end record is refreshed from each end-record field that holds a real
    // value. Fields at their marker keep the record's 64-bit value.
    if (Zip64End) {
        TZip64Locator& loc = Zip64Locator ? *Zip64Locator : Zip64Locator.emplace();
        loc.Signature = Zip64EndLocatorSignature;
        // The Zip64 end record is written at the current position, so that is the locator's
        // offset.
        loc.Zip64EndOffset = static_cast<uint64_t>(stream.Position());
        loc.Zip64EndDisk = ThisDisk();
        // Disks are numbered from 0, so the count is this disk's number plus one.
        loc.TotalDisks = ThisDisk() + 1;
        TZip64EndRecord& z = *Zip64End;
        const TEocdRecord& r = EocdRecord;
        bool needed = false;
        auto take = [&needed](auto& dst, auto field, auto marker) {
            if (field == marker)
                needed = true;
            else
                dst = field;
        };
        take(z.ThisDisk, r.ThisDisk, Zip64Marker16);
        take(z.StartDisk, r.StartDisk, Zip64Marker16);
        take(z.EntriesThisDisk, r.EntriesThisDisk, Zip64Marker16);
        take(z.TotalEntries, r.TotalEntries, Zip64Marker16);
        take(z.CentralSize, r.CentralSize, Zip64Marker32);
        take(z.CentralOffset, r.CentralOffset, Zip64Marker32);
        // With no field at its marker the Zip64 records are no longer needed and are dropped.
        if (needed) {
            AppendLe32(out, Zip64EndCentralSignature);
            AppendLe64(out, 44); // the record always ends after the fixed fields
            // The 44 counts the fields after the size: two 2-byte versions, two 4-byte disk
            // numbers and four 8-byte values.
            AppendLe16(out, z.VersionMadeBy);
            AppendLe16(out, z.VersionNeeded);
            AppendLe32(out, z.ThisDisk);
            AppendLe32(out, z.StartDisk);
            AppendLe64(out, z.EntriesThisDisk);
            AppendLe64(out, z.TotalEntries);
            AppendLe64(out, z.CentralSize);
            AppendLe64(out, z.CentralOffset);
            // The locator follows its Zip64 end record directly, and the plain end record follows
            // the locator.
            AppendLe32(out, loc.Signature);
            AppendLe32(out, loc.Zip64EndDisk);
            AppendLe64(out, loc.Zip64EndOffset);
            AppendLe32(out, loc.TotalDisks);
        } else {
            Zip64End.reset();
            Zip64Locator.reset();
        }
    }
    // As in WriteCentral, the length written matches the comment bytes present.
    const auto commentBytes = FComment.empty()
        ? uint16_t(0)
        : static_cast<uint16_t>(std::min<size_t>(EocdRecord.CommentLength, FComment.size()));
    AppendLe32(out, ZipEndCentralSignature);
    AppendLe16(out, EocdRecord.ThisDisk);
    AppendLe16(out, EocdRecord.StartDisk);
    AppendLe16(out, EocdRecord.EntriesThisDisk);
    AppendLe16(out, EocdRecord.TotalEntries);
    AppendLe32(out, EocdRecord.CentralSize);
    AppendLe32(out, EocdRecord.CentralOffset);
    AppendLe16(out, commentBytes);
    out.append(FComment, 0, commentBytes);
    stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}
