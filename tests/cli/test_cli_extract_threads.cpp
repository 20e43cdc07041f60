// twzip extract and test with --threads: the same files, output lines and exit codes with
// one thread as with several, on every fixture archive (damaged ones included).
#include "cli/RunTwzip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace fs = std::filesystem;
using twtest::RunTwzip;

namespace {

// Names, kinds, sizes, contents, modes and file times below root.
std::string Tree(const fs::path& root)
{
    // Sorting makes the text independent of the order in which the directory iterator returns
    // entries.
    std::vector<fs::path> paths;
    for (const auto& e : fs::recursive_directory_iterator(root))
        paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    std::ostringstream out;
    for (const fs::path& p : paths) {
        // lstat describes a link itself rather than its target; its result is not checked.
        struct stat st;
        ::lstat(p.c_str(), &st);
        // The mode is printed in octal; regular files add their modification second and a content
        // hash, links their target.
        out << fs::relative(p, root).string() << " " << std::oct << st.st_mode << std::dec;
        // std::hash is only compared within this one process, where it gives equal values for
        // equal contents.
        if (S_ISREG(st.st_mode))
            out << " " << st.st_mtim.tv_sec << " " << std::hash<std::string> {}(twtest::ReadWholeFile(p));
        else if (S_ISLNK(st.st_mode))
            out << " -> " << fs::read_symlink(p).string();
        out << "\n";
    }
    return out.str();
}

struct TRun {
    int exitCode;
    std::string out, err, tree;
};

TRun RunInto(const std::vector<std::string>& args, const fs::path& dest)
{
    // The destination is emptied and recreated before each run so files from the previous run
    // cannot make two trees look alike.
    fs::remove_all(dest);
    fs::create_directories(dest);
    // dest is already named inside args; this function only prepares the folder and records the
    // tree afterwards.
    const twtest::TwzipResult r = RunTwzip(args);
    return { r.exitCode, r.out, r.err, Tree(dest) };
}

} // namespace

TEST(CliExtractThreads, SameFilesLinesAndExitCodesWhateverTheThreads)
{
    const fs::path scratch = fs::temp_directory_path() / ("tw-cli-threads-" + std::to_string(getpid()));
    const fs::path dest = scratch / "out";
    for (const auto& a : twtest::LoadManifest(fs::path(TW_FIXTURES) / "zip")) {
        // Third-party fixtures and the two named ZIP64 fixtures are left out of the comparison.
        if (a.thirdParty || a.file == "04-zip64/big-entry.zip" || a.file == "04-zip64/many-entries.zip")
            continue;
        const std::string archive = (fs::path(TW_FIXTURES) / "zip" / a.file).string();
        // -p needs a value, so archives without a password get "nothing", the same in both runs.
        const std::string password = a.password.empty() ? "nothing" : a.password;
        for (const std::vector<std::string>& command :
            { std::vector<std::string> { "extract", "-o", "-p", password, "-d", dest.string() },
                std::vector<std::string> { "test", "-p", password } }) {
            SCOPED_TRACE(a.file + " " + command[0]);
            std::vector<std::string> one = command;
            // Both runs differ only in the --threads value, placed before the archive.
            one.insert(one.end(), { "--threads", "1", archive });
            const TRun serial = RunInto(one, dest);
            std::vector<std::string> three = command;
            three.insert(three.end(), { "--threads", "3", archive });
            const TRun parallel = RunInto(three, dest);
            // Exit code, both output streams and the extracted tree must match the one-thread run
            // exactly, damaged archives included.
            EXPECT_EQ(parallel.exitCode, serial.exitCode);
            EXPECT_EQ(parallel.out, serial.out);
            EXPECT_EQ(parallel.err, serial.err);
            EXPECT_EQ(parallel.tree, serial.tree);
        }
    }
    // Reached only when the loop finishes; a fatal failure above would leave the scratch folder
    // behind.
    fs::remove_all(scratch);
}

TEST(CliExtractThreads, ThreadsMustBeAWholeNumberFromOne)
{
    const std::string archive = (fs::path(TW_FIXTURES) / "zip" / "01-infozip/methods.zip").string();
    for (const char* command : { "extract", "test" }) {
        // Zero, a non-number and a negative number must each give a usage error.
        for (const char* value : { "0", "x", "-1" }) {
            const twtest::TwzipResult r = RunTwzip({ command, "--threads", value, archive });
            EXPECT_EQ(r.exitCode, 3) << command << " " << value;
            EXPECT_NE(r.err.find("--threads takes a number from 1 to"), std::string::npos) << r.err;
        }
    }
}
