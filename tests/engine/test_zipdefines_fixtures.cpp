// ZIP records against archives made by independent tools: the end record and every central
// record are read as those tools wrote them, and a rewritten central directory reads back
// with the same entries.
#include "engine/vmZipDefines.h"
#include "platform/core/CodePage.h"

#include "test_zipdefines_util.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ztest;

namespace {

struct Directory {
    TEndCentral end;
    std::vector<TZipHeaderInfo> entries;
};

// Finds the end record and reads every central record the way the directory reader does,
// loading entry comments.
::testing::AssertionResult Walk(TMemoryStream& s, Directory& d, TOEMConvert mode)
{
    if (!d.end.FindInStream(s))
        return ::testing::AssertionFailure() << "no end record";
    // Positions the stream at the first central record the end record points to; each ReadCentral
    // then continues from where the previous record ended.
    s.SetPosition(static_cast<int64_t>(d.end.CentralOffset()));
    // The count comes from the end record, so an archive with zero entries, like empty.zip, reads
    // no central record at all.
    for (uint64_t i = 0; i < d.end.TotalEntries(); ++i) {
        TZipHeaderInfo h;
        h.OemConvert = mode;
        TStream* p = &s;
        if (!h.ReadCentral(p))
            return ::testing::AssertionFailure() << "central record " << i;
        // ReadCentral leaves the stream just before the extra field, so the extra field is skipped
        // and the comment read here to land on the next record; without both steps the next
        // ReadCentral would start mid-record.
        s.Seek(h.CentralExtraLength, soCurrent);
        std::string comment(h.CommentLength, '\0');
        // A short read means the declared comment runs past the end of the archive.
        if (s.Read(comment.data(), h.CommentLength) != h.CommentLength)
            return ::testing::AssertionFailure() << "comment " << i;
        h.SetComment(comment);
        d.entries.push_back(std::move(h));
    }
    return ::testing::AssertionSuccess();
}

class ZipRecordFixtures : public ::testing::Test {
protected:
    // Code page 437 makes the OEM decoding of the cp437 fixture names predictable; TearDown sets
    // it back to 0 after each test.
    void SetUp() override { SetOemCodePageForTesting(437); }
    void TearDown() override { SetOemCodePageForTesting(0); }
};

TEST_F(ZipRecordFixtures, EntriesReadAsTheToolsWroteThem)
{
    // One fixture per case: its path, the entry count both the end record and the walk must give,
    // and checks that run only after that count matched.
    struct Case {
        const char* file;
        uint64_t entries;
        std::function<void(const Directory&)> check;
    } cases[] = {
        { "01-infozip/empty.zip", 0, [](const Directory& d) { EXPECT_EQ(d.end.CommentPosition, 22u); } },
        { "01-infozip/methods.zip", 8,
            [](const Directory& d) {
                EXPECT_EQ(d.entries[0].Comment(), "stored entry comment");
                EXPECT_EQ(d.entries[0].CompressionMethod, 0);
                EXPECT_EQ(d.entries[1].GeneralFlags, 0x0004);
                // A folder entry: the whole name is the folder part and the file name is empty.
                EXPECT_EQ(d.entries[2].Directory(), "docs/");
                EXPECT_EQ(d.entries[2].FileName(), "");
                EXPECT_EQ(d.entries[3].Path(), "docs/readme.md");
                EXPECT_EQ(d.entries[3].LocalHeaderOffset(), 27929u);
                EXPECT_EQ(d.entries[3].DosDateTime, 0x5264298Au);
                EXPECT_EQ(d.entries[4].Crc32, 0x5C70B325u);
                EXPECT_EQ(d.entries[4].UncompressedSize(), 120000u);
                EXPECT_EQ(d.entries[4].CompressedSize(), 38022u);
            } },
        { "01-infozip/comment-max.zip", 2,
            [](const Directory& d) {
                // The copy inside the comment is the last occurrence, but the record right
                // after the directory encloses it: the whole 65535-byte comment is kept.
                EXPECT_EQ(d.end.CommentPosition, 1260u + 22);
                // 65535 is the largest value the 16-bit comment length can hold.
                EXPECT_EQ(d.end.EocdRecord.CommentLength, 65535);
                EXPECT_EQ(d.entries[1].Path(), "second.txt");
            } },
        { "05-names/utf8-flag.zip", 4,
            [](const Directory& d) {
                // Names with the UTF-8 flag come back as UTF-8 text, not through the OEM code
                // page.
                EXPECT_EQ(d.entries[0].Directory(), "Grüße/");
                EXPECT_EQ(d.entries[0].FileName(), "naïve café.txt");
                EXPECT_EQ(d.entries[1].Path(), "日本語/テスト.txt");
                EXPECT_EQ(d.entries[2].Path(), "Ελληνικά.txt");
                EXPECT_EQ(d.entries[3].Path(), "emoji-😀.txt");
            } },
        { "05-names/unicode-path-extra.zip", 2,
            [](const Directory& d) {
                EXPECT_EQ(d.entries[0].Path(), "Ñandú.txt");
                EXPECT_EQ(d.entries[1].Path(), "Übergröße.txt");
                // ASSERT leaves the lambda before the record would be dereferenced when it is
                // missing.
                ASSERT_TRUE(d.entries[0].UnicodePathRecord);
                // The Unicode path record carries this CRC alongside the name it replaces.
                EXPECT_EQ(d.entries[0].UnicodePathRecord->NameCrc32, 0xE2B57527u);
            } },
        { "05-names/cp437-names.zip", 3,
            [](const Directory& d) {
                // These names are decoded through code page 437 set in SetUp, since Walk runs with
                // oemAlways.
                EXPECT_EQ(d.entries[0].Path(), "Müller.txt");
                EXPECT_EQ(d.entries[1].Path(), "Ärger-½.txt");
                EXPECT_EQ(d.entries[2].Path(), "niño £.txt");
            } },
        { "05-names/backslash.zip", 2,
            [](const Directory& d) {
                // The name is split into its folder part, with forward slashes, and its file name.
                EXPECT_EQ(d.entries[0].Directory(), "win/path/");
                EXPECT_EQ(d.entries[0].FileName(), "file.txt");
            } },
        { "03-aes/7zip-aes192.zip", 2,
            [](const Directory& d) {
                for (const auto& e : d.entries) {
                    EXPECT_EQ(e.EncryptionStrength, esAES192);
                    EXPECT_TRUE(e.IsEncrypted());
                    // An ASSERT failure here returns from the lambda, so the remaining entries are
                    // not checked.
                    ASSERT_TRUE(e.AesRecord);
                    EXPECT_EQ(e.AesRecord->VendorVersion, 2);
                }
                EXPECT_EQ(d.entries[0].CompressionMethod, 8);
                EXPECT_EQ(d.entries[1].CompressionMethod, 0);
            } },
        { "04-zip64/big-entry.zip", 2,
            [](const Directory& d) {
                // The sizes below exceed 32 bits: 4295021617 is 4294967296 + 54321, so they can
                // only come from Zip64 fields.
                EXPECT_TRUE(d.end.Zip64End);
                EXPECT_EQ(d.end.TotalDisks(), 1u);
                EXPECT_EQ(d.entries[0].UncompressedSize(), 4295021617ull);
                EXPECT_EQ(d.entries[0].CompressedSize(), 4171999u);
                // A positive length shows a Zip64 extra record was found in the central record.
                EXPECT_GT(d.entries[0].SourceZip64Length, 0);
                EXPECT_EQ(d.entries[1].LocalHeaderOffset(), 4172057u);
            } },
        { "04-zip64/many-entries.zip", 65540,
            [](const Directory& d) {
                // 65540 entries do not fit the 16-bit count, which holds 0xFFFF; the count of
                // 65540 checked by the loop must come from the Zip64 end record.
                EXPECT_EQ(d.end.EocdRecord.TotalEntries, 0xFFFF);
                EXPECT_EQ(d.end.CentralOffset(), 3462510u);
                EXPECT_EQ(d.end.CentralSize(), 3735780u);
                // The last of 65540 entries is number 65539, counting from 0.
                EXPECT_EQ(d.entries.back().Path(), "n/65539.txt");
                EXPECT_EQ(d.entries.back().LocalHeaderOffset(), 3462457u);
                EXPECT_EQ(d.entries.back().Crc32, 0x20B8F967u);
            } },
        { "06-multipart-sfx/sfx-adjusted.exe", 2, [](const Directory&) {} },
    };
    for (const auto& c : cases) {
        // Each failure is reported with the fixture's path.
        SCOPED_TRACE(c.file);
        TMemoryStream s(ReadFixture(c.file));
        // An empty stream means the fixture could not be read, and Walk would only report a
        // missing end record.
        ASSERT_GT(s.Size(), 0);
        Directory d;
        ASSERT_TRUE(Walk(s, d, oemAlways));
        EXPECT_EQ(d.end.TotalEntries(), c.entries);
        // ASSERT, not EXPECT, so the checks below never index past the entries that were read.
        ASSERT_EQ(d.entries.size(), c.entries);
        c.check(d);
    }
}

TEST_F(ZipRecordFixtures, RewrittenCentralDirectoriesReadBackTheSame)
{
    const char* files[] = {
        "01-infozip/methods.zip",
        "02-zipcrypto/infozip-stream.zip",
        "03-aes/7zip-aes256.zip",
        "03-aes/bsdtar-aes.zip",
        "04-zip64/big-entry.zip",
        "05-names/utf8-flag.zip",
        "05-names/unicode-path-extra.zip",
        "05-names/cp437-names.zip",
        "07-unix/unix-modes.zip",
        "08-legacy/implode.zip",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        TMemoryStream s(ReadFixture(file));
        Directory d;
        // oemFlexible here, where the first test uses oemAlways.
        ASSERT_TRUE(Walk(s, d, oemFlexible));

        TMemoryStream out;
        for (auto& e : d.entries)
            TZipHeaderInfo(e).WriteCentral(out, &s);
        // Rewinds so the records are read back in the order they were written.
        out.SetPosition(0);
        for (const auto& e : d.entries) {
            TZipHeaderInfo b;
            b.OemConvert = oemFlexible;
            TStream* p = &out;
            ASSERT_TRUE(b.ReadCentral(p));
            EXPECT_EQ(b.Path(), e.Path());
            EXPECT_EQ(b.Crc32, e.Crc32);
            EXPECT_EQ(b.CompressedSize(), e.CompressedSize());
            EXPECT_EQ(b.UncompressedSize(), e.UncompressedSize());
            EXPECT_EQ(b.LocalHeaderOffset(), e.LocalHeaderOffset());
            EXPECT_EQ(b.DiskStart(), e.DiskStart());
            EXPECT_EQ(b.ActualMethod(), e.ActualMethod());
            EXPECT_EQ(b.EncryptionStrength, e.EncryptionStrength);
            // Only bits 0 to 10 are compared; bit 11, the UTF-8 name flag, and the bits above it
            // are left out.
            EXPECT_EQ(b.GeneralFlags & 0x07FF, e.GeneralFlags & 0x07FF);
            EXPECT_EQ(b.DosDateTime, e.DosDateTime);
            EXPECT_EQ(b.ExternalAttributes, e.ExternalAttributes);
            EXPECT_EQ(b.InternalAttributes, e.InternalAttributes);
            EXPECT_EQ(b.CommentLength, e.CommentLength);

            // Extra records of other tools come through byte for byte.
            auto foreign = [](TStream& from, uint64_t at, uint16_t length) {
                std::string bytes(length, '\0');
                from.SetPosition(static_cast<int64_t>(at));
                from.Read(bytes.data(), length);
                std::string kept;
                // Walks the records as tag and length headers, stopping once fewer than 4 bytes
                // remain for a header.
                for (size_t off = 0; off + 4 <= bytes.size();) {
                    // A record spans its 4-byte header plus its data length: data of 7 bytes makes
                    // an 11-byte record.
                    const size_t size = 4u + Get16(bytes, off + 2);
                    const uint16_t tag = Get16(bytes, off);
                    // Zip64 (0x0001) and AES (0x9901) records are dropped; their contents concern
                    // sizes, offsets and encryption, which are compared field by field above.
                    if (tag != 0x0001 && tag != 0x9901)
                        kept += bytes.substr(off, size);
                    off += size;
                }
                return kept;
            };
            // The start of the next record is computed before foreign moves the stream, and
            // restored afterwards.
            const int64_t next = out.Position() + b.CentralExtraLength + b.CommentLength;
            EXPECT_EQ(foreign(out, b.SourceExtraPosition, b.SourceExtraLength),
                foreign(s, e.SourceExtraPosition, e.SourceExtraLength));
            out.SetPosition(next);
        }
        // Reading back exactly the entries that were written must end at the end of the output,
        // with nothing left over.
        EXPECT_EQ(out.Position(), out.Size());
    }
}

} // namespace
