// The program's command life from a shell: "tarnwell -<command> -files <items>" runs the
// runner with its progress window (offscreen) and ends. Skipped when the program is not built.
#include "test_runner_support.h"

#include <sys/wait.h>

namespace {

using namespace rt;

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program = std::string(TW_BINARY_DIR) + "/bin/tarnwell";
        if (!fs::exists(Program))
            GTEST_SKIP() << "tarnwell is not built";
    }

    // Runs the program with the scratch folders as its settings and temporary folders; the
    // exit status, or -1 when it did not end within a minute.
    int Run(const std::vector<std::string>& args)
    {
        std::string cmd = "cd " + Quote(S.Work()) + " && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="
            + Quote(S.Cfg()) + " TMPDIR=" + Quote(S.Tmp()) + " timeout 60 " + Quote(Program);
        for (const std::string& a : args)
            cmd += " " + Quote(a);
        cmd += " >/dev/null 2>&1";
        const int status = std::system(cmd.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 124)
            return -1;
        return WEXITSTATUS(status);
    }

    TScratch S;
    std::string Program;
};

TEST_F(ProgramTest, AddToFileThenExtractHere)
{
    WriteText(S.Work("dir/a.txt"), "alpha");
    WriteText(S.Work("dir/sub/b.txt"), "beta");
    EXPECT_EQ(Run({ "-addtofile", "-files", S.Work("dir/a.txt"), S.Work("dir/sub") }), 0);
    EXPECT_EQ(ReadZip(S.Work("dir/dir.zip")).Names, Sorted({ "a.txt", "sub/b.txt" }));

    fs::create_directories(S.Work("out"));
    fs::copy_file(S.Work("dir/dir.zip"), S.Work("out/copy.zip"));
    // Relative items are taken from the current folder.
    EXPECT_EQ(Run({ "-extracthere", "-files", "out/copy.zip" }), 0);
    EXPECT_EQ(FilesBelow(S.Work("out")), Sorted({ "a.txt", "copy.zip", "sub/b.txt" }));
    EXPECT_EQ(ReadText(S.Work("out/sub/b.txt")), "beta");
}

TEST_F(ProgramTest, CommandsWithoutARunnerEndAtOnce)
{
    WriteText(S.Work("dir/a.txt"), "alpha");
    EXPECT_EQ(Run({ "-config", "-files", S.Work("dir/a.txt") }), 0);
    EXPECT_EQ(Run({ "-extracthere", "-files" }), 0);
    EXPECT_EQ(FilesBelow(S.Work()), std::vector<std::string>({ "dir/a.txt" }));
}

} // namespace
