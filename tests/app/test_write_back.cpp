// Write-back of viewed entries: a copy saved by another program leads to the question; Yes
// replaces the entry with the same name and protection, No leaves the archive byte for byte.
#include "app/EntryWriteBack.h"
#include "engine/vmCompressEx.h"
#include "lang/widgets/MessageBoxes.h"

#include "platform/PlatformTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TEntryData {
    std::string Name;
    std::string Data;
};

// An archive of the entries, made by the program's own writer with an optional password.
void MakeArchive(const std::string& archive, const std::vector<TEntryData>& entries,
    const std::string& password = {}, TEncryptStrength strength = esPKStandard)
{
    // Each entry is written into a scratch source folder and added with relative paths under that
    // root, so "docs/a.txt" is stored under that same name.
    TScratchFolder source;
    TvmCompressEx writer;
    for (const TEntryData& e : entries) {
        const std::string path = source / e.Name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteTextFile(path, e.Data);
        writer.FilesList().push_back(path);
    }
    writer.SetZipName(archive);
    writer.SetPassword(password);
    writer.SetEncryptStrength(strength);
    writer.SetRelativePaths(true);
    writer.SetRootDir(source.Path());
    // Zip must report exactly one added entry per input, otherwise the test fails here.
    ASSERT_EQ(writer.Zip(), static_cast<int>(entries.size()));
}

// What the program's own reader extracts for an entry (with a password when given).
std::string ExtractedText(
    const std::string& archive, const std::string& name, const std::string& password = {})
{
    TScratchFolder out;
    TvmDeCompressEx reader;
    reader.SetZipName(archive);
    reader.ReadArchive();
    reader.SetPassword(password);
    reader.SetFilesList({ name });
    reader.SetDestDir(out.Path());
    // With directories not recreated, "docs/a.txt" lands as out/a.txt, which is why only the last
    // path component is read back.
    reader.SetRecreateDirs(false);
    reader.ExtractEntries();
    return ReadTextFile(out / name.substr(name.find_last_of('/') + 1));
}

// Returns everything the command writes to its standard output, read in chunks until end of
// stream, or an empty string if popen fails.
std::string Output(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            output.append(buf, n);
        ::pclose(pipe);
    }
    return output;
}

// The fake editor: another process that saves the copy.
void SaveFromAnotherProcess(const std::string& file, const std::string& text)
{
    // The file is saved by a forked shell running printf, and the parent waits for it, so the copy
    // is on disk when the function returns. Text and file are wrapped in single quotes, so neither
    // may contain one. The child exits with 127 if execl fails.
    QTest::qWait(20); // a new last-write time even with a coarse clock
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string command = "printf '%s' '" + text + "' > '" + file + "'";
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

class WriteBackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every question is recorded and answered with Answer. AfterWrite adds one to Written only
        // when the entry was actually written back.
        Archive = Dir / "a.zip";
        SetMessageBoxHandler([this](const TMessageBoxRequest& request) {
            Questions.push_back(request.Text.toStdString());
            return Answer;
        });
        WriteBack.AfterWrite = [this](const TViewedEntry&, bool written) { Written += written ? 1 : 0; };
    }
    void TearDown() override { SetMessageBoxHandler({}); }
    // A copy of the entry as View leaves it, watched for saves.
    std::string Track(const std::string& entryName, const std::string& text, const std::string& password = {})
    {
        // The copy sits in TW0010 under the entry's last name component, so "docs/a.txt" becomes
        // TW0010/a.txt.
        const std::string file = Dir / ("TW0010/" + entryName.substr(entryName.find_last_of('/') + 1));
        std::filesystem::create_directories(Dir / "TW0010");
        WriteTextFile(file, text);
        EXPECT_TRUE(WriteBack.Track(TViewedEntry { Archive, entryName, file, password }));
        // The thread signals once it has armed the watch; nothing has changed yet.
        EXPECT_TRUE(QTest::qWaitFor([&] { return WriteBack.PostedChecks() >= 1; }, 5000));
        // The short wait gives the armed watch time to report the initial write, which must not
        // have raised a question.
        QTest::qWait(50);
        EXPECT_TRUE(Questions.empty());
        return file;
    }

    TScratchFolder Dir;
    std::string Archive;
    TEntryWriteBack WriteBack;
    std::vector<std::string> Questions;
    int Answer = IDYES;
    int Written = 0;
};

} // namespace

TEST_F(WriteBackTest, YesReplacesTheEntryAndUnzipReadsTheNewBytes)
{
    MakeArchive(Archive, { { "docs/a.txt", "old text" }, { "b.txt", "other" } });
    const std::string copy = Track("docs/a.txt", "old text");
    SaveFromAnotherProcess(copy, "new text");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Written == 1; }, 10000));
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0],
        "The File \"docs/a.txt\" has been changed since it was extracted.\nUpdate the archive?");
    EXPECT_EQ(Output("unzip -p '" + Archive + "' docs/a.txt"), "new text");
    EXPECT_EQ(Output("unzip -p '" + Archive + "' b.txt"), "other");
    // unzip -t checks that the rewritten archive is intact. The -Z1 listing shows that both
    // entries keep their names and their order.
    EXPECT_NE(Output("unzip -t '" + Archive + "'").find("No errors detected"), std::string::npos);
    EXPECT_EQ(Output("unzip -Z1 '" + Archive + "'"), "docs/a.txt\nb.txt\n");
}

TEST_F(WriteBackTest, NoLeavesTheArchiveByteForByteAndALaterSaveAsksAgain)
{
    MakeArchive(Archive, { { "a.txt", "old" } });
    const std::string before = ReadTextFile(Archive);
    Answer = IDNO;
    const std::string copy = Track("a.txt", "old");
    SaveFromAnotherProcess(copy, "edited");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Questions.size() == 1; }, 10000));
    // After the No answer the test waits a further 300 ms to leave room for any late write. The
    // archive must then still be identical and Written still zero.
    QTest::qWait(300);
    EXPECT_EQ(ReadTextFile(Archive), before);
    EXPECT_EQ(Written, 0);
    SaveFromAnotherProcess(copy, "edited again");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Questions.size() == 2; }, 10000));
    EXPECT_EQ(ReadTextFile(Archive), before);
}

TEST_F(WriteBackTest, EncryptedEntriesKeepTheirProtection)
{
    struct TCase {
        const char* What;
        TEncryptStrength Strength;
    };
    for (const TCase& c : { TCase { "traditional", esPKStandard }, TCase { "AES-256", esAES256 } }) {
        SCOPED_TRACE(c.What);
        // Removing the archive and clearing the tracked entries between cases keeps the first
        // strength from carrying into the second.
        std::remove(Archive.c_str());
        WriteBack.Clear();
        MakeArchive(Archive, { { "s.txt", "secret" }, { "plain.txt", "plain" } }, "pw", c.Strength);
        TViewedEntry entry { Archive, "s.txt", Dir / "s-copy.txt", "pw" };
        WriteTextFile(entry.File, "changed secret");
        // The static WriteBack writes directly, without any question being asked.
        TEntryWriteBack::WriteBack(entry);
        TvmDeCompressEx reader;
        reader.SetZipName(Archive);
        reader.ReadArchive();
        ASSERT_EQ(reader.EntryCount(), 2);
        // Both entries, including the untouched plain.txt, must stay encrypted with the original
        // strength after the rewrite.
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(reader.EntryIsEncrypted(i));
            EXPECT_EQ(reader.EntryHeader(i)->EncryptionStrength, c.Strength);
        }
        EXPECT_EQ(ExtractedText(Archive, "s.txt", "pw"), "changed secret");
        EXPECT_EQ(ExtractedText(Archive, "plain.txt", "pw"), "plain");
        if (c.Strength == esPKStandard) {
            EXPECT_EQ(Output("unzip -P pw -p '" + Archive + "' s.txt"), "changed secret");
        }
        // Without the password known, the entry is never written back unprotected.
        entry.Password.clear();
        // With the password cleared, the write-back throws instead of storing the entry without
        // protection.
        EXPECT_THROW(TEntryWriteBack::WriteBack(entry), std::runtime_error);
    }
}

TEST_F(WriteBackTest, NothingIsAskedWhileTheWindowIsBusy)
{
    MakeArchive(Archive, { { "a.txt", "old" } });
    bool busy = true;
    // While CanWriteNow returns false no question is asked, even 1500 ms after the save. Once it
    // returns true, the pending change is asked about and written within the wait.
    WriteBack.CanWriteNow = [&] { return !busy; };
    const std::string copy = Track("a.txt", "old");
    SaveFromAnotherProcess(copy, "new");
    QTest::qWait(1500);
    EXPECT_TRUE(Questions.empty());
    busy = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Written == 1; }, 5000));
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Output("unzip -p '" + Archive + "' a.txt"), "new");
}

TEST(WriteBackNames, OnlyNamesAFilePathReproducesAreWrittenBack)
{
    struct TCase {
        const char* Name;
        bool Ok;
    };
    // The accepted names are relative paths made of non-empty components joined by single forward
    // slashes, and a leading dot is allowed. Absolute paths, "." or ".." components, empty
    // components, backslashes and a trailing slash are all refused.
    for (const TCase& c : { TCase { "a.txt", true }, TCase { "docs/sub/a.txt", true },
             TCase { ".hidden", true }, TCase { "", false }, TCase { "/etc/passwd", false },
             TCase { "../a.txt", false }, TCase { "docs/../a.txt", false }, TCase { "docs//a.txt", false },
             TCase { "./a.txt", false }, TCase { "docs\\a.txt", false }, TCase { "docs/", false } })
        EXPECT_EQ(TEntryWriteBack::CanWriteBackName(c.Name), c.Ok) << c.Name;
}
