// The temporary output that replaces an archive only when complete.
#include "engine/vmCompressExOutput.h"
#include "engine/vmZipExceptions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class ArchiveOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("twout" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    size_t FilesIn(const fs::path& d)
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
    }
    fs::path dir;
};

TEST_F(ArchiveOutput, CommitReplacesAndKeepsPermissions)
{
    const fs::path target = dir / "a.zip";
    std::ofstream(target) << "old";
    chmod(target.c_str(), 0640);
    {
        TArchiveOutput out(target, "");
        EXPECT_TRUE(out.BesideTarget());
        out.Stream().WriteBuffer("new contents", 12);
        EXPECT_EQ(ReadAll(target), "old");
        out.Commit();
    }
    EXPECT_EQ(ReadAll(target), "new contents");
    struct stat st {};
    stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FilesIn(dir), 1u);
}

TEST_F(ArchiveOutput, AbandonedOutputLeavesNothingAndTheOldFileAlone)
{
    const fs::path target = dir / "a.zip";
    std::ofstream(target) << "old";
    {
        TArchiveOutput out(target, "");
        out.Stream().WriteBuffer("partial", 7);
    }
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(FilesIn(dir), 1u);
    {
        TArchiveOutput out(dir / "new.zip", "");
        out.Stream().WriteBuffer("partial", 7);
    }
    EXPECT_EQ(FilesIn(dir), 1u);
}

TEST_F(ArchiveOutput, SymlinkedArchiveIsReplacedThroughItsTarget)
{
    const fs::path real = dir / "real.zip";
    const fs::path link = dir / "link.zip";
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);
    TArchiveOutput out(link, "");
    out.Stream().WriteBuffer("new", 3);
    out.Commit();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(real), "new");
}

TEST_F(ArchiveOutput, ReadOnlyFolderFallsBackAndFailsCleanly)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const fs::path target = dir / "a.zip";
    std::ofstream(target) << "old";
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    chmod(dir.c_str(), 0555);
    {
        TArchiveOutput out(target, tmp);
        EXPECT_FALSE(out.BesideTarget());
        out.Stream().WriteBuffer("new", 3);
        EXPECT_THROW(out.Commit(), EKestrelException);
    }
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(FilesIn(tmp), 0u);
}

} // namespace
