// The reader component on archives built for the purpose: sort orders and their ties,
// re-reading, damaged directories, multi-part sets, configuration files, hooks and events.
#include "common/Fixtures.h"
#include "common/HostileArchives.h"
#include "common/Scratch.h"
#include "common/ZipBuilder.h"
#include "engine/vmDeCompressEx.h"
#include "engine/vmDeCompressExInternal.h"
#include "platform/core/MessageHooks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using twtest::DosTime;
using twtest::Fixture;
using twtest::ZbEntry;
using twtest::ZipBuilder;

namespace {

// Each test gets a fresh scratch folder. TearDown also resets the global message-pump hook.
class Reader : public ::testing::Test {
protected:
    void SetUp() override { dir = twtest::MakeScratchFolder("tw-reader-"); }
    void TearDown() override
    {
        // The cancel test installs a hook that captures its component and counter by reference.
        // Both are gone once that test ends, so the hook must not outlive it.
        SetPumpMessagesHook({});
        twtest::RemoveScratchFolder(dir);
    }
    // Returns the full path so it can be passed straight to SetZipName.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string p = (dir / name).string();
        twtest::WriteFile(p, bytes);
        return p;
    }
    // Joins directory and name for each entry in the component's current order, so the list shows
    // the effect of sorting.
    static std::vector<std::string> Paths(TvmDeCompressEx& r)
    {
        std::vector<std::string> out;
        for (int i = 0; i < r.EntryCount(); ++i)
            out.push_back(r.EntryDirectory(i) + r.EntryName(i));
        return out;
    }

    fs::path dir;
};

// Every entry defaults to 1 January 2020 unless a date is given.
ZbEntry Entry(const std::string& name, const std::string& data, uint32_t dos = DosTime(2020, 1, 1))
{
    ZbEntry e;
    e.name = name;
    e.data = data;
    e.dos = dos;
    return e;
}

} // namespace

// Equal names come in reverse archive order, equal dates, sizes in archive order; the sort
// mode set before reading applies to the directory read, and ByNone is archive order again.
TEST_F(Reader, SortModesAndTheirTies)
{
    ZipBuilder z;
    const uint32_t older = DosTime(2019, 5, 1), newer = DosTime(2022, 5, 1);
    z.entries = { Entry("b.txt", "12345", older), Entry("sub/A.txt", "123", newer),
        Entry("B.TXT", "1234567", older), Entry("sub/", "", older),
        Entry("c.txt", "1234567890", DosTime(2021, 2, 31)) };
    // The builder's packed size is the data length, as EntryPackedSize shows below. Rate is packed
    // as a percentage of unpacked: 5/10 = 50, 3/3 = 100, 7/14 = 50 and 10/40 = 25. The entry sub/
    // is 0 of 0.
    z.entries[0].unpackedSize = 10; // rate 50
    z.entries[1].unpackedSize = 3; // rate 100
    z.entries[2].unpackedSize = 14; // rate 50
    z.entries[4].unpackedSize = 40; // rate 25
    std::string path = Write("sort.zip", z.Build());

    TvmDeCompressEx r;
    // The sort mode is set before the name and the read, so the directory comes back sorted. b.txt
    // and B.TXT tie, which shows that names compare without regard to case.
    r.SetSortMode(ByName);
    r.SetZipName(path);
    r.ReadArchive();
    EXPECT_EQ(Paths(r), (std::vector<std::string> { "B.TXT", "b.txt", "c.txt", "sub/", "sub/A.txt" }));

    struct Case {
        TZipSortMode mode;
        std::vector<std::string> order;
    };
    // Dates, sizes and rates run from largest to smallest. Compressed sizes go 10, 7, 5, 3, 0 and
    // unpacked sizes 40, 14, 10, 3, 0. Rates go 100, 50, 50, 25, with sub/ last.
    const Case cases[] = {
        { ByFileName, { "sub/", "sub/A.txt", "B.TXT", "b.txt", "c.txt" } },
        { ByDirectoryName, { "c.txt", "B.TXT", "b.txt", "sub/", "sub/A.txt" } },
        // 31 February is no date: it sorts as the oldest.
        { ByDate, { "sub/A.txt", "b.txt", "B.TXT", "sub/", "c.txt" } },
        { ByCompressedSize, { "c.txt", "B.TXT", "b.txt", "sub/A.txt", "sub/" } },
        { ByUnCompressedSize, { "c.txt", "B.TXT", "b.txt", "sub/A.txt", "sub/" } },
        { ByRate, { "sub/A.txt", "B.TXT", "b.txt", "c.txt", "sub/" } },
        { ByNone, { "b.txt", "sub/A.txt", "B.TXT", "sub/", "c.txt" } },
    };
    for (const Case& c : cases) {
        // Re-sorts the directory already in memory without reading the file again, and updates
        // SortMode.
        r.SortEntries(c.mode);
        EXPECT_EQ(r.SortMode(), c.mode);
        EXPECT_EQ(Paths(r), c.order) << "mode " << c.mode;
    }
    // After ByNone, the ordered view holds the directory as it was read.
    EXPECT_EQ(r.OrderedView(), r.Directory());
}

TEST_F(Reader, ReadsAgainExactlyWhenTheFileTimeChanged)
{
    ZipBuilder two, three;
    two.entries = { Entry("a", "1"), Entry("b", "2") };
    three.entries = { Entry("x", "1"), Entry("y", "2"), Entry("z", "3") };
    std::string path = Write("live.zip", two.Build());
    // The file's times are taken before the first read. This lets them be compared with
    // ArchiveFileDate and written back unchanged later.
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);

    TvmDeCompressEx r;
    r.SetZipName(path);
    r.ReadArchive();
    ASSERT_EQ(r.EntryCount(), 2);
    TZipHeaderInfo* first = r.EntryHeader(0);
    // ArchiveFileDate is the modification time in nanoseconds since the epoch. For example, 5
    // seconds and 7 nanoseconds gives 5000000007.
    EXPECT_EQ(r.ArchiveFileDate(), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);

    // Other contents under the very same time: the directory in memory stands.
    twtest::WriteFile(path, three.Build());
    // Index 0 is the access time and index 1 the modification time. Both are restored exactly, so
    // only the contents differ.
    timespec times[2] = { st.st_atim, st.st_mtim };
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    r.ReadArchive();
    EXPECT_EQ(r.EntryCount(), 2);
    // The same header pointer shows that no new directory was built.
    EXPECT_EQ(r.EntryHeader(0), first);

    // One nanosecond later is a change.
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    r.ReadArchive();
    EXPECT_EQ(Paths(r), (std::vector<std::string> { "x", "y", "z" }));

    // A new name forgets the directory and its time.
    r.SetZipName(path + ".other");
    EXPECT_EQ(r.EntryCount(), 0);
    EXPECT_EQ(r.ArchiveFileDate(), 0);
}

// A record that declares an extra field which is not there: after the one step back the
// following records are read where they really are.
TEST_F(Reader, StepsBackOverAnExtraFieldThatIsNotThere)
{
    ZipBuilder z;
    z.entries = { Entry("one", "1"), Entry("two", "22"), Entry("three", "333") };
    // The first record declares 12 extra bytes that the builder does not write.
    z.entries[0].declaredExtraLength = 12;
    std::string path = Write("extra.zip", z.Build());

    TvmDeCompressEx r;
    r.SetZipName(path);
    r.ReadArchive();
    EXPECT_FALSE(r.Recovered());
    EXPECT_EQ(Paths(r), (std::vector<std::string> { "one", "two", "three" }));
    // The 12 declared bytes were not kept. Recovered stays false, so no rebuild from local headers
    // was needed.
    EXPECT_EQ(r.EntryHeader(0)->CentralExtraLength, 0);
}

TEST_F(Reader, MissingEndRecordFollowsTheIncompleteMode)
{
    const std::string noEnd = Fixture("09-malformed/no-eocd.zip");
    {
        // Parts still to come and nobody to ask: no entries, no error, the name stays.
        TvmDeCompressEx r;
        r.SetZipName(noEnd);
        // Under the default mode and with no handler, the read returns quietly with no entries.
        // Only OpenArchiveFile reports the incomplete file.
        r.ReadArchive();
        EXPECT_EQ(r.EntryCount(), 0);
        EXPECT_EQ(r.ZipName(), noEnd);
        try {
            r.OpenArchiveFile();
            FAIL();
        } catch (const EIncompleteZip& e) {
            EXPECT_STREQ(e.what(), "Incomplete Zip File");
        }
    }
    {
        TvmDeCompressEx r;
        // With izAssumeNotAZip, an incomplete directory becomes ENotAZipFile.
        r.SetIncompleteZipMode(izAssumeNotAZip);
        r.SetZipName(Fixture("09-malformed/truncated-cd.zip"));
        try {
            r.ReadArchive();
            FAIL();
        } catch (const ENotAZipFile& e) {
            EXPECT_STREQ(e.what(), "Not a valid zip file!");
        }
        EXPECT_EQ(r.ZipName(), ""); // a failed read forgets the archive
    }
    {
        // The handler is asked on every attempt until it gives another answer.
        TvmDeCompressEx r;
        int calls = 0;
        // The handler receives izAssumeMulti on each attempt. Only the third call changes it,
        // which leads to the scan of local headers.
        r.OnInCompleteZip = [&](TvmDeCompressEx*, TIncompleteZipMode& mode) {
            EXPECT_EQ(mode, izAssumeMulti);
            if (++calls == 3)
                mode = izAssumeBad;
        };
        r.SetZipName(noEnd);
        r.ReadArchive();
        EXPECT_EQ(calls, 3);
        EXPECT_TRUE(r.Recovered());
        EXPECT_EQ(Paths(r), (std::vector<std::string> { "alpha.txt", "beta.txt", "gamma.bin" }));
        // The central records after the local headers completed the entries.
        EXPECT_EQ(r.EntryAttributes(0), 0x81a40000u);
    }
    {
        // Nothing that looks like a local header: the scan fails.
        TvmDeCompressEx r;
        r.SetIncompleteZipMode(izAssumeBad);
        // Only the first three bytes of a local header signature are present, so the scan finds no
        // header.
        r.SetZipName(Write("junk.bin", std::string(3000, 'x') + "PK\x03"));
        EXPECT_THROW(r.ReadArchive(), EBadZipFile);
    }
}

// Two central records naming one local header: a damaged directory, refused unless asked to
// rebuild it from the local headers; a central record then completes only the entry whose
// name it carries.
TEST_F(Reader, TwoRecordsOnOneLocalHeaderRebuildTheDirectory)
{
    TvmDeCompressEx r;
    r.SetZipName(Fixture("09-malformed/dup-local-offset.zip"));
    // Under the default mode, the duplicate offset is an error. The failed read forgets the name,
    // so it is set again below before the retry.
    EXPECT_THROW(r.ReadArchive(), EBadZipFile);
    r.SetIncompleteZipMode(izAssumeBad);
    r.SetZipName(Fixture("09-malformed/dup-local-offset.zip"));
    r.ReadArchive();
    EXPECT_TRUE(r.Recovered());
    ASSERT_EQ(Paths(r), (std::vector<std::string> { "alpha.txt", "beta.txt", "gamma.bin" }));
    EXPECT_EQ(r.EntryCrc(0), 0x630616c7u);
    EXPECT_EQ(r.EntryCrc(2), 0xca2685a2u);
    EXPECT_EQ(r.EntryUnpackedSize(2), 3000);
    EXPECT_EQ(r.EntryAttributes(1), 0x81a40000u); // completed from its central record
    EXPECT_EQ(r.EntryAttributes(2), 0u); // only its local header is trustworthy
}

// Entries whose data run into each other (a little data made to look like a lot): the
// directory is refused as damaged, after asking OnInCompleteZip, unless the caller asks for
// the rebuild from local headers, which never yields overlapping entries.
TEST_F(Reader, OverlappingEntriesAreRefusedUnlessRebuilt)
{
    // An archive of eight entries built so that their data overlap.
    const std::string bomb = Write("bomb.zip", twtest::OverlapBomb(8, 100000));
    {
        TvmDeCompressEx r;
        int asked = 0;
        // Asked once, the handler answers izAssumeNotAZip. The error is still EBadZipFile naming
        // the overlap, and the entries are cleared.
        r.OnInCompleteZip = [&](TvmDeCompressEx*, TIncompleteZipMode& mode) {
            ++asked;
            mode = izAssumeNotAZip;
        };
        r.SetZipName(bomb);
        try {
            r.ReadArchive();
            FAIL() << "read";
        } catch (const EBadZipFile& e) {
            EXPECT_NE(std::string(e.what()).find("overlap"), std::string::npos) << e.what();
        }
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(r.EntryCount(), 0);
    }
    {
        // One local header less: the entry's data quotes the next one, then overlaps it.
        ZipBuilder z;
        z.entries = { Entry("a.txt", std::string(100, 'a')), Entry("b.txt", "b") };
        // b.txt gets no local header, and its central record points 50 bytes into a.txt's 100
        // bytes of data.
        z.entries[1].writeLocal = false;
        z.entries[1].declaredOffset = 50;
        TvmDeCompressEx r;
        r.SetZipName(Write("quoted.zip", z.Build()));
        EXPECT_THROW(r.ReadArchive(), EBadZipFile);
    }
    // The rebuild is reached in two ways: directly through izAssumeBad, or through a handler that
    // answers izAssumeBad when the mode is izAssumeMulti.
    for (const TIncompleteZipMode mode : { izAssumeBad, izAssumeMulti }) {
        TvmDeCompressEx r;
        r.SetIncompleteZipMode(izAssumeMulti);
        if (mode == izAssumeBad)
            r.SetIncompleteZipMode(izAssumeBad);
        else
            r.OnInCompleteZip = [](TvmDeCompressEx*, TIncompleteZipMode& m) { m = izAssumeBad; };
        r.SetZipName(bomb);
        r.ReadArchive();
        EXPECT_TRUE(r.Recovered());
        // The scan skips the first entry's data, which holds every other local header.
        ASSERT_EQ(Paths(r), std::vector<std::string> { "0.bin" });
        // The single entry's size includes the seven other local headers that its data covers.
        EXPECT_EQ(r.EntryUnpackedSize(0), 100000 + 7 * 35);
    }
}

// Counts, offsets and lengths that promise more than the file holds are checked, not trusted.
TEST_F(Reader, OutsizedCountsOffsetsAndLengths)
{
    ZipBuilder base;
    base.entries = { Entry("a.txt", "alpha"), Entry("b.txt", "beta") };

    struct Case {
        const char* what;
        std::function<void(ZipBuilder&)> patch;
        std::function<void(std::string&)> bytes;
        TIncompleteZipMode mode;
        std::vector<std::string> expect;
        bool recovered;
    };
    // Each case patches the builder, the finished bytes, or both, and gives the mode, the entries
    // that must remain and whether a rebuild from local headers happened.
    const Case cases[] = {
        { "more entries than records", [](ZipBuilder& z) { z.totalEntries = 0xFFFE; }, nullptr, izAssumeMulti,
            { "a.txt", "b.txt" }, true },
        { "directory beyond the end", [](ZipBuilder& z) { z.centralOffset = 0x7FFFFFF0; }, nullptr,
            izAssumeMulti, { "a.txt", "b.txt" }, true },
        { "local offset beyond the end", [](ZipBuilder& z) { z.entries[1].declaredOffset = 0xFFFFFFF0; },
            nullptr, izAssumeMulti, { "a.txt", "b.txt" }, false },
        { "comment longer than the file", [](ZipBuilder& z) { z.archiveComment = "abc"; },
            [](std::string& b) { b.resize(b.size() - 2); }, izAssumeMulti, { "a.txt", "b.txt" }, false },
        { "huge packed size in a local header", [](ZipBuilder& z) { z.writeEnd = false; },
            [](std::string& b) {
                // Bytes 18 to 21 are the first local header's packed-size field, little-endian,
                // set to 0x7FFFFFFF. The scan then skips past everything else and finds only
                // a.txt.
                b[18] = b[19] = b[20] = '\xFF';
                b[21] = '\x7F';
            },
            izAssumeBad, { "a.txt" }, true },
        { "name running past the end", [](ZipBuilder& z) { z.entries[1].name = std::string(300, 'n'); },
            [](std::string& b) { b.resize(b.size() - 22 - 200); }, izAssumeBad,
            { "a.txt", std::string(300, 'n') }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZipBuilder z = base;
        c.patch(z);
        std::string bytes = z.Build();
        if (c.bytes)
            c.bytes(bytes);
        TvmDeCompressEx r;
        r.SetIncompleteZipMode(c.mode);
        r.SetZipName(Write("outsized.zip", bytes));
        r.ReadArchive();
        EXPECT_EQ(Paths(r), c.expect);
        EXPECT_EQ(r.Recovered(), c.recovered);
        // None of the cases gives an entry comment.
        for (int i = 0; i < r.EntryCount(); ++i)
            EXPECT_EQ(r.EntryComment(i), "");
        // Only the comment case has an archive comment. With the file cut by two bytes, only "a"
        // of "abc" remains. For the other cases, substr of an empty string is empty.
        EXPECT_EQ(r.ArchiveComment(), z.archiveComment.substr(0, 1));
    }
}

TEST_F(Reader, EmptyAndTinyFiles)
{
    TvmDeCompressEx r;
    r.SetIncompleteZipMode(izAssumeNotAZip);
    // An empty file under izAssumeNotAZip gives an empty directory, not an error. A bare end
    // signature does give an error.
    r.SetZipName(Write("empty.zip", ""));
    r.ReadArchive();
    EXPECT_TRUE(r.HasDirectory());
    EXPECT_EQ(r.EntryCount(), 0);
    r.SetZipName(Write("tiny.zip", "PK\x05\x06"));
    EXPECT_THROW(r.ReadArchive(), ENotAZipFile);
    r.SetZipName((dir / "absent.zip").string());
    // A missing file raises EStreamError, and the failed read forgets the name.
    EXPECT_THROW(r.ReadArchive(), EStreamError);
    EXPECT_EQ(r.ZipName(), "");
}

// A blocked set whose directory starts in the first part and runs on into the second, with
// the end record and archive comment in the last part.
TEST_F(Reader, BlockedPartsAreNamedAndVisitedInOrder)
{
    for (TBlockMode mode : { bmStandard, bmClassic }) {
        SCOPED_TRACE(mode == bmStandard ? "standard" : "classic");
        ZipBuilder z;
        z.entries = { Entry("first.txt", "one"), Entry("second.txt", "two") };
        z.entries[1].comment = "on the second part";
        z.writeEnd = false;
        std::string all = z.Build();
        std::string firstRecord = ZipBuilder::CentralRecord(z.entries[0], z.localOffsets[0]);
        // The first part starts with a 4-byte split marker, then the local headers and the first
        // central record. The second part holds the rest of the directory.
        std::string part1 = "PK\x07\x08" + all.substr(0, z.centralStart + firstRecord.size());
        std::string part2 = all.substr(z.centralStart + firstRecord.size());
        std::string end;
        // End record fields in order: signature, this disk 2 (the third part counted from 0),
        // directory start disk 0, entries on this disk 0, total entries 2, directory size,
        // directory offset and comment length 7.
        twtest::Put32(end, 0x06054B50);
        twtest::Put16(end, 2);
        twtest::Put16(end, 0);
        twtest::Put16(end, 0);
        twtest::Put16(end, 2);
        twtest::Put32(end, static_cast<uint32_t>(all.size() - z.centralStart));
        // The offset adds 4 because the split marker shifts everything in the first part.
        twtest::Put32(end, static_cast<uint32_t>(z.centralStart + 4));
        twtest::Put16(end, 7);
        end += "archive";
        const bool classic = mode == bmClassic;
        // Classic parts are numbered .001 to .003. Standard parts are .z01 and .z02, with .zip for
        // the last.
        Write(classic ? "set.001" : "set.z01", part1);
        Write(classic ? "set.002" : "set.z02", part2);
        std::string last = Write(classic ? "set.003" : "set.zip", end);

        TvmDeCompressEx r;
        r.SetBlockMode(mode);
        r.SetZipName(last);
        r.ReadArchive();
        EXPECT_EQ(r.GetMultiMode(), mmBlocks);
        EXPECT_EQ(r.NumberOfDisks(), 3);
        EXPECT_EQ(Paths(r), (std::vector<std::string> { "first.txt", "second.txt" }));
        EXPECT_EQ(r.ArchiveComment(), "archive");
        EXPECT_EQ(r.EntryComment(1), "on the second part");
        EXPECT_EQ(r.ZipName(), last); // the last part was opened again for the comment
        // Disks count from 0, so the third part is 2.
        EXPECT_EQ(r.CurrentDisk(), 2);
    }
}

TEST_F(Reader, PartFileNamesAndTheirHandler)
{
    struct Case {
        TBlockMode mode;
        int n;
        TSplitPartType type;
        const char* want;
    };
    // Standard numbers use at least two digits and grow to three at 100. The last part is .zip
    // whatever its number. Classic numbers use three digits.
    const Case cases[]
        = { { bmStandard, 1, spFirst, "/x/data.z01" }, { bmStandard, 12, spMiddle, "/x/data.z12" },
              { bmStandard, 3, spLast, "/x/data.zip" }, { bmStandard, 100, spMiddle, "/x/data.z100" },
              { bmClassic, 1, spFirst, "/x/data.001" }, { bmClassic, 3, spLast, "/x/data.003" } };
    TvmDeCompressEx r;
    r.SetZipName("/x/data.tar.zip");
    // Both extensions of data.tar.zip are removed.
    EXPECT_EQ(r.BaseNameNoExt(), "/x/data");
    for (const Case& c : cases) {
        r.SetBlockMode(c.mode);
        std::string name = r.BaseNameNoExt();
        r.PartFileName(name, c.n, c.type);
        EXPECT_EQ(name, c.want);
    }
    // A handler takes over naming completely. Here it appends to the base name it is given.
    r.OnFileNameForSplitPart = [](TvmDeCompressEx*, std::string& name, int part, TSplitPartType type) {
        name += "-part" + std::to_string(part) + (type == spLast ? "-last" : "");
    };
    std::string name = r.BaseNameNoExt();
    r.PartFileName(name, 4, spLast);
    EXPECT_EQ(name, "/x/data-part4-last");
}

// A spanned set's first volume without end record: the directory saved beside it is used.
TEST_F(Reader, ConfigurationFileStandsInForTheMissingDirectory)
{
    ZipBuilder z;
    z.entries = { Entry("one.txt", "1"), Entry("two.txt", "2") };
    z.entries[0].comment = "first";
    // The end record says disk 1, so the file named span.zip is read as the first volume, without
    // directory. The directory and end record go into span.zfc beside it.
    z.thisDisk = 1;
    z.archiveComment = "saved beside";
    std::string all = z.Build();
    std::string volume = Write("span.zip", "PK\x07\x08" + all.substr(0, z.centralStart));
    Write("span.zfc", all.substr(z.centralStart));

    TvmDeCompressEx r;
    r.SetZipName(volume);
    r.ReadArchive();
    EXPECT_EQ(Paths(r), (std::vector<std::string> { "one.txt", "two.txt" }));
    EXPECT_EQ(r.CurrentDisk(), 0);
    EXPECT_EQ(r.NumberOfDisks(), 2);
    EXPECT_EQ(r.EntryComment(0), "first");
    EXPECT_EQ(r.ArchiveComment(), "saved beside");
    // Comments read from the saved directory do not count as changes.
    EXPECT_FALSE(r.EndCentral().Modified);
}

TEST_F(Reader, DialogHooksForNamesAndFolders)
{
    TvmDeCompressEx r;
    try {
        // With no dialog hook, "?" cancels at once.
        r.SetZipName("?");
        FAIL();
    } catch (const EUserCanceled& e) {
        EXPECT_STREQ(e.what(), "User canceled setting zip file name.");
    }
    std::string seenTitle, seenFilter, seenStart;
    TvmDeCompressEx::OpenArchiveDialogHook = [&](const std::string& title, const std::string& filter,
                                                 const std::string& start, std::string& chosen) {
        seenTitle = title;
        seenFilter = filter;
        seenStart = start;
        chosen = "/chosen/archive.zip";
        return true;
    };
    // The hook is started in the folder before the "?", with a trailing slash.
    r.SetZipName(dir.string() + "/?");
    EXPECT_EQ(r.ZipName(), "/chosen/archive.zip");
    EXPECT_EQ(seenTitle, "Open a Zip File");
    EXPECT_EQ(seenFilter,
        "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files (*.*)|*.*");
    EXPECT_EQ(seenStart, dir.string() + "/");
    // A hook that returns false cancels, and the previous name stays.
    TvmDeCompressEx::OpenArchiveDialogHook = [](auto&, auto&, auto&, std::string&) { return false; };
    EXPECT_THROW(r.SetZipName("/nowhere/?"), EUserCanceled);
    EXPECT_EQ(r.ZipName(), "/chosen/archive.zip");
    TvmDeCompressEx::OpenArchiveDialogHook = nullptr;

    try {
        r.SetDestDir("?");
        FAIL();
    } catch (const EUserCanceled& e) {
        EXPECT_STREQ(e.what(), "User canceled Set Desination Directory");
    }
    TvmDeCompressEx::SelectFolderHook = [](const std::string&, std::string& chosen) {
        chosen = "/picked/";
        return true;
    };
    // The folder's trailing slash is dropped, but the root "/" stays as it is.
    r.SetDestDir("?");
    EXPECT_EQ(r.DestDir(), "/picked");
    TvmDeCompressEx::SelectFolderHook = nullptr;
    r.SetDestDir("/");
    EXPECT_EQ(r.DestDir(), "/");

    r.SetRootDir("/base");
    // The root folder gains a trailing slash. An empty root gives a list holding one empty string.
    EXPECT_EQ(r.RootDir(), "/base/");
    EXPECT_EQ(r.RelativePathList(), (std::vector<std::string> { "/base/" }));
    r.SetRootDir("");
    EXPECT_EQ(r.RelativePathList(), (std::vector<std::string> { "" }));
}

TEST_F(Reader, EntriesCommentsAndDates)
{
    ZipBuilder z;
    // 31 February is not a valid date.
    z.entries = { Entry("dir/a.txt", "alpha", DosTime(2021, 2, 31, 10)), Entry("b.txt", "beta") };
    z.entries[1].comment = "entry comment";
    z.archiveComment = "the archive";
    std::string path = Write("c.zip", z.Build());

    TvmDeCompressEx r;
    r.SetZipName(path);
    r.ReadArchive();
    ASSERT_EQ(r.EntryCount(), 2);
    EXPECT_EQ(r.EntryDirectory(0), "dir/");
    EXPECT_EQ(r.EntryName(0), "a.txt");
    EXPECT_EQ(r.EntryPackedSize(1), 4);
    EXPECT_EQ(r.EntryAttributes(1), 0x20u);
    EXPECT_FALSE(r.EntryIsEncrypted(1));
    // No such day: the current time stands in.
    EXPECT_LE(std::abs(r.EntryDateTime(0) - time(nullptr)), 5);
    time_t t = r.EntryDateTime(1);
    struct tm lt;
    localtime_r(&t, &lt);
    // Only the year is checked, in local time, so the time zone cannot move the date.
    EXPECT_EQ(lt.tm_year + 1900, 2020);

    // Comments are read when asked for; nothing was loaded with the directory.
    EXPECT_TRUE(r.EntryHeader(1)->Comment().empty());
    EXPECT_EQ(r.EntryComment(1), "entry comment");
    EXPECT_EQ(r.EntryComment(0), "");
    EXPECT_TRUE(r.HasArchiveComment());
    EXPECT_EQ(r.ArchiveComment(), "the archive");
    EXPECT_FALSE(r.EndCentral().Modified);
    EXPECT_EQ(r.ArchiveStream(), nullptr); // closed again after reading the comment
    // Changing an entry comment marks the end record as modified, unlike loading one.
    r.SetEntryComment(0, "new");
    EXPECT_TRUE(r.EndCentral().Modified);
    EXPECT_EQ(r.EntryComment(0), "new");
    r.SetArchiveComment("changed");
    EXPECT_EQ(r.ArchiveComment(), "changed");

    try {
        // Indexes are checked at both ends: 2 is past the two entries, and -1 is below the first.
        r.EntryName(2);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "Index 2 is out of range");
    }
    EXPECT_THROW(r.EntryCrc(-1), EListError);
}

TEST_F(Reader, CancelDuringReadingLeavesAReusableComponent)
{
    ZipBuilder z;
    for (int i = 0; i < 50; ++i)
        z.entries.push_back(Entry("f" + std::to_string(i), "x"));
    std::string path = Write("many.zip", z.Build());

    TvmDeCompressEx r;
    int pumps = 0;
    // The hook runs while the directory is read. Its first call requests a cancel, which the read
    // then acts on.
    SetPumpMessagesHook([&] {
        if (++pumps == 1)
            r.SetCancelRequested(true);
        return false;
    });
    r.SetZipName(path);
    try {
        r.ReadArchive();
        FAIL();
    } catch (const EUserCanceled& e) {
        EXPECT_STREQ(e.what(), "User Aborted Operation");
    }
    // After the cancel, the request is cleared and no entries remain, so a plain retry reads all
    // 50.
    EXPECT_FALSE(r.CancelRequested());
    EXPECT_EQ(r.EntryCount(), 0);
    r.SetZipName(path);
    r.ReadArchive();
    EXPECT_EQ(r.EntryCount(), 50);

    // Without pumping, requests are not looked at.
    r.SetDoProcessMessages(false);
    // Clearing the name first forces a real read; with the same name and the same file time, the
    // directory would stand.
    r.SetZipName("");
    r.SetZipName(path);
    r.SetCancelRequested(true);
    r.ReadArchive(); // starts by clearing the request
    EXPECT_EQ(r.EntryCount(), 50);
}

TEST_F(Reader, AssignCopiesSettingsAndHandlers)
{
    TvmDeCompressEx a, b;
    a.SetZipName("/some/archive.zip");
    a.SetDestDir("/out");
    a.SetRootDir("/root");
    a.SetSortMode(ByDate);
    a.SetRecreateDirs(true);
    a.SetOverwriteMode(Always);
    a.SetFilesList({ "*.txt" });
    a.SetDoAll(true);
    a.SetIncompleteZipMode(izAssumeBad);
    a.SetKeepZipOpen(true);
    a.SetDoProcessMessages(false);
    a.SetRetainAttributes(false);
    a.SetReplaceReadOnly(true);
    a.SetOEMConvert(oemFlexible);
    a.OnGetNextDisk = [](TvmDeCompressEx*, int, std::string&) {};
    a.OnHandleMessage = [](TvmDeCompressEx*, int, const std::string&, const std::string&, unsigned, int&) {};
    // Copies from a into b what Assign covers. The checks below list what carries over and what
    // does not.
    b.Assign(a);
    EXPECT_EQ(b.ZipName(), "/some/archive.zip");
    EXPECT_EQ(b.BaseNameNoExt(), "/some/archive");
    EXPECT_EQ(b.DestDir(), "/out");
    EXPECT_EQ(b.RootDir(), "/root/");
    EXPECT_EQ(b.RelativePathList(), a.RelativePathList());
    EXPECT_EQ(b.SortMode(), ByDate);
    EXPECT_TRUE(b.RecreateDirs());
    EXPECT_EQ(b.OverwriteMode(), Always);
    EXPECT_EQ(b.FilesList(), a.FilesList());
    EXPECT_TRUE(b.DoAll());
    EXPECT_EQ(b.IncompleteZipMode(), izAssumeBad);
    EXPECT_TRUE(b.KeepZipOpen());
    EXPECT_FALSE(b.DoProcessMessages());
    EXPECT_FALSE(b.RetainAttributes());
    EXPECT_TRUE(b.ReplaceReadOnly());
    EXPECT_TRUE(static_cast<bool>(b.OnGetNextDisk));
    // Not among what Assign copies:
    EXPECT_EQ(b.OEMConvert(), oemAlways);
    EXPECT_FALSE(static_cast<bool>(b.OnHandleMessage));
    // The source's OEM setting reaches both its new-entry header and its work header.
    EXPECT_EQ(a.NewEntryHeader()->OemConvert, oemFlexible);
    EXPECT_EQ(a.WorkHeader().OemConvert, oemFlexible);
}

TEST_F(Reader, SpannedPartsAskForTheNextDisk)
{
    TvmDeCompressEx r;
    // A one-byte file under mmSpan is enough to ask for a next disk.
    r.SetZipName(Write("vol.zip", "x"));
    r.SetMultiMode(mmSpan);
    // Without a handler the engine asks through its message box; nobody answers: cancelled.
    int shown = 0;
    // The handler replaces the message box. Answering IDCANCEL is what makes the request fail.
    r.OnHandleMessage = [&](TvmDeCompressEx*, int id, const std::string& text, const std::string&,
                            unsigned flags, int& ret) {
        ++shown;
        EXPECT_EQ(id, 184);
        EXPECT_EQ(text, "Please insert disk 2 of the multi-disk set.");
        EXPECT_EQ(flags, MB_OKCANCEL);
        ret = IDCANCEL;
    };
    try {
        TDeCompressExInternal::OpenDisk(r, 2);
        FAIL();
    } catch (const EUserCanceled& e) {
        EXPECT_STREQ(e.what(), "User canceled loading new disk.");
    }
    EXPECT_EQ(shown, 1);
    // A handler names the volume; one that does not exist yet is asked for again.
    std::string second = Write("vol2.zip", "y");
    int asked = 0;
    r.OnGetNextDisk = [&](TvmDeCompressEx*, int disk, std::string& name) {
        EXPECT_EQ(disk, 2);
        // The first answer names a file that does not exist, so the handler is asked a second
        // time.
        name = ++asked == 1 ? (dir / "missing.zip").string() : second;
    };
    ASSERT_NE(TDeCompressExInternal::OpenDisk(r, 2), nullptr);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(r.ZipName(), second);
    // Disks count from 0, so disk 2 is 1 here.
    EXPECT_EQ(r.CurrentDisk(), 1);
}
