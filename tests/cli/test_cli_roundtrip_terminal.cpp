// twzip at a terminal: the overwrite question with each answer, the password prompt without
// echo, and the progress line that appears on a terminal only.
#include "RunTwzip.h"
#include "common/Fixtures.h"
#include "common/Scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using twtest::RunTwzip;

namespace {

// Drives twzip through a pseudo-terminal to check what it does only when a person is there: the
// overwrite question and its answers, password prompts that are not echoed, and the progress
// display. RunOnTerminal starts twzip on a new terminal and collects its output into a transcript.
// It treats output that ends in ": " and then stays quiet for a moment as a question, and replies
// through a callback or by ending input. The CliTerminal fixture makes five small source files,
// and MakeOld refills the out folder with "old" copies before each extraction, so the files that
// changed show which answers took effect.
struct TTerminalRun {
    // Stays -1 when forkpty fails, since the run then returns before anything is started.
    int exitCode = -1;
    std::string transcript; // everything twzip wrote to the terminal
    // Text of each question that was answered, from the start of its line or from the end of the
    // previous reply, whichever is later.
    std::vector<std::string> prompts;
};

// Runs twzip on a new pseudo-terminal (its standard input, output and error, and its
// controlling terminal). Every time the output stops at a question (a line ending in ": "),
// answer is asked for the reply; an empty optional closes the terminal's input.
// stdoutFile, when given, takes standard output instead of the terminal.
TTerminalRun RunOnTerminal(const std::vector<std::string>& args,
    const std::function<std::string(const std::string& prompt)>& answer = {},
    const std::string& stdoutFile = {})
{
    TTerminalRun run;
    // argvp points into the strings held by argv, so argv must stay alive until execv in the
    // child; execv needs the null pointer at the end.
    std::vector<std::string> argv = { TWZIP_PATH };
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argvp;
    for (auto& a : argv)
        argvp.push_back(a.data());
    argvp.push_back(nullptr);
    // A configuration folder named after this process, given to the child as XDG_CONFIG_HOME so
    // the user's own settings cannot change the run; it is removed after the child ends.
    const std::string config
        = (fs::temp_directory_path() / ("tw-cli-tty-" + std::to_string(getpid()))).string();

    // A fixed 200 by 50 window gives twzip the same terminal width on every machine.
    struct winsize ws { };
    ws.ws_col = 200;
    ws.ws_row = 50;
    int master = -1;
    // forkpty connects the child's standard input, output and error and its controlling terminal
    // to the new terminal; master is the parent's end for reading output and typing replies.
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0)
        return run;
    if (pid == 0) {
        // Replacing standard output after forkpty leaves only standard input and error on the
        // terminal, which is how a run whose output goes to a file is imitated.
        if (!stdoutFile.empty()) {
            const int fd = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
        }
        ::setenv("LC_ALL", "C", 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::unsetenv("TZ");
        ::execv(argvp[0], argvp.data());
        ::_exit(127);
    }
    // Bounds the whole conversation to 60 seconds; a child still running after the loop is killed
    // below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    size_t answeredUpTo = 0;
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        struct pollfd p {
            master, POLLIN, 0
        };
        // Waking every 200 ms keeps the deadline checked even while twzip writes nothing.
        if (::poll(&p, 1, 200) < 0)
            break;
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break; // EIO: the child closed the terminal
            run.transcript.append(buf, static_cast<size_t>(n));
        } else if (p.revents & (POLLHUP | POLLERR)) {
            break;
        }
        // A question waits at the end of the output: nothing follows its ": ".
        const size_t lineStart = run.transcript.find_last_of("\r\n") + 1;
        // Starting at the later of the line start and answeredUpTo keeps an answered question from
        // being seen again. Example: after "password: " (10 characters) is answered, answeredUpTo
        // is 10; if "again: " follows on the same line, lineStart is 0 but tail is "again: ".
        const std::string tail = run.transcript.substr(std::max(lineStart, answeredUpTo));
        // Requiring more than two characters keeps a bare ": " from counting as a question.
        if (tail.size() > 2 && tail.compare(tail.size() - 2, 2, ": ") == 0) {
            // Wait a moment: more output may still come.
            struct pollfd q {
                master, POLLIN, 0
            };
            // More output within 100 ms means the ": " sat inside a longer line, so the loop goes
            // back to reading instead of answering.
            if (::poll(&q, 1, 100) > 0)
                continue;
            run.prompts.push_back(tail);
            // Marks everything up to here as answered, so the same prompt is never answered twice.
            answeredUpTo = run.transcript.size();
            // Without a callback the terminal's end-of-file character is written, so twzip sees
            // the end of its input at the question.
            if (!answer) {
                (void)!::write(master, "\x04", 1);
                continue;
            }
            // The newline is the Enter key; in line mode twzip receives the reply only when it
            // arrives.
            const std::string reply = answer(tail) + "\n";
            (void)!::write(master, reply.data(), reply.size());
        }
    }
    int status = 0;
    // WNOHANG tells whether the child has already ended; one still running after the deadline or
    // after an early break is killed and reaped.
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(master);
    fs::remove_all(config);
    // A child ended by a signal reports 128 plus the signal number, so a killed run gives 137 and
    // never 0 or 1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Five entries f1.txt to f5.txt, each holding "new N", are the archive contents that the overwrite
// tests extract over the "old" copies.
class CliTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = twtest::MakeScratchFolder("twclitty");
        fs::create_directories(dir / "src");
        for (int i = 1; i <= 5; ++i)
            std::ofstream(dir / "src" / ("f" + std::to_string(i) + ".txt")) << "new " << i;
    }
    void TearDown() override { twtest::RemoveScratchFolder(dir); }
    std::string P(const std::string& r) const { return (dir / r).string(); }
    std::string Read(const std::string& r) const { return twtest::ReadWholeFile(dir / r); }
    // Removing out first also drops files a previous run created, such as renamed.txt, so each run
    // starts from the same five old files.
    void MakeOld()
    {
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        for (int i = 1; i <= 5; ++i)
            std::ofstream(dir / "out" / ("f" + std::to_string(i) + ".txt")) << "old";
    }
    fs::path dir;
};

TEST_F(CliTerminal, OverwriteQuestionAnswers)
{
    ASSERT_EQ(
        RunTwzip({ "add", "-C", P("src"), P("a.zip"), "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt" })
            .exitCode,
        0);
    MakeOld();
    // Question (what it must mention) and answer, in archive order. A new name that exists
    // is asked about in turn.
    const std::vector<std::pair<std::string, std::string>> script = {
        { "replace " + P("out/f1.txt") + "? [y]es, [n]o, [A]ll, [N]one, [r]ename: ", "y" },
        { "replace " + P("out/f2.txt") + "?", "n" },
        { "replace " + P("out/f3.txt") + "?", "maybe" },
        { "replace " + P("out/f3.txt") + "?", "r" },
        { "new name for " + P("out/f3.txt"), "f2.txt" },
        { "replace " + P("out/f2.txt") + "?", "r" },
        { "new name for " + P("out/f2.txt"), "../escape.txt" },
        { "replace " + P("out/f2.txt") + "?", "r" },
        { "new name for " + P("out/f2.txt"), "renamed.txt" },
        { "replace " + P("out/f4.txt") + "?", "N" },
    };
    size_t step = 0;
    // The callback checks each prompt against the script in order and gives its answer; once the
    // script runs out it answers "n", which the counts checked below would reveal.
    auto r = RunOnTerminal(
        { "extract", "-d", P("out"), P("a.zip") }, [&](const std::string& prompt) -> std::string {
            if (step >= script.size())
                return "n";
            EXPECT_NE(prompt.find(script[step].first), std::string::npos) << step << ": " << prompt;
            return script[step++].second;
        });
    // step reaching the script's end shows every scripted question came; the equal prompt count
    // shows that after "N" nothing more was asked, not even about f5.txt.
    EXPECT_EQ(step, script.size()) << r.transcript;
    EXPECT_EQ(r.prompts.size(), script.size()) << r.transcript;
    // Exit code 1 because some entries were left unwritten.
    EXPECT_EQ(r.exitCode, 1) << r.transcript;
    EXPECT_EQ(Read("out/f1.txt"), "new 1");
    EXPECT_EQ(Read("out/f2.txt"), "old");
    EXPECT_EQ(Read("out/f3.txt"), "old");
    // The third entry arrives under renamed.txt after two rejected names: f2.txt already existed
    // and ../escape.txt was asked about again, and escape.txt never appears outside out.
    EXPECT_EQ(Read("out/renamed.txt"), "new 3");
    EXPECT_EQ(Read("out/f4.txt"), "old");
    EXPECT_EQ(Read("out/f5.txt"), "old");
    EXPECT_FALSE(fs::exists(P("escape.txt")));
    EXPECT_NE(r.transcript.find("f2.txt: not overwritten"), std::string::npos) << r.transcript;

    MakeOld();
    int asked = 0;
    // "n" for f1.txt, then "A" for f2.txt applies to all the rest, so exactly two questions come
    // and f2 to f5 are replaced.
    r = RunOnTerminal({ "extract", "-d", P("out"), P("a.zip") },
        [&](const std::string&) { return std::string(++asked == 1 ? "n" : "A"); });
    EXPECT_EQ(r.exitCode, 1) << r.transcript;
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Read("out/f1.txt"), "old");
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(Read("out/f" + std::to_string(i) + ".txt"), "new " + std::to_string(i));

    // The end of input answers no to everything.
    MakeOld();
    // No callback: each question meets the end of input, which answers no.
    r = RunOnTerminal({ "extract", "-d", P("out"), P("a.zip") });
    EXPECT_EQ(r.exitCode, 1) << r.transcript;
    EXPECT_EQ(Read("out/f5.txt"), "old");
    // -o and -n ask nothing.
    r = RunOnTerminal({ "extract", "-o", "-d", P("out"), P("a.zip") });
    EXPECT_EQ(r.exitCode, 0) << r.transcript;
    // -o replaces every file without a single question.
    EXPECT_TRUE(r.prompts.empty());
    EXPECT_EQ(Read("out/f5.txt"), "new 5");
}

TEST_F(CliTerminal, PasswordIsAskedWithoutEcho)
{
    // A ZipCrypto fixture whose password is Fixture-Pw1.
    const std::string archive = twtest::FixturePath("02-zipcrypto/infozip-pw.zip").string();
    int asked = 0;
    // The first reply is wrong, so a second prompt must follow.
    auto r = RunOnTerminal({ "test", archive }, [&](const std::string& prompt) {
        ++asked;
        EXPECT_NE(prompt.find("password"), std::string::npos) << prompt;
        return std::string(asked == 1 ? "Wrong-Guess" : "Fixture-Pw1");
    });
    EXPECT_EQ(r.exitCode, 0) << r.transcript;
    EXPECT_EQ(asked, 2);
    // The typed passwords must not appear in the transcript, which shows that echo was off while
    // they were read.
    EXPECT_EQ(r.transcript.find("Fixture-Pw1"), std::string::npos) << r.transcript;
    EXPECT_EQ(r.transcript.find("Wrong-Guess"), std::string::npos) << r.transcript;
    EXPECT_NE(r.prompts.at(1).find("wrong password"), std::string::npos) << r.prompts.at(1);

    // No answer: the entries are skipped, exit code 1.
    r = RunOnTerminal({ "extract", "-d", P("pw"), archive });
    // The password question meets the end of input, so the encrypted entries are skipped and none
    // is written.
    EXPECT_EQ(r.exitCode, 1) << r.transcript;
    EXPECT_FALSE(fs::exists(P("pw/plain-stored.txt")));
}

// add -e asks twice without echo: equal answers encrypt, differing ones write nothing.
TEST_F(CliTerminal, EncryptAsksTwiceWithoutEcho)
{
    auto r = RunOnTerminal({ "add", "-e", "-C", P("src"), P("e.zip"), "f1.txt" },
        [](const std::string&) { return std::string("Typed-Twice"); });
    EXPECT_EQ(r.exitCode, 0) << r.transcript;
    // Two prompts: the password and its confirmation.
    ASSERT_EQ(r.prompts.size(), 2u) << r.transcript;
    EXPECT_NE(r.prompts[1].find("again"), std::string::npos) << r.prompts[1];
    EXPECT_EQ(r.transcript.find("Typed-Twice"), std::string::npos) << r.transcript;
    EXPECT_EQ(RunTwzip({ "test", "-p", "Typed-Twice", P("e.zip") }).exitCode, 0);
    // A different password fails, so the entry really is encrypted with the typed one.
    EXPECT_EQ(RunTwzip({ "test", "-p", "other", P("e.zip") }).exitCode, 1);

    int asked = 0;
    r = RunOnTerminal({ "add", "-e", "-C", P("src"), P("d.zip"), "f1.txt" },
        [&](const std::string&) { return std::string(++asked == 1 ? "one" : "two"); });
    // Differing answers end with exit code 3 and no archive written.
    EXPECT_EQ(r.exitCode, 3) << r.transcript;
    EXPECT_NE(r.transcript.find("differ"), std::string::npos) << r.transcript;
    EXPECT_FALSE(fs::exists(P("d.zip")));

    // extract -e asks once.
    r = RunOnTerminal({ "extract", "-e", "-d", P("x"), P("e.zip") },
        [](const std::string&) { return std::string("Typed-Twice"); });
    EXPECT_EQ(r.exitCode, 0) << r.transcript;
    // extract asks only once; there is nothing to confirm.
    EXPECT_EQ(r.prompts.size(), 1u);
    EXPECT_EQ(Read("x/f1.txt"), "new 1");
}

TEST_F(CliTerminal, ProgressOnlyOnATerminal)
{
    // About 3 MB drawn from eight letters, large enough for twzip to show progress.
    std::string data;
    for (int i = 0; i < 3'000'000; ++i)
        data += static_cast<char>("abcdefgh"[(i * 31 + i / 7) % 8]);
    std::ofstream(P("src/big.txt"), std::ios::binary) << data;
    auto r = RunOnTerminal({ "add", "-C", P("src"), P("b.zip"), "big.txt" });
    EXPECT_EQ(r.exitCode, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("100%"), std::string::npos) << r.transcript;
    for (const std::vector<std::string>& args :
        { std::vector<std::string> { "test", P("b.zip") }, { "extract", "-d", P("x"), P("b.zip") } }) {
        r = RunOnTerminal(args);
        EXPECT_EQ(r.exitCode, 0) << r.transcript;
        // A carriage return means the progress line is redrawn in place.
        EXPECT_NE(r.transcript.find("\r"), std::string::npos);
        EXPECT_NE(r.transcript.find("100%"), std::string::npos) << r.transcript;
        // The same command without a terminal must write nothing to standard error. extract gets
        // -o because x already holds the files from the terminal run, and without it the run would
        // stop at the existing files.
        auto quiet = RunTwzip(
            args.size() == 2 ? args : std::vector<std::string> { "extract", "-o", "-d", P("x"), P("b.zip") });
        EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
        EXPECT_EQ(quiet.err, "");
    }
}

TEST_F(CliTerminal, ListShowsProgressForBigArchivesWhenTheListingGoesElsewhere)
{
    const std::string many = twtest::FixturePath("04-zip64/many-entries.zip").string();
    // With the listing going to a file, the terminal holds only standard input and error, where
    // progress for many-entries.zip must appear.
    auto r = RunOnTerminal({ "list", many }, {}, P("listing.txt"));
    EXPECT_EQ(r.exitCode, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("100%"), std::string::npos) << r.transcript;
    EXPECT_NE(Read("listing.txt").find("entries"), std::string::npos);
    // The listing itself on the terminal: no percentages in between.
    r = RunOnTerminal({ "list", many });
    EXPECT_EQ(r.exitCode, 0);
    // When the listing itself is on the terminal, no percentage is drawn over it.
    EXPECT_EQ(r.transcript.find("%\r"), std::string::npos);
    // A small archive: no progress.
    r = RunOnTerminal({ "list", twtest::FixturePath("01-infozip/methods.zip").string() }, {}, P("small.txt"));
    EXPECT_EQ(r.exitCode, 0);
    // A small archive with its listing in a file leaves the terminal completely empty.
    EXPECT_EQ(r.transcript, "");
}

} // namespace
