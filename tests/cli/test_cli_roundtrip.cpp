// twzip round trip: a folder tree added, listed, tested and extracted comes back byte for byte
// with its modification times; damaged and missing archives give exit code 2 with one
// "twzip: ARCHIVE: " line for every command; --recover reads an archive without end record.
#include "RunTwzip.h"
#include "common/Fixtures.h"
#include "common/Scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using twtest::Json;
using twtest::RunTwzip;

namespace {

using twtest::Fixture;

struct TNode {
    bool dir;
    std::string data;
    time_t mtime;
};

// Relative path -> kind, contents and modification time of every file and folder below root.
std::map<std::string, TNode> Snapshot(const fs::path& root)
{
    std::map<std::string, TNode> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st { };
        EXPECT_EQ(::lstat(e.path().c_str(), &st), 0);
        TNode n { e.is_directory(), {}, st.st_mtime };
        if (!n.dir)
            n.data = twtest::ReadWholeFile(e.path().string());
        out[fs::relative(e.path(), root).string()] = n;
    }
    return out;
}

class CliRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { dir = twtest::MakeScratchFolder("twclirt"); }
    void TearDown() override { twtest::RemoveScratchFolder(dir); }
    std::string P(const std::string& r) const { return (dir / r).string(); }
    void Write(const std::string& rel, const std::string& data, time_t mtime)
    {
        fs::create_directories((dir / "src" / rel).parent_path());
        std::ofstream(dir / "src" / rel, std::ios::binary) << data;
        SetTime(rel, mtime);
    }
    void SetTime(const std::string& rel, time_t mtime)
    {
        struct timespec times[2] = { { mtime, 0 }, { mtime, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src" / rel).c_str(), times, 0), 0);
    }
    fs::path dir;
};

TEST_F(CliRoundTrip, TreeComesBackByteForByteWithTimes)
{
    // Even seconds: the stored DOS time counts in steps of two.
    std::string binary;
    for (int i = 0; i < 300000; ++i)
        binary += static_cast<char>((i * 7919) ^ (i >> 5));
    Write("top.txt", "top level\n", 1'600'000'000);
    Write("a/b/c/deep.txt", std::string(100000, 'x') + "end", 1'500'000'002);
    Write("a/b/binary.bin", binary, 1'400'000'004);
    Write("a/empty.txt", "", 1'300'000'006);
    Write("with space.txt", "spaced name", 1'200'000'008);
    Write("Grüße ✓/naïve café.txt", "utf-8 named", 1'100'000'010);
    Write(".hidden", "dot file", 1'000'000'012);
    fs::create_directories(dir / "src/empty-dir");

    auto r = RunTwzip({ "add", "-r", "-C", P("src"), P("t.zip"), "." });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");

    r = RunTwzip({ "list", "--json", P("t.zip") });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, Json> listed;
    for (const auto& line : r.OutLines())
        listed[Json::Parse(line)["name"].str()] = Json::Parse(line);
    for (const auto& [rel, node] : Snapshot(dir / "src")) {
        SCOPED_TRACE(rel);
        const std::string name = node.dir ? rel + "/" : rel;
        ASSERT_EQ(listed.count(name), 1u);
        EXPECT_EQ(listed[name]["dir"].asBool(), node.dir);
        EXPECT_EQ(listed[name]["size"].asUInt(), node.data.size());
    }
    EXPECT_EQ(listed.size(), Snapshot(dir / "src").size());

    r = RunTwzip({ "test", P("t.zip") });
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");

    r = RunTwzip({ "extract", "-d", P("out"), P("t.zip") });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto want = Snapshot(dir / "src"), got = Snapshot(dir / "out");
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [rel, node] : want) {
        SCOPED_TRACE(rel);
        ASSERT_EQ(got.count(rel), 1u);
        EXPECT_EQ(got.at(rel).dir, node.dir);
        EXPECT_TRUE(got.at(rel).data == node.data);
        if (!node.dir) {
            EXPECT_EQ(got.at(rel).mtime, node.mtime);
        }
    }

    // A second extraction into the same folder without a terminal never overwrites.
    r = RunTwzip({ "extract", "-d", P("out"), P("t.zip") });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("twzip: " + P("t.zip") + ": with space.txt: "), std::string::npos) << r.err;
    r = RunTwzip({ "extract", "-o", "-d", P("out"), P("t.zip") });
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // A pattern that matches nothing is named; the others extract.
    r = RunTwzip({ "extract", "-d", P("some"), P("t.zip"), "*/DEEP.txt", "nothing*" });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "twzip: " + P("t.zip") + ": nothing*: no entry matches\n");
    EXPECT_TRUE(fs::exists(P("some/a/b/c/deep.txt")));
    EXPECT_FALSE(fs::exists(P("some/top.txt")));
}

// "?" at the end of a name is an ordinary character here, never a request for a dialog.
TEST_F(CliRoundTrip, QuestionMarkNamesAreNames)
{
    Write("a.txt", "alpha", 1'600'000'000);
    const std::string archive = P("odd?");
    auto r = RunTwzip({ "add", "-C", P("src"), archive, "a.txt" });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_EQ(RunTwzip({ "comment", archive, "-m", "note" }).exitCode, 0);
    EXPECT_EQ(RunTwzip({ "comment", archive }).out, "note\n");
    EXPECT_NE(RunTwzip({ "list", archive }).out.find("a.txt"), std::string::npos);
    EXPECT_EQ(RunTwzip({ "test", archive }).exitCode, 0);
    r = RunTwzip({ "extract", "-d", "?", archive }, dir.string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(twtest::ReadWholeFile(dir / "?" / "a.txt"), "alpha");
    EXPECT_EQ(RunTwzip({ "delete", archive, "a.txt" }).exitCode, 0);
    EXPECT_EQ(RunTwzip({ "list", "--json", archive }).out, "");
}

// Every command refuses a damaged, a foreign or a missing archive with exit code 2 and one
// line that names it.
TEST_F(CliRoundTrip, UnreadableArchivesExitTwo)
{
    std::ofstream(P("text.zip")) << "plain text, no archive at all\n";
    std::ofstream(P("a.txt")) << "a";
    fs::copy_file(Fixture("09-malformed/truncated-cd.zip"), P("truncated.zip"));
    for (const std::string name : { "truncated.zip", "text.zip", "missing.zip" }) {
        const std::string archive = P(name);
        const std::vector<std::vector<std::string>> commands = {
            { "list", archive },
            { "list", "--json", archive },
            { "test", archive },
            { "extract", "-d", P("x"), archive },
            { "delete", archive, "alpha.txt" },
            { "comment", archive },
            { "comment", archive, "-m", "new" },
        };
        for (auto args : commands) {
            SCOPED_TRACE(name + " " + args[0]);
            const bool existed = fs::exists(archive);
            const auto size = existed ? fs::file_size(archive) : 0;
            auto r = RunTwzip(args);
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.err.rfind("twzip: " + archive + ": ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(fs::exists(archive), existed);
            if (existed) {
                EXPECT_EQ(fs::file_size(archive), size);
            }
        }
    }
    // Adding to a damaged archive never replaces it with one that holds only the new file.
    auto r = RunTwzip({ "add", P("truncated.zip"), P("a.txt") });
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(fs::file_size(P("truncated.zip")), fs::file_size(Fixture("09-malformed/truncated-cd.zip")));
    // An archive that cannot be written.
    r = RunTwzip({ "add", P("no-folder/new.zip"), P("a.txt") });
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.rfind("twzip: " + P("no-folder/new.zip") + ": ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(P("no-folder")));
}

// Without an end record every reading command refuses; --recover scans the local headers,
// says so once, and the entries test and extract.
TEST_F(CliRoundTrip, RecoverReadsAnArchiveWithoutEndRecord)
{
    const std::string archive = Fixture("09-malformed/no-eocd.zip");
    for (const std::string command : { "list", "test", "extract" }) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = { command };
        if (command == "extract")
            args.insert(args.end(), { "-d", P("refused") });
        args.push_back(archive);
        auto r = RunTwzip(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("--recover"), std::string::npos) << r.err;

        args.insert(args.begin() + 1, "--recover");
        if (command == "extract")
            args[3] = P("recovered");
        r = RunTwzip(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.rfind("twzip: " + archive + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("recovered"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_FALSE(fs::exists(P("refused")) && !fs::is_empty(P("refused")));
    const auto files = Snapshot(dir / "recovered");
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files.at("alpha.txt").data.size(), 5000u);
}

} // namespace
