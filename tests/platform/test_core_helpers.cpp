// The small shared helpers of platform/core: ASCII text, path parts, file kinds, the
// EINTR-safe descriptor I/O, ReadUpTo and the restore guard.
#include "PlatformTestSupport.h"

#include "platform/core/AsciiText.h"
#include "platform/core/FileKinds.h"
#include "platform/core/PathNames.h"
#include "platform/core/RestoreGuard.h"
#include "platform/core/Streams.h"
#include "platform/core/SysIo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

TEST(AsciiText, CaseAndTrimTouchOnlyAscii)
{
    EXPECT_EQ(LowerAscii("ReadMe.TXT"), "readme.txt");
    EXPECT_EQ(UpperAscii("ReadMe.txt"), "README.TXT");
    // UTF-8 and code page bytes are never folded: "Ä" stays, "@[`{" are next to the letters.
    EXPECT_EQ(LowerAscii("\xC3\x84@[`{Z"), "\xC3\x84@[`{z");
    EXPECT_EQ(UpperAscii("\xC3\xA4@[`{a"), "\xC3\xA4@[`{A");

    struct {
        const char* in;
        const char* out;
    } const trims[] = { { "", "" }, { " \t\r\n", "" }, { "  a b  ", "a b" }, { "\x01x\x1f", "x" },
        { "\xC2\xA0x", "\xC2\xA0x" } };
    for (const auto& t : trims)
        EXPECT_EQ(Trim(t.in), t.out) << t.in;
}

TEST(AsciiText, ComparisonsIgnoreAsciiCaseOnly)
{
    struct {
        const char* a;
        const char* b;
        bool equal;
        bool prefix;
    } const rows[] = {
        { "Options", "OPTIONS", true, true }, { "Options", "opt", false, true },
        { "opt", "Options", false, false }, { "", "", true, true }, { "x", "", false, true },
        { "\xC3\x84", "\xC3\xA4", false, false }, // Ä and ä are not ASCII
        { "[", "{", false, false }, // differ by 0x20 but are not letters
    };
    for (const auto& r : rows) {
        EXPECT_EQ(EqualsIgnoreCase(r.a, r.b), r.equal) << r.a << " / " << r.b;
        EXPECT_EQ(StartsWithIgnoreCase(r.a, r.b), r.prefix) << r.a << " / " << r.b;
    }
}

TEST(PathNames, LastFolderAndParentParts)
{
    struct {
        const char* path;
        const char* last;
        const char* folder;
        const char* parent;
    } const rows[] = {
        // clang-format off
        { "a/b/c.txt", "c.txt", "a/b/", "a/b" },
        { "c.txt",     "c.txt", "",     ""    },
        { "a/b/",      "",      "a/b/", "a/b" },
        { "/",         "",      "/",    "/"   },
        { "/c",        "c",     "/",    "/"   },
        { "",          "",      "",     ""    },
        { "a\\b",      "a\\b",  "",     ""    }, // only '/' separates
        // clang-format on
    };
    for (const auto& r : rows) {
        EXPECT_EQ(PathLastPart(r.path), r.last) << r.path;
        EXPECT_EQ(PathFolderPart(r.path), r.folder) << r.path;
        EXPECT_EQ(PathParentFolder(r.path), r.parent) << r.path;
    }
    // Without a '/' the caller's stand-in is the answer.
    EXPECT_EQ(PathFolderPart("c.txt", "./"), "./");
    EXPECT_EQ(PathFolderPart("a/c.txt", "./"), "a/");
    EXPECT_EQ(PathParentFolder("c.txt", "."), ".");
}

TEST(FileKinds, FoldersFilesLinksAndMissing)
{
    TScratchFolder dir;
    const std::string file = dir / "f";
    const std::string sub = dir / "d";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    {
        std::ofstream(file) << "x";
    }
    ASSERT_EQ(::symlink(file.c_str(), (dir / "lf").c_str()), 0);
    ASSERT_EQ(::symlink(sub.c_str(), (dir / "ld").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "none").c_str(), (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct {
        std::string path;
        bool folder;
        bool file;
    } const rows[] = { { file, false, true }, { sub, true, false }, { dir / "lf", false, true },
        { dir / "ld", true, false }, { dir / "dangling", false, false }, { dir / "fifo", false, false },
        { dir / "none", false, false }, { "", false, false } };
    for (const auto& r : rows) {
        EXPECT_EQ(IsExistingFolder(r.path), r.folder) << r.path;
        EXPECT_EQ(IsExistingRegularFile(r.path), r.file) << r.path;
    }
}

namespace {

void OnAlarm(int) { }

} // namespace

TEST(SysIo, FullReadsAndWritesSurviveSignals)
{
    // A signal handler without SA_RESTART makes a blocked pipe read fail with EINTR; the
    // helpers must carry on and deliver every byte.
    struct sigaction sa { };
    struct sigaction old { };
    sa.sa_handler = OnAlarm;
    ASSERT_EQ(::sigaction(SIGALRM, &sa, &old), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::usleep(200 * 1000);
        const bool ok = ::write(fds[1], "hello", 5) == 5;
        ::usleep(50 * 1000);
        ::_exit(ok && ::write(fds[1], " world", 6) == 6 ? 0 : 1);
    }
    ::close(fds[1]);
    ::ualarm(50 * 1000, 0);
    char buf[32] = {};
    int error = -1;
    EXPECT_EQ(ReadFull(fds[0], buf, 11, error), 11u);
    EXPECT_EQ(error, 0);
    EXPECT_STREQ(buf, "hello world");
    // The writer has gone: the rest is a short count at end of data, not an error.
    EXPECT_EQ(ReadFull(fds[0], buf, 4, error), 0u);
    EXPECT_EQ(error, 0);
    ::close(fds[0]);
    int status = 0;
    EXPECT_EQ(RetryOnEintr([&] { return ::waitpid(child, &status, 0); }), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::sigaction(SIGALRM, &old, nullptr);

    // A failing call reports its errno.
    EXPECT_EQ(ReadFull(-1, buf, 4, error), 0u);
    EXPECT_EQ(error, EBADF);
    EXPECT_EQ(WriteFull(-1, buf, 4, error), 0u);
    EXPECT_EQ(error, EBADF);
    EXPECT_FALSE(WriteAll(-1, "x"));
    EXPECT_EQ(errno, EBADF);

    TScratchFolder dir;
    const int fd = ::open((dir / "w").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(WriteAll(fd, "abc"));
    EXPECT_TRUE(WriteAll(fd, ""));
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(ReadFull(fd, buf, sizeof buf, error), 3u);
    ::close(fd);
}

namespace {

// Hands out at most two bytes a call, as a pipe or a slow device may.
class TTrickleStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    int64_t Read(void* buffer, int64_t count) override
    {
        return TMemoryStream::Read(buffer, std::min<int64_t>(count, 2));
    }
};

} // namespace

TEST(Streams, ReadUpToGathersShortReadsAndStopsAtTheEnd)
{
    TTrickleStream s(std::vector<uint8_t> { 'a', 'b', 'c', 'd', 'e' });
    char buf[8] = {};
    EXPECT_EQ(ReadUpTo(s, buf, 4), 4);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(ReadUpTo(s, buf, 4), 1);
    EXPECT_EQ(ReadUpTo(s, buf, 4), 0);
    EXPECT_EQ(ReadUpTo(s, buf, 0), 0);
}

TEST(RestoreGuard, PutsTheOldValueBackOnEveryExit)
{
    bool flag = false;
    std::string text = "old";
    {
        TRestoreGuard<bool> f(flag, true);
        TRestoreGuard<std::string> t(text, "new");
        EXPECT_TRUE(flag);
        EXPECT_EQ(text, "new");
    }
    EXPECT_FALSE(flag);
    EXPECT_EQ(text, "old");
    try {
        TRestoreGuard<bool> f(flag, true);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(flag);

    int calls = 0;
    try {
        const TOnScopeExit count([&] { ++calls; });
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(calls, 1);
}
