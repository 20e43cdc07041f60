// The private temporary folder and the removal of folder trees: nothing is followed through
// a link, and the current folder stays where it is.
#include "platform/core/TempFiles.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat st { };
    ::lstat(path.c_str(), &st);
    return st.st_mode;
}

bool Exists(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

std::string CurrentDirectory()
{
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? buf : "";
}

} // namespace

TEST(PrivateTempFolder, MadeOwnerOnlyInTheRuntimeFolderElseTheTemporaryFolder)
{
    TScratchFolder runtime;
    TScratchFolder tmp;
    TScopedEnv tmpdir("TMPDIR", tmp.Path().c_str());
    struct TCase {
        const char* Runtime; // XDG_RUNTIME_DIR
        std::string ExpectedParent;
    };
    const TCase cases[] = {
        { runtime.Path().c_str(), runtime.Path() + "/" },
        { nullptr, tmp.Path() + "/" },
        { "relative/run", tmp.Path() + "/" }, // not absolute: not used
        { "/nonexistent-runtime-folder", tmp.Path() + "/" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Runtime ? c.Runtime : "(unset)");
        TScopedEnv env("XDG_RUNTIME_DIR", c.Runtime);
        const std::string folder = PrivateTempFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.rfind(c.ExpectedParent + "tarnwell-", 0), 0u) << folder;
        EXPECT_EQ(folder.back(), '/');
        EXPECT_TRUE(S_ISDIR(ModeOf(folder)));
        EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
        EXPECT_EQ(PrivateTempFolder(), folder) << "made once per process";
        RemovePrivateTempFolder();
        EXPECT_FALSE(Exists(folder));
    }
}

TEST(DeleteFolderTree, RemovesEverythingButNeverFollowsALink)
{
    TScratchFolder dir;
    const std::string outside = dir / "outside";
    std::filesystem::create_directories(outside + "/keep");
    WriteTextFile(outside + "/keep/file.txt", "mine");

    const std::string tree = dir / "TW0010";
    std::filesystem::create_directories(tree + "/sub/.hidden");
    WriteTextFile(tree + "/a.txt", "a");
    WriteTextFile(tree + "/sub/.hidden/b.txt", "b");
    WriteTextFile(tree + "/sub/c.txt", "c");
    ::symlink(outside.c_str(), (tree + "/link-to-outside").c_str());
    ::symlink(outside.c_str(), (tree + "/sub/.hidden/link").c_str());
    // A folder without any permission for its owner, and a read-only one with a file.
    std::filesystem::create_directories(tree + "/locked");
    std::filesystem::create_directories(tree + "/readonly");
    WriteTextFile(tree + "/readonly/d.txt", "d");
    ::chmod((tree + "/readonly").c_str(), 0500);
    ::chmod((tree + "/locked").c_str(), 0);

    const std::string cwd = CurrentDirectory();
    EXPECT_TRUE(DeleteFolderTree(tree + "/"));
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(ReadTextFile(outside + "/keep/file.txt"), "mine");
    EXPECT_EQ(CurrentDirectory(), cwd);

    // A link given itself is removed, not what it points to.
    ::symlink(outside.c_str(), (dir / "TW0011").c_str());
    EXPECT_TRUE(DeleteFolderTree(dir / "TW0011"));
    EXPECT_FALSE(Exists(dir / "TW0011"));
    EXPECT_EQ(ReadTextFile(outside + "/keep/file.txt"), "mine");

    // A plain file, and something that is not there.
    WriteTextFile(dir / "f.txt", "f");
    EXPECT_TRUE(DeleteFolderTree(dir / "f.txt"));
    EXPECT_TRUE(DeleteFolderTree(dir / "missing"));
    EXPECT_FALSE(DeleteFolderTree("/"));
}
