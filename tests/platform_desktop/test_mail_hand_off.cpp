/*
 * Tests the mail hand-off in a scratch home. Most tests install, through SetMailProgram, a shell
 * script that writes its arguments one per line to FArgsFile and exits with a chosen status. They
 * then check the arguments passed and which files end up under the "tarnwell-mail" folder in FTmp.
 * HandArchiveToMail moves an archive into that folder and passes it on as an attachment; when that
 * fails, the archive is deleted. CleanupMailFolder removes entries older than a day.
 */
#include "DesktopTestSupport.h"
#include "platform/desktop/MailHandOff.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

namespace {

class MailHandOff : public TXdgHomeTest {
protected:
    void SetUp() override
    {
        TXdgHomeTest::SetUp();
        FArgsFile = FScratch / "args.txt";
    }
    void TearDown() override
    {
        // Clears the script path before the base TearDown, so no later test runs this test's
        // script.
        SetMailProgram({});
        TXdgHomeTest::TearDown();
    }
    // A stand-in for xdg-email: writes its arguments one per line, then exits with status.
    void UseFakeMailProgram(int status)
    {
        // Mode 0755 lets the script be run directly; its exit status is the one the test asks for.
        const std::string script = FScratch / "fake-xdg-email";
        WriteTextFile(script,
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + FArgsFile + "'\nexit "
                + std::to_string(status) + "\n");
        ::chmod(script.c_str(), 0755);
        SetMailProgram(script);
    }
    // Each archive is written under the scratch "work" folder, outside the mail folder, so the
    // tests can see it move.
    std::string MakeArchive(const std::string& name)
    {
        std::filesystem::create_directories(FScratch / "work");
        const std::string path = FScratch / ("work/" + name);
        WriteTextFile(path, "PK archive bytes");
        return path;
    }
    // Two archives of the same name can only coexist in different subfolders, so the walk
    // recurses. The error_code overload turns a missing folder into an empty list instead of an
    // exception.
    std::vector<std::filesystem::path> MailFolderFiles() const
    {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        for (auto& e : std::filesystem::recursive_directory_iterator(FTmp + "/tarnwell-mail", ec))
            if (e.is_regular_file())
                out.push_back(e.path());
        return out;
    }

    std::string FArgsFile;
};

void SetAge(const std::string& path, long seconds)
{
    // Both the access time (times[0]) and the modification time (times[1]) are set to now minus
    // seconds. lutimes changes a link itself, not its target.
    struct timeval times[2] {};
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ::lutimes(path.c_str(), times);
}

} // namespace

TEST_F(MailHandOff, ArchiveMovesIntoTheMailFolderAndIsAttached)
{
    UseFakeMailProgram(0);
    const std::string archive = MakeArchive("my docs.zip");
    // The returned folder path ends with a slash.
    EXPECT_EQ(MailFolder(), FTmp + "/tarnwell-mail/");

    ASSERT_TRUE(HandArchiveToMail(archive));
    EXPECT_FALSE(std::filesystem::exists(archive));
    auto files = MailFolderFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "my docs.zip");
    EXPECT_EQ(ReadTextFile(files[0]), "PK archive bytes");
    // Expected arguments: --utf8, then the file name as the body, then --attach with the full path
    // inside the mail folder.
    EXPECT_EQ(ReadTextFile(FArgsFile), "--utf8\n--body\nmy docs.zip\n--attach\n" + files[0].string() + "\n");

    // A second archive of the same name must not replace the first, still unread one.
    ASSERT_TRUE(HandArchiveToMail(MakeArchive("my docs.zip")));
    EXPECT_EQ(MailFolderFiles().size(), 2u);
    struct stat st { };
    ASSERT_EQ(::stat((FTmp + "/tarnwell-mail").c_str(), &st), 0);
    // Only the owner has any access to the mail folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(MailHandOff, FailingOrMissingMailProgramDeletesTheArchive)
{
    UseFakeMailProgram(3);
    std::string archive = MakeArchive("a.zip");
    // Exit status 3 counts as failure: the archive is gone from its old place, and no copy is left
    // in the mail folder.
    EXPECT_FALSE(HandArchiveToMail(archive));
    EXPECT_FALSE(std::filesystem::exists(archive));
    EXPECT_TRUE(MailFolderFiles().empty());

    // A mail program that does not exist fails the same way, and a source file that never existed
    // also gives false.
    SetMailProgram(FScratch / "no-such-program");
    archive = MakeArchive("b.zip");
    EXPECT_FALSE(HandArchiveToMail(archive));
    EXPECT_FALSE(std::filesystem::exists(archive));
    EXPECT_TRUE(MailFolderFiles().empty());
    EXPECT_FALSE(HandArchiveToMail(FScratch / "work/never-made.zip"));
}

TEST_F(MailHandOff, SendPassesOnlyTheGivenParts)
{
    UseFakeMailProgram(0);
    // An empty body and an empty attachment are left out entirely, and the recipient goes last as
    // a plain argument.
    EXPECT_TRUE(SendMailWithAttachment("a@b.example", "Subject line", "", ""));
    EXPECT_EQ(ReadTextFile(FArgsFile), "--utf8\n--subject\nSubject line\na@b.example\n");
    UseFakeMailProgram(1);
    // A nonzero exit from the mail program makes the send return false; the empty recipient and
    // subject are omitted.
    EXPECT_FALSE(SendMailWithAttachment("", "", "body", "/x.zip"));
    EXPECT_EQ(ReadTextFile(FArgsFile), "--utf8\n--body\nbody\n--attach\n/x.zip\n");
}

TEST_F(MailHandOff, StartupCleanupRemovesWhatIsOlderThanADay)
{
    const std::string folder = FTmp + "/tarnwell-mail";
    std::filesystem::create_directories(folder + "/twold/sub");
    std::filesystem::create_directories(folder + "/twnew");
    ::chmod(folder.c_str(), 0700);
    WriteTextFile(folder + "/twold/a.zip", "old");
    WriteTextFile(folder + "/twold/sub/b", "old");
    WriteTextFile(folder + "/twnew/c.zip", "new");
    WriteTextFile(folder + "/loose-old.zip", "old");
    // Ages against the one-day limit: twold is 25 hours and loose-old.zip 48 hours, so both are
    // over; twnew is 23 hours, so it is under.
    SetAge(folder + "/twold", 25 * 3600);
    SetAge(folder + "/loose-old.zip", 2 * 86400);
    SetAge(folder + "/twnew", 23 * 3600);

    CleanupMailFolder();
    // Only twold's own time was set back, yet its freshly written contents go with it, so each
    // entry's age is judged by its top-level time.
    EXPECT_FALSE(std::filesystem::exists(folder + "/twold"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/loose-old.zip"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/twnew/c.zip"));
    // Cleanup run again, and with the folder missing, must neither fail nor throw.
    CleanupMailFolder(); // nothing left to do, nothing breaks
    std::filesystem::remove_all(folder);
    CleanupMailFolder();
}

TEST_F(MailHandOff, MailFolderThatIsALinkIsNeitherUsedNorCleaned)
{
    // Someone else's link in a shared temporary folder must not receive the attachment, nor
    // lead the cleanup into another folder.
    UseFakeMailProgram(0);
    const std::string elsewhere = FScratch / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    WriteTextFile(elsewhere + "/keep.zip", "keep");
    SetAge(elsewhere + "/keep.zip", 3 * 86400);
    // The mail folder path is now a symlink to another directory.
    std::filesystem::create_directory_symlink(elsewhere, FTmp + "/tarnwell-mail");

    const std::string archive = MakeArchive("a.zip");
    // The hand-off fails and still deletes the source archive.
    EXPECT_FALSE(HandArchiveToMail(archive));
    EXPECT_FALSE(std::filesystem::exists(archive));
    CleanupMailFolder();
    EXPECT_TRUE(std::filesystem::exists(elsewhere + "/keep.zip"));
    // Cleanup kept the three-day-old file in the target, and the target still holds one entry, so
    // nothing was added there either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), {}), 1);
}
