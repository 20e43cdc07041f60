// The program's command life from a shell: "tarnwell -<command> -files <items>" runs the
// runner with its progress window and ends, without a display server (offscreen) and with
// one (a virtual X server started by xvfb-run). Standard input stays open and silent, so a
// program that waited for input, or for a click on a dialog nobody sees, runs into the time
// limit. Skipped when the program is not built.
#include "batch/CommandLine.h"
#include "test_runner_support.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace rt;

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// None: no display server, QT_QPA_PLATFORM=offscreen; Bare: no display server and no
// platform chosen either; Xvfb: a virtual X server.
enum class TDisplay { None, Bare, Xvfb };

struct TRun {
    int Status = -1; // exit status; -1 when the program did not end in time
    std::string Errors; // what it wrote to standard error
    std::string Output; // what it wrote to standard output
};

bool OnPath(const std::string& program)
{
    const char* path = ::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program = std::string(TW_BINARY_DIR) + "/bin/tarnwell";
        if (!fs::exists(Program))
            GTEST_SKIP() << "tarnwell is not built";
    }

    // Runs the program in work/ with the scratch folders as its settings and temporary
    // folders, giving it a minute.
    TRun Run(const std::vector<std::string>& args, TDisplay display = TDisplay::None)
    {
        const std::string errFile = S.Root.string() + "/stderr.txt";
        const std::string outFile = S.Root.string() + "/stdout.txt";
        int input[2];
        if (::pipe(input) != 0)
            return {};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::dup2(input[0], 0);
            ::close(input[0]);
            ::close(input[1]);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (::chdir(S.Work().c_str()) != 0)
                ::_exit(126);
            ::setenv("XDG_CONFIG_HOME", S.Cfg().c_str(), 1);
            // The program writes its file-manager menus at start (tarnwell-shell-register).
            ::setenv("XDG_DATA_HOME", (S.Root / "data-home").c_str(), 1);
            ::setenv("TMPDIR", S.Tmp().c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            std::vector<std::string> argv;
            if (display == TDisplay::Xvfb) {
                ::unsetenv("QT_QPA_PLATFORM");
                argv = { "xvfb-run", "-a" };
            } else {
                if (display == TDisplay::Bare)
                    ::unsetenv("QT_QPA_PLATFORM");
                else
                    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
                ::unsetenv("DISPLAY");
            }
            argv.push_back(Program);
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char*> cargv;
            for (std::string& a : argv)
                cargv.push_back(a.data());
            cargv.push_back(nullptr);
            ::execvp(cargv[0], cargv.data());
            ::_exit(127);
        }
        ::close(input[0]);
        TRun result;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        pid_t done = 0;
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done == 0) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        } else if (WIFEXITED(status)) {
            result.Status = WEXITSTATUS(status);
        }
        ::close(input[1]);
        result.Errors = ReadText(errFile);
        result.Output = ReadText(outFile);
        return result;
    }

    // Packs a file and a folder into dir/dir.zip, then extracts a copy of it in out/.
    void AddToFileThenExtractHere(TDisplay display)
    {
        WriteText(S.Work("dir/a.txt"), "alpha");
        WriteText(S.Work("dir/sub/b.txt"), "beta");
        const TRun add = Run({ "-addtofile", "-files", S.Work("dir/a.txt"), S.Work("dir/sub") }, display);
        EXPECT_EQ(add.Status, 0) << add.Errors;
        EXPECT_EQ(ReadZip(S.Work("dir/dir.zip")).Names, Sorted({ "a.txt", "sub/b.txt" }));

        fs::create_directories(S.Work("out"));
        fs::copy_file(S.Work("dir/dir.zip"), S.Work("out/a.zip"));
        // Relative items are taken from the current folder.
        const TRun extract = Run({ "-extracthere", "-files", "out/a.zip" }, display);
        EXPECT_EQ(extract.Status, 0) << extract.Errors;
        EXPECT_EQ(FilesBelow(S.Work("out")), Sorted({ "a.txt", "a.zip", "sub/b.txt" }));
        EXPECT_EQ(ReadText(S.Work("out/sub/b.txt")), "beta");
    }

    TScratch S;
    std::string Program;
};

TEST_F(ProgramTest, AddToFileThenExtractHereWithoutADisplayServer)
{
    AddToFileThenExtractHere(TDisplay::None);
    // Every start put the file managers' menus in place, starting this program file.
    const std::string menu
        = ReadText((S.Root / "data-home/kio/servicemenus/tarnwell-archive.desktop").string());
    EXPECT_NE(
        menu.find("Exec=" + fs::canonical(Program).string() + " -extracthere -files %F\n"), std::string::npos)
        << menu;
}

TEST_F(ProgramTest, AddToFileThenExtractHereWithoutAnyPlatformChosen)
{
    AddToFileThenExtractHere(TDisplay::Bare);
}

TEST_F(ProgramTest, AddToFileThenExtractHereOnAVirtualDisplay)
{
    if (!OnPath("xvfb-run") || !OnPath("xauth"))
        GTEST_SKIP() << "xvfb-run or xauth is missing (Debian packages xvfb and xauth, see "
                        "scripts/ensure-packages.sh): the run with a display server is not checked";
    AddToFileThenExtractHere(TDisplay::Xvfb);
}

TEST_F(ProgramTest, CommandsWithoutARunnerEndAtOnce)
{
    WriteText(S.Work("dir/a.txt"), "alpha");
    EXPECT_EQ(Run({ "-config", "-files", S.Work("dir/a.txt") }).Status, 0);
    EXPECT_EQ(Run({ "-about", "-files" }).Status, 0);
    EXPECT_EQ(Run({ "-extracthere", "-files" }).Status, 0);
    EXPECT_EQ(FilesBelow(S.Work()), std::vector<std::string>({ "dir/a.txt" }));
}

TEST_F(ProgramTest, HelpAndVersionAnswerWithoutStartingAnything)
{
    // No display and no platform: creating the application object would abort the program.
    const TRun help = Run({ "--help" }, TDisplay::Bare);
    EXPECT_EQ(help.Status, 0) << help.Errors;
    EXPECT_EQ(help.Errors, "");
    EXPECT_EQ(help.Output.rfind("Usage: tarnwell", 0), 0u) << help.Output;
    for (const TZipCmdEntry& row : ShellCommandTable) {
        const std::string line = "\n  -" + std::string(row.SwitchText) + " ";
        EXPECT_EQ(CountOf(help.Output, line), 1u) << row.SwitchText;
    }
    EXPECT_NE(help.Output.find("\n  -files "), std::string::npos);
    EXPECT_NE(help.Output.find("\n  -num N "), std::string::npos);

    const TRun version = Run({ "--version" }, TDisplay::Bare);
    EXPECT_EQ(version.Status, 0) << version.Errors;
    EXPECT_TRUE(std::regex_match(version.Output, std::regex("tarnwell [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.Output;
    // Nothing was recorded or registered: the program never got that far.
    EXPECT_FALSE(fs::exists(S.Cfg() + "/VLM")) << "settings folder written";
}

TEST_F(ProgramTest, WithoutADisplayQuestionsAreAnsweredAsIfClosed)
{
    MakeZip(S.Work("x/a.zip"), { { "a.txt", "new" } });
    WriteText(S.Work("x/a.txt"), "old");
    WriteText(S.Work("x/bad.zip"), "this is no zip archive at all, just text that goes on");

    // An existing file is kept ("No") and the skip is logged.
    TRun run = Run({ "-extracthere", "-files", S.Work("x/a.zip") });
    EXPECT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(ReadText(S.Work("x/a.txt")), "old");
    EXPECT_NE(ReadText(S.Cfg() + "/VLM/tarnwell/Error.log").find("Overwrite option has been set to No"),
        std::string::npos);

    // A damaged archive's message goes to standard error.
    run = Run({ "-extracthere", "-files", S.Work("x/bad.zip") });
    EXPECT_EQ(run.Status, 0);
    EXPECT_NE(
        run.Errors.find("tarnwell: Cannot open the file, it is not a valid archive."), std::string::npos)
        << run.Errors;

    // The dialog commands do nothing.
    run = Run({ "-extractplus", "-files", S.Work("x/a.zip") });
    EXPECT_EQ(run.Status, 0);
    run = Run({ "-addto", "-files", S.Work("x/a.txt") });
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(FilesBelow(S.Work()), Sorted({ "x/a.txt", "x/a.zip", "x/bad.zip" }));
}

} // namespace
