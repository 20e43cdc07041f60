// Where twzip takes a password from besides -p, which every user can read in the list of
// processes: --password-file, the variable TWZIP_PASSWORD, and -e (at a terminal, see
// test_cli_roundtrip_terminal.cpp); and what it refuses.
#include "RunTwzip.h"
#include "common/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using twtest::RunTwzip;

namespace {

// Checks the password sources other than -p: a password file of which only the first line counts,
// the TWZIP_PASSWORD variable used when no option names a password, and the combinations twzip
// refuses with exit code 3. SetUp gives each test a scratch folder holding plain.txt to add and
// pw.txt, whose second line must be ignored, and TearDown removes it. The last test checks that
// the help of add, extract and test, and the manual page, warn that -p is visible.
class CliPasswords : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = twtest::MakeScratchFolder("twclipw");
        std::ofstream(dir / "plain.txt") << "plain text";
        std::ofstream(dir / "pw.txt") << "From-File\nsecond line is not the password\n";
    }
    void TearDown() override { twtest::RemoveScratchFolder(dir); }
    // Full path of a name in the scratch folder; bare names such as plain.txt are found through
    // the scratch folder passed as RunTwzip's second argument.
    std::string P(const std::string& r) const { return (dir / r).string(); }
    fs::path dir;
};

} // namespace

TEST_F(CliPasswords, FileAndEnvironmentServeAddExtractAndTest)
{
    // The first line of the file.
    ASSERT_EQ(
        RunTwzip({ "add", "--password-file", P("pw.txt"), P("f.zip"), "plain.txt" }, dir.string()).exitCode,
        0);
    // Opening f.zip with -p From-File shows that the file gave only its first line as the
    // password, not the whole file.
    EXPECT_EQ(RunTwzip({ "test", "-p", "From-File", P("f.zip") }).exitCode, 0);
    EXPECT_EQ(RunTwzip({ "test", P("f.zip") }).exitCode, 1) << "the entry is encrypted";

    // The variable, for every command, when no option names a password.
    const std::vector<std::string> env = { "TWZIP_PASSWORD=From-Env" };
    // No -p, --password-file or -e is given, so the AES-256 entry takes From-Env from the
    // variable.
    ASSERT_EQ(RunTwzip({ "add", "--aes", "256", P("e.zip"), "plain.txt" }, dir.string(), env).exitCode, 0);
    EXPECT_EQ(RunTwzip({ "test", "-p", "From-Env", P("e.zip") }).exitCode, 0);
    EXPECT_EQ(RunTwzip({ "test", P("e.zip") }, {}, env).exitCode, 0);
    EXPECT_EQ(RunTwzip({ "extract", "-d", P("out"), P("e.zip") }, {}, env).exitCode, 0);
    EXPECT_EQ(twtest::ReadWholeFile(dir / "out/plain.txt"), "plain text");
    // An option wins over the variable.
    EXPECT_EQ(RunTwzip({ "test", "--password-file", P("pw.txt"), P("e.zip") }, {}, env).exitCode, 1);
    // The same file opens f.zip, so the failure on e.zip just before comes from the file's
    // password winning over From-Env, not from a file that could not be read.
    EXPECT_EQ(RunTwzip({ "test", "--password-file", P("pw.txt"), P("f.zip") }, {}, env).exitCode, 0);
}

TEST_F(CliPasswords, RefusedCombinations)
{
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        { { "add", "-p", "x", "--password-file", P("pw.txt"), P("a.zip"), "plain.txt" },
            "exclude each other" },
        { { "test", "-e", "-p", "x", P("a.zip") }, "exclude each other" },
        { { "add", "--password-file", P("missing.txt"), P("a.zip"), "plain.txt" },
            "cannot read the password file" },
        { { "add", "-e", P("a.zip"), "plain.txt" }, "needs a terminal" },
        { { "extract", "-e", P("a.zip") }, "needs a terminal" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto r = RunTwzip(c.args, dir.string());
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // No refused add created a.zip, so each refusal happens before anything is written.
    EXPECT_FALSE(fs::exists(dir / "a.zip"));
}

TEST_F(CliPasswords, HelpSaysThatMinusPIsVisible)
{
    for (const char* command : { "add", "extract", "test" }) {
        SCOPED_TRACE(command);
        const auto r = RunTwzip({ command, "--help" });
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("list of processes"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--password-file"), std::string::npos);
        EXPECT_NE(r.out.find("TWZIP_PASSWORD"), std::string::npos);
    }
    const std::string page = twtest::ReadWholeFile(fs::path(TW_FIXTURES) / "../../cli/twzip.1");
    EXPECT_NE(page.find("list of processes"), std::string::npos);
    EXPECT_NE(page.find("TWZIP_PASSWORD"), std::string::npos);
}
