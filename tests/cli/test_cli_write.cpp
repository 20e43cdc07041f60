// twzip add, delete and comment: results, error lines and exit codes.
#include "RunTwzip.h"
#include "common/ExternalTools.h"
#include "common/Files.h"
#include "common/Scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using twtest::RunTwzip;

namespace {

// Exercises twzip's writing commands add, delete and comment: what list shows afterwards, their
// exit codes, archives and folders that may not be written, the mode and owner of a rewritten
// archive, and archive bytes that must not depend on --threads. The CliWrite fixture gives each
// test a scratch folder with src/a.txt, src/sub/b.txt and src/.hidden. RunTwzipAsNobody repeats a
// run as user and group 65534 when the tests run as root, since root ignores permissions, and
// Listing records a folder's names so a test can show no file appeared or vanished. The 1 GiB test
// runs only when TW_SLOW_TESTS is set.
class CliWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = twtest::MakeScratchFolder("twcliw");
        fs::create_directories(dir / "src/sub");
        std::ofstream(dir / "src/a.txt") << "alpha";
        std::ofstream(dir / "src/sub/b.txt") << "beta";
        std::ofstream(dir / "src/.hidden") << "h";
    }
    void TearDown() override { twtest::RemoveScratchFolder(dir); }
    std::string P(const std::string& r) { return (dir / r).string(); }
    fs::path dir;
};

TEST_F(CliWrite, AddListDeleteComment)
{
    // Adding "." under -C src stores names relative to src, so list must show sub/b.txt, the
    // folder entry sub/ and the dot file.
    auto r = RunTwzip({ "add", "-r", "-C", P("src"), P("out.zip"), "." });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunTwzip({ "list", "--json", P("out.zip") });
    EXPECT_NE(r.out.find("\"name\":\"sub/b.txt\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"name\":\".hidden\""), std::string::npos);
    EXPECT_NE(r.out.find("\"name\":\"sub/\""), std::string::npos);

    r = RunTwzip({ "comment", P("out.zip"), "-m", "note" });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = RunTwzip({ "comment", P("out.zip") });
    EXPECT_EQ(r.out, "note\n");

    // "missing" matches nothing and gives exit code 1, yet the listing afterwards shows both a.txt
    // and sub/b.txt removed by "*.txt".
    r = RunTwzip({ "delete", P("out.zip"), "*.txt", "missing" });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("twzip: " + P("out.zip") + ": missing: "), std::string::npos) << r.err;
    r = RunTwzip({ "list", "--json", P("out.zip") });
    EXPECT_EQ(r.out.find(".txt"), std::string::npos) << r.out;
}

TEST_F(CliWrite, ExitCodes)
{
    // Usage errors give 3: no file to add, --aes without a password, and --update together with
    // --freshen.
    EXPECT_EQ(RunTwzip({ "add", P("out.zip") }).exitCode, 3);
    EXPECT_EQ(RunTwzip({ "add", "--aes", "256", P("out.zip"), P("src/a.txt") }).exitCode, 3);
    EXPECT_EQ(RunTwzip({ "add", "--update", "--freshen", P("out.zip"), P("src/a.txt") }).exitCode, 3);
    // A file that is missing gives exit code 1 and an error line naming it.
    auto r = RunTwzip({ "add", P("out.zip"), P("src/a.txt"), P("src/nope.txt") });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("nope.txt: no such file"), std::string::npos) << r.err;
    std::ofstream(P("junk.zip")) << "this is not an archive at all";
    // An existing file that is no archive, and a missing archive for delete, both give 2.
    EXPECT_EQ(RunTwzip({ "add", P("junk.zip"), P("src/a.txt") }).exitCode, 2);
    EXPECT_EQ(RunTwzip({ "delete", P("absent.zip"), "x" }).exitCode, 2);
}

TEST_F(CliWrite, MoveAndPasswords)
{
    // --move removes the source after adding it, --paths none stores only the file name, and -p
    // without --aes gives ZipCrypto.
    auto r = RunTwzip({ "add", "--move", "-p", "pw", "--paths", "none", P("m.zip"), P("src/sub/b.txt") });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(P("src/sub/b.txt")));
    r = RunTwzip({ "list", "--json", P("m.zip") });
    EXPECT_NE(r.out.find("\"name\":\"b.txt\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"encryption\":\"zipcrypto\""), std::string::npos) << r.out;
    r = RunTwzip({ "add", "--aes", "256", "-p", "pw", P("a.zip"), P("src/a.txt") });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunTwzip({ "list", "--json", P("a.zip") });
    EXPECT_NE(r.out.find("\"encryption\":\"aes256\""), std::string::npos) << r.out;
}

// Runs twzip as the unprivileged user "nobody" (a child of root can become it) in cwd;
// standard error comes back. Exit code -1 when that user cannot be taken on.
twtest::TwzipResult RunTwzipAsNobody(const std::vector<std::string>& args, const fs::path& errFile)
{
    twtest::TwzipResult r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Standard error is redirected while still root, so the file can be opened wherever the
        // test writes it; mode 0666 lets the parent read it back.
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(err, 2);
        // setgroups and setgid must come before setuid, because after setuid the process no longer
        // has the right to change its groups; exit code 126 marks a failed switch.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(126);
        twtest::ExecProgram(TWZIP_PATH, args);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 126 from the child and any run not ended by exit become -1, which the caller takes as
    // "cannot run as another user".
    r.exitCode = WIFEXITED(status) && WEXITSTATUS(status) != 126 ? WEXITSTATUS(status) : -1;
    r.err = twtest::ReadWholeFile(errFile);
    return r;
}

// Names directly in folder, without recursion, so the listing can be compared before and after a
// command.
std::set<std::string> Listing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

// An archive the user may not write is refused by every command that writes and stays as
// it was; a folder as the archive name, and a folder the user may not write in, are named
// as the cause.
TEST_F(CliWrite, ArchivesThatMayNotBeWritten)
{
    ASSERT_EQ(RunTwzip({ "add", "-C", P("src"), P("out.zip"), "a.txt" }).exitCode, 0);
    const std::string before = twtest::ReadWholeFile(dir / "out.zip");
    ::chmod(P("out.zip").c_str(), 0444);
    // Names in the scratch folder before the refused writes; an unchanged listing afterwards shows
    // nothing was left beside the archive.
    const auto listing = Listing(dir);
    for (const std::vector<std::string>& args :
        std::vector<std::vector<std::string>> { { "add", "-C", P("src"), P("out.zip"), "sub/b.txt" },
            { "delete", P("out.zip"), "a.txt" }, { "comment", P("out.zip"), "-m", "note" } }) {
        SCOPED_TRACE(args[0]);
        const auto r = RunTwzip(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("permission denied (the file is read-only)"), std::string::npos) << r.err;
        // The archive's bytes, its 0444 mode and the folder's contents must all be unchanged after
        // each refusal.
        EXPECT_EQ(twtest::ReadWholeFile(dir / "out.zip"), before);
        struct stat st { };
        ::stat(P("out.zip").c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        EXPECT_EQ(Listing(dir), listing);
    }

    // The archive name is the src folder itself.
    auto r = RunTwzip({ "add", P("src"), P("src/a.txt") });
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("is a folder"), std::string::npos) << r.err;

    // A folder the user may not write in; root may write anywhere, so "nobody" is asked.
    fs::create_directories(dir / "closed");
    ::chmod(dir.c_str(), 0755);
    ::chmod(P("src").c_str(), 0755);
    ::chmod(P("closed").c_str(), 0555);
    // dir and src are opened to 0755 first so that nobody can reach src/a.txt; only closed lacks
    // write permission.
    const std::vector<std::string> add = { "add", P("closed/new.zip"), P("src/a.txt") };
    // As root, the run goes through RunTwzipAsNobody, because root would be allowed to write into
    // closed.
    r = ::geteuid() == 0 ? RunTwzipAsNobody(add, dir / "err.txt") : RunTwzip(add);
    if (r.exitCode == -1)
        GTEST_SKIP() << "cannot run as another user";
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("permission denied (folder"), std::string::npos) << r.err;
    // closed stays empty, so no partial or temporary archive is left inside it.
    EXPECT_TRUE(fs::is_empty(dir / "closed"));
}

// A replaced archive keeps its mode, and its owner and group where the user may set them.
TEST_F(CliWrite, ReplacedArchiveKeepsModeOwnerAndGroup)
{
    ASSERT_EQ(RunTwzip({ "add", "-C", P("src"), P("out.zip"), "a.txt" }).exitCode, 0);
    ::chmod(P("out.zip").c_str(), 0640);
    // Only root may give the file to another owner, so the owner and group check means something
    // only when running as root.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(P("out.zip").c_str(), 65534, 65534), 0);
    }
    struct stat before { };
    ::stat(P("out.zip").c_str(), &before);
    // Both add and comment rewrite the archive; mode, owner and group are compared after both.
    ASSERT_EQ(RunTwzip({ "add", "-C", P("src"), P("out.zip"), "sub/b.txt" }).exitCode, 0);
    ASSERT_EQ(RunTwzip({ "comment", P("out.zip"), "-m", "changed" }).exitCode, 0);
    struct stat after { };
    ::stat(P("out.zip").c_str(), &after);
    EXPECT_EQ(RunTwzip({ "comment", P("out.zip") }).out, "changed\n");
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
}

namespace {

// Large files are cut into chunks compressed on every worker; how they are cut never depends
// on the number of workers, and a file deflate cannot shrink is stored.
TEST_F(CliWrite, ArchiveIsTheSameWhateverTheThreads)
{
    {
        // About 200000 short, repetitive lines, text that deflate shrinks well.
        std::ofstream text(dir / "src/large.txt", std::ios::binary);
        for (int i = 0; i < 200000; ++i)
            text << "line " << i << " of a text that packs well, " << i % 97 << "\n";
        // 3 << 20 = 3145728 bytes from a linear congruential sequence, keeping the top byte of
        // each step, which deflate cannot shrink.
        std::ofstream noise(dir / "src/noise.bin", std::ios::binary);
        uint32_t x = 12345;
        for (int i = 0; i < 3 << 20; ++i) {
            x = x * 1103515245u + 12345u;
            noise.put(static_cast<char>(x >> 24));
        }
    }
    // The same tree is archived with 1 and with 3 threads; the two archives must be identical byte
    // for byte.
    for (const char* threads : { "1", "3" }) {
        const auto r = RunTwzip({ "add", "-r", "--threads", threads, "-C", P("src"),
            P(std::string("t") + threads + ".zip"), "." });
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const std::string one = twtest::ReadWholeFile(dir / "t1.zip");
    EXPECT_TRUE(one == twtest::ReadWholeFile(dir / "t3.zip"));
    // The noise counts at full size, so the bound holds only if the text shrank to less than a
    // quarter.
    EXPECT_LT(one.size(), fs::file_size(dir / "src/noise.bin") + fs::file_size(dir / "src/large.txt") / 4);

    const auto list = RunTwzip({ "list", "--json", P("t1.zip") });
    // Packed size equal to size, 3145728, shows the noise was stored rather than deflated.
    EXPECT_NE(list.out.find("\"name\":\"noise.bin\",\"dir\":false,\"size\":3145728,\"packed\":3145728,"),
        std::string::npos)
        << list.out;
    // Some entry, here large.txt, is deflated with method 8.
    EXPECT_NE(list.out.find("\"method\":8"), std::string::npos);
    EXPECT_EQ(RunTwzip({ "test", P("t1.zip") }).exitCode, 0);
    // unzip checks the archive only where the tool is installed.
    if (twtest::HaveTool("unzip")) {
        EXPECT_EQ(twtest::Shell("unzip -tq " + twtest::Quote(P("t1.zip"))), 0);
    }

    // Zero, a negative number, a non-number and 257, just above the allowed maximum of 256, are
    // all refused as usage errors.
    for (const char* bad : { "0", "-1", "x", "257" }) {
        const auto r = RunTwzip({ "add", "--threads", bad, P("bad.zip"), P("src/a.txt") });
        EXPECT_EQ(r.exitCode, 3) << bad;
        EXPECT_NE(r.err.find("--threads takes a number from 1 to 256"), std::string::npos) << r.err;
    }
}

// A 1 GiB file of text, record-like and random blocks goes out as hundreds of chunks joined
// into one stream; other tools must read it as one ordinary deflated entry.
TEST_F(CliWrite, GibibyteEntryInChunksPassesOtherTools)
{
    if (!getenv("TW_SLOW_TESTS"))
        GTEST_SKIP() << "set TW_SLOW_TESTS=1 to run (compresses and tests a 1 GiB entry)";
    // Three 1 MiB blocks: text letters from a 21-character alphabet, records whose first 8 bytes
    // of every 64 carry two random bits while the rest hold i / 4096, and plain random bytes.
    std::vector<std::string> blocks(3, std::string(1 << 20, '\0'));
    uint32_t x = 7;
    for (size_t i = 0; i < blocks[0].size(); ++i) {
        x = x * 1103515245u + 12345u;
        blocks[0][i] = "etaoin shrdlu cmfwyp\n"[(x >> 16) % 21];
        blocks[1][i] = static_cast<char>(i % 64 < 8 ? (x >> 24) & 3 : i / 4096);
        blocks[2][i] = static_cast<char>(x >> 24);
    }
    {
        std::ofstream big(dir / "src/big.bin", std::ios::binary);
        // 1024 blocks of 1 MiB make 1 GiB; (i * 7 + i / 5) % 3 mixes their order, for example i =
        // 0 gives block 0, i = 1 block 1, i = 5 block 0.
        for (int i = 0; i < 1024; ++i)
            big << blocks[(i * 7 + i / 5) % 3];
    }
    // -6 chooses level 6 for this entry.
    const auto r = RunTwzip({ "add", "-6", "-C", P("src"), P("big.zip"), "big.bin" });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The archive must be smaller than the file, since the text and record blocks compress.
    EXPECT_LT(fs::file_size(dir / "big.zip"), fs::file_size(dir / "src/big.bin"));
    EXPECT_EQ(RunTwzip({ "test", P("big.zip") }).exitCode, 0);
    for (const char* tool : { "unzip -tq", "7zz t -bd" }) {
        // The first word of each command is the tool's name, used to skip tools that are not
        // installed.
        const std::string name = std::string(tool).substr(0, std::string(tool).find(' '));
        if (!twtest::HaveTool(name))
            continue;
        std::string out;
        EXPECT_EQ(twtest::Shell(std::string(tool) + " " + twtest::Quote(P("big.zip")), &out), 0) << out;
    }
}

} // namespace
