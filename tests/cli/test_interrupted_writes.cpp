// twzip interrupted while it writes: killed (SIGKILL) while the new archive or an extracted
// file is written, nothing is left beside them; where the file system has no unnamed files
// (simulated by a preloaded library), the named temporary file goes on SIGINT, SIGTERM and
// SIGHUP. The old archive stays as it was in every case.
#include "RunTwzip.h"
#include "common/Files.h"
#include "common/Scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::set<std::string> Listing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Bytes that deflate cannot shrink, quickly made.
void WriteNoise(const fs::path& p, size_t n)
{
    std::string data(n, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i + 8 <= n; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(&data[i], &x, 8);
    }
    std::ofstream(p, std::ios::binary) << data;
}

pid_t StartTwzip(const std::vector<std::string>& args, bool withoutUnnamedFiles)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (withoutUnnamedFiles) {
        ::setenv("LD_PRELOAD", TW_NO_TMPFILE_SHIM, 1);
        // A sanitizer runtime wants to come first; the shim does not care about its place.
        const char* asan = ::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    }
    twtest::ExecProgram(TWZIP_PATH, args);
}

// True when process pid holds a file being written in folder: an unnamed one (its
// descriptor shows "folder/#inode (deleted)") or one named "tw" + six characters.
bool WritingIn(pid_t pid, const fs::path& folder)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(e.path(), ec).string();
        if (target.rfind(folder.string() + "/", 0) != 0)
            continue;
        const std::string name = target.substr(folder.string().size() + 1);
        if (name.rfind("#", 0) == 0 || (name.size() == 8 && name.rfind("tw", 0) == 0))
            return true;
    }
    return false;
}

// Starts twzip, waits until it writes its output in folder, then sends sig. The exit
// status, or -1 when it never got there.
int InterruptWhileWriting(const std::vector<std::string>& args, const fs::path& folder, int sig, bool named)
{
    const pid_t pid = StartTwzip(args, named);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool seen = false;
    int status = 0;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        seen = WritingIn(pid, folder);
        if (!seen && ::waitpid(pid, &status, WNOHANG) == pid)
            return -1; // ended before it was caught writing
        if (!seen)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::kill(pid, seen ? sig : SIGKILL);
    ::waitpid(pid, &status, 0);
    return seen ? status : -1;
}

struct TCase {
    const char* what;
    int sig;
    bool named; // the file system has no unnamed files
};

const TCase kCases[] = {
    { "SIGKILL", SIGKILL, false },
    { "SIGINT, named temporary file", SIGINT, true },
    { "SIGTERM, named temporary file", SIGTERM, true },
    { "SIGHUP, named temporary file", SIGHUP, true },
};

} // namespace

TEST(InterruptedWrites, AddLeavesTheFolderAsItWas)
{
    twtest::TScratchFolder scratch("tw-cli-kill-");
    WriteNoise(scratch.Path() / "big.bin", 48u << 20);
    fs::create_directories(scratch.Path() / "out");
    std::ofstream(scratch.Path() / "small.txt") << "small";
    ASSERT_EQ(twtest::RunTwzip(
                  { "add", (scratch.Path() / "out/a.zip").string(), "small.txt" }, scratch.Path().string())
                  .exitCode,
        0);
    const std::string archive = twtest::ReadWholeFile(scratch.Path() / "out/a.zip");
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto before = Listing(scratch.Path() / "out");
        const int status = InterruptWhileWriting({ "add", "-1", "-C", scratch.Path().string(),
                                                     (scratch.Path() / "out/a.zip").string(), "big.bin" },
            scratch.Path() / "out", c.sig, c.named);
        ASSERT_NE(status, -1) << "twzip was not seen writing";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        EXPECT_EQ(Listing(scratch.Path() / "out"), before);
        EXPECT_EQ(twtest::ReadWholeFile(scratch.Path() / "out/a.zip"), archive);
    }
}

TEST(InterruptedWrites, ExtractLeavesTheTargetAsItWas)
{
    twtest::TScratchFolder scratch("tw-cli-kill-");
    WriteNoise(scratch.Path() / "big.bin", 48u << 20);
    const std::string archive = (scratch.Path() / "a.zip").string();
    ASSERT_EQ(twtest::RunTwzip({ "add", "-0", archive, "big.bin" }, scratch.Path().string()).exitCode, 0);
    fs::create_directories(scratch.Path() / "out");
    std::ofstream(scratch.Path() / "out/big.bin") << "old";
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto before = Listing(scratch.Path() / "out");
        const int status
            = InterruptWhileWriting({ "extract", "-o", "-d", (scratch.Path() / "out").string(), archive },
                scratch.Path() / "out", c.sig, c.named);
        ASSERT_NE(status, -1) << "twzip was not seen writing";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        EXPECT_EQ(Listing(scratch.Path() / "out"), before);
        EXPECT_EQ(twtest::ReadWholeFile(scratch.Path() / "out/big.bin"), "old");
    }
}
