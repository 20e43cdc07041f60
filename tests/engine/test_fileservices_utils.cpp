/*
 * Exercises the file helpers against a scratch folder on the host. It covers short 8.3 path forms
 * built from aliases, in-place renames, moves across file systems, attribute and time mapping,
 * temp names, and the pure string and number helpers. SetUp makes a fresh folder for each fixture
 * test and TearDown deletes it. Make creates any parent folders before writing, so each test
 * builds its own tree from nothing. The test that changes the working folder changes it back
 * afterwards, so later tests resolve relative paths as before.
 */
#include "engine/vmDirSearch.h"
#include "engine/vmFileUtils.h"
#include "platform/core/FileTimes.h"
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileUtilsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A valid 8.3 name, so that short forms below it are predictable.
        Dir = (fs::temp_directory_path() / ("tw" + std::to_string(::getpid() % 100000))).string();
        // Removing first clears a folder left by an earlier run that had the same pid remainder,
        // so the tree starts empty.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    // Returns the full path. The default content of one byte makes every file created here
    // non-empty.
    std::string Make(const std::string& rel, const std::string& content = "x")
    {
        fs::path p = fs::path(Dir) / rel;
        fs::create_directories(p.parent_path());
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before Make returns.
        std::ofstream(p) << content;
        return p.string();
    }
    // Reads the whole file as text. A file that cannot be opened yields an empty string.
    static std::string Content(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string Dir;
};

TEST_F(FileUtilsTest, ShortPathFormUsesVfatAliases)
{
    Make("Long File Name One.txt");
    Make("Long File Name Two.txt");
    Make("short.txt");
    Make("My Documents/report 2024.docx");
    Make("caf\xC3\xA9 au lait.text");
    Make("Program Files/a");
    Make("PROGRA~1/b"); // a real 8.3 name takes the first alias
    Make("archive.tar.gz");
    Make(".profile");
    // The scratch folder's name is already 8.3, so its short form is the base and each expected
    // result is appended to it.
    std::string base = ConvertPathForm(Dir, false);

    // Names that share their first six cleaned characters are numbered ~1, ~2 in the order they
    // are resolved. Spaces and a leading dot become underscores and extensions are cut to three
    // characters. Names already in 8.3 form, dot segments and any segment that does not exist are
    // kept as written.
    const std::pair<const char*, const char*> cases[] = {
        { "/Long File Name One.txt", "/LONG_F~1.TXT" },
        { "/Long File Name Two.txt", "/LONG_F~2.TXT" },
        { "/short.txt", "/short.txt" },
        { "/My Documents/report 2024.docx", "/MY_DOC~1/REPORT~1.DOC" },
        { "/My Documents/", "/MY_DOC~1/" },
        { "/caf\xC3\xA9 au lait.text", "/CAF__A~1.TEX" },
        { "/Program Files/a", "/PROGRA~2/a" },
        { "/archive.tar.gz", "/ARCHIV~1.GZ" },
        { "/.profile", "/_PROFI~1" },
        { "/./My Documents/../short.txt", "/./MY_DOC~1/../short.txt" },
        // What does not exist stays as written.
        { "/No Such Folder/Long File Name One.txt", "/No Such Folder/Long File Name One.txt" },
    };
    // Each case is checked both ways: false asks for the short form, and true must return the long
    // input unchanged.
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(ConvertPathForm(Dir + in, false), base + out) << in;
        EXPECT_EQ(ConvertPathForm(Dir + in, true), Dir + in) << in;
    }
    // Relative paths are taken from the current folder.
    std::string cwd = CurrentFolder();
    // From inside the scratch folder a relative path stays relative: no folder prefix is added to
    // the short form.
    ASSERT_EQ(::chdir(Dir.c_str()), 0);
    EXPECT_EQ(ConvertPathForm("My Documents/report 2024.docx", false), "MY_DOC~1/REPORT~1.DOC");
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

TEST_F(FileUtilsTest, RenameOverReplacesTheTarget)
{
    std::string src = Make("new.bin", "new"), dst = Make("old.bin", "old");
    struct stat before { };
    ::stat(src.c_str(), &before);
    // The rename succeeds although the target already exists, and the target's old content is
    // replaced.
    EXPECT_TRUE(RenameOver(src, dst));
    EXPECT_EQ(Content(dst), "new");
    EXPECT_FALSE(fs::exists(src));
    struct stat after { };
    ::stat(dst.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino); // the very file, not a copy
    EXPECT_FALSE(RenameOver(src, dst)); // source gone: nothing touched
    EXPECT_EQ(Content(dst), "new");
    fs::remove(dst);
    EXPECT_EQ(fs::directory_iterator(Dir), fs::directory_iterator()); // no leftovers beside it
}

TEST_F(FileUtilsTest, MoveOrCopyFileAcrossFileSystems)
{
    struct stat a {
    }, b {};
    // The move needs /dev/shm on another device than the scratch folder. The comma expression
    // stats the scratch folder only after /dev/shm was found, then compares the device ids.
    if (::stat("/dev/shm", &b) != 0 || (::stat(Dir.c_str(), &a), a.st_dev == b.st_dev))
        GTEST_SKIP() << "no second file system at hand";
    // The pid in the name keeps concurrent runs from sharing a source file.
    std::string src = "/dev/shm/tw-move-" + std::to_string(::getpid());
    std::string dst = Dir + "/moved.bin";
    std::string big(100000, 'z');
    std::ofstream(src) << big;
    MoveOrCopyFile(src, dst);
    EXPECT_EQ(Content(dst), big);
    EXPECT_TRUE(fs::exists(src)); // copied: removing the source is the caller's part

    std::ofstream(src, std::ios::trunc).flush(); // empty: nothing gets copied
    try {
        MoveOrCopyFile(src, dst);
        // Getting here means no exception was thrown, which fails the test.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Error: Could not copy from " + src + " -> " + dst);
    }
    // The failed copy leaves nothing at the destination, not even the file the earlier copy had
    // put there.
    EXPECT_FALSE(fs::exists(dst));
    fs::remove(src);
    // Once the source is gone, opening it fails with EFOpenError instead of the copy error above.
    EXPECT_THROW(MoveOrCopyFile(src, dst), EFOpenError);
}

TEST_F(FileUtilsTest, AttributesAgeAndTempNames)
{
    std::string f = Make("f.txt"), h = Make(".h");
    // Plain files report archive only, and a dot name adds hidden. A folder with a trailing slash
    // reports directory only, and a missing path gives -1.
    EXPECT_EQ(FileGetAttr(f), static_cast<int>(faArchive));
    EXPECT_EQ(FileGetAttr(h), static_cast<int>(faArchive | faHidden));
    EXPECT_EQ(FileGetAttr(Dir + "/"), static_cast<int>(faDirectory));
    EXPECT_EQ(FileGetAttr(Dir + "/none"), -1);
    // Read-only must clear both the owner and the group write bits of the host file, as the check
    // below shows.
    EXPECT_TRUE(FileSetAttr(f, faReadOnly | faArchive));
    EXPECT_EQ(FileGetAttr(f), static_cast<int>(faReadOnly | faArchive));
    EXPECT_EQ(
        fs::status(f).permissions() & fs::perms::all & (fs::perms::owner_write | fs::perms::group_write),
        fs::perms::none);
    // Dropping read-only gives the file its write bits back, so it again reports archive only.
    EXPECT_TRUE(FileSetAttr(f, faArchive));
    EXPECT_EQ(FileGetAttr(f), static_cast<int>(faArchive));

    time_t t = 1700000000; // an even second
    ASSERT_TRUE(SetFileModificationTime(f, t));
    // The folder gets the same time so that PathDateTime on the folder can be compared against it
    // below.
    ASSERT_TRUE(SetFileModificationTime(Dir, t));
    // FileAge returns the DOS-packed time as int64_t, which leaves room for -1 on a missing path.
    EXPECT_EQ(FileAge(f), static_cast<int64_t>(UnixToDosDateTime(t)));
    EXPECT_EQ(PathDateTime(f), UnixToDosDateTime(t));
    EXPECT_EQ(PathDateTime(Dir + "/"), UnixToDosDateTime(t));
    EXPECT_EQ(FileAge(Dir + "/none"), -1);
    // For a missing path the result is the current time, so it must fall between two clock reads
    // taken around the call.
    uint32_t before = UnixToDosDateTime(::time(nullptr));
    uint32_t missing = PathDateTime(Dir + "/none"); // the current time
    EXPECT_LE(before, missing);
    EXPECT_LE(missing, UnixToDosDateTime(::time(nullptr)));

    // With or without a trailing slash, the temp file is created inside the folder with a tw
    // prefix, so two calls give different names.
    std::string t1 = UniqueTempName(Dir), t2 = UniqueTempName(Dir + "/");
    EXPECT_NE(t1, t2);
    EXPECT_EQ(ExtractFilePath(t1), Dir + "/");
    EXPECT_EQ(ExtractFileName(t1).substr(0, 2), "tw");
    EXPECT_TRUE(FileExists(t1));
    // A folder that does not exist yields an empty name rather than a path.
    EXPECT_TRUE(UniqueTempName(Dir + "/missing").empty());
    EXPECT_TRUE(FolderExists(Dir));
    EXPECT_FALSE(FolderExists(f));
    // FolderExists rejects files and the empty path, and FileExists rejects folders.
    EXPECT_FALSE(FolderExists(""));
    EXPECT_FALSE(FileExists(Dir));
}

TEST(FileUtils, NameHelpers)
{
    std::string s = "a\\b/c\\d";
    ToForwardSlashes(s);
    EXPECT_EQ(s, "a/b/c/d");
    ToBackslashes(s);
    EXPECT_EQ(s, "a\\b\\c\\d");
    // Counts past the length return the whole string, and zero or negative counts return an empty
    // one.
    EXPECT_EQ(RightPart("abcdef", 2), "ef");
    EXPECT_EQ(RightPart("abc", 9), "abc");
    EXPECT_EQ(RightPart("abc", 0), "");
    EXPECT_EQ(LeftPart("abcdef", 2), "ab");
    EXPECT_EQ(LeftPart("abc", 9), "abc");
    EXPECT_EQ(LeftPart("abc", -1), "");
    // Besides * and ?, the characters <, > and | also count as wildcards.
    for (const char* w : { "a*", "a?", "<a>", "a|b" })
        EXPECT_TRUE(HasWildcards(w)) << w;
    EXPECT_FALSE(HasWildcards("/plain/path.txt"));

    EXPECT_EQ(ExtractFileDir("a/b/c.txt"), "a/b");
    // A file at the root keeps the root slash as its folder, and a bare name has no folder at all.
    EXPECT_EQ(ExtractFileDir("/c.txt"), "/");
    EXPECT_EQ(ExtractFileDir("c.txt"), "");
    EXPECT_EQ(ExtractFilePath("a/b/c.txt"), "a/b/");
    EXPECT_EQ(ExtractFileName("a/b/c.txt"), "c.txt");
    // Only a dot in the file name itself starts an extension; dots in folder names are ignored,
    // and only the last dot counts.
    EXPECT_EQ(ExtractFileExt("a/b.d/c"), "");
    EXPECT_EQ(ExtractFileExt("a/c.tar.gz"), ".gz");
    EXPECT_EQ(ChangeFileExt("a/c.tar.gz", ".zip"), "a/c.tar.zip");
    EXPECT_EQ(ChangeFileExt("a.b/c", ".zip"), "a.b/c.zip");
    // Only ASCII letters are lowered; bytes above ASCII pass through unchanged.
    EXPECT_EQ(LowerCase("AbC\xC3\x89"), "abc\xC3\x89");

    // Results round to the nearest value, are capped at 100, and are 0 for a zero total. The last
    // case passes only without overflow: 2^60 times 100 would not fit in 64 bits.
    EXPECT_EQ(PercentOf(1, 3), 33);
    EXPECT_EQ(PercentOf(2, 3), 67);
    EXPECT_EQ(PercentOf(1, 8), 12); // 12.5 rounds to even
    EXPECT_EQ(PercentOf(3, 8), 38); // 37.5 rounds to even
    EXPECT_EQ(PercentOf(5, 4), 100);
    EXPECT_EQ(PercentOf(5, 0), 0);
    EXPECT_EQ(PercentOf(int64_t(1) << 60, (int64_t(1) << 61)), 50);

    // On this host the code-page conversions leave ASCII and UTF-8 unchanged. The root reports not
    // removable, has an empty label and refuses a new one.
    EXPECT_EQ(OemRoundTrip("readme.txt"), "readme.txt");
    EXPECT_EQ(Utf8FromAnsi("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
    EXPECT_EQ(AnsiFromUtf8("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
    EXPECT_FALSE(IsRemovableDrive("/"));
    EXPECT_EQ(DiskLabel("/"), "");
    EXPECT_FALSE(SetDiskLabel("/", "X"));
}

} // namespace
