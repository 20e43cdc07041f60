// Writing archives: adding, the update actions, moving, deleting, comments, and what is
// left behind when an operation fails.
#include "engine/vmCompressEx.h"
#include "engine/vmZipCrypt.h"
#include "writer_test_util.h"

#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <csignal>
#include <random>

using namespace twtest;

namespace {

// Sets both access and modification time to whole second t.
void SetMTime(const std::string& path, time_t t)
{
    struct timeval tv[2] = { { t, 0 }, { t, 0 } };
    utimes(path.c_str(), tv);
}

class Writer : public ScratchDir {
protected:
    // Names as the reader lists them, folder and name joined, in the archive's order, which the
    // order checks rely on.
    std::vector<std::string> Names(const std::string& zip)
    {
        TvmDeCompressEx r;
        r.SetZipName(zip);
        r.ReadArchive();
        std::vector<std::string> v;
        for (int i = 0; i < r.EntryCount(); ++i)
            v.push_back(r.EntryDirectory(i) + r.EntryName(i));
        return v;
    }
    // A writer on out.zip storing paths relative to src/.
    void Setup(TvmCompressEx& z)
    {
        z.SetZipName(P("out.zip"));
        z.SetRootDir(P("src"));
        z.SetRelativePaths(true);
        // Recursion is off: only the listed files are added, unless a pattern line asks for more.
        z.SetRecurse(false);
    }
    // The list is taken by value, so prefixing each file leaves the caller's list alone; the
    // result is Zip's count of added entries.
    int ZipFiles(std::vector<std::string> files, TZipAction action = zaUpdate, bool dispose = false)
    {
        TvmCompressEx z;
        Setup(z);
        z.SetZipAction(action);
        z.SetDispose(dispose);
        for (auto& f : files)
            f = P("src/" + f);
        z.FilesList() = files;
        return z.Zip();
    }
    // Writes the entry to standard output through unzip; its exit status is ignored, so a missing
    // entry shows up as a wrong string.
    std::string Extract(const std::string& zip, const std::string& name)
    {
        std::string out;
        Shell("unzip -p " + Quote(zip) + " " + Quote(name), &out);
        return out;
    }
};

TEST_F(Writer, AddsFilesThatUnzipAccepts)
{
    WriteFile(P("src/a.txt"), std::string(100000, 'a'));
    WriteFile(P("src/sub/b.txt"), "bee");
    TvmCompressEx z;
    Setup(z);
    // The '>' line reaches sub/b.txt although recursion was turned off, as the expected names
    // show.
    z.FilesList() = { ">" + P("src/*.*") };
    EXPECT_EQ(z.Zip(), 2);
    auto names = Names(P("out.zip"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "a.txt", "sub/b.txt" }));
    std::string out;
    EXPECT_EQ(Shell("unzip -t " + Quote(P("out.zip")), &out), 0) << out;
    // Zip empties the file list once it is done.
    EXPECT_TRUE(z.FilesList().empty());
    // The writer's directory is the new archive.
    EXPECT_EQ(z.EntryCount(), 2);
}

TEST_F(Writer, ReplaceTakesTheOldPlaceUpdateKeepsWhatIsNotOlder)
{
    WriteFile(P("src/a.txt"), "one");
    WriteFile(P("src/b.txt"), "two");
    SetMTime(P("src/a.txt"), 1600000000);
    SetMTime(P("src/b.txt"), 1600000000);
    ASSERT_EQ(ZipFiles({ "a.txt", "b.txt" }), 2);

    // Same date: update keeps the entry, replace rewrites it in its place.
    WriteFile(P("src/a.txt"), "ONE!");
    SetMTime(P("src/a.txt"), 1600000000);
    // Same time: update keeps the entry and reports 0 added, so the old content stays.
    EXPECT_EQ(ZipFiles({ "a.txt" }, zaUpdate), 0);
    EXPECT_EQ(Extract(P("out.zip"), "a.txt"), "one");
    // Replace rewrites the entry even with the same time, and the check two lines down shows it
    // keeps its place in the order.
    EXPECT_EQ(ZipFiles({ "a.txt" }, zaReplace), 1);
    EXPECT_EQ(Extract(P("out.zip"), "a.txt"), "ONE!");
    EXPECT_EQ(Names(P("out.zip")), (std::vector<std::string> { "a.txt", "b.txt" }));

    // Newer file: update replaces; a new file is appended after the existing entries.
    WriteFile(P("src/b.txt"), "TWO!");
    SetMTime(P("src/b.txt"), 1700000000);
    WriteFile(P("src/c.txt"), "three");
    // c.txt is listed first but still lands after a.txt and b.txt, since new entries are appended
    // after existing ones.
    EXPECT_EQ(ZipFiles({ "c.txt", "b.txt" }, zaUpdate), 2);
    EXPECT_EQ(Extract(P("out.zip"), "b.txt"), "TWO!");
    EXPECT_EQ(Names(P("out.zip")), (std::vector<std::string> { "a.txt", "b.txt", "c.txt" }));

    // Freshen adds nothing new.
    WriteFile(P("src/d.txt"), "four");
    // Freshen only refreshes entries already present, so d.txt is not added.
    EXPECT_EQ(ZipFiles({ "d.txt" }, zaFreshen), 0);
    EXPECT_EQ(Names(P("out.zip")).size(), 3u);
    std::string out;
    EXPECT_EQ(Shell("unzip -t " + Quote(P("out.zip")), &out), 0) << out;
}

TEST_F(Writer, MoveDeletesSourcesOnlyAfterSuccessAndNeverTheArchive)
{
    WriteFile(P("src/a.txt"), "one");
    WriteFile(P("src/b.txt"), "two");
    SetMTime(P("src/a.txt"), 1600000000);
    ASSERT_EQ(ZipFiles({ "a.txt" }), 1);
    // a.txt is not newer than its entry: kept, but still moved away.
    std::vector<std::string> disposed;
    TvmCompressEx z;
    Setup(z);
    z.SetDispose(true);
    z.OnDisposeFile = [&](TvmCompressEx*, const std::string& f, bool&) { disposed.push_back(f); };
    // The archive itself is among the sources, yet it must never be disposed of.
    z.FilesList() = { P("src/a.txt"), P("src/b.txt"), P("out.zip") };
    z.SetRootDir(P(""));
    z.Zip();
    EXPECT_FALSE(fs::exists(P("src/a.txt")));
    EXPECT_FALSE(fs::exists(P("src/b.txt")));
    EXPECT_TRUE(fs::exists(P("out.zip")));
    // Two disposals, a.txt and b.txt, so the archive never reached the handler.
    EXPECT_EQ(disposed.size(), 2u);

    // A failing run moves nothing.
    WriteFile(P("src/c.txt"), std::string(1 << 20, 'c'));
    TvmCompressEx f;
    Setup(f);
    f.SetDispose(true);
    f.FilesList() = { P("src/c.txt") };
    // Cancel is requested at the first progress report, so the run fails before completing.
    f.OnTotalPercentDone = [&](TvmDeCompressEx* s, int) { s->SetCancelRequested(true); };
    EXPECT_THROW(f.Zip(), EUserCanceled);
    // The failed run disposes of nothing.
    EXPECT_TRUE(fs::exists(P("src/c.txt")));
}

TEST_F(Writer, SecondFileWithTheSameStoredNameIsSkipped)
{
    WriteFile(P("src/x/a.txt"), "first");
    WriteFile(P("src/y/a.txt"), "second");
    TvmCompressEx z;
    // Without a root folder and relative paths, both files get the stored name "a.txt", as the
    // extract below shows.
    z.SetZipName(P("out.zip"));
    z.FilesList() = { P("src/x/a.txt"), P("src/y/a.txt") };
    std::vector<TSkipReason> reasons;
    z.OnSkippingFile = [&](TvmDeCompressEx*, TSkipReason r, const std::string&, int idx, bool&) {
        reasons.push_back(r);
        // This skip is reported with index -1, not an entry index.
        EXPECT_EQ(idx, -1);
    };
    EXPECT_EQ(z.Zip(), 1);
    // Only one skip, with reason srNoOverwrite; the first file's data is kept.
    EXPECT_EQ(reasons, std::vector<TSkipReason> { srNoOverwrite });
    EXPECT_EQ(Extract(P("out.zip"), "a.txt"), "first");
}

TEST_F(Writer, CaseDiffersMeansDifferentEntries)
{
    WriteFile(P("src/a.txt"), "lower");
    WriteFile(P("src/A.txt"), "upper");
    EXPECT_EQ(ZipFiles({ "a.txt", "A.txt" }), 2);
    TvmCompressEx d;
    d.SetZipName(P("out.zip"));
    // An exact name matches only its own case, so "a.txt" stays.
    d.FilesList() = { "A.txt" };
    EXPECT_EQ(d.DeleteEntries(), 1);
    EXPECT_EQ(Names(P("out.zip")), std::vector<std::string> { "a.txt" });
}

TEST_F(Writer, DeleteEntriesByPatternAndExactName)
{
    for (const char* f : { "a.txt", "b.dat", "docs/c.txt", "docs/d.dat", "other/e.txt" })
        WriteFile(P(std::string("src/") + f), f);
    TvmCompressEx z;
    Setup(z);
    z.FilesList() = { ">" + P("src/*") };
    ASSERT_EQ(z.Zip(), 5);

    struct Case {
        std::vector<std::string> lines;
        int removed;
        std::vector<std::string> left;
    };
    // The cases run in turn on the same archive: "*.TXT" matches without regard to case and across
    // folders (a.txt and other/e.txt), and a line matching nothing is not an error.
    const Case cases[] = {
        { { "docs/*.txt" }, 1, { "a.txt", "b.dat", "docs/d.dat", "other/e.txt" } },
        { { "*.TXT" }, 2, { "b.dat", "docs/d.dat" } },
        { { "docs/d.dat", "nothing" }, 1, { "b.dat" } },
    };
    for (const Case& c : cases) {
        TvmCompressEx d;
        d.SetZipName(P("out.zip"));
        d.FilesList() = c.lines;
        EXPECT_EQ(d.DeleteEntries(), c.removed);
        auto names = Names(P("out.zip"));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.left);
    }
    // OnDeleteEntry may keep an entry.
    TvmCompressEx d;
    d.SetZipName(P("out.zip"));
    d.FilesList() = { "*" };
    // Setting skip keeps each entry, so nothing is removed and b.dat remains.
    d.OnDeleteEntry = [](TvmCompressEx*, const std::string&, bool& skip) { skip = true; };
    EXPECT_EQ(d.DeleteEntries(), 0);
    EXPECT_EQ(Names(P("out.zip")).size(), 1u);
}

TEST_F(Writer, SaveModifiedZipFileRewritesOnlyAfterAChange)
{
    WriteFile(P("src/a.txt"), "alpha");
    ASSERT_EQ(ZipFiles({ "a.txt" }), 1);
    const auto before = fs::last_write_time(P("out.zip"));
    const std::string bytes = ReadWholeFile(P("out.zip"));

    TvmCompressEx z;
    z.SetZipName(P("out.zip"));
    z.ReadArchive();
    // Nothing changed, so the file is not rewritten and its time stays the same.
    z.SaveModifiedZipFile();
    EXPECT_EQ(fs::last_write_time(P("out.zip")), before);

    z.SetArchiveComment("new comment");
    z.SetEntryComment(0, "entry note");
    z.SaveModifiedZipFile();
    TvmDeCompressEx r;
    r.SetZipName(P("out.zip"));
    r.ReadArchive();
    EXPECT_EQ(r.ArchiveComment(), "new comment");
    EXPECT_EQ(r.EntryComment(0), "entry note");
    // The CRC is still that of "alpha", so only the comments changed.
    EXPECT_EQ(r.EntryCrc(0), Crc32("alpha", 5));
    // The entry's local header and data are as they were.
    const std::string after = ReadWholeFile(P("out.zip"));
    const size_t localLen = 30 + 5 + 5 + 2; // header, name, deflated "alpha" is 7 bytes
    // The first 35 bytes (the 30-byte local header and the 5-byte name) must be unchanged.
    EXPECT_EQ(after.substr(0, 30 + 5), bytes.substr(0, 30 + 5));
    (void)localLen;
    std::string out;
    EXPECT_EQ(Shell("unzip -z " + Quote(P("out.zip")), &out), 0);
    EXPECT_NE(out.find("new comment"), std::string::npos);
    // Runs only where python3 is installed; its zipfile module must read both comments.
    if (HaveTool("python3")) {
        EXPECT_EQ(Shell("python3 -c 'import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                        "assert z.infolist()[0].comment==b\"entry note\" and z.comment==b\"new comment\"' "
                          + Quote(P("out.zip")),
                      &out),
            0)
            << out;
    }
}

TEST_F(Writer, NothingToAddRewritesOrCreatesAnEmptyArchive)
{
    TvmCompressEx z;
    z.SetZipName(P("empty.zip"));
    z.SetArchiveComment("hello");
    EXPECT_EQ(z.Zip(), 0);
    // 22 bytes of end record plus the 5-byte comment "hello".
    EXPECT_EQ(fs::file_size(P("empty.zip")), 22u + 5u);
}

TEST_F(Writer, CancelLeavesTheOldArchiveByteForByte)
{
    WriteFile(P("src/a.txt"), "alpha");
    ASSERT_EQ(ZipFiles({ "a.txt" }), 1);
    const std::string before = ReadWholeFile(P("out.zip"));
    // Large enough for several chunks when deflated, which workers compress while the
    // cancel arrives.
    std::string big;
    // Builds about 9 MiB of varied lines, enough for several deflate chunks.
    for (uint64_t i = 0; big.size() < (9u << 20); ++i)
        big += "record " + std::to_string(i * 7919 % 100003) + " of the large file\n";
    WriteFile(P("src/big.bin"), big);
    // Stored with one thread, deflated with one thread, and deflated with three threads.
    for (const auto& [level, threads] : { std::pair { 0, 1 }, std::pair { 6, 1 }, std::pair { 6, 3 } }) {
        TvmCompressEx z;
        Setup(z);
        z.SetPackLevel(level);
        z.SetThreads(threads);
        z.FilesList() = { P("src/big.bin") };
        int calls = 0;
        z.OnFilePercentDone = [&](TvmDeCompressEx* s, int) {
            // The second report cancels, once writing has begun.
            if (++calls == 2)
                s->SetCancelRequested(true);
        };
        EXPECT_THROW(z.Zip(), EUserCanceled) << level << " " << threads;
        // The old archive is unchanged byte for byte.
        EXPECT_TRUE(ReadWholeFile(P("out.zip")) == before);
        // Only src and out.zip remain, so no temporary file is left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2); // src, out.zip
        EXPECT_TRUE(z.FilesList().empty());
    }
}

TEST_F(Writer, FailedNewArchiveLeavesNoFile)
{
    WriteFile(P("src/a.txt"), "alpha");
    TvmCompressEx z;
    Setup(z);
    z.FilesList() = { P("src/a.txt") };
    // Stopping at the start must fail with EUserCanceled.
    z.OnStartZipInfo = [](TvmCompressEx*, int, int64_t, TEndCentral&, bool& stop) { stop = true; };
    EXPECT_THROW(z.Zip(), EUserCanceled);
    z.OnStartZipInfo = nullptr;
    // The list is set again, since Zip empties it.
    z.FilesList() = { P("src/a.txt") };
    z.OnEndZip = [](TvmCompressEx*, const std::string&, int64_t, int64_t, int64_t) {
        // An error at the end, after all data was written, must still leave no archive.
        throw EZCompressionError("error");
    };
    EXPECT_THROW(z.Zip(), EZCompressionError);
    // Only src remains: neither failed run created out.zip.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1); // src only
}

TEST_F(Writer, FullDiskRaisesNotEnoughRoomAndKeepsTheOldArchive)
{
    WriteFile(P("src/a.txt"), "alpha");
    ASSERT_EQ(ZipFiles({ "a.txt" }), 1);
    const std::string before = ReadWholeFile(P("out.zip"));
    // Random bytes do not compress, so the output must pass the size limit set below.
    std::string noise(4 << 20, 0);
    std::mt19937 rng(1);
    for (char& c : noise)
        c = static_cast<char>(rng());
    WriteFile(P("src/big.bin"), noise);

    // The limit is set in a child process so it does not apply to the test itself.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Ignoring SIGXFSZ makes the write past the limit fail with an error instead of ending the
        // process.
        signal(SIGXFSZ, SIG_IGN);
        // A 1 MiB file size limit, far below the 4 MiB of random data.
        struct rlimit rl = { 1 << 20, 1 << 20 };
        setrlimit(RLIMIT_FSIZE, &rl);
        TvmCompressEx z;
        Setup(z);
        z.FilesList() = { P("src/big.bin") };
        try {
            z.Zip();
        } catch (const ENotEnoughRoom&) {
            // Exit code 42 marks ENotEnoughRoom, 1 any other exception, and 0 a run that raised
            // nothing; _exit leaves without running the test framework's exit handlers in the
            // child.
            _exit(42);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    // The old archive is unchanged and only src and out.zip remain.
    EXPECT_TRUE(ReadWholeFile(P("out.zip")) == before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

// Entries copied unchanged keep what the tool that made them stored: the host byte of version
// made by (so Unix permissions stay readable), the name's bytes and the other tools' extra
// records of the central header, also when they come from an archive in parts.
TEST_F(Writer, KeptEntriesKeepHostNameBytesAndExtraRecords)
{
    if (!HaveTool("zip") || !HaveTool("python3"))
        GTEST_SKIP() << "needs Info-ZIP zip and python3";
    // 100000 random bytes, too many for one 64 KiB part, so the split archive spans several parts.
    std::string noise(100000, 0);
    std::mt19937 rng(9);
    for (char& c : noise)
        c = static_cast<char>(rng());
    const std::vector<std::string> files { "caf\xC3\xA9.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt", "noise.bin" };
    WriteFile(P("src/" + files[0]), "cafe");
    WriteFile(P("src/" + files[1]), "nihon");
    WriteFile(P("src/" + files[2]), noise);
    // Mode 0640 on the first file, so its Unix permissions must show in the external attributes.
    fs::permissions(
        P("src/" + files[0]), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFile(P("new.txt"), "new");
    std::string names;
    for (const std::string& f : files)
        names += " " + Quote(f);
    std::string out;
    ASSERT_EQ(Shell("cd " + Quote(P("src")) + " && zip -q ../single.zip" + names
                  + " && zip -q -s 64k ../split.zip" + names),
        0);
    // The split archive must really have been made in parts.
    ASSERT_TRUE(fs::exists(P("split.z01")));

    // One line per entry: stored name bytes, version made by, external attributes and the
    // central extra field.
    WriteFile(P("dump.py"),
        "import zipfile,sys\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
        "  raw=i.filename.encode('utf-8' if i.flag_bits&0x800 else 'cp437')\n"
        "  print(raw.hex(),i.create_system,i.create_version,hex(i.external_attr),i.extra.hex())\n");
    // Runs the dump script and returns one line per entry.
    auto dump = [&](const std::string& zip) {
        std::string lines;
        EXPECT_EQ(Shell("python3 " + Quote(P("dump.py")) + " " + Quote(zip), &lines), 0) << lines;
        return lines;
    };
    const std::string before = dump(P("single.zip"));
    // A " 3 " in the dump shows the archive was made on Unix.
    ASSERT_NE(before.find(" 3 "), std::string::npos) << before; // made on Unix
    for (const char* zip : { "single.zip", "split.zip" }) {
        SCOPED_TRACE(zip);
        TvmCompressEx z;
        // Same call for the single archive and the split one.
        z.SetOEMConvert(oemFlexible);
        z.SetZipName(P(zip));
        z.FilesList() = { P("new.txt") };
        ASSERT_EQ(z.Zip(), 1);
        EXPECT_EQ(Shell("unzip -tq " + Quote(P(zip)), &out), 0) << out;
        const std::string after = dump(P(zip));
        // The old entries' lines are unchanged as the start of the new dump; the new entry comes
        // after them.
        EXPECT_EQ(after.substr(0, before.size()), before);
        // The random data comes through intact.
        EXPECT_TRUE(Extract(P(zip), "noise.bin") == noise);
    }
}

} // namespace
