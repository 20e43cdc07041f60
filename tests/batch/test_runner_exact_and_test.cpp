// The extraction runner's two ways of the archive window: entries chosen by their exact
// names, and the test that decodes entries without writing them.
#include "batch/ErrorLog.h"
#include "batch/ExtractRunner.h"
#include "common/Fixtures.h"
#include "test_runner_support.h"

namespace {

using namespace rt;
using Names = std::vector<std::string>;

class ExactAndTestRunnerTest : public ::testing::Test {
protected:
    std::string W(const std::string& rel) const { return S.Work(rel); }
    TDecompressSettings IntoFolder(const std::string& rel) const
    {
        TDecompressSettings settings("", "TempUnZipOptions");
        settings.SetTargetOption(3);
        settings.SetTargetPath(W(rel));
        settings.SetMakeDirByFileName(false);
        settings.SetRecreateDirsWhenExtract(true);
        return settings;
    }

    TScratch S;
    TRecordingExtractView View;
    TExtractRunner Runner { View };
};

} // namespace

TEST_F(ExactAndTestRunnerTest, NamesAreTakenExactly)
{
    // Every character the pattern reader or the list splitter would read as its own, and a
    // namesake in another letter case.
    MakeZip(W("a.zip"),
        { { "a,b.txt", "1" }, { "a", "2" }, { "b.txt", "3" }, { "c;d", "4" }, { "x*y", "5" }, { "xzy", "6" },
            { "q?", "7" }, { "qq", "8" }, { "<a-z>", "9" }, { "m", "10" }, { "d/A,B.TXT", "11" },
            { "d/a,b.txt", "12" } });
    TDecompressSettings settings = IntoFolder("out");
    const Names chosen = { "a,b.txt", "c;d", "x*y", "q?", "<a-z>", "d/a,b.txt" };
    EXPECT_EQ(Runner.ExtractEntriesByName(&settings, W("a.zip"), chosen), 6);
    EXPECT_EQ(FilesBelow(W("out")), Sorted(chosen));
    EXPECT_EQ(ReadText(W("out/d/a,b.txt")), "12");
}

TEST_F(ExactAndTestRunnerTest, TestFindsEachFaultOnceAndWritesNothing)
{
    twtest::ZipBuilder b;
    b.entries.push_back(twtest::Entry("good.txt", "fine"));
    twtest::ZbEntry bad = twtest::Entry("bad.txt", "damaged");
    bad.crc = 0x12345678;
    b.entries.push_back(bad);
    twtest::ZbEntry odd = twtest::Entry("odd.bin", "????");
    odd.method = 9; // deflate64: not decoded here
    b.entries.push_back(odd);
    b.entries.push_back(twtest::Entry("more.txt", "more"));
    fs::create_directories(W(""));
    std::ofstream(W("t.zip"), std::ios::binary) << b.Build();

    TDecompressSettings settings = IntoFolder("out");
    TArchiveTestReport report = Runner.TestArchive(&settings, W("t.zip"), {});
    EXPECT_EQ(report.Tested, 2);
    ASSERT_EQ(report.Failures.size(), 2u);
    EXPECT_EQ(report.Failures[0].Entry, "bad.txt");
    EXPECT_EQ(report.Failures[0].Fault, tfBadCrc);
    EXPECT_EQ(report.Failures[1].Entry, "odd.bin");
    EXPECT_EQ(report.Failures[1].Fault, tfUnknownMethod);
    EXPECT_FALSE(report.Cancelled);
    EXPECT_GE(report.Seconds, 0.0);
    EXPECT_FALSE(fs::exists(W("out")));
    EXPECT_FALSE(fs::exists(ErrorLogFile())); // a test reports in its window, not in the log

    // Only the entries named.
    report = Runner.TestArchive(&settings, W("t.zip"), { "more.txt", "bad.txt" });
    EXPECT_EQ(report.Tested, 1);
    ASSERT_EQ(report.Failures.size(), 1u);
    EXPECT_EQ(report.Failures[0].Entry, "bad.txt");
}

TEST_F(ExactAndTestRunnerTest, TestOfEncryptedEntriesAsksForThePassword)
{
    const std::string archive = twtest::FixturePath("02-zipcrypto/infozip-pw.zip").string();
    TDecompressSettings settings = IntoFolder("out");
    // Refused: every entry fails for its password.
    TArchiveTestReport report = Runner.TestArchive(&settings, archive, {});
    EXPECT_EQ(report.Tested, 0);
    ASSERT_EQ(report.Failures.size(), 2u);
    EXPECT_EQ(report.Failures[0].Fault, tfBadPassword);
    EXPECT_EQ(report.Failures[1].Fault, tfBadPassword);

    // The right one: both decode.
    TDecompressSettings again = IntoFolder("out");
    View.PasswordAnswers = { { true, "Fixture-Pw1" } };
    report = Runner.TestArchive(&again, archive, {});
    EXPECT_EQ(report.Tested, 2);
    EXPECT_TRUE(report.Failures.empty());
    EXPECT_FALSE(fs::exists(W("out")));
}
