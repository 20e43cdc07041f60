// How extraction replaces an existing file: an entry that fails its checks leaves the file
// exactly as it was (contents, mode, the file itself), a replaced file's other names keep the
// old data, and each failure names its cause.
#include "test_extract_support.h"

#include "engine/vmDeCompressEx.h"
#include "engine/vmZipExceptions.h"

#include <gtest/gtest.h>

using namespace extracttest;

namespace {

struct TFileState {
    std::string data;
    mode_t mode = 0;
    ino_t inode = 0;
    bool operator==(const TFileState&) const = default;
};

TFileState StateOf(const fs::path& p)
{
    struct stat st { };
    ::lstat(p.c_str(), &st);
    return { ReadWholeFile(p), st.st_mode, st.st_ino };
}

// An archive of one entry "victim.txt" that fails in the given way.
fs::path FailingArchive(const TScratch& scratch, const std::string& how)
{
    if (how == "crc" || how == "damaged" || how == "too long") {
        const char* file = how == "crc" ? "09-malformed/bad-crc.zip"
            : how == "damaged"          ? "09-malformed/corrupt-deflate.zip"
                                        : "09-malformed/oversize.zip";
        // beta.txt is the failing entry of these fixtures; it is renamed in both headers.
        const fs::path copy = CopyFixture(scratch, file, "failing.zip");
        TvmDeCompressEx r;
        r.SetZipName(copy.string());
        r.ReadArchive();
        const TZipHeaderInfo* h = r.EntryHeader(EntryIndex(r, "beta.txt"));
        const std::vector<uint8_t> name = { 'v', 'i', 'c', 't', 'i', 'm', '.', 't' };
        PatchBytes(copy, h->LocalHeaderOffset() + 30, name);
        PatchBytes(copy, h->CentralPosition + 46, name);
        return copy;
    }
    ZipBuilder b;
    // AES keeps the actual method (8) in its extra field.
    twtest::ZbEntry e = how == "aes code" ? PackedEntry("victim.txt", SampleText(5000), 8, "secret", 3)
                                          : PackedEntry("victim.txt", SampleText(5000), 8);
    if (how == "short")
        e.unpackedSize = 6000; // the CRC matches, the size does not
    b.entries.push_back(e);
    std::string bytes = b.Build();
    if (how == "aes code")
        bytes[bytes.find("PK\x01\x02") - 1] ^= 0x40; // the last byte of the authentication code
    if (how == "truncated")
        bytes.resize(30 + e.name.size() + 200); // the archive ends inside the data
    const fs::path path = scratch / "failing.zip";
    WriteFile(path, bytes);
    return path;
}

} // namespace

TEST(ExtractReplace, FailedEntryLeavesTheOldFileAsItWas)
{
    struct TCase {
        const char* how;
        TvmDeCompressEx::TEntryFault fault;
        bool encrypted;
    };
    const TCase cases[] = {
        { "crc", TvmDeCompressEx::efCrc, false },
        { "damaged", TvmDeCompressEx::efDamaged, false },
        { "too long", TvmDeCompressEx::efTooLong, false },
        { "short", TvmDeCompressEx::efSizeMismatch, false },
        { "aes code", TvmDeCompressEx::efAuthCode, true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.how);
        TScratch scratch;
        const fs::path archive = FailingArchive(scratch, c.how);
        // The fixtures' failing entry is renamed victim.t (the name keeps its length).
        fs::create_directories(scratch / "out");
        WriteFile(scratch / "out/victim.t", "old data");
        WriteFile(scratch / "out/victim.txt", "old data");
        ::chmod((scratch / "out/victim.t").c_str(), 0640);
        ::chmod((scratch / "out/victim.txt").c_str(), 0640);
        const TFileState before[]
            = { StateOf(scratch / "out/victim.t"), StateOf(scratch / "out/victim.txt") };

        TvmDeCompressEx z;
        TEventLog log;
        Record(z, log);
        TvmDeCompressEx::TEntryFault fault = TvmDeCompressEx::efNone;
        z.OnBadCRC = [&](TvmDeCompressEx* s, uint32_t, uint32_t, int) { fault = s->LastEntryCheck().Fault; };
        z.OnBadPassword = [&](TvmDeCompressEx* s, int, std::string&) { fault = s->LastEntryCheck().Fault; };
        z.SetZipName(archive.string());
        z.SetDestDir((scratch / "out").string());
        z.SetFilesList({ "victim.t*" });
        z.SetOverwriteMode(Always);
        z.SetPassword("secret");
        EXPECT_EQ(z.ExtractEntries(), 0);
        EXPECT_EQ(fault, c.fault);
        EXPECT_EQ(StateOf(scratch / "out/victim.t"), before[0]);
        EXPECT_EQ(StateOf(scratch / "out/victim.txt"), before[1]);
        EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "out"), fs::directory_iterator()), 2)
            << "no temporary file is left";
    }
}

TEST(ExtractReplace, ArchiveEndingInsideTheDataLeavesTheOldFile)
{
    TScratch scratch;
    const fs::path archive = FailingArchive(scratch, "truncated");
    fs::create_directories(scratch / "out");
    WriteFile(scratch / "out/victim.txt", "old data");
    const TFileState before = StateOf(scratch / "out/victim.txt");
    TvmDeCompressEx z;
    z.SetIncompleteZipMode(izAssumeBad);
    z.SetZipName(archive.string());
    z.SetDestDir((scratch / "out").string());
    z.SetDoAll(true);
    z.SetOverwriteMode(Always);
    EXPECT_THROW(z.ExtractEntries(), EFatalUnzipError);
    EXPECT_EQ(StateOf(scratch / "out/victim.txt"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "out"), fs::directory_iterator()), 1);
}

// The old file is replaced, never written: its other names keep the old data and mode.
TEST(ExtractReplace, HardLinkedNamesKeepTheOldData)
{
    TScratch scratch;
    fs::create_directories(scratch / "out");
    WriteFile(scratch / "out/stored.txt", "old data");
    ::chmod((scratch / "out/stored.txt").c_str(), 0600);
    fs::create_hard_link(scratch / "out/stored.txt", scratch / "second-name.txt");
    const TFileState before = StateOf(scratch / "second-name.txt");

    TvmDeCompressEx z;
    z.SetZipName(FixturePath("01-infozip/methods.zip").string());
    z.SetDestDir((scratch / "out").string());
    z.SetFilesList({ "stored.txt" });
    z.SetOverwriteMode(Always);
    EXPECT_EQ(z.ExtractEntries(), 1);
    EXPECT_EQ(ReadWholeFile(scratch / "out/stored.txt").size(), 3000u);
    EXPECT_EQ(StateOf(scratch / "second-name.txt"), before);
}
