// Every fixture archive extracts as the manifest says: contents byte for byte, dates and
// permission bits on the files, directories only when folders are recreated, failures
// removed, and nothing written outside the target folder.
#include "test_extract_support.h"

#include "engine/vmDeCompressEx.h"
#include "platform/core/CodePage.h"
#include "platform/core/FileTimes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>

using namespace extracttest;
using twtest::ManifestArchive;
using twtest::ManifestEntry;

namespace {

// Archives a reader opens and extracts as they are (the huge one is checked apart).
std::vector<std::string> ExtractableArchives()
{
    std::vector<std::string> out;
    for (const auto& a : Manifest())
        if (a.expectOpen == "ok" && !a.thirdParty && a.file != "04-zip64/big-entry.zip")
            out.push_back(a.file);
    return out;
}

std::string OutputName(const ManifestEntry& e)
{
    std::string n = e.name;
    for (char& c : n)
        if (c == '\\')
            c = '/';
    return n;
}

bool MadeOnUnix(const ManifestEntry& e)
{
    return (e.raw["version_made_by"].asUInt() >> 8) == 3;
}

uint32_t UnixMode(const ManifestEntry& e)
{
    return static_cast<uint32_t>(e.externalAttr >> 16);
}

void ExpectFileAsStored(const fs::path& p, const ManifestEntry& e)
{
    struct stat st;
    ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
    ASSERT_TRUE(S_ISREG(st.st_mode)) << p;
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), e.raw["expect"]["size"].asUInt());
    if (!e.expectSha256.empty()) {
        EXPECT_EQ(FileSha256(p), e.expectSha256);
    }
    time_t t = 0;
    ASSERT_TRUE(DosDateTimeToUnix(e.dosDateTime, t));
    EXPECT_EQ(st.st_mtime, t);
    if (MadeOnUnix(e) && UnixMode(e) != 0) {
        EXPECT_EQ(st.st_mode & 07777, UnixMode(e) & 0777);
    } else {
        EXPECT_EQ((st.st_mode & 0222) == 0, (e.externalAttr & 1) != 0);
    }
}

class ExtractManifest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { SetOemCodePageForTesting(437); }
    void TearDown() override { SetOemCodePageForTesting(0); }
};

} // namespace

TEST_P(ExtractManifest, ExtractsAsTheManifestSays)
{
    const ManifestArchive& a = FindArchive(GetParam());
    // The target lies deep inside the scratch folder so that a climbing name would still
    // land inside the scratch folder, where it is seen.
    TScratch scratch;
    const fs::path dest = scratch / "a/b/c/d/out";

    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetZipName(ArchivePath(a).string());
    z.SetDestDir(dest.string());
    z.SetDoAll(true);
    z.SetRecreateDirs(true);
    z.SetOverwriteMode(Always);
    z.SetPassword(a.password);
    const int count = z.ExtractEntries();

    // Entries that name the same file: the last one written wins.
    std::map<std::string, size_t> last;
    for (size_t k = 0; k < a.entries.size(); ++k)
        last[OutputName(a.entries[k])] = k;

    int expectedCount = 0;
    size_t failures = 0;
    for (size_t k = 0; k < a.entries.size(); ++k) {
        const ManifestEntry& e = a.entries[k];
        SCOPED_TRACE(a.file + ": " + e.name);
        const std::string result = e.expectResult;
        const fs::path p = dest / OutputName(e);
        if (result == "ok") {
            ++expectedCount;
            if (last[OutputName(e)] == k)
                ExpectFileAsStored(p, e);
        } else if (result == "ok (directory)") {
            ++expectedCount;
            struct stat st;
            ASSERT_EQ(::lstat(p.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            if (MadeOnUnix(e) && UnixMode(e) != 0) {
                EXPECT_EQ(st.st_mode & 07777, UnixMode(e) & 0777);
            }
        } else if (result == "ok (symlink)") {
            ++expectedCount;
            std::error_code ec;
            ASSERT_TRUE(fs::is_symlink(fs::symlink_status(p, ec)));
            EXPECT_EQ(fs::read_symlink(p, ec).string(), e.raw["expect"]["symlink_target"].str());
        } else if (result == "crc_error" || result == "data_error" || result == "size_exceeded") {
            ++failures;
            EXPECT_FALSE(fs::exists(fs::symlink_status(p)));
        } else if (result == "no_escape") {
            ++failures;
        }
    }
    if (a.entriesOmitted == 0) {
        // Failures of unencrypted entries are reported as CRC errors; traversal entries are
        // either written inside (sanitised) or skipped.
        if (a.file.find("traversal") == std::string::npos) {
            EXPECT_EQ(count, expectedCount);
            EXPECT_EQ(log.badCrc.size(), failures);
        }
    } else {
        EXPECT_EQ(static_cast<uint64_t>(count), a.entryCount);
    }
    EXPECT_EQ(log.completeCalls, 1);
    EXPECT_EQ(log.completeCount, count);

    // Nothing lands outside the target: the scratch folder holds only the way down to it.
    for (auto it = fs::recursive_directory_iterator(scratch.Path()); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path rel = fs::relative(it->path(), scratch.Path());
        const std::string r = rel.string();
        const bool onTheWay = std::string("a/b/c/d/out").rfind(r, 0) == 0;
        const bool inside = r.rfind("a/b/c/d/out/", 0) == 0;
        EXPECT_TRUE(onTheWay || inside) << "written outside the target: " << r;
        if (it->is_symlink()) {
            // A link that was made points inside the target.
            const fs::path resolved
                = fs::weakly_canonical(it->path().parent_path() / fs::read_symlink(it->path()));
            EXPECT_EQ(fs::relative(resolved, fs::canonical(dest)).string().rfind("..", 0), std::string::npos)
                << r;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExtractManifest, ::testing::ValuesIn(ExtractableArchives()),
    [](const ::testing::TestParamInfo<std::string>& info) {
        std::string n = info.param;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

// Without recreated folders every file lands directly in the target and directory entries
// are neither created nor counted.
TEST(ExtractChoice, FlatExtractionSkipsDirectoryEntries)
{
    TScratch scratch;
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetZipName(FixturePath("07-unix/unix-modes.zip").string());
    z.SetDestDir((scratch / "flat").string());
    z.SetDoAll(true);
    EXPECT_EQ(z.ExtractEntries(), 5);
    EXPECT_EQ(log.infoFiles, 5);
    EXPECT_TRUE(fs::exists(scratch / "flat/run.sh"));
    EXPECT_TRUE(fs::exists(scratch / "flat/key.txt"));
    EXPECT_FALSE(fs::exists(scratch / "flat/bin"));
    EXPECT_FALSE(fs::exists(scratch / "flat/private"));
    EXPECT_TRUE(z.FilesList().empty());
}

// The entry of more than 4 GiB: decoded and checked in full without writing it anywhere.
TEST(ExtractZip64, HugeEntryDecodesToItsCrcAndSize)
{
    const ManifestArchive& a = FindArchive("04-zip64/big-entry.zip");
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    uint64_t bytes = 0;
    int lastPercent = -1;
    z.OnFilePercentDone = [&](TvmDeCompressEx*, int p) { lastPercent = p; };
    z.SetZipName(ArchivePath(a).string());
    z.SetTestOnly(true);
    z.SetDoAll(true);
    z.OnEndUnZip = [&](TvmDeCompressEx* s, int i, const std::string&) {
        bytes += static_cast<uint64_t>(s->EntryUnpackedSize(i));
        log.ended.push_back(s->EntryName(i));
    };
    EXPECT_EQ(z.ExtractEntries(), 2);
    EXPECT_TRUE(log.badCrc.empty());
    ASSERT_EQ(log.ended.size(), 2u);
    EXPECT_EQ(bytes, a.entries[0].size + a.entries[1].size);
    EXPECT_GT(a.entries[0].size, 0xFFFFFFFFull);
    EXPECT_EQ(lastPercent, 100);
}
