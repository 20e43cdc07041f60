// Every fixture archive that the manifest says a reader must open is listed exactly as the
// manifest describes it: names, folders, sizes, CRC, method, encryption, dates, comments.
#include "common/Fixtures.h"
#include "common/Hashing.h"
#include "engine/vmDeCompressEx.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using twtest::ManifestArchive;
using twtest::ManifestEntry;

namespace {

using twtest::ArchivePath;
using twtest::Manifest;
using twtest::Sha256Hex;

std::vector<std::string> ListableArchives()
{
    std::vector<std::string> out;
    for (const auto& a : Manifest())
        if (a.expectOpen == "ok")
            out.push_back(a.file);
    return out;
}

std::string EncryptionKind(const TZipHeaderInfo& h)
{
    if (!h.IsEncrypted())
        return "none";
    switch (h.EncryptionStrength) {
    case esAES128:
        return "aes128";
    case esAES192:
        return "aes192";
    case esAES256:
        return "aes256";
    default:
        return "zipcrypto";
    }
}

// Stored names are read with "\" as a separator too, so a name the manifest gives with
// backslashes is listed with "/".
std::string ExpectedName(const ManifestEntry& e)
{
    std::string n = e.name;
    for (char& c : n)
        if (c == '\\')
            c = '/';
    return n;
}

// fromLocalHeaders: the entry was rebuilt from its local header, which holds no attributes.
void ExpectEntry(TvmDeCompressEx& r, int i, const ManifestEntry& e, bool fromLocalHeaders)
{
    SCOPED_TRACE("entry " + std::to_string(i) + " " + e.name);
    TZipHeaderInfo* h = r.EntryHeader(i);
    EXPECT_EQ(r.EntryDirectory(i) + r.EntryName(i), ExpectedName(e));
    EXPECT_EQ(r.EntryName(i).empty(), e.isDir);
    EXPECT_EQ(static_cast<uint64_t>(r.EntryUnpackedSize(i)), e.size);
    EXPECT_EQ(static_cast<uint64_t>(r.EntryPackedSize(i)), e.compressedSize);
    EXPECT_EQ(r.EntryCrc(i), e.crc32);
    EXPECT_EQ(h->ActualMethod(), e.method);
    EXPECT_EQ(EncryptionKind(*h), e.encrypted);
    EXPECT_EQ(r.EntryIsEncrypted(i), e.encrypted != "none");
    EXPECT_EQ(r.EntryDosDateTime(i), e.dosDateTime);
    if (!fromLocalHeaders) {
        EXPECT_EQ(r.EntryAttributes(i), e.externalAttr);
    }
    EXPECT_EQ(r.EntryComment(i), e.comment);
}

class ReaderManifest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { SetOemCodePageForTesting(437); }
    void TearDown() override { SetOemCodePageForTesting(0); }
};

} // namespace

TEST_P(ReaderManifest, ListsAsTheManifestSays)
{
    const ManifestArchive& a = twtest::FindArchive(GetParam());
    fs::path path = ArchivePath(a);
    if (!fs::exists(path))
        GTEST_SKIP() << path << " is not present";

    TvmDeCompressEx r;
    r.SetZipName(path.string());
    r.ReadArchive();
    ASSERT_EQ(static_cast<uint64_t>(r.EntryCount()), a.entryCount);
    // An executable stub before a ZIP whose offsets count from the ZIP's own start: the offsets
    // lead nowhere, and the directory is rebuilt from the local headers (the scan of a damaged
    // ".exe" starts after where a stub would be).
    const bool shifted = a.raw["layout"]["prefix_bytes"].asUInt() != 0;
    EXPECT_EQ(r.Recovered(), shifted);

    if (a.entriesOmitted == 0) {
        ASSERT_EQ(a.entries.size(), a.entryCount);
        for (size_t i = 0; i < a.entries.size(); ++i)
            ExpectEntry(r, static_cast<int>(i), a.entries[i], shifted);
    } else {
        // A sample: the first and the last entries, and a digest over the whole listing.
        size_t head = (a.entries.size() + 1) / 2;
        for (size_t i = 0; i < head; ++i)
            ExpectEntry(r, static_cast<int>(i), a.entries[i], shifted);
        for (size_t i = head; i < a.entries.size(); ++i)
            ExpectEntry(r, static_cast<int>(i + a.entriesOmitted), a.entries[i], shifted);
        std::string listing;
        char crc[16];
        for (int i = 0; i < r.EntryCount(); ++i) {
            std::snprintf(crc, sizeof crc, "%08x", r.EntryCrc(i));
            listing += r.EntryDirectory(i) + r.EntryName(i) + "\t" + std::to_string(r.EntryUnpackedSize(i))
                + "\t" + crc + "\n";
        }
        if (!a.listingSha256.empty()) {
            EXPECT_EQ(Sha256Hex(listing), a.listingSha256);
        }
    }
    EXPECT_EQ(r.HasArchiveComment(), !a.archiveComment.empty());
    EXPECT_EQ(r.ArchiveComment(), a.archiveComment);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReaderManifest, ::testing::ValuesIn(ListableArchives()),
    [](const ::testing::TestParamInfo<std::string>& info) {
        std::string n = info.param;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

// The archives without a usable directory: a local-header scan finds what the manifest
// expects, in file order, and the central records that are there complete those entries.
TEST(ReaderManifestRecovery, ScanFindsTheRecoverableEntries)
{
    SetOemCodePageForTesting(437);
    int checked = 0;
    for (const ManifestArchive& a : Manifest()) {
        if (a.recoverable.empty())
            continue;
        SCOPED_TRACE(a.file);
        TvmDeCompressEx r;
        r.SetIncompleteZipMode(izAssumeBad);
        r.SetZipName(ArchivePath(a).string());
        r.ReadArchive();
        ASSERT_EQ(static_cast<size_t>(r.EntryCount()), a.recoverable.size());
        for (size_t i = 0; i < a.recoverable.size(); ++i) {
            const ManifestEntry& e = a.recoverable[i];
            int k = static_cast<int>(i);
            EXPECT_EQ(r.EntryDirectory(k) + r.EntryName(k), e.name);
            EXPECT_EQ(static_cast<uint64_t>(r.EntryUnpackedSize(k)), e.size);
            EXPECT_EQ(r.EntryCrc(k), e.crc32);
        }
        ++checked;
    }
    EXPECT_GE(checked, 4);
    SetOemCodePageForTesting(0);
}
