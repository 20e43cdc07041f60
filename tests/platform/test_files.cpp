#include "platform/core/AppFolders.h"
#include "platform/core/FileAttributes.h"
#include "platform/core/TempFiles.h"

#include "PlatformTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat st { };
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(FileAttributes, ReadFromLinuxFiles)
{
    TScratchFolder dir;
    WriteTextFile(dir / "plain", "x");
    WriteTextFile(dir / ".hidden", "x");
    WriteTextFile(dir / "locked", "x");
    ::chmod((dir / "locked").c_str(), 0444);
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory(dir / ".cfg");

    EXPECT_EQ(FileGetAttr(dir / "plain"), static_cast<int>(faArchive));
    EXPECT_EQ(FileGetAttr(dir / ".hidden"), static_cast<int>(faArchive | faHidden));
    EXPECT_EQ(FileGetAttr(dir / "locked"), static_cast<int>(faArchive | faReadOnly));
    EXPECT_EQ(FileGetAttr(dir / "sub"), static_cast<int>(faDirectory));
    EXPECT_EQ(FileGetAttr(dir / "sub/"), static_cast<int>(faDirectory));
    EXPECT_EQ(FileGetAttr(dir / ".cfg"), static_cast<int>(faDirectory | faHidden));
    EXPECT_EQ(FileGetAttr(dir / "sub/.."), static_cast<int>(faDirectory));
    EXPECT_EQ(FileGetAttr(dir / "missing"), -1);

    ASSERT_TRUE(FileSetAttr(dir / "locked", 0));
    EXPECT_EQ(FileGetAttr(dir / "locked") & faReadOnly, 0);
    ASSERT_TRUE(FileSetAttr(dir / "plain", faReadOnly | faHidden));
    EXPECT_EQ(ModeOf(dir / "plain") & 0222, 0);
}

TEST(FileAttributes, ApplyingEntryAttributes)
{
    struct Case {
        const char* name;
        uint32_t external;
        uint16_t madeBy;
        mode_t before;
        mode_t after;
    } cases[] = {
        { "DOS read-only removes write bits", faReadOnly | faArchive, 0x0014, 0664, 0444 },
        { "DOS hidden/system change nothing", faHidden | faSysFile | faArchive, 0x0014, 0644, 0644 },
        { "NTFS entry without read-only", faArchive, 0x0A3F, 0600, 0600 },
        { "Unix mode wins", (0100755u << 16) | faReadOnly, 0x031E, 0644, 0755 },
        { "Unix set-id and sticky are dropped", (0107777u << 16), 0x031E, 0644, 0777 },
        { "Unix entry without a mode falls back", faReadOnly, 0x031E, 0644, 0444 },
        { "mode bits from a DOS entry are ignored", (0100777u << 16), 0x0014, 0600, 0600 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EntryPermissions(c.before, c.external, c.madeBy), c.after);
    }
    // Applied through the open file, whatever its name has become meanwhile.
    TScratchFolder dir;
    std::string path = dir / "f";
    WriteTextFile(path, "x");
    ::chmod(path.c_str(), 0644);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::rename(path.c_str(), (dir / "g").c_str()), 0);
    EXPECT_TRUE(ApplyEntryAttributes(fd, 0100755u << 16, 0x031E));
    ::close(fd);
    EXPECT_EQ(ModeOf(dir / "g"), 0755u);
}

TEST(TempFiles, FolderAndUniqueNames)
{
    TScratchFolder dir;
    {
        TScopedEnv tmp("TMPDIR", dir.Path().c_str());
        EXPECT_EQ(TempFolder(), dir.Path() + "/");
    }
    {
        TScopedEnv tmp("TMPDIR", nullptr);
        EXPECT_EQ(TempFolder(), "/tmp/");
    }
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::string name = UniqueTempName(dir.Path());
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(name.rfind(dir.Path() + "/tw", 0), 0u) << name;
        EXPECT_TRUE(std::filesystem::is_regular_file(name));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);
    std::string folder = UniqueTempFolder(dir.Path() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(UniqueTempName(dir / "missing").empty());
}

TEST(AppFolders, SettingsAndDataFolders)
{
    TScratchFolder home;
    {
        TScopedEnv xdg("XDG_CONFIG_HOME", (home.Path() + "/cfg/").c_str());
        EXPECT_EQ(ConfigFolder(false), home.Path() + "/cfg/VLM/tarnwell/");
        EXPECT_FALSE(std::filesystem::exists(home.Path() + "/cfg"));
        EXPECT_EQ(ConfigSettingsFile(), home.Path() + "/cfg/VLM/tarnwell/tarnwell.ini");
        EXPECT_TRUE(std::filesystem::is_directory(home.Path() + "/cfg/VLM/tarnwell"));
    }
    {
        TScopedEnv xdg("XDG_CONFIG_HOME", "relative/path");
        TScopedEnv h("HOME", home.Path().c_str());
        EXPECT_EQ(ConfigFolder(false), home.Path() + "/.config/VLM/tarnwell/");
    }

    // The test program's folder holds no Languages/, so the installed layout applies.
    std::string exeFolder = ExecutableFolder();
    ASSERT_FALSE(exeFolder.empty());
    EXPECT_EQ(exeFolder.back(), '/');
    std::string parent
        = std::filesystem::path(exeFolder.substr(0, exeFolder.size() - 1)).parent_path().string();
    if (!std::filesystem::exists(exeFolder + "Languages")) {
        EXPECT_EQ(DataFolder(), parent + "/share/tarnwell/");
    }

    TScratchFolder data;
    SetDataFolderForTesting(data.Path());
    EXPECT_EQ(DataFolder(), data.Path() + "/");
    SetDataFolderForTesting("");
}
