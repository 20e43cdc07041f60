// ZIP records: reading hand-made headers, writing and reading back byte for byte, name
// conversion by mode, dates, the end record search, and malformed input.
#include "engine/vmZipDefines.h"
#include "platform/core/CodePage.h"

#include "test_zipdefines_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <zlib.h>

using namespace ztest;

namespace {

// Fixture for the record tests. Each test runs with OEM code page 437, and the helpers turn raw
// bytes into a header and a header back into bytes, so a case can be written as a byte layout and
// compared as a string.
class ZipRecords : public ::testing::Test {
protected:
    // The name cases rely on code page 437 mapping of single bytes: the expectations read 0x81 as
    // ü, 0x84 as ä and 0x82 as é.
    void SetUp() override { SetOemCodePageForTesting(437); }
    // Puts the code page setting back to 0 so the test's choice does not carry into other tests.
    void TearDown() override { SetOemCodePageForTesting(0); }

    // ReadCentral takes the stream pointer by reference and may swap it for a following part, as
    // the split-record test shows. A local pointer is therefore passed, and the caller's stream
    // object itself is never replaced.
    static bool ReadCentralFrom(TZipHeaderInfo& h, TMemoryStream& s)
    {
        TStream* p = &s;
        return h.ReadCentral(p);
    }
    // The conversion mode is set before reading because the stored name is decoded during the
    // read. A failed read is only an EXPECT, so the caller still gets a header back and its own
    // checks report what differs.
    static TZipHeaderInfo ReadCentralBytes(const std::string& bytes, TOEMConvert mode = oemAlways)
    {
        TZipHeaderInfo h;
        h.OemConvert = mode;
        TMemoryStream s = Mem(bytes);
        EXPECT_TRUE(ReadCentralFrom(h, s));
        return h;
    }
    // With a source stream, extra records the engine does not interpret are copied from the source
    // archive. With no source (the default), only the engine's own Zip64 and AES records are
    // written, as the rewrite test shows.
    static std::string CentralBytes(TZipHeaderInfo& h, TStream* source = nullptr)
    {
        TMemoryStream out;
        h.WriteCentral(out, source);
        return Contents(out);
    }
};

// ---------------------------------------------------------------------------------------
// Dates

TEST(ZipDates, SanitizeClampsEachPartAndKeepsValidValues)
{
    // Packs a DOS date and time: year minus 1980 from bit 25, month from bit 21, day from bit 16,
    // hour from bit 11, minute from bit 5, and seconds halved in the low five bits. For example,
    // dos(1980, 1, 1, 0, 0, 0) is 0x00210000.
    auto dos = [](uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s2) {
        return (y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s2;
    };
    struct Case {
        uint32_t in, out;
    } cases[] = {
        { 0x00000000, dos(1980, 1, 1, 0, 0, 0) },
        { dos(2021, 3, 4, 6, 24, 20), dos(2021, 3, 4, 6, 24, 20) },
        { dos(2021, 3, 4, 31, 24, 20), dos(2021, 3, 4, 23, 24, 20) },
        { dos(2021, 3, 4, 6, 63, 20), dos(2021, 3, 4, 6, 59, 20) },
        { dos(2021, 3, 4, 6, 24, 31), dos(2021, 3, 4, 6, 24, 29) }, // 62 s -> 59 s, stored halved
        { dos(2021, 15, 4, 6, 24, 20), dos(2021, 12, 4, 6, 24, 20) },
        { dos(2107, 3, 4, 6, 24, 20), dos(2099, 3, 4, 6, 24, 20) },
        { dos(2021, 2, 31, 6, 24, 20), dos(2021, 2, 31, 6, 24, 20) }, // day beyond the month passes
        { 0xFFFFFFFF, dos(2099, 12, 31, 23, 59, 29) },
    };
    // Each part is clamped on its own: hour to 23, minute to 59, the halved seconds to 29, month
    // to 12 and year to 2099. A zero month and day are raised to 1, so 0 becomes 1980-01-01 and
    // all-ones clamps every part. The day is only kept within 31, not checked against the month.
    for (const auto& c : cases)
        EXPECT_EQ(SanitizeDosDateTime(c.in), c.out) << std::hex << c.in;
}

// ---------------------------------------------------------------------------------------
// Reading central and local headers

TEST_F(ZipRecords, CentralRecordFieldsAndStreamPosition)
{
    // The expectations below show the builder's defaults: method 8, date 0x52643314, CRC
    // 0x12345678, compressed size 100, uncompressed size 200, offset 0x1234 and name
    // "dir/file.txt" (12 bytes).
    RawCentral r;
    r.madeBy = 0x031E;
    r.flags = 0x0002;
    // One extended-timestamp record: a 4-byte record header plus 5 data bytes gives the extra
    // length of 9 checked below.
    r.extra = Rec(0x5455, "\x03\x01\x02\x03\x04");
    r.comment = "hello";
    r.disk = 3;
    r.intAttr = 0;
    r.extAttr = 0x81A40000;
    // Seven filler bytes before the record show that the stored positions are absolute stream
    // offsets and not offsets from the record start.
    const std::string prefix(7, 'x');
    TMemoryStream s = Mem(prefix + r.Bytes() + "trailing");
    s.SetPosition(7);
    TZipHeaderInfo h;
    // Both flags start out true so the test can show that ReadCentral clears them.
    h.Selected = true;
    h.MatchFlag = true;
    ASSERT_TRUE(ReadCentralFrom(h, s));

    // The 46 fixed bytes and the 12 name bytes are consumed. The extra field and the comment are
    // not; SourceExtraPosition remembers where the extra field lies so a later rewrite can copy
    // from it.
    EXPECT_EQ(s.Position(), 7 + 46 + 12); // at the start of the extra field
    EXPECT_EQ(h.CentralPosition, 7u);
    EXPECT_EQ(h.SourceExtraPosition, 7u + 46 + 12);
    EXPECT_EQ(h.SourceExtraLength, 9);
    EXPECT_EQ(h.VersionMadeBy, 0x031E);
    EXPECT_EQ(h.VersionNeeded, 20);
    EXPECT_EQ(h.GeneralFlags, 2);
    EXPECT_EQ(h.CompressionMethod, 8);
    EXPECT_EQ(h.DosDateTime, 0x52643314u);
    EXPECT_EQ(h.Crc32, 0x12345678u);
    EXPECT_EQ(h.CompressedSize(), 100u);
    EXPECT_EQ(h.UncompressedSize(), 200u);
    EXPECT_EQ(h.CentralExtraLength, 9);
    EXPECT_EQ(h.CommentLength, 5);
    EXPECT_TRUE(h.Comment().empty()); // loaded later by the reader
    EXPECT_EQ(h.DiskStart(), 3u);
    EXPECT_EQ(h.InternalAttributes, 0);
    EXPECT_EQ(h.ExternalAttributes, 0x81A40000u);
    EXPECT_EQ(h.LocalHeaderOffset(), 0x1234u);
    EXPECT_EQ(h.Directory(), "dir/");
    EXPECT_EQ(h.FileName(), "file.txt");
    EXPECT_EQ(h.StoredNameLength, 12);
    // The whole record is 46 fixed + 12 name + 9 extra + 5 comment = 72 bytes, even though only 58
    // were read.
    EXPECT_EQ(h.CentralRecordSize(), 46u + 12 + 9 + 5);
    EXPECT_FALSE(h.Selected);
    EXPECT_FALSE(h.MatchFlag);
    EXPECT_FALSE(h.Zip64Record);
    EXPECT_FALSE(h.IsEncrypted());
}

TEST_F(ZipRecords, PathsSplitIntoDirectoryAndFileName)
{
    struct Case {
        std::string stored, dir, file;
    } cases[] = {
        { "docs/", "docs/", "" }, { "plain.txt", "", "plain.txt" }, { "a/b/c.txt", "a/b/", "c.txt" },
        { "win\\path\\file.txt", "win/path/", "file.txt" }, // both separators count
    };
    // The default mode reads these ASCII names unchanged apart from separators. StoredNameLength
    // stays the byte length of the stored name.
    for (const auto& c : cases) {
        RawCentral r;
        r.name = c.stored;
        TZipHeaderInfo h = ReadCentralBytes(r.Bytes());
        EXPECT_EQ(h.Directory(), c.dir) << c.stored;
        EXPECT_EQ(h.FileName(), c.file) << c.stored;
        EXPECT_EQ(h.StoredNameLength, c.stored.size());
    }
}

// Only the uncompressed size is marked, so the single 8-byte Zip64 value goes to it and the
// compressed size keeps its 32-bit value of 100. The Zip64 record is 4 + 8 = 12 bytes. Method 99
// with an AES record makes the header report the method carried in the AES data (8) and strength 3
// as AES-256.
TEST_F(ZipRecords, Zip64RecordWithOnlyTheUncompressedSizeThenNextRecord)
{
    RawCentral r;
    r.usize = 0xFFFFFFFF;
    r.method = 99;
    r.flags = 1;
    r.extra = Rec(0x0001, LE64(0x123456789ull)) + Rec(0x9901, AesData(3, 8));
    TZipHeaderInfo h = ReadCentralBytes(r.Bytes());
    EXPECT_EQ(h.UncompressedSize(), 0x123456789ull);
    EXPECT_EQ(h.CompressedSize(), 100u);
    EXPECT_EQ(h.SourceZip64Length, 12);
    ASSERT_TRUE(h.AesRecord);
    EXPECT_EQ(h.EncryptionStrength, esAES256);
    EXPECT_EQ(h.CompressionMethod, 8);
    EXPECT_EQ(h.ActualMethod(), 8);
    EXPECT_TRUE(h.IsEncrypted());
}

// Zip64 values are taken in a fixed order: uncompressed size, compressed size, local header offset
// (8 bytes each), then the 4-byte start disk. Only the fields holding their all-ones marker take a
// slot.
TEST_F(ZipRecords, Zip64ValuesFollowTheMarkedFieldsInOrder)
{
    RawCentral r;
    r.usize = r.csize = r.offset = 0xFFFFFFFF;
    r.disk = 0xFFFF;
    r.extra = Rec(0x0001, LE64(5000000000ull) + LE64(6000000000ull) + LE64(7000000000ull) + LE32(70000));
    TZipHeaderInfo h = ReadCentralBytes(r.Bytes());
    EXPECT_EQ(h.UncompressedSize(), 5000000000ull);
    EXPECT_EQ(h.CompressedSize(), 6000000000ull);
    EXPECT_EQ(h.LocalHeaderOffset(), 7000000000ull);
    EXPECT_EQ(h.DiskStart(), 70000u);

    // Only the offset marked: the first value belongs to it.
    RawCentral o;
    o.offset = 0xFFFFFFFF;
    o.extra = Rec(0x0001, LE64(8000000000ull));
    EXPECT_EQ(ReadCentralBytes(o.Bytes()).LocalHeaderOffset(), 8000000000ull);
}

TEST_F(ZipRecords, ShortOrOverrunningExtraRecordsReadNothingBeyondThem)
{
    // All four fields marked, but the Zip64 record holds one value; the AES record after it
    // is still found.
    std::string field = Rec(0x0001, LE64(0x100000000ull)) + Rec(0x9901, AesData(1, 0));
    // All four fields hold their markers, but the record carries only one value. The uncompressed
    // size gets it, the compressed size in the record stays 0, and parsing goes on to the
    // following AES record.
    TZipHeaderInfo h;
    h.UnpackedSize32 = h.PackedSize32 = h.LocalOffset32 = 0xFFFFFFFF;
    h.DiskStart16 = 0xFFFF;
    std::vector<uint8_t> exact(field.begin(), field.end()); // exact size: a sanitizer sees overruns
    h.ParseExtraFields(exact.data(), exact.size());
    ASSERT_TRUE(h.Zip64Record);
    EXPECT_EQ(h.UncompressedSize(), 0x100000000ull);
    EXPECT_EQ(h.Zip64Record->CompressedSize, 0u);
    EXPECT_TRUE(h.AesRecord);

    // A record claiming more than the field holds ends the walk; nothing after it is used.
    std::string bad = Rec(0x5455, "abc");
    // Byte 2 is the low byte of the first record's declared data length. A value of 100 is more
    // than the rest of the field holds, even with the 11-byte AES record after it, so the walk
    // stops there.
    bad[2] = 100;
    bad += Rec(0x9901, AesData(1, 0));
    TZipHeaderInfo g;
    std::vector<uint8_t> exact2(bad.begin(), bad.end());
    g.ParseExtraFields(exact2.data(), exact2.size());
    EXPECT_FALSE(g.AesRecord);

    // Each interpreted record cut by one byte at the end of the field is not used.
    const std::string cut[] = {
        Rec(0x0001, LE64(0x100000000ull)),
        Rec(0x7075, std::string("\x01", 1) + LE32(0) + "new.txt"),
        Rec(0x9901, AesData(1, 0)),
    };
    // Each field is one byte short of its record's declared length: the Zip64 value loses a byte,
    // the Unicode name loses its last character, and the AES data loses a byte. None may be
    // applied. UnpackedSize32 is marked so that a Zip64 record, if wrongly accepted, would show.
    for (const auto& full : cut) {
        std::vector<uint8_t> exact(full.begin(), full.end() - 1);
        TZipHeaderInfo c;
        c.SetPath("old.txt");
        c.UnpackedSize32 = 0xFFFFFFFF;
        c.ParseExtraFields(exact.data(), exact.size());
        EXPECT_FALSE(c.Zip64Record);
        EXPECT_FALSE(c.UnicodePathRecord);
        EXPECT_FALSE(c.AesRecord);
        EXPECT_EQ(c.Path(), "old.txt");
    }

    // Records too short for their kind are ignored.
    std::string tiny = Rec(0x9901, "AE") + Rec(0x7075, "\x01");
    // The AES record has 2 data bytes and the Unicode path record has only its version byte with
    // no CRC. Both are too short for their kind and are skipped.
    TZipHeaderInfo t;
    std::vector<uint8_t> exact3(tiny.begin(), tiny.end());
    t.ParseExtraFields(exact3.data(), exact3.size());
    EXPECT_FALSE(t.AesRecord);
    EXPECT_FALSE(t.UnicodePathRecord);
}

TEST_F(ZipRecords, ExtraFieldCutByTheEndOfTheStream)
{
    // The declared extra field runs past the end: the record itself is still read (the
    // directory reader decides), and only the bytes present are parsed.
    RawCentral r;
    r.method = 99;
    r.extra = Rec(0x9901, AesData(2, 8));
    std::string bytes = r.Bytes();
    // Offsets 30 and 31 hold the little-endian extra length, so 0x00, 0x02 declares 512 bytes, far
    // more than follow. The declared length is reported as is, while parsing uses only the bytes
    // present; the AES strength 2 found there reads as AES-192.
    bytes[30] = static_cast<char>(0x00);
    bytes[31] = static_cast<char>(0x02); // extra length 512
    TZipHeaderInfo h = ReadCentralBytes(bytes);
    EXPECT_EQ(h.CentralExtraLength, 512);
    EXPECT_EQ(h.EncryptionStrength, esAES192);
}

// The path lives in one block cut at 65535 bytes (on a character boundary); the comment and
// the parts keep apart through renames and copies.
TEST_F(ZipRecords, PathPartsCommentAndLongNames)
{
    // SetFileName keeps the directory part, SetDirectory adds the missing slash and keeps the file
    // name. StoredNameLength follows the new path: "top/other.txt" is 13 bytes.
    TZipHeaderInfo h;
    h.SetPath("docs/sub/readme.md");
    h.SetComment("a comment");
    h.SetFileName("other.txt");
    EXPECT_EQ(h.Path(), "docs/sub/other.txt");
    h.SetDirectory("top");
    EXPECT_EQ(h.Directory(), "top/");
    EXPECT_EQ(h.FileName(), "other.txt");
    EXPECT_EQ(h.StoredNameLength, 13);
    // The copy keeps its own path and comment after the original is changed, so copying does not
    // share them.
    TZipHeaderInfo copy = h;
    h.SetPath("x");
    h.SetComment("");
    EXPECT_EQ(copy.Path(), "top/other.txt");
    EXPECT_EQ(copy.Comment(), "a comment");
    EXPECT_EQ(h.Comment(), "");

    // With the "dir/" prefix, the two bytes of é sit at path bytes 65534 and 65535. A cut at 65535
    // bytes would split that character, so the path is cut to 65534 bytes and the directory part
    // is untouched.
    std::string longName(70000, 'a');
    longName.replace(65530, 2, "\xC3\xA9"); // path bytes 65534 and 65535: across the limit
    h.SetPath("dir/" + longName);
    EXPECT_EQ(h.Path().size(), 65534u);
    EXPECT_EQ(h.StoredNameLength, 65534);
    EXPECT_EQ(h.Directory(), "dir/");
}

TEST_F(ZipRecords, UnicodePathRecordAppliesOnlyWhenItsCrcMatches)
{
    // The CRC is computed with zlib over the stored bytes exactly as they appear in the record.
    // The Unicode path record counts only when its CRC matches these bytes.
    const std::string stored = "M\x81ller/x.txt"; // CP437
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(stored.data()), static_cast<uInt>(stored.size())));
    RawCentral r;
    r.name = stored;
    r.extra = Rec(0x7075, std::string("\x01", 1) + LE32(crc) + "Grüße\\x.txt");
    // A matching record replaces the decoded name, its backslash becomes a slash, and
    // StoredNameLength takes the byte length of the new UTF-8 path.
    TZipHeaderInfo h = ReadCentralBytes(r.Bytes());
    ASSERT_TRUE(h.UnicodePathRecord);
    EXPECT_EQ(h.UnicodePathRecord->Version, 1);
    EXPECT_EQ(h.UnicodePathRecord->NameCrc32, crc);
    EXPECT_EQ(h.Directory(), "Grüße/");
    EXPECT_EQ(h.FileName(), "x.txt");
    EXPECT_EQ(h.StoredNameLength, h.Path().size());

    // With one CRC bit flipped, the record is ignored and the stored bytes are decoded as code
    // page 437 instead.
    r.extra = Rec(0x7075, std::string("\x01", 1) + LE32(crc ^ 1) + "Other.txt");
    TZipHeaderInfo g = ReadCentralBytes(r.Bytes());
    EXPECT_EQ(g.Path(), "Müller/x.txt");
}

TEST_F(ZipRecords, LocalHeaderFields)
{
    RawLocal r;
    // Flag bit 3 marks a data descriptor and bit 11 marks a UTF-8 name, which is why the name is
    // read back unchanged without any OEM conversion.
    r.flags = 0x0808;
    r.name = "Grüße.txt";
    r.usize = 0xFFFFFFFF;
    r.csize = 0xFFFFFFFF;
    r.extra = Rec(0x0001, LE64(5000000000ull) + LE64(4000000000ull)) + Rec(0x5455, "\x01\x02\x03\x04\x05");
    TMemoryStream s = Mem("junk" + r.Bytes() + "data");
    s.SetPosition(4);
    TZipHeaderInfo h;
    ASSERT_TRUE(h.ReadLocal(s));
    // Reading stops after the 30 fixed bytes and the name; the extra field is measured but not
    // consumed. Fields that exist only in the central record stay zero.
    EXPECT_EQ(s.Position(), static_cast<int64_t>(4 + 30 + r.name.size()));
    EXPECT_EQ(h.LocalHeaderOffset(), 4u);
    EXPECT_EQ(h.Path(), "Grüße.txt");
    // The local Zip64 record carries the uncompressed size first and the compressed size second,
    // matching the two marked fields.
    EXPECT_EQ(h.UncompressedSize(), 5000000000ull);
    EXPECT_EQ(h.CompressedSize(), 4000000000ull);
    EXPECT_EQ(h.LocalExtraLength, r.extra.size());
    EXPECT_EQ(h.LocalRecordSize(), 30u + r.name.size() + r.extra.size());
    EXPECT_TRUE(h.HasDataDescriptor());
    EXPECT_EQ(h.VersionMadeBy, 0);
    EXPECT_EQ(h.ExternalAttributes, 0u);
    EXPECT_EQ(h.CentralPosition, 0u);
}

TEST_F(ZipRecords, CentralRecordCutAtThePartEndContinuesOnTheNextPart)
{
    // The record is split after byte 20, so the fixed part itself runs across the two parts. The
    // callback is asked once, the caller's pointer ends on the second part, and CentralPosition
    // stays the offset in the first part.
    const std::string rec = RawCentral().Bytes();
    TMemoryStream first = Mem("abc" + rec.substr(0, 20));
    TMemoryStream second = Mem(rec.substr(20));
    first.SetPosition(3);
    TStream* stream = &first;
    int calls = 0;
    TZipHeaderInfo h;
    ASSERT_TRUE(h.ReadCentral(stream, [&]() -> TStream* {
        ++calls;
        return &second;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(stream, &second);
    EXPECT_EQ(h.Path(), "dir/file.txt");
    EXPECT_EQ(h.CentralPosition, 3u);

    // Bytes that do not start a central record do not open the next part.
    TMemoryStream other = Mem(RawLocal().Bytes().substr(0, 20));
    stream = &other;
    calls = 0;
    TZipHeaderInfo g;
    EXPECT_FALSE(g.ReadCentral(stream, [&]() -> TStream* {
        ++calls;
        return &second;
    }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(other.Position(), 0);

    // No next part: false, position kept.
    TMemoryStream last = Mem(rec.substr(0, 30));
    stream = &last;
    EXPECT_FALSE(g.ReadCentral(stream, []() -> TStream* { return nullptr; }));
    EXPECT_EQ(last.Position(), 0);
}

TEST_F(ZipRecords, EveryPrefixOfARecordFailsCleanlyUntilTheNameIsComplete)
{
    RawCentral r;
    r.usize = 0xFFFFFFFF;
    r.method = 99;
    r.name = "folder/name.bin";
    r.extra = Rec(0x0001, LE64(1ull << 33)) + Rec(0x7075, std::string("\x01", 1) + LE32(0) + "x")
        + Rec(0x9901, AesData(3, 8));
    r.comment = "comment";
    const std::string full = r.Bytes();
    // A read needs only the fixed 46 bytes and the full name; a missing extra field or comment
    // does not make it fail. On failure the header keeps its old path and the stream its old
    // position. The local reader is checked the same way against its 30 fixed bytes plus the name.
    const size_t needed = 46 + r.name.size();
    for (size_t n = 0; n <= full.size(); ++n) {
        TZipHeaderInfo h;
        h.SetFileName("before");
        TMemoryStream s = Mem(full.substr(0, n));
        TStream* p = &s;
        const bool ok = h.ReadCentral(p);
        EXPECT_EQ(ok, n >= needed) << n;
        EXPECT_EQ(h.Path(), ok ? "folder/name.bin" : "before") << n; // untouched on failure
        EXPECT_EQ(s.Position(), ok ? static_cast<int64_t>(needed) : 0) << n;

        TZipHeaderInfo l;
        RawLocal lr;
        lr.name = r.name;
        lr.extra = r.extra;
        const std::string local = lr.Bytes();
        TMemoryStream ls = Mem(local.substr(0, std::min(n, local.size())));
        EXPECT_EQ(l.ReadLocal(ls), std::min(n, local.size()) >= 30 + lr.name.size()) << n;
    }
}

TEST_F(ZipRecords, RandomlyDamagedRecordsNeverReadOutsideTheData)
{
    RawCentral r;
    r.usize = r.csize = r.offset = 0xFFFFFFFF;
    r.disk = 0xFFFF;
    r.method = 99;
    r.name = "d/\xC3\xA9t\xC3\xA9.txt";
    r.extra = Rec(0x0001, LE64(1) + LE64(2) + LE64(3) + LE32(4))
        + Rec(0x7075, std::string("\x01", 1) + LE32(7) + "u") + Rec(0x9901, AesData(2, 8))
        + Rec(0xCAFE, "zz");
    r.comment = "c";
    const std::string good = r.Bytes();
    std::mt19937 rng(12345);
    // Over 3000 rounds, one to six random bytes are overwritten and the copy is cut to a random
    // length from 0 to its full size. The conversion mode is cycled through round % 3.
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        const int flips = 1 + static_cast<int>(rng() % 6);
        for (int f = 0; f < flips; ++f)
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        bytes.resize(rng() % (bytes.size() + 1));

        TMemoryStream s = Mem(bytes);
        TZipHeaderInfo h;
        h.OemConvert = static_cast<TOEMConvert>(round % 3);
        TStream* p = &s;
        // A successful read must stay within the data, yield a valid UTF-8 path and keep
        // StoredNameLength equal to the path length, capped at 0xFFFF. A failed read must leave
        // the position at 0.
        if (h.ReadCentral(p)) {
            EXPECT_LE(s.Position(), static_cast<int64_t>(bytes.size()));
            EXPECT_TRUE(IsValidUtf8(h.Path()));
            EXPECT_EQ(h.StoredNameLength, std::min<size_t>(h.Path().size(), 0xFFFF));
            TMemoryStream out;
            h.WriteCentral(out, &s); // rewriting what was read must not fail either
        } else {
            EXPECT_EQ(s.Position(), 0);
        }
        // The extra parser on an exact-size heap copy of what follows the name.
        std::vector<uint8_t> tail(bytes.begin() + std::min(bytes.size(), 46 + r.name.size()), bytes.end());
        TZipHeaderInfo x;
        x.UnpackedSize32 = x.PackedSize32 = x.LocalOffset32 = 0xFFFFFFFF;
        x.DiskStart16 = 0xFFFF;
        x.ParseExtraFields(tail.data(), tail.size());

        TMemoryStream ls = Mem(bytes);
        TZipHeaderInfo l;
        if (l.ReadLocal(ls)) {
            EXPECT_LE(ls.Position(), static_cast<int64_t>(bytes.size()));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Names by conversion mode

TEST_F(ZipRecords, StoredNamesDecodeByModeFlagAndHost)
{
    struct Case {
        TOEMConvert mode;
        uint16_t flags, madeBy;
        std::string stored, expected;
    } cases[] = {
        { oemAlways, 0x0800, 0x0314, "Grüße/naïve.txt", "Grüße/naïve.txt" }, // flag bit 11 wins
        { oemAlways, 0x0000, 0x0314, "M\x81ller.txt", "Müller.txt" }, // CP437
        { oemAlways, 0x0000, 0x033F, "Ñandú.txt", "Ñandú.txt" }, // UTF-8 without flag
        { oemAlways, 0x0000, 0x0000, "plain.txt", "plain.txt" },
        { oemNever, 0x0000, 0x0314, "M\x81ller.txt", "M\xEF\xBF\xBDller.txt" }, // not UTF-8
        { oemNever, 0x0000, 0x0314, "Grüße", "Grüße" },
        { oemFlexible, 0x0000, 0x0B14, "Grüße", "Grüße" }, // our UTF-8 host byte
        { oemFlexible, 0x0000, 0x0314, "M\x81ller.txt", "Müller.txt" }, // otherwise as oemAlways
        { oemFlexible, 0x0000, 0x0314, "Ñandú.txt", "Ñandú.txt" },
        { oemAlways, 0x0800, 0x0314, "bad\xFF\xC3.txt", "bad\xEF\xBF\xBD\xEF\xBF\xBD.txt" },
    };
    // The high byte of madeBy is the host and the low byte the version. Under oemAlways, flag bit
    // 11 selects UTF-8, and bytes that are not valid UTF-8 each become U+FFFD (EF BF BD). Under
    // oemNever, the CP437 byte 0x81 likewise becomes U+FFFD. Under oemFlexible, host byte 0x0B
    // means UTF-8.
    for (const auto& c : cases) {
        RawCentral r;
        r.flags = c.flags;
        r.madeBy = c.madeBy;
        r.name = c.stored;
        TZipHeaderInfo h = ReadCentralBytes(r.Bytes(), c.mode);
        EXPECT_EQ(h.Path(), c.expected) << c.stored << " mode " << int(c.mode);
    }
}

TEST_F(ZipRecords, StoredNamesEncodeByMode)
{
    struct Case {
        TOEMConvert mode;
        std::string path, stored;
        bool oem;
    } cases[] = {
        { oemAlways, "Müller/ärger.txt", "M\x81ller/\x84rger.txt", true },
        { oemAlways, "日本.txt", "__.txt", true }, // no OEM form: replaced
        { oemAlways, "plain.txt", "plain.txt", true },
        { oemFlexible, "Müller.txt", "M\x81ller.txt", true },
        { oemFlexible, "日本.txt", "日本.txt", false },
        { oemFlexible, "price €.txt", "price €.txt", false },
        { oemNever, "Müller.txt", "Müller.txt", false },
        { oemNever, "plain.txt", "plain.txt", false },
    };
    // EncodeStoredName rewrites the path in place and returns true when it stored OEM bytes. In
    // that case flag bit 11 is clear and VersionMadeBy is 45; otherwise the flag is set and
    // VersionMadeBy is 0x0B2D, that is host byte 0x0B and version 45. Under oemAlways, characters
    // with no OEM form become underscores.
    for (const auto& c : cases) {
        TZipHeaderInfo h;
        h.OemConvert = c.mode;
        std::string path = c.path;
        EXPECT_EQ(h.EncodeStoredName(path), c.oem) << c.path;
        EXPECT_EQ(path, c.stored) << c.path;
        EXPECT_EQ((h.GeneralFlags & 0x0800) != 0, !c.oem) << c.path;
        EXPECT_EQ(h.VersionMadeBy, c.oem ? 45 : 0x0B2D) << c.path;

        // Written and read back under the same mode, the name survives (unless replaced).
        h.SetPath(c.path);
        TZipHeaderInfo back = ReadCentralBytes(CentralBytes(h), c.mode);
        // A name with underscores has lost characters, so only the other names are expected to
        // survive the round trip.
        if (c.stored.find('_') == std::string::npos) {
            EXPECT_EQ(back.Path(), c.path);
        }
    }
}

TEST_F(ZipRecords, NameStoredAsOemNoLongerClaimsUtf8)
{
    RawCentral r;
    r.flags = 0x0800;
    r.madeBy = 0x0B2D;
    r.name = "café.txt";
    // The name is read as UTF-8 because of flag bit 11. Because "café" has a code page 437 form,
    // writing it under oemFlexible stores OEM bytes instead: the flag at offset 8 is cleared, the
    // made-by field at offset 4 becomes 0x002D, and é is stored as 0x82. Reading it back under the
    // same mode still gives "café".
    TZipHeaderInfo h = ReadCentralBytes(r.Bytes(), oemFlexible);
    const std::string bytes = CentralBytes(h);
    EXPECT_EQ(Get16(bytes, 8) & 0x0800, 0);
    EXPECT_EQ(Get16(bytes, 4), 0x002D);
    EXPECT_EQ(bytes.substr(46, 8), "caf\x82.txt");
    EXPECT_EQ(ReadCentralBytes(bytes, oemFlexible).Path(), "café.txt");
}

// ---------------------------------------------------------------------------------------
// Writing

TEST_F(ZipRecords, LocalHeaderBytesAndReadBack)
{
    TZipHeaderInfo h;
    h.OemConvert = oemAlways;
    h.SetDirectory("docs");
    h.SetFileName("a.txt");
    h.GeneralFlags = 0x0002;
    h.DosDateTime = 0x52643314;
    h.Crc32 = 0xCAFEBABE;
    h.SetCompressedSize(10);
    h.SetUncompressedSize(20);
    TMemoryStream out;
    out.Write("pad", 3);
    h.WriteLocal(out);
    // The expected layout: signature, version needed 20, flags 2, default method 8, date, CRC,
    // compressed size 10, uncompressed size 20, name length 10 and extra length 0, then the name.
    // WriteLocal also records the offset where it started (3) as LocalHeaderOffset.
    const std::string expected = "pad" + LE32(0x04034B50) + LE16(20) + LE16(2) + LE16(8) + LE32(0x52643314)
        + LE32(0xCAFEBABE) + LE32(10) + LE32(20) + LE16(10) + LE16(0) + "docs/a.txt";
    EXPECT_EQ(Contents(out), expected);
    EXPECT_EQ(h.LocalHeaderOffset(), 3u);

    out.SetPosition(3);
    TZipHeaderInfo back;
    ASSERT_TRUE(back.ReadLocal(out));
    EXPECT_EQ(back.Path(), "docs/a.txt");
    EXPECT_EQ(back.Crc32, 0xCAFEBABEu);
    EXPECT_EQ(back.CompressedSize(), 10u);
    EXPECT_EQ(back.LocalHeaderOffset(), 3u);
}

TEST_F(ZipRecords, CentralRecordsRoundTripByteForByte)
{
    struct Case {
        const char* what;
        std::function<void(TZipHeaderInfo&)> setup;
    } cases[] = {
        { "plain", [](TZipHeaderInfo&) {} },
        { "directory", [](TZipHeaderInfo& h) { h.SetPath("docs/"); } },
        { "size exactly 0xFFFFFFFF", [](TZipHeaderInfo& h) { h.SetUncompressedSize(0xFFFFFFFF); } },
        { "all zip64",
            [](TZipHeaderInfo& h) {
                h.SetUncompressedSize(5000000000ull);
                h.SetCompressedSize(4999999999ull);
                h.SetLocalHeaderOffset(1ull << 40);
                h.SetDiskStart(0x10000);
            } },
        { "aes",
            [](TZipHeaderInfo& h) {
                h.GeneralFlags |= 1;
                h.EncryptionStrength = esAES256;
                h.CompressionMethod = 0;
            } },
        { "utf-8 name and comment",
            [](TZipHeaderInfo& h) {
                h.SetPath("日本/テスト.txt");
                h.SetComment("entry comment");
            } },
    };
    // Every case starts from the same header and applies its change; the bytes are then read back
    // and written again. ReadCentral does not load the comment, so the test takes it from after
    // the name and the extra field. The second write, given the first bytes as its source, must
    // equal them byte for byte.
    for (const auto& c : cases) {
        TZipHeaderInfo h;
        h.OemConvert = oemFlexible;
        h.SetPath("dir/file.txt");
        h.DosDateTime = 0x52643314;
        h.Crc32 = 0x01020304;
        h.SetCompressedSize(123);
        h.SetUncompressedSize(456);
        h.ExternalAttributes = 0x10;
        c.setup(h);
        // The sizes are saved before writing because writing may change the header's Zip64 state.
        // An uncompressed size of exactly 0xFFFFFFFF equals the marker and so needs Zip64 as well.
        const uint64_t usize = h.UncompressedSize(), csize = h.CompressedSize();
        const std::string first = CentralBytes(h);

        TMemoryStream src = Mem(first);
        TZipHeaderInfo back;
        back.OemConvert = oemFlexible;
        ASSERT_TRUE(ReadCentralFrom(back, src)) << c.what;
        back.SetComment(first.substr(46 + back.StoredNameLength + back.CentralExtraLength));
        EXPECT_EQ(back.UncompressedSize(), usize) << c.what;
        EXPECT_EQ(back.CompressedSize(), csize) << c.what;
        EXPECT_EQ(back.LocalHeaderOffset(), h.LocalHeaderOffset()) << c.what;
        EXPECT_EQ(back.DiskStart(), h.DiskStart()) << c.what;
        EXPECT_EQ(back.Path(), h.Path()) << c.what;
        EXPECT_EQ(back.Comment(), h.Comment()) << c.what;
        EXPECT_EQ(back.EncryptionStrength, h.EncryptionStrength) << c.what;
        EXPECT_EQ(back.ActualMethod(), h.ActualMethod()) << c.what;
        EXPECT_EQ(CentralBytes(back, &src), first) << c.what;
    }
}

TEST_F(ZipRecords, Zip64AndAesMarksInWrittenHeaders)
{
    TZipHeaderInfo h;
    h.SetPath("big.bin");
    h.SetUncompressedSize(0xFFFFFFFF);
    h.SetCompressedSize(1000);
    h.GeneralFlags = 1;
    h.EncryptionStrength = esAES128;
    h.CompressionMethod = 8;
    // The central record needs only the marked uncompressed size (8 bytes). The local record
    // stores both sizes once either one needs Zip64 (16 bytes), which is why its compressed size
    // field also holds 0xFFFFFFFF.
    EXPECT_EQ(h.Zip64DataLength(true), 8);
    EXPECT_EQ(h.Zip64DataLength(false), 16);

    TMemoryStream local;
    h.WriteLocal(local);
    const std::string l = Contents(local);
    // In the local header, offset 4 is version needed (45 for Zip64), offset 8 is the method (99
    // for AES), and offset 28 is the extra length: 4 + 16 for Zip64 plus 11 for AES. The extra
    // field starts at 30 + 7 = 37.
    EXPECT_EQ(Get16(l, 4), 45); // version needed
    EXPECT_EQ(Get16(l, 8), 99); // method
    EXPECT_EQ(Get32(l, 18), 0xFFFFFFFFu); // compressed size moves along with the uncompressed one
    EXPECT_EQ(Get32(l, 22), 0xFFFFFFFFu);
    EXPECT_EQ(Get16(l, 28), 4 + 16 + 11);
    EXPECT_EQ(l.substr(37), Rec(1, LE64(0xFFFFFFFF) + LE64(1000)) + Rec(0x9901, AesData(1, 8, 1)));

    // In the central record, offset 6 holds version needed 51 and offset 10 the method. The
    // compressed size of 1000 fits its 32-bit field at offset 20. The extra field starts at 46 + 7
    // = 53.
    const std::string c = CentralBytes(h);
    EXPECT_EQ(Get16(c, 6), 51);
    EXPECT_EQ(Get16(c, 10), 99);
    EXPECT_EQ(Get32(c, 20), 1000u);
    EXPECT_EQ(c.substr(53), Rec(1, LE64(0xFFFFFFFF)) + Rec(0x9901, AesData(1, 8, 1)));

    // A size of 0xFFFFFFFE still fits in 32 bits, so no Zip64 data is planned and no record is
    // created.
    TZipHeaderInfo small;
    small.SetUncompressedSize(0xFFFFFFFE);
    EXPECT_EQ(small.Zip64DataLength(true), 0);
    EXPECT_FALSE(small.Zip64Record);
}

TEST_F(ZipRecords, RewriteKeepsForeignExtraRecordsAndRenewsZip64AndAes)
{
    RawCentral r;
    r.method = 99;
    r.flags = 1;
    r.csize = 0xFFFFFFFF;
    const std::string ut = Rec(0x5455, "\x03\x10\x20\x30\x40");
    const std::string foreign = Rec(0xCAFE, "keep me");
    // The source holds, in order, a timestamp record, a Zip64 compressed size, a foreign record
    // and AES data with strength 3, all after 100 filler bytes.
    r.extra = ut + Rec(0x0001, LE64(0x1FFFFFFFFull)) + foreign + Rec(0x9901, AesData(3, 8, 2));
    const std::string src = std::string(100, 'z') + r.Bytes();
    TMemoryStream in = Mem(src);
    in.SetPosition(100);
    TZipHeaderInfo h;
    ASSERT_TRUE(ReadCentralFrom(h, in));
    EXPECT_EQ(h.CompressedSize(), 0x1FFFFFFFFull);

    // The new compressed size fits in 32 bits. On rewrite the Zip64 record is dropped, the AES
    // record is rebuilt with strength 2, and the two other records are copied from the source at
    // the remembered extra position. The source's own position is restored afterwards.
    h.SetCompressedSize(42); // the entry shrank: no Zip64 needed any more
    h.EncryptionStrength = esAES192;
    in.SetPosition(7);
    const std::string out = CentralBytes(h, &in);
    EXPECT_EQ(in.Position(), 7); // the source position is left as it was
    const std::string extra = out.substr(46 + 12, Get16(out, 30));
    EXPECT_EQ(extra, ut + foreign + Rec(0x9901, AesData(2, 8, 2)));
    EXPECT_EQ(Get16(out, 6), 51);
    EXPECT_FALSE(h.Zip64Record);

    // Without the source archive only the engine's own records are written.
    EXPECT_EQ(CentralBytes(h).size(), 46u + 12 + 11);
}

TEST_F(ZipRecords, CommentLengthMatchesTheBytesWritten)
{
    TZipHeaderInfo h;
    h.SetPath("a");
    // Only the comment's length is known, not its text. The writer writes length 0 rather than
    // claim 9 bytes it cannot supply, so the record is 46 + 1 name byte = 47 bytes.
    h.CommentLength = 9; // known length, text never loaded
    std::string bytes = CentralBytes(h);
    EXPECT_EQ(Get16(bytes, 32), 0);
    EXPECT_EQ(bytes.size(), 47u);

    h.SetComment("note");
    bytes = CentralBytes(h);
    EXPECT_EQ(Get16(bytes, 32), 4);
    EXPECT_EQ(bytes.substr(47), "note");

    // SetComment cuts text longer than 65535 bytes to 0xFFFF, and CommentLength follows.
    h.SetComment(std::string(70000, 'c'));
    EXPECT_EQ(h.CommentLength, 0xFFFF);
    EXPECT_EQ(h.Comment().size(), 0xFFFFu);
}

TEST_F(ZipRecords, AssignCopiesStoredFieldsButNotModeOrSource)
{
    RawCentral r;
    r.usize = 0xFFFFFFFF;
    r.method = 99;
    r.flags = 1;
    r.name = "x/y.txt";
    r.extra = Rec(0x0001, LE64(1ull << 35)) + Rec(0x9901, AesData(2, 8))
        + Rec(0x7075, std::string("\x01", 1) + LE32(0) + "z");
    TZipHeaderInfo s = ReadCentralBytes(r.Bytes());
    s.SetComment("c");
    s.MatchFlag = true;
    s.EntryState = 2;
    s.Selected = true;

    // AssignTo copies stored fields, the comment, the AES state and the MatchFlag, EntryState and
    // Selected flags. The target keeps its own conversion mode, and no source extra location,
    // Zip64 source length or Unicode path record is carried over.
    TZipHeaderInfo t;
    t.OemConvert = oemFlexible;
    s.AssignTo(t);
    EXPECT_EQ(t.Path(), "x/y.txt");
    EXPECT_EQ(t.UncompressedSize(), 1ull << 35);
    EXPECT_EQ(t.CompressedSize(), 100u);
    EXPECT_EQ(t.CompressionMethod, 8);
    EXPECT_EQ(t.EncryptionStrength, esAES192);
    ASSERT_TRUE(t.AesRecord);
    EXPECT_EQ(t.AesRecord->Strength, 2);
    EXPECT_EQ(t.Comment(), "c");
    EXPECT_TRUE(t.MatchFlag);
    EXPECT_EQ(t.EntryState, 2);
    EXPECT_TRUE(t.Selected);
    EXPECT_EQ(t.OemConvert, oemFlexible);
    EXPECT_EQ(t.SourceExtraLength, 0);
    EXPECT_EQ(t.SourceZip64Length, 0);
    EXPECT_FALSE(t.UnicodePathRecord);
}

// ---------------------------------------------------------------------------------------
// End of central directory

TEST_F(ZipRecords, EndRecordSearchOnTinyStreams)
{
    TEndCentral e;
    TMemoryStream empty;
    // An empty stream counts as an empty archive: the search succeeds and every value is zero.
    EXPECT_TRUE(e.FindInStream(empty));
    EXPECT_EQ(e.TotalEntries(), 0u);
    EXPECT_EQ(e.CentralOffset(), 0u);
    // A stream shorter than 22 bytes cannot hold an end record, even when it starts with the
    // signature. For n below 4, SetSize cuts into the signature itself.
    for (size_t n = 1; n < 22; ++n) {
        TMemoryStream s = Mem(LE32(0x06054B50) + std::string(n > 4 ? n - 4 : 0, '\0'));
        s.SetSize(static_cast<int64_t>(n));
        EXPECT_FALSE(e.FindInStream(s)) << n;
    }
    TMemoryStream none = Mem(std::string(1000, 'P'));
    EXPECT_FALSE(e.FindInStream(none));
}

TEST_F(ZipRecords, EndRecordWrittenAndFound)
{
    TEndCentral e;
    e.SetThisDisk(2);
    e.SetCentralStartDisk(1);
    e.SetEntriesThisDisk(5);
    e.SetTotalEntries(9);
    e.SetCentralSize(300);
    e.SetCentralOffset(1000);
    e.SetComment("archive comment");
    // The record is written after 50 filler bytes, so the comment starts at 50 + 22 = 72 and the
    // record takes 22 + 15 = 37 bytes. Without a Zip64 locator, TotalDisks reads 0.
    TMemoryStream s = Mem(std::string(50, 'd'));
    s.SetPosition(50);
    e.WriteToStream(s);
    const std::string bytes = Contents(s);
    EXPECT_EQ(bytes.substr(50),
        LE32(0x06054B50) + LE16(2) + LE16(1) + LE16(5) + LE16(9) + LE32(300) + LE32(1000) + LE16(15)
            + "archive comment");
    EXPECT_FALSE(e.Zip64End);

    TEndCentral f;
    ASSERT_TRUE(f.FindInStream(s));
    EXPECT_EQ(f.ThisDisk(), 2u);
    EXPECT_EQ(f.CentralStartDisk(), 1u);
    EXPECT_EQ(f.EntriesThisDisk(), 5u);
    EXPECT_EQ(f.TotalEntries(), 9u);
    EXPECT_EQ(f.CentralSize(), 300u);
    EXPECT_EQ(f.CentralOffset(), 1000u);
    EXPECT_TRUE(f.HasComment());
    EXPECT_EQ(f.CommentPosition, 72u);
    EXPECT_EQ(f.RecordSize(), 37u);
    EXPECT_EQ(f.TotalDisks(), 0u);
    EXPECT_TRUE(f.Comment().empty()); // read later from CommentPosition

    // A known length without the text is not claimed when writing.
    TMemoryStream again;
    // The found record knows the comment's length but not its text, so the rewrite keeps the first
    // 20 bytes and writes a comment length of 0.
    f.WriteToStream(again);
    EXPECT_EQ(Contents(again), bytes.substr(50, 20) + LE16(0));
}

TEST_F(ZipRecords, Zip64EndRecordAndLocatorRoundTrip)
{
    TEndCentral e;
    e.SetThisDisk(0);
    // 70000 entries do not fit the 16-bit counts and the offset is past 4 GiB, so setting them
    // turns on Zip64End. The central size of 3000000 fits its field and is written directly.
    e.SetEntriesThisDisk(70000);
    e.SetTotalEntries(70000);
    e.SetCentralSize(3000000);
    e.SetCentralOffset(5000000000ull);
    ASSERT_TRUE(e.Zip64End);
    const std::string lead(64, 'L');
    TMemoryStream s = Mem(lead);
    s.SetPosition(64);
    e.WriteToStream(s);
    const std::string bytes = Contents(s);
    // After the 64 lead bytes come the 56-byte Zip64 end record (its size field 44 counts
    // everything after the first 12 bytes), a 20-byte locator pointing at offset 64 and giving 1
    // disk, then the classic 22-byte record with its count and offset fields set to markers.
    ASSERT_EQ(bytes.size(), 64u + 56 + 20 + 22);
    EXPECT_EQ(bytes.substr(64, 56),
        LE32(0x06064B50) + LE64(44) + LE16(45) + LE16(45) + LE32(0) + LE32(0) + LE64(70000) + LE64(70000)
            + LE64(3000000) + LE64(5000000000ull));
    EXPECT_EQ(bytes.substr(120, 20), LE32(0x07064B50) + LE32(0) + LE64(64) + LE32(1));
    EXPECT_EQ(bytes.substr(140),
        LE32(0x06054B50) + LE16(0) + LE16(0) + LE16(0xFFFF) + LE16(0xFFFF) + LE32(3000000) + LE32(0xFFFFFFFF)
            + LE16(0));

    TEndCentral f;
    ASSERT_TRUE(f.FindInStream(s));
    EXPECT_EQ(f.TotalEntries(), 70000u);
    EXPECT_EQ(f.EntriesThisDisk(), 70000u);
    EXPECT_EQ(f.CentralOffset(), 5000000000ull);
    EXPECT_EQ(f.CentralSize(), 3000000u);
    EXPECT_EQ(f.TotalDisks(), 1u);
    TMemoryStream again = Mem(lead);
    again.SetPosition(64);
    f.WriteToStream(again);
    EXPECT_EQ(Contents(again), bytes);

    // Once nothing needs Zip64 the companions are dropped.
    f.SetTotalEntries(3);
    f.SetEntriesThisDisk(3);
    f.SetCentralOffset(10);
    TMemoryStream plain;
    f.WriteToStream(plain);
    EXPECT_EQ(Contents(plain).size(), 22u);
    EXPECT_FALSE(f.Zip64End);
    EXPECT_FALSE(f.Zip64Locator);
}

TEST_F(ZipRecords, LocatorPointingOutsideTheStreamIsRejected)
{
    // The stream is only 82 bytes long, so a locator offset of 100, 2^62 or all ones points past
    // its end and the search fails.
    for (uint64_t offset : { uint64_t(100), uint64_t(1) << 62, ~uint64_t(0) }) {
        const std::string bytes = std::string(40, 'x') + LE32(0x07064B50) + LE32(0) + LE64(offset) + LE32(1)
            + LE32(0x06054B50) + std::string(18, '\0');
        TMemoryStream s = Mem(bytes);
        TEndCentral e;
        EXPECT_FALSE(e.FindInStream(s)) << offset;
    }
}

TEST_F(ZipRecords, LongestCommentAndSignatureInsideTheComment)
{
    // A 65535-byte comment: the record is still within reach.
    TEndCentral e;
    e.SetTotalEntries(1);
    e.SetComment(std::string(65535, 'c'));
    TMemoryStream s = Mem(std::string(1000, 'a'));
    s.SetPosition(1000);
    e.WriteToStream(s);
    TEndCentral f;
    ASSERT_TRUE(f.FindInStream(s));
    // The search has to reach back 22 + 65535 bytes from the end. The comment starts 22 bytes
    // after the record at 1000.
    EXPECT_EQ(f.CommentPosition, 1022u);
    EXPECT_EQ(f.TotalEntries(), 1u);
    EXPECT_EQ(f.EocdRecord.CommentLength, 65535);

    // A comment holding the signature: the record standing right after its (here empty)
    // directory encloses the copy, so it wins and the whole comment is kept.
    std::string comment = std::string(100, 'c') + LE32(0x06054B50) + LE16(0) + LE16(0) + LE16(7) + LE16(7);
    comment += std::string(200, 'c');
    e.SetComment(comment);
    TMemoryStream t;
    e.WriteToStream(t);
    ASSERT_TRUE(f.FindInStream(t));
    EXPECT_EQ(f.TotalEntries(), 1u);
    EXPECT_EQ(f.CommentPosition, 22u);
    EXPECT_EQ(f.EocdRecord.CommentLength, comment.size());

    // When no earlier record is where its directory says (bytes before the archive, say),
    // the last occurrence is taken.
    e.SetCentralOffset(5);
    TMemoryStream u;
    e.WriteToStream(u);
    ASSERT_TRUE(f.FindInStream(u));
    // The copy inside the comment sits at 22 + 100, so its comment begins 22 bytes later, at 144.
    // That copy claims 7 entries.
    EXPECT_EQ(f.TotalEntries(), 7u);
    EXPECT_EQ(f.CommentPosition, 22u + 100 + 22);
}

TEST_F(ZipRecords, DamagedEndRegionsNeverReadOutsideTheData)
{
    TEndCentral e;
    // A count above 0xFFFF, which the classic record's 16-bit fields cannot hold, together with a
    // short comment gives the damage more structure to hit.
    e.SetTotalEntries(70000);
    e.SetCentralOffset(10);
    e.SetComment("zz");
    TMemoryStream s = Mem(std::string(30, 'h'));
    s.SetPosition(30);
    e.WriteToStream(s);
    const std::string good = Contents(s);
    std::mt19937 rng(777);
    // Over 2000 rounds, four random bytes are overwritten and the data cut to a random length.
    // Whenever a record is found, the comment position it reports must lie within the data.
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = good;
        for (int f = 0; f < 4; ++f)
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        bytes.resize(rng() % (bytes.size() + 1));
        TMemoryStream m = Mem(bytes);
        TEndCentral f;
        if (f.FindInStream(m)) {
            EXPECT_LE(f.CommentPosition, bytes.size());
        }
    }
}

} // namespace
