// twzip usage: every command's help names each of its options, and command lines that make
// no sense end with exit code 3, one "twzip: " line and nothing touched.
#include "RunTwzip.h"
#include "common/Scratch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using twtest::RunTwzip;

namespace {

// Checks twzip's help and its refusal of nonsensical command lines. kHelp pairs each command with
// texts its --help must describe; DescribesOption accepts a text only where it starts an option
// line. The help test also compares -h, "help COMMAND" and the overall --help. CliUsageErrors
// creates ok.zip in SetUp, then runs a list of bad command lines that must each end with exit code
// 3, nothing on standard output, one "twzip: " line optionally followed by the --help hint, no
// fresh.zip and an unchanged ok.zip.
struct THelpCase {
    const char* command;
    std::vector<const char*> options;
};

// Each text must start an option line of that command's --help; "128", "192" and "256" count
// separately from "--aes".
const std::vector<THelpCase> kHelp = {
    { "list", { "--json", "--recover" } },
    { "test", { "-p PASSWORD", "--recover" } },
    { "extract", { "-p PASSWORD", "-d DIR", "-o", "-n", "-j", "--recover", "PATTERN" } },
    { "add",
        { "-r", "-0", "-9", "-p PASSWORD", "--aes", "128", "192", "256", "--update", "--freshen", "--move",
            "--paths relative", "--paths full", "--paths none", "-C ROOT", "-x PATTERN" } },
    { "delete", { "NAME", "PATTERN" } },
    { "comment", { "-m TEXT", "-F FILE" } },
};

// An option is "mentioned" when it opens one of the help's option lines, so that a word
// that only occurs in the synopsis does not count.
bool DescribesOption(const std::string& help, const std::string& option)
{
    // Walks every occurrence of option and takes the text from the start of its line up to it.
    // Example: in "  -o   overwrite", before is "  " and the option counts; in "twzip extract [-o]
    // ARCHIVE", before is "twzip extract [" and the search goes on.
    size_t pos = 0;
    while ((pos = help.find(option, pos)) != std::string::npos) {
        // When the match lies on the first line, rfind gives npos, and npos + 1 wraps to 0, so
        // before is still the text from the start of the help.
        const size_t lineStart = help.rfind('\n', pos);
        const std::string before = help.substr(lineStart + 1, pos - lineStart - 1);
        // Only spaces, or a "..." anywhere before the option, counts as the option opening its
        // line.
        if (before.find_first_not_of(' ') == std::string::npos || before.find("...") != std::string::npos)
            return true;
        // Steps one character past this match so the next find looks further on.
        ++pos;
    }
    return false;
}

TEST(CliUsage, HelpOfEveryCommandDescribesEachOption)
{
    for (const auto& c : kHelp) {
        SCOPED_TRACE(c.command);
        // Both forms must succeed with empty standard error and show this command's own help.
        for (const char* form : { "--help", "-h" }) {
            auto r = RunTwzip({ c.command, form });
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_NE(r.out.find(std::string("twzip ") + c.command), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("Exit codes"), std::string::npos);
            // Only this command's help.
            for (const auto& other : kHelp) {
                if (std::string(other.command) != c.command) {
                    // The name of any other command followed by a space would mean its help was
                    // printed too.
                    EXPECT_EQ(r.out.find(std::string("twzip ") + other.command + " "), std::string::npos)
                        << other.command;
                }
            }
            // Option lines are checked once per command, on the --help output.
            if (std::string(form) == "-h")
                continue;
            for (const char* option : c.options)
                EXPECT_TRUE(DescribesOption(r.out, option)) << option << "\n" << r.out;
        }
        auto viaHelp = RunTwzip({ "help", c.command });
        EXPECT_EQ(viaHelp.exitCode, 0);
        // "help COMMAND" must print exactly the same text as "COMMAND --help".
        EXPECT_EQ(viaHelp.out, RunTwzip({ c.command, "--help" }).out);
    }
    // Help wins over other mistakes on the line, but an option's value is only a value.
    EXPECT_EQ(RunTwzip({ "list", "--bogus", "--help" }).exitCode, 0);
    EXPECT_EQ(RunTwzip({ "extract", "-d", "--help" }).exitCode, 3); // a folder, and no ARCHIVE

    // The general help must name every command.
    auto all = RunTwzip({ "--help" });
    EXPECT_EQ(all.exitCode, 0);
    for (const auto& c : kHelp)
        EXPECT_NE(all.out.find(std::string("twzip ") + c.command + " "), std::string::npos) << c.command;
}

class CliUsageErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = twtest::MakeScratchFolder("twcliu");
        std::ofstream(dir / "a.txt") << "alpha";
        // ok.zip is the archive every failing case points at; the test checks below that none of
        // them changed it.
        ASSERT_EQ(RunTwzip({ "add", P("ok.zip"), P("a.txt") }).exitCode, 0);
    }
    void TearDown() override { twtest::RemoveScratchFolder(dir); }
    std::string P(const std::string& r) const { return (dir / r).string(); }
    fs::path dir;
};

TEST_F(CliUsageErrors, ExitThreeWithOneLineAndNoChange)
{
    const std::string ok = P("ok.zip"), fresh = P("fresh.zip"), file = P("a.txt");
    // Covers an empty command line, an unknown command, missing or extra operands, options a
    // command does not have, options missing their value, empty values, conflicting options, a
    // missing root folder or file, and a comment of 65536 characters.
    const std::vector<std::vector<std::string>> cases = {
        {},
        { "unzip", ok },
        { "list" },
        { "list", ok, ok },
        { "list", "-p", "pw", ok },
        { "test" },
        { "test", ok, ok },
        { "test", ok, "-p" },
        { "test", "-o", ok },
        { "extract" },
        { "extract", "-o", "-n", ok },
        { "extract", ok, "-d" },
        { "extract", "-d", "", ok },
        { "extract", "-r", ok },
        { "add" },
        { "add", fresh },
        { "add", "-6", "--level", fresh, file },
        { "add", "-p", "", fresh, file },
        { "add", "--aes", "256", fresh, file },
        { "add", "--aes", "100", "-p", "pw", fresh, file },
        { "add", "--paths", "some", fresh, file },
        { "add", "--update", "--freshen", fresh, file },
        { "add", fresh, file, "-x" },
        { "add", "-C", P("no-such-folder"), fresh, "a.txt" },
        { "delete" },
        { "delete", ok },
        { "delete", "-r", ok, "a.txt" },
        { "comment" },
        { "comment", ok, ok },
        { "comment", ok, "-m" },
        { "comment", ok, "-m", "x", "-F", file },
        { "comment", ok, "-F", P("no-such-file") },
        { "comment", ok, "-m", std::string(65536, 'c') },
    };
    // Time and size before the cases; both must match after all of them.
    const auto before = fs::last_write_time(ok);
    const auto size = fs::file_size(ok);
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args)
            shown += a.substr(0, 40) + " ";
        SCOPED_TRACE(shown);
        auto r = RunTwzip(args);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.rfind("twzip: ", 0), 0u) << r.err;
        // The message, then at most the hint to --help.
        const auto firstLine = r.err.substr(0, r.err.find('\n') + 1);
        // firstLine keeps its newline; if standard error had none, find gives npos and firstLine
        // would be empty, which matches neither accepted form since standard error is known to be
        // non-empty.
        EXPECT_TRUE(r.err == firstLine || r.err == firstLine + "Try 'twzip --help' for more information.\n")
            << r.err;
        // Checked after every case, so any case that created fresh.zip is caught at once.
        EXPECT_FALSE(fs::exists(fresh));
    }
    EXPECT_EQ(fs::last_write_time(ok), before);
    EXPECT_EQ(fs::file_size(ok), size);

    // "-h" as the value of an option is that value.
    auto r = RunTwzip({ "comment", ok, "-m", "-h" });
    // "-h" after -m is the comment text, not a request for help.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(RunTwzip({ "comment", ok }).out, "-h\n");
    // Writing that comment leaves a valid archive.
    EXPECT_EQ(RunTwzip({ "test", ok }).exitCode, 0);
}

} // namespace
