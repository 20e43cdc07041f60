// What extraction does with the files it meets: choosing entries and output paths, the
// overwrite modes, read-only files, files that cannot be created, links in the way.
#include "test_extract_support.h"

#include "engine/vmDeCompressEx.h"
#include "engine/vmExtractPaths.h"
#include "platform/core/FileTimes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

using namespace extracttest;

namespace {

// Fixture read by most tests here; its entries include stored.txt (3000 bytes), level1.txt,
// level9.txt, level6.txt, docs/readme.md, random.bin and a directory entry.
const char* const kMethods = "01-infozip/methods.zip";

// Both the access and the modification time are set to t, so only the file's date differs between
// overwrite cases.
void SetMtime(const fs::path& p, time_t t)
{
    struct utimbuf u {
        t, t
    };
    ::utime(p.c_str(), &u);
}

// Finds the entry's DOS date and time in the manifest and converts it to Unix time; an unknown
// archive or entry name gives 0.
time_t EntryTime(const std::string& file, const std::string& name)
{
    for (const auto& e : FindArchive(file).entries)
        if (e.name == name) {
            time_t t = 0;
            DosDateTimeToUnix(e.dosDateTime, t);
            return t;
        }
    return 0;
}

} // namespace

TEST(ExtractChoice, PatternsMatchFolderAndNameWithoutRegardToCase)
{
    struct TCase {
        std::vector<std::string> patterns;
        std::vector<std::string> expected;
    };
    // Expected names are listed in archive order, which is also the order in which files end.
    const std::vector<TCase> cases = {
        { { "*.md" }, { "docs/readme.md" } }, // the star crosses folders
        { { "LEVEL?.TXT" }, { "level1.txt", "level9.txt", "level6.txt" } },
        { { "readme.md" }, {} }, // a pattern is matched against the whole stored path
        { { "docs/*.md", "<rs>*.*" }, { "stored.txt", "docs/readme.md", "random.bin" } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.patterns[0]);
        TScratch scratch;
        TvmDeCompressEx z;
        TEventLog log;
        Record(z, log);
        z.SetZipName(FixturePath(kMethods).string());
        z.SetDestDir((scratch / "out").string());
        z.SetRecreateDirs(true);
        z.SetFilesList(c.patterns);
        EXPECT_EQ(z.ExtractEntries(), static_cast<int>(c.expected.size()));
        // The count given before extraction starts equals the number of files written, so entries
        // are chosen before the first one starts.
        EXPECT_EQ(log.infoFiles, static_cast<int>(c.expected.size()));
        ASSERT_EQ(log.ended.size(), c.expected.size());
        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(log.ended[k], (scratch / "out" / c.expected[k]).string());
        // The pattern list is emptied by the run, so the next run needs a new list.
        EXPECT_TRUE(z.FilesList().empty());
    }
}

TEST(ExtractChoice, StartInfoCanStopAndStartUnZipCanRedirectOrSkip)
{
    TScratch scratch;
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetZipName(FixturePath(kMethods).string());
    z.SetDestDir((scratch / "out").string());
    z.SetDoAll(true);
    // The handler sees the file count and total bytes before any entry starts; setting stop ends
    // the run with nothing written, yet completion is still reported.
    z.OnStartUnZipInfo = [&](TvmDeCompressEx*, int n, int64_t bytes, bool& stop) {
        log.infoFiles = n;
        log.infoBytes = bytes;
        stop = true;
    };
    EXPECT_EQ(z.ExtractEntries(), 0);
    EXPECT_EQ(log.infoFiles, 7); // the directory entry is not wanted without RecreateDirs
    // The seven wanted files sum to 3000 + 70000 + 1500 + 120000 + 10000 + 0 + 20000 = 224500
    // bytes, one of them empty.
    EXPECT_EQ(log.infoBytes, 3000 + 70000 + 1500 + 120000 + 10000 + 0 + 20000);
    EXPECT_TRUE(log.started.empty());
    EXPECT_EQ(log.completeCalls, 1);

    z.OnStartUnZipInfo = nullptr;
    z.SetDoAll(true);
    // The name passed in is the full output path; a replacement outside the target folder is used
    // as given, and skip drops the entry.
    z.OnStartUnZip = [&](TvmDeCompressEx*, int, std::string& name, bool& skip) {
        if (name.ends_with("stored.txt"))
            name = (scratch / "elsewhere/renamed.txt").string();
        skip = !name.ends_with(".txt");
    };
    // Only names ending in .txt are kept, four here, one of them written at the renamed path.
    EXPECT_EQ(z.ExtractEntries(), 4);
    EXPECT_EQ(ReadWholeFile(scratch / "elsewhere/renamed.txt").size(), 3000u);
    EXPECT_TRUE(fs::exists(scratch / "out/level9.txt"));
    EXPECT_FALSE(fs::exists(scratch / "out/random.bin"));
}

TEST(ExtractPaths, RootDirIsTakenOffStoredFolders)
{
    TScratch scratch;
    TvmDeCompressEx z;
    z.SetZipName(FixturePath("07-unix/unix-modes.zip").string());
    z.SetDestDir((scratch / "out").string());
    z.SetRecreateDirs(true);
    // Stored folders under private lose that prefix; bin/run.sh does not start with it and keeps
    // its folder.
    z.SetRootDir("PRIVATE"); // a prefix, without regard to case
    z.SetFilesList({ "private/*", "bin/run.sh" });
    EXPECT_EQ(z.ExtractEntries(), 3);
    EXPECT_TRUE(fs::exists(scratch / "out/key.txt"));
    EXPECT_TRUE(fs::exists(scratch / "out/bin/run.sh"));
    // The stripped prefix leaves no private folder in the target.
    EXPECT_FALSE(fs::exists(scratch / "out/private"));
}

// The overwrite decision for an existing file, mode by mode.
TEST(ExtractOverwrite, ModesDecideAsDocumented)
{
    // Times are taken from the entry itself, so that offsets of an hour either way give files that
    // are clearly older or newer.
    const time_t entryTime = EntryTime(kMethods, "stored.txt");
    enum TAnswer { NoHandler, HandlerYes, HandlerNo };
    struct TCase {
        const char* what;
        TUZOverwriteMode mode;
        time_t fileTime;
        TAnswer answer;
        int messageAnswer; // for the default question
        bool overwritten;
    };
    const std::vector<TCase> cases = {
        { "always", Always, entryTime, NoHandler, 0, true },
        { "never", Never, entryTime, NoHandler, 0, false },
        { "prompt yes", Prompt, entryTime, HandlerYes, 0, true },
        { "prompt no", Prompt, entryTime, HandlerNo, 0, false },
        { "default question yes", Prompt, entryTime, NoHandler, 6 /* IDYES */, true },
        { "default question no", Prompt, entryTime, NoHandler, 7 /* IDNO */, false },
        { "if newer, equal dates", ifNewer, entryTime, NoHandler, 0, false },
        { "if older, equal dates", ifOlder, entryTime, NoHandler, 0, false },
        { "if newer, file older", ifNewer, entryTime - 3600, NoHandler, 0, true },
        { "if newer, file newer", ifNewer, entryTime + 3600, NoHandler, 0, false },
        { "if older, file newer", ifOlder, entryTime + 3600, NoHandler, 0, true },
        { "if older, file older", ifOlder, entryTime - 3600, NoHandler, 0, false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScratch scratch;
        // The existing file holds "old", 3 bytes, so its size after the run shows whether the
        // 3000-byte entry replaced it.
        fs::create_directories(scratch / "out");
        const fs::path target = scratch / "out/stored.txt";
        WriteFile(target, "old");
        SetMtime(target, c.fileTime);

        TvmDeCompressEx z;
        TEventLog log;
        Record(z, log);
        std::string questionText;
        int prompts = 0;
        if (c.answer != NoHandler)
            z.OnPromptForOverwrite = [&](TvmDeCompressEx*, bool& overwrite, int, std::string& name) {
                ++prompts;
                EXPECT_FALSE(overwrite);
                EXPECT_EQ(name, target.string());
                overwrite = c.answer == HandlerYes;
            };
        // The message handler is always installed, but only Prompt mode without a prompt handler
        // reaches it, as the check further down shows.
        z.OnHandleMessage = [&](TvmDeCompressEx*, int id, const std::string& text, const std::string& caption,
                                unsigned, int& ret) {
            log.messages.push_back(id);
            questionText = text + "|" + caption;
            ret = c.messageAnswer;
        };
        z.SetZipName(FixturePath(kMethods).string());
        z.SetDestDir((scratch / "out").string());
        z.FilesList().push_back("stored.txt");
        z.SetOverwriteMode(c.mode);
        EXPECT_EQ(z.ExtractEntries(), c.overwritten ? 1 : 0);
        EXPECT_EQ(ReadWholeFile(target).size(), c.overwritten ? 3000u : 3u);
        // A refusal is reported as a skip with srNoOverwrite and the full output path, never as a
        // failure.
        EXPECT_EQ(log.SkippedWith(srNoOverwrite), !c.overwritten);
        if (!c.overwritten) {
            ASSERT_EQ(log.skipped.size(), 1u);
            EXPECT_EQ(log.skipped[0].name, target.string());
        }
        // Without a prompt handler Prompt mode asks through message 196, naming only the file, and
        // its answer is taken as the decision.
        if (c.mode == Prompt && c.answer == NoHandler) {
            EXPECT_EQ(log.messages, std::vector<int> { 196 });
            EXPECT_EQ(questionText, "Replace existing file stored.txt?|File Exists Alert");
        }
        EXPECT_EQ(prompts, c.answer != NoHandler ? 1 : 0);
    }
}

TEST(ExtractOverwrite, ReadOnlyFileIsReplacedOnlyWhenAllowed)
{
    for (bool replace : { false, true }) {
        SCOPED_TRACE(replace);
        TScratch scratch;
        fs::create_directories(scratch / "out");
        const fs::path target = scratch / "out/stored.txt";
        WriteFile(target, "old");
        ::chmod(target.c_str(), 0444);

        TvmDeCompressEx z;
        TEventLog log;
        Record(z, log);
        z.SetZipName(FixturePath(kMethods).string());
        z.SetDestDir((scratch / "out").string());
        z.FilesList().push_back("stored.txt");
        z.SetOverwriteMode(Always);
        z.SetReplaceReadOnly(replace);
        EXPECT_EQ(z.ExtractEntries(), replace ? 1 : 0);
        EXPECT_EQ(ReadWholeFile(target).size(), replace ? 3000u : 3u);
        // Without ReplaceReadOnly the file is skipped with srCreateError and keeps its 3 bytes.
        EXPECT_EQ(log.SkippedWith(srCreateError), !replace);
    }
}

TEST(ExtractOverwrite, UncreatableOutputIsSkippedAndTheRestContinues)
{
    TScratch scratch;
    // A folder with the file's name makes creating the output fail, so that entry alone is
    // skipped.
    fs::create_directories(scratch / "out/stored.txt"); // a folder where the file should go
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetZipName(FixturePath(kMethods).string());
    z.SetDestDir((scratch / "out").string());
    z.SetFilesList({ "stored.txt", "level1.txt" });
    z.SetOverwriteMode(Always);
    EXPECT_EQ(z.ExtractEntries(), 1);
    ASSERT_EQ(log.skipped.size(), 1u);
    EXPECT_EQ(log.skipped[0].reason, srCreateError);
    EXPECT_EQ(log.skipped[0].name, (scratch / "out/stored.txt").string());
    EXPECT_TRUE(fs::exists(scratch / "out/level1.txt"));
}

// A link already in the target that leads outside is never written through, neither as a
// folder on the way nor as the file itself.
TEST(ExtractPaths, LinksInTheTargetAreNotFollowed)
{
    TScratch scratch;
    fs::create_directories(scratch / "outside");
    fs::create_directories(scratch / "out");
    // out/docs leads outside, so writing docs/readme.md would go through that link.
    fs::create_directory_symlink(scratch / "outside", scratch / "out/docs");
    // out/stored.txt is a link to the outside file; writing through it would change victim.txt.
    fs::create_symlink(scratch / "outside/victim.txt", scratch / "out/stored.txt");
    WriteFile(scratch / "outside/victim.txt", "victim");
    // A link outside, reached through the link on the way, is neither removed nor replaced.
    fs::create_symlink("victim.txt", scratch / "outside/readme.md");

    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetZipName(FixturePath(kMethods).string());
    z.SetDestDir((scratch / "out").string());
    z.SetRecreateDirs(true);
    z.SetFilesList({ "docs/readme.md", "stored.txt" });
    z.SetOverwriteMode(Always);
    // Only stored.txt counts; docs/readme.md is refused because its folder on the way is a link.
    EXPECT_EQ(z.ExtractEntries(), 1);
    EXPECT_TRUE(log.SkippedWith(srCreateError)); // docs/readme.md
    EXPECT_TRUE(fs::is_symlink(scratch / "outside/readme.md"));
    EXPECT_EQ(ReadWholeFile(scratch / "outside/victim.txt"), "victim");
    // The link in place of stored.txt was replaced by the file.
    EXPECT_FALSE(fs::is_symlink(scratch / "out/stored.txt"));
    EXPECT_EQ(ReadWholeFile(scratch / "out/stored.txt").size(), 3000u);
}

// Places share the folder descriptor the target keeps for the folder opened last; a place
// must still reach its own folder after the target has moved on to another one, and after
// the target is gone.
TEST(ExtractPaths, PlacesKeepTheirFolderWhenTheTargetMovesOn)
{
    TScratch scratch;
    fs::create_directories(scratch / "out");
    const std::string root = (scratch / "out").string();
    TOutputPlace first, second, third;
    {
        TExtractTarget target(root);
        // ForceFolder creates the folder and keeps it open, and the places opened after it share
        // that descriptor.
        ASSERT_TRUE(target.ForceFolder(root + "/a"));
        ASSERT_TRUE(target.OpenPlace(root + "/a/one.txt", first));
        ASSERT_TRUE(target.OpenPlace(root + "/a/two.txt", second));
        EXPECT_EQ(first.Folder(), second.Folder()) << "one descriptor for one folder";
        ASSERT_TRUE(target.ForceFolder(root + "/b/c"));
        ASSERT_TRUE(target.OpenPlace(root + "/b/c/three.txt", third));
        // Closing one place must not close the descriptor that another place in the same folder
        // still uses.
        second.Close();
    }
    for (TOutputPlace* p : { &first, &third }) {
        // O_EXCL succeeds only because OpenPlace made no file; each place reaches its folder
        // through its own descriptor after the target is destroyed.
        const int fd
            = ::openat(p->Folder(), p->Name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << p->Name();
        ::close(fd);
    }
    EXPECT_TRUE(fs::exists(scratch / "out/a/one.txt"));
    EXPECT_TRUE(fs::exists(scratch / "out/b/c/three.txt"));
    // two.txt was never made, since its place was closed and a place alone creates nothing.
    EXPECT_FALSE(fs::exists(scratch / "out/a/two.txt"));
}

TEST(ExtractPaths, ClimbingNamesStayInsideAndEscapingLinksAreNotMade)
{
    TScratch scratch;
    // The target lies several folders deep so that a name climbing out would still land inside the
    // scratch folder, where it is seen.
    const fs::path dest = scratch / "a/b/c/out";
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetZipName(FixturePath("09-malformed/traversal.zip").string());
    z.SetDestDir(dest.string());
    z.SetDoAll(true);
    z.SetRecreateDirs(true);
    z.SetOverwriteMode(Always);
    z.ExtractEntries();
    for (const std::string& name : log.ended)
        EXPECT_EQ(name.rfind(dest.string() + "/", 0), 0u) << name;
    EXPECT_TRUE(fs::exists(dest / "safe/inside.txt"));
    EXPECT_TRUE(fs::exists(dest / "dir/x.txt"));
    EXPECT_FALSE(fs::is_symlink(dest / "escape-link"));
    // Only the link that would lead outside is skipped, with srCreateError; the other names are
    // kept inside the target.
    ASSERT_EQ(log.skipped.size(), 1u);
    EXPECT_EQ(log.skipped[0].reason, srCreateError);
    EXPECT_EQ(log.skipped[0].name, (dest / "escape-link").string());
    // An absolute stored name is not written at its absolute place.
    EXPECT_FALSE(fs::exists("/abs/evil.txt"));
    EXPECT_FALSE(fs::exists(scratch / "a/b/evil.txt"));
}

// Links inside the target are made as links; one that climbs out is not.
TEST(ExtractPaths, SymlinkTargetsAreChecked)
{
    struct TCase {
        const char* name;
        const char* target;
        bool made;
    };
    // From out/sub, "../file.txt" stays in out, while "../../file.txt" and "x/../../.." climb
    // above it; "../../sub/./file" from out/sub/deeper ends at out/sub/file, inside.
    const std::vector<TCase> cases = {
        { "l1", "file.txt", true },
        { "sub/l2", "../file.txt", true },
        { "sub/l3", "../../file.txt", false },
        { "l4", "/etc/passwd", false },
        { "sub/l5", "x/../../..", false },
        { "sub/deeper/l6", "../../sub/./file", true },
    };
    TScratch scratch;
    ZipBuilder b;
    for (const TCase& c : cases) {
        twtest::ZbEntry e = PackedEntry(c.name, c.target);
        // The upper 16 bits hold the Unix mode; 0120000 is the link type, so the entry's data
        // becomes the link target.
        e.externalAttr = 0120777u << 16;
        b.entries.push_back(e);
    }
    WriteFile(scratch / "links.zip", b.Build());

    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetZipName((scratch / "links.zip").string());
    z.SetDestDir((scratch / "out").string());
    z.SetDoAll(true);
    z.SetRecreateDirs(true);
    int made = 0;
    for (const TCase& c : cases)
        made += c.made;
    // Three links stay inside and are made; the other three are refused.
    EXPECT_EQ(z.ExtractEntries(), made);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = scratch / "out" / c.name;
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(p)), c.made);
        if (c.made) {
            // Links are made with their stored text, not a resolved path, and may point to files
            // that do not exist.
            EXPECT_EQ(fs::read_symlink(p).string(), c.target);
        } else {
            // A refused link leaves nothing at its path, not even a regular file.
            EXPECT_FALSE(fs::exists(fs::symlink_status(p)));
        }
    }
}

TEST(ExtractAttributes, ModesAreAppliedOnlyWhenRetained)
{
    for (bool retain : { true, false }) {
        SCOPED_TRACE(retain);
        TScratch scratch;
        TvmDeCompressEx z;
        z.SetZipName(FixturePath("07-unix/unix-modes.zip").string());
        z.SetDestDir((scratch / "out").string());
        z.SetRecreateDirs(true);
        z.SetRetainAttributes(retain);
        z.SetFilesList({ "readonly.txt", "bin/*" });
        EXPECT_EQ(z.ExtractEntries(), 3);
        struct stat st;
        ASSERT_EQ(::stat((scratch / "out/readonly.txt").c_str(), &st), 0);
        // The stored modes reach the files only when retained: readonly.txt loses its write bits
        // and run.sh keeps its execute bits.
        EXPECT_EQ((st.st_mode & 0222) == 0, retain);
        ASSERT_EQ(::stat((scratch / "out/bin/run.sh").c_str(), &st), 0);
        EXPECT_EQ((st.st_mode & 0111) != 0, retain);
    }
}
