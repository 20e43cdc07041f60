// The temporary folders of viewed entries: counted from TW0010 inside an owner-only private
// folder, never through a name planted by someone else, and all gone at the end of the run.
#include "app/CurStatus.h"
#include "app/TempViewFolders.h"
#include "platform/core/TempFiles.h"

#include "platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

TEST(TempViewFolders, CountFromTW0010InsideTheOwnerOnlyFolder)
{
    TScratchFolder runtime;
    TScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    RemovePrivateTempFolder();
    // Another user planted TW0010 in the shared temporary folder, as a link to a folder of
    // theirs and to a file of the victim's.
    TScratchFolder planted;
    WriteTextFile(planted / "theirs.txt", "planted");
    const std::string shared = TempFolder();
    ::symlink(planted.Path().c_str(), (shared + "TW0010").c_str());

    const std::string first = NextTempViewFolder();
    const std::string base = PrivateTempFolder();
    EXPECT_EQ(base.rfind(runtime.Path() + "/tarnwell-", 0), 0u) << base;
    struct stat st { };
    ASSERT_EQ(::lstat(base.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(first, base + "TW0010/");
    EXPECT_EQ(NextTempViewFolder(), base + "TW0011/");
    // Names taken by anything are passed over.
    WriteTextFile(base + "TW0012", "a file");
    ::symlink(planted.Path().c_str(), (base + "TW0013").c_str());
    EXPECT_EQ(NextTempViewFolder(), base + "TW0014/");
    ASSERT_EQ(::lstat((base + "TW0014").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // The end of the run: every listed path goes, links are not followed, the private
    // folder goes with whatever else is in it.
    WriteTextFile(first + "viewed.txt", "x");
    ::symlink(planted.Path().c_str(), (first + "link").c_str());
    TempPathList = std::make_unique<std::vector<std::string>>(
        std::vector<std::string> { first, base + "TW0011/", base + "TW0013", base + "TW0012" });
    DeleteTempPaths();
    EXPECT_TRUE(TempPathList->empty());
    EXPECT_FALSE(Exists(base));
    EXPECT_EQ(ReadTextFile(planted / "theirs.txt"), "planted");
    EXPECT_TRUE(Exists(shared + "TW0010"));
    ::unlink((shared + "TW0010").c_str());
    TempPathList.reset();
}
