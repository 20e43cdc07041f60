// twzip add, delete and comment: results, error lines and exit codes.
#include "RunTwzip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using twtest::RunTwzip;

namespace {

class CliWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/twcliwXXXXXX";
        dir = mkdtemp(templ);
        fs::create_directories(dir / "src/sub");
        std::ofstream(dir / "src/a.txt") << "alpha";
        std::ofstream(dir / "src/sub/b.txt") << "beta";
        std::ofstream(dir / "src/.hidden") << "h";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const std::string& r) { return (dir / r).string(); }
    fs::path dir;
};

TEST_F(CliWrite, AddListDeleteComment)
{
    auto r = RunTwzip({"add", "-r", "-C", P("src"), P("out.zip"), "."});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunTwzip({"list", "--json", P("out.zip")});
    EXPECT_NE(r.out.find("\"name\":\"sub/b.txt\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"name\":\".hidden\""), std::string::npos);
    EXPECT_NE(r.out.find("\"name\":\"sub/\""), std::string::npos);

    r = RunTwzip({"comment", P("out.zip"), "-m", "note"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = RunTwzip({"comment", P("out.zip")});
    EXPECT_EQ(r.out, "note\n");

    r = RunTwzip({"delete", P("out.zip"), "*.txt", "missing"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("twzip: " + P("out.zip") + ": missing: "), std::string::npos) << r.err;
    r = RunTwzip({"list", "--json", P("out.zip")});
    EXPECT_EQ(r.out.find(".txt"), std::string::npos) << r.out;
}

TEST_F(CliWrite, ExitCodes)
{
    EXPECT_EQ(RunTwzip({"add", P("out.zip")}).exitCode, 3);
    EXPECT_EQ(RunTwzip({"add", "--aes", "256", P("out.zip"), P("src/a.txt")}).exitCode, 3);
    EXPECT_EQ(RunTwzip({"add", "--update", "--freshen", P("out.zip"), P("src/a.txt")}).exitCode, 3);
    auto r = RunTwzip({"add", P("out.zip"), P("src/a.txt"), P("src/nope.txt")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("nope.txt: no such file"), std::string::npos) << r.err;
    std::ofstream(P("junk.zip")) << "this is not an archive at all";
    EXPECT_EQ(RunTwzip({"add", P("junk.zip"), P("src/a.txt")}).exitCode, 2);
    EXPECT_EQ(RunTwzip({"delete", P("absent.zip"), "x"}).exitCode, 2);
}

TEST_F(CliWrite, MoveAndPasswords)
{
    auto r = RunTwzip({"add", "--move", "-p", "pw", "--paths", "none", P("m.zip"), P("src/sub/b.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(P("src/sub/b.txt")));
    r = RunTwzip({"list", "--json", P("m.zip")});
    EXPECT_NE(r.out.find("\"name\":\"b.txt\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"encryption\":\"zipcrypto\""), std::string::npos) << r.out;
    r = RunTwzip({"add", "--aes", "256", "-p", "pw", P("a.zip"), P("src/a.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunTwzip({"list", "--json", P("a.zip")});
    EXPECT_NE(r.out.find("\"encryption\":\"aes256\""), std::string::npos) << r.out;
}

} // namespace
