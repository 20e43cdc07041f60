// The archive watcher with a real inotify watcher thread: another process's rewrite is
// reported once, the program's own paused rewrite and files beside the archive are not, and
// rapid re-arming while the file changes neither crashes nor hangs.
#include "app/FileWatch.h"

#include "platform/PlatformTestSupport.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs a shell command as a separate process and waits for it.
void RunProcess(const std::string& command)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

class FileWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Archive = Dir / "a.zip";
        WriteTextFile(Archive, "PK old");
        Watch.OnChange = [this](TFileWatch*) { ++Changes; };
    }
    // Points the watcher at the archive and waits until the thread has armed and checked.
    void StartWatching()
    {
        Watch.SetFileName(Archive);
        ASSERT_TRUE(Watch.Armed());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Watch.PostedChecks() >= 1; }, 5000));
        QCoreApplication::processEvents();
    }
    // Waits for n changes in all, then a little longer to see that no more come.
    void ExpectChanges(int n)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return Changes >= n; }, 5000));
        QTest::qWait(600);
        EXPECT_EQ(Changes, n);
    }
    void RewriteFromAnotherProcess(const std::string& text)
    {
        // A new last-write time even on file systems with coarse clocks.
        QTest::qWait(20);
        RunProcess("printf '" + text + "' > '" + Archive + "'");
    }

    TScratchFolder Dir;
    std::string Archive;
    TFileWatch Watch;
    int Changes = 0;
};

} // namespace

TEST_F(FileWatchTest, AnotherProcessRewritingTheArchiveIsReportedOnce)
{
    StartWatching();
    EXPECT_EQ(Changes, 0);
    RewriteFromAnotherProcess("PK new");
    ExpectChanges(1);
    // The answer changes nothing: a later change is reported again.
    RewriteFromAnotherProcess("PK newer");
    ExpectChanges(2);
    // Replaced by a rename, as archivers do.
    RunProcess(
        "printf 'PK renamed' > '" + (Dir / "t.tmp") + "' && mv '" + (Dir / "t.tmp") + "' '" + Archive + "'");
    ExpectChanges(3);
}

TEST_F(FileWatchTest, FilesBesideTheArchiveAreNotReported)
{
    StartWatching();
    const int checks = Watch.PostedChecks();
    RunProcess("printf x > '" + (Dir / "beside.txt") + "' && mv '" + (Dir / "beside.txt") + "' '"
        + (Dir / "other.txt") + "' && rm '" + (Dir / "other.txt") + "'");
    QTest::qWait(300);
    EXPECT_EQ(Watch.PostedChecks(), checks) << "events of other names are not even looked at";
    // A change of the archive afterwards shows that the watcher is still there.
    RewriteFromAnotherProcess("PK new");
    ExpectChanges(1);
}

TEST_F(FileWatchTest, TheProgramsOwnRewriteWhilePausedIsNotReported)
{
    StartWatching();
    Watch.Pause();
    EXPECT_FALSE(Watch.Enabled());
    EXPECT_FALSE(Watch.Armed());
    QTest::qWait(20);
    WriteTextFile(Dir / "new.tmp", "PK own");
    std::rename((Dir / "new.tmp").c_str(), Archive.c_str());
    QTest::qWait(200);
    Watch.Resume();
    EXPECT_TRUE(Watch.Enabled());
    EXPECT_TRUE(Watch.Armed());
    QTest::qWait(600);
    EXPECT_EQ(Changes, 0);
    RewriteFromAnotherProcess("PK theirs");
    ExpectChanges(1);
}

TEST_F(FileWatchTest, AMissingFileIsNotWatchedAndSameNameChangesNothing)
{
    Watch.SetFileName(Dir / "missing.zip");
    EXPECT_FALSE(Watch.Armed());
    EXPECT_EQ(Watch.LastStamp(), 0);
    Watch.SetFileName(Archive);
    const int64_t stamp = Watch.LastStamp();
    EXPECT_NE(stamp, 0);
    QTest::qWait(20);
    WriteTextFile(Archive, "PK changed");
    Watch.SetFileName(Archive); // the same name: nothing, the reference stays
    EXPECT_EQ(Watch.LastStamp(), stamp);
    ExpectChanges(1);
}

// A thousand re-arms, pauses and resumes as fast as the user-interface thread can, while
// another thread keeps replacing the archive; then the watcher is destroyed in the middle of it.
TEST_F(FileWatchTest, RapidRearmsWhileTheFileChanges)
{
    std::atomic<bool> stop { false };
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            WriteTextFile(Dir / "w.tmp", std::to_string(i));
            std::rename((Dir / "w.tmp").c_str(), Archive.c_str());
        }
    });
    {
        TFileWatch watch;
        int changes = 0;
        watch.OnChange = [&](TFileWatch*) { ++changes; };
        watch.SetFileName(Archive);
        for (int i = 0; i < 1000; ++i) {
            watch.Rearm();
            if (i % 10 == 0) {
                watch.Pause();
                watch.Resume();
            }
            QCoreApplication::processEvents();
        }
        QTest::qWait(100);
        EXPECT_GE(watch.PostedChecks(), 1);
    }
    stop = true;
    writer.join();
}
