// Entries that cannot be extracted as stored: unknown methods, data that runs past its
// declared size or past the end of the archive, cancellation, and the old methods in
// archives made by the original programs.
#include "test_extract_support.h"

#include "engine/vmDeCompressEx.h"
#include "engine/vmZipExceptions.h"

#include <gtest/gtest.h>

#include <map>

using namespace extracttest;

namespace {

const char* const kMethods = "01-infozip/methods.zip";

// A copy of methods.zip whose stored.txt claims another method, in both headers.
fs::path WithMethod(const TScratch& scratch, uint16_t method)
{
    // The copy lives in the scratch folder, so the shared fixture stays unchanged for every other
    // test.
    const fs::path copy = CopyFixture(scratch, kMethods, "method.zip");
    TvmDeCompressEx r;
    r.SetZipName(copy.string());
    // The directory is read only to learn where stored.txt's two headers lie; this reader is
    // finished with before any byte is patched.
    r.ReadArchive();
    const TZipHeaderInfo* h = r.EntryHeader(EntryIndex(r, "stored.txt"));
    // In a ZIP local file header the 16-bit little-endian method field starts 8 bytes after the
    // header's signature.
    PatchBytes(copy, h->LocalHeaderOffset() + 8, Le16(method));
    // In the central directory header the method field starts 10 bytes in; patching both keeps the
    // headers agreeing, so the entry fails only because of its method.
    PatchBytes(copy, h->CentralPosition + 10, Le16(method));
    return copy;
}

} // namespace

TEST(ExtractDamage, UnknownMethodIsReportedAndItsFileRemoved)
{
    // Each method number gets a fresh scratch folder and a fresh patched copy, so one pass cannot
    // leave output behind for the next.
    for (uint16_t method : { 9, 12, 14, 95 }) {
        SCOPED_TRACE(method);
        TScratch scratch;
        const fs::path archive = WithMethod(scratch, method);
        TvmDeCompressEx z;
        TEventLog log;
        Record(z, log);
        std::string text;
        // Recording the id and joining text and caption lets the test check the exact notice;
        // answering with 1 lets extraction go on to the next entry.
        z.OnHandleMessage = [&](TvmDeCompressEx*, int id, const std::string& msg, const std::string& caption,
                                unsigned, int& ret) {
            log.messages.push_back(id);
            text = msg + "|" + caption;
            ret = 1;
        };
        z.SetZipName(archive.string());
        z.SetDestDir((scratch / "out").string());
        z.SetFilesList({ "stored.txt", "level1.txt" });
        // Only level1.txt counts: stored.txt is reported once through the message and once as a
        // bad CRC, and any file begun for it is removed.
        EXPECT_EQ(z.ExtractEntries(), 1);
        EXPECT_EQ(log.messages, std::vector<int> { 197 });
        EXPECT_EQ(text, "Unknown Compression Method|Zip Error");
        ASSERT_EQ(log.badCrc.size(), 1u);
        EXPECT_EQ(z.EntryName(log.badCrc[0]), "stored.txt");
        EXPECT_FALSE(fs::exists(scratch / "out/stored.txt"));
        EXPECT_TRUE(fs::exists(scratch / "out/level1.txt"));
    }
}

// Without a message handler the notice goes to the platform's message box; no hook in a
// test, so it is answered there and extraction goes on.
TEST(ExtractDamage, UnknownMethodWithoutHandlerStillCompletes)
{
    TScratch scratch;
    const fs::path archive = WithMethod(scratch, 12);
    TvmDeCompressEx z;
    z.SetZipName(archive.string());
    z.SetDestDir((scratch / "out").string());
    z.SetDoAll(true);
    // methods.zip holds seven files besides its directory entry; with stored.txt failing, 7 - 1 =
    // 6 are written.
    EXPECT_EQ(z.ExtractEntries(), 6);
}

TEST(ExtractDamage, DataLongerThanDeclaredStopsAtTheDeclaredSize)
{
    TScratch scratch;
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    uint64_t largestBlockEnd = 0;
    z.SetZipName(FixturePath("09-malformed/oversize.zip").string());
    z.SetDestDir((scratch / "out").string());
    z.SetDoAll(true);
    std::map<int, int64_t> declared;
    z.OnStartUnZip = [&](TvmDeCompressEx* s, int i, std::string&, bool&) {
        declared[i] = s->EntryUnpackedSize(i);
        largestBlockEnd = 0;
    };
    // Of the three entries, beta.txt, whose data runs past its declared size, is counted as a bad
    // CRC and its file removed, while alpha.txt and gamma.bin are written.
    EXPECT_EQ(z.ExtractEntries(), 2);
    ASSERT_EQ(log.badCrc.size(), 1u);
    EXPECT_EQ(z.EntryName(log.badCrc[0]), "beta.txt");
    EXPECT_FALSE(fs::exists(scratch / "out/beta.txt"));
    EXPECT_TRUE(fs::exists(scratch / "out/alpha.txt"));
    EXPECT_TRUE(fs::exists(scratch / "out/gamma.bin"));
}

// Data that claims more bytes than the archive holds: the extraction stops with the
// archive's end, and still frees its work areas and reports completion.
TEST(ExtractDamage, ArchiveEndingInsideTheDataStopsTheExtraction)
{
    TScratch scratch;
    ZipBuilder b;
    // first.txt is deflated (method 8) and whole, so it is written before the damage is reached.
    b.entries.push_back(PackedEntry("first.txt", SampleText(4000), 8));
    twtest::ZbEntry cut = PackedEntry("cut.bin", SampleText(20000, 3));
    // The sizes claim 200000 bytes although far fewer follow, so reading cut.bin runs into the end
    // of the file.
    cut.packedSize = 200000;
    cut.unpackedSize = 200000;
    b.entries.push_back(cut);
    WriteFile(scratch / "cut.zip", b.Build());

    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetZipName((scratch / "cut.zip").string());
    z.SetDestDir((scratch / "out").string());
    z.SetDoAll(true);
    // Running off the archive's end is not counted as a bad entry; it leaves ExtractEntries as
    // EFatalUnzipError.
    try {
        z.ExtractEntries();
        FAIL() << "no exception";
    } catch (const EFatalUnzipError& e) {
        EXPECT_STREQ(e.what(), "Premature end of file reached");
    }
    // Completion is reported once even on this exit, with a count of the one finished entry.
    EXPECT_EQ(log.completeCalls, 1);
    EXPECT_EQ(log.completeCount, 1);
    EXPECT_TRUE(z.FilesList().empty());
    EXPECT_FALSE(z.KeepZipOpen());
    EXPECT_TRUE(fs::exists(scratch / "out/first.txt"));
    // The component stays usable.
    z.SetDoAll(false);
    z.FilesList().push_back("first.txt");
    // first.txt already exists from the first run, so Always is set to let it be written again.
    z.SetOverwriteMode(Always);
    EXPECT_EQ(z.ExtractEntries(), 1);
}

TEST(ExtractDamage, CancelStopsTheExtraction)
{
    TScratch scratch;
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    // The first progress report already asks to cancel, so the run stops inside one of the first
    // entries.
    z.OnFilePercentDone = [&](TvmDeCompressEx* s, int) { s->SetCancelRequested(true); };
    z.SetZipName(FixturePath(kMethods).string());
    z.SetDestDir((scratch / "out").string());
    z.SetDoAll(true);
    try {
        z.ExtractEntries();
        FAIL() << "no exception";
    } catch (const EUserCanceled& e) {
        EXPECT_STREQ(e.what(), "User Aborted Operation");
    }
    // The request flag is cleared when the cancel is thrown, so the next run starts without it.
    EXPECT_FALSE(z.CancelRequested());
    EXPECT_EQ(log.completeCalls, 1);
    // At most two starts are allowed, covering a cancel seen during or just after the first entry.
    EXPECT_LE(log.started.size(), 2u);
}

TEST(ExtractProgress, PercentagesClimbToOneHundred)
{
    TScratch scratch;
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetZipName(FixturePath(kMethods).string());
    z.SetDestDir((scratch / "out").string());
    // The list order is not the order of extraction; progress follows the order in the archive.
    z.SetFilesList({ "level9.txt", "stored.txt" });
    EXPECT_EQ(z.ExtractEntries(), 2);
    ASSERT_FALSE(log.totalPercent.empty());
    for (size_t k = 1; k < log.totalPercent.size(); ++k)
        EXPECT_LE(log.totalPercent[k - 1], log.totalPercent[k]);
    EXPECT_EQ(log.totalPercent.back(), 100);
    // Archive order: stored.txt (3000 bytes, one block), then level9.txt (120000 bytes,
    // blocks of 32768).
    EXPECT_EQ(log.filePercent, (std::vector<int> { 100, 27, 55, 82, 100 }));
}

// Archives of the original programs: every shrunk, reduced, imploded and deflated copy of
// the same text decodes to that text; the methods the engine does not know are reported.
TEST(ExtractThirdParty, OldProgramsStreamsDecode)
{
    const fs::path archive = twtest::SharedFixtureFolder() / "third_party/zipada-many-formats.zip";
    // The archive is optional and the test is skipped when it is not present.
    if (!fs::exists(archive))
        GTEST_SKIP() << archive << " is not present";
    TScratch scratch;
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetZipName(archive.string());
    z.SetDestDir((scratch / "out").string());
    z.SetDoAll(true);
    z.ExtractEntries();

    std::string reference;
    std::map<int, int> badByMethod;
    // Bad entries are counted by method so the total can be checked against the three unknown
    // methods.
    for (int i : log.badCrc)
        ++badByMethod[z.EntryHeader(i)->ActualMethod()];
    int decoded = 0;
    for (int i = 0; i < z.EntryCount(); ++i) {
        const TZipHeaderInfo* h = z.EntryHeader(i);
        const int method = h->ActualMethod();
        SCOPED_TRACE(z.EntryName(i) + " method " + std::to_string(method));
        const fs::path p = scratch / "out" / z.EntryName(i);
        // Entries with these methods are reported as unknown and leave no file behind.
        if (method == 9 || method == 12 || method == 14) {
            EXPECT_FALSE(fs::exists(p));
            continue;
        }
        ASSERT_TRUE(fs::exists(p));
        const std::string data = ReadWholeFile(p);
        // The first decoded entry becomes the reference that every later one must equal, byte for
        // byte and at 81682 bytes.
        if (reference.empty())
            reference = data;
        EXPECT_EQ(data.size(), 81682u);
        EXPECT_EQ(data, reference);
        ++decoded;
    }
    EXPECT_GE(decoded, 11);
    int unknown = 0;
    for (int id : log.messages)
        unknown += id == 197;
    // Each of the three entries with an unknown method gives one notice 197 and one bad CRC.
    EXPECT_EQ(unknown, 3);
    EXPECT_EQ(log.badCrc.size(), 3u);
    EXPECT_EQ(badByMethod[9] + badByMethod[12] + badByMethod[14], 3);
}

TEST(ExtractThirdParty, ImplodeWithTwoTreesAndSmallDictionary)
{
    const fs::path archive
        = twtest::SharedFixtureFolder() / "third_party/commons-compress-imploding-4Kdict-2trees.zip";
    if (!fs::exists(archive))
        GTEST_SKIP() << archive << " is not present";
    TScratch scratch;
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetZipName(archive.string());
    z.SetDestDir((scratch / "out").string());
    z.SetDoAll(true);
    // The single entry decodes with no CRC failure to its 818 bytes.
    EXPECT_EQ(z.ExtractEntries(), 1);
    EXPECT_TRUE(log.badCrc.empty());
    EXPECT_EQ(fs::file_size(scratch / "out/HEADER.TXT"), 818u);
}
