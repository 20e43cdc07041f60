// The temporary output that replaces an archive only when complete.
#include "common/Scratch.h"
#include "engine/vmCompressExOutput.h"
#include "engine/vmZipExceptions.h"
#include "platform/core/Streams.h"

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
    void SetUp() override { dir = twtest::MakeScratchFolder("twout"); }
    void TearDown() override { twtest::RemoveScratchFolder(dir); }
    size_t FilesIn(const fs::path& d)
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
    }
    fs::path dir;
};

TEST_F(ArchiveOutput, CommitReplacesAndKeepsPermissions)
{
    const fs::path target = dir / "a.zip";
    // Only the permission bits set here are compared after the commit; the file's type bits are
    // masked off at the check below.
    std::ofstream(target) << "old";
    chmod(target.c_str(), 0640);
    {
        // While the output is open, the target still holds its old bytes, as the check two lines
        // down shows: only Commit puts the written ones in place.
        TArchiveOutput out(target);
        out.Stream().WriteBuffer("new contents", 12);
        EXPECT_EQ(ReadAll(target), "old");
        out.Commit();
    }
    EXPECT_EQ(ReadAll(target), "new contents");
    // Only one file may remain in the folder, the target itself, so no temporary file is left
    // beside it after a commit.
    struct stat st { };
    stat(target.c_str(), &st);
    // The 0640 set before writing must survive the replacement, although the new bytes were
    // written elsewhere first.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FilesIn(dir), 1u);
}

TEST_F(ArchiveOutput, AbandonedOutputLeavesNothingAndTheOldFileAlone)
{
    const fs::path target = dir / "a.zip";
    std::ofstream(target) << "old";
    {
        TArchiveOutput out(target);
        out.Stream().WriteBuffer("partial", 7);
    }
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(FilesIn(dir), 1u);
    {
        // A target that did not exist before must not appear from an abandoned output, so the
        // count stays at the one old file.
        TArchiveOutput out(dir / "new.zip");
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
    // Commit writes through the link: the link stays a link and the file it names gets the new
    // bytes.
    TArchiveOutput out(link);
    out.Stream().WriteBuffer("new", 3);
    out.Commit();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(real), "new");
}

// What may not be written is refused at once, naming the cause, and left as it was.
TEST_F(ArchiveOutput, UnwritableTargetsAreRefusedWithTheirCause)
{
    std::ofstream(dir / "locked.zip") << "old";
    chmod((dir / "locked.zip").c_str(), 0444);
    fs::create_directories(dir / "folder.zip");
    fs::create_directories(dir / "closed");
    chmod((dir / "closed").c_str(), 0555);
    struct TCase {
        fs::path target;
        const char* cause;
        // False where the refusal comes only from folder permissions, which a process with
        // effective uid 0 passes anyway.
        bool asRootToo;
    };
    // Each cause is matched as the tail of a fixed message that also quotes the target path, so
    // both the wording and the path are checked.
    const TCase cases[] = {
        { dir / "locked.zip", "permission denied (the file is read-only)", true },
        { dir / "folder.zip", "is a folder", true },
        { dir / "missing/a.zip", "no such folder", true },
        { dir / "closed/a.zip", "permission denied (folder", false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.target.string());
        if (!c.asRootToo && geteuid() == 0)
            continue; // root may write into any folder
        try {
            // Constructing the output alone must throw, so reaching the next line means the target
            // was accepted.
            TArchiveOutput out(c.target);
            ADD_FAILURE() << "accepted";
        } catch (const EStreamError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("Cannot write archive \"" + c.target.string() + "\": " + c.cause),
                std::string::npos)
                << what;
        }
    }
    // The read-only file is left exactly as it was.
    EXPECT_EQ(ReadAll(dir / "locked.zip"), "old");
    chmod((dir / "closed").c_str(), 0755);
    // No temporary file may be left inside a folder that was refused; write permission is given
    // back first.
    EXPECT_EQ(FilesIn(dir / "closed"), 0u);
    EXPECT_EQ(FilesIn(dir), 3u); // locked.zip, folder.zip, closed
}

// A replaced archive keeps its owner and group as far as the user may set them.
TEST_F(ArchiveOutput, OwnerAndGroupAreKept)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    const fs::path target = dir / "theirs.zip";
    std::ofstream(target) << "old";
    // Asserted, because the rest of the test proves nothing unless the file really belongs to
    // another uid and gid.
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    chmod(target.c_str(), 0604);
    {
        TArchiveOutput out(target);
        out.Stream().WriteBuffer("new", 3);
        out.Commit();
    }
    struct stat st { };
    stat(target.c_str(), &st);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    // The mask 07777 also checks that the setuid, setgid and sticky bits stay clear, not just the
    // permissions.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadAll(target), "new");
}

} // namespace
