// Hostile archives against the target folder: climbing names, NUL bytes, absolute, drive and
// UNC paths, Unicode path records, local names that differ, links pointing outside, files
// written through links, planted folder links, file links and hard links. Extracted by
// twzip (with and without overwriting, with and without folders) and by the desktop
// program's "extract here" shell command (offscreen): nothing outside the target changes.
#include "RunTwzip.h"
#include "common/HostileArchives.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>

using namespace twtest;

namespace {

namespace fs = std::filesystem;

// Runs the desktop program offscreen with its settings and temporary files in scratch;
// false when it has not ended within a minute (it is then killed).
bool RunShellCommand(const std::vector<std::string>& args, const fs::path& scratch, int& status)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
        ::setenv("TMPDIR", scratch.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        twtest::ExecProgram(std::string(TW_BINARY_DIR) + "/bin/tarnwell", args);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t done = 0;
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return false;
    }
    return true;
}

} // namespace

TEST(ExtractEscape, TwzipKeepsEverythingInsideTheTarget)
{
    for (const bool overwrite : { false, true }) {
        for (const bool flat : { false, true }) {
            const size_t count = HostileCaseCount();
            for (size_t k = 0; k < count; ++k) {
                TEscapeSandbox s;
                s.Plant();
                const THostileCase c = HostileCases(s)[k];
                SCOPED_TRACE(c.What + (overwrite ? ", -o" : ", -n") + (flat ? ", -j" : ""));
                const fs::path archive = s.Root / "archives/hostile.zip";
                WriteHostileArchive(c, archive);
                const auto before = s.Snapshot();
                std::vector<std::string> args = { "extract", overwrite ? "-o" : "-n" };
                if (flat)
                    args.push_back("-j");
                args.insert(args.end(), { "-d", s.Target.string(), archive.string() });
                const TwzipResult r = RunTwzip(args);
                EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << "\n" << r.err;
                EXPECT_EQ(SnapshotDifference(before, s.Snapshot()), "") << r.err;
                EXPECT_EQ(ReadWholeFile(s.Target / "safe.txt"), "safe");
            }
        }
    }
}

// Offscreen nobody can answer the question before a file is replaced: the answer is "No".
// The runner's own test answers "Yes to all" as well (tests/batch).
TEST(ExtractEscape, ExtractHereKeepsEverythingInsideTheTarget)
{
    if (!fs::exists(std::string(TW_BINARY_DIR) + "/bin/tarnwell"))
        GTEST_SKIP() << "tarnwell is not built";
    const size_t count = HostileCaseCount();
    for (size_t k = 0; k < count; ++k) {
        TEscapeSandbox s;
        s.Plant();
        const THostileCase c = HostileCases(s)[k];
        SCOPED_TRACE(c.What);
        TEscapeSandbox settings; // settings, Error.log and temporary files, apart from the sandbox
        const fs::path archive = s.Target / "hostile.zip";
        WriteHostileArchive(c, archive);
        const auto before = s.Snapshot();
        int status = 0;
        ASSERT_TRUE(RunShellCommand({ "-extracthere", "-files", archive.string() }, settings.Root, status))
            << "the program did not end: it waits for an answer";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(SnapshotDifference(before, s.Snapshot()), "");
        EXPECT_EQ(ReadWholeFile(s.Target / "safe.txt"), "safe");
    }
}
