// The "extract here" shell command (code 13) on hostile archives, answering the overwrite
// question with "Yes to all" and "No to all": nothing outside the target folder changes.
// The offscreen program itself, where nobody can answer, runs them with "No" (tests/cli).
#include "batch/ExtractRunner.h"
#include "common/HostileArchives.h"
#include "test_runner_support.h"

namespace {

using namespace rt;

TEST(ExtractRunnerEscape, ExtractHereKeepsEverythingInsideTheTarget)
{
    const size_t count = twtest::HostileCaseCount();
    for (const uint8_t answer : { oaYesToAll, oaNoToAll }) {
        for (size_t k = 0; k < count; ++k) {
            TScratch settings;
            twtest::TEscapeSandbox s;
            s.Plant();
            const twtest::THostileCase c = twtest::HostileCases(s)[k];
            SCOPED_TRACE(c.What + (answer == oaYesToAll ? ", yes to all" : ", no to all"));
            const fs::path archive = s.Target / "hostile.zip";
            twtest::WriteHostileArchive(c, archive);
            const auto before = s.Snapshot();
            TRecordingExtractView view;
            view.OverwriteAnswers = { answer };
            TExtractRunner runner(view);
            runner.RunExtractCommand(13, false, { archive.string() });
            EXPECT_EQ(twtest::SnapshotDifference(before, s.Snapshot()), "");
            EXPECT_EQ(ReadText((s.Target / "safe.txt").string()), "safe");
            if (c.MeetsPlanted) {
                EXPECT_FALSE(view.OverwritePrompts.empty());
            }
        }
    }
}

// Entries whose data overlap: the runner shows messages 54 and 55 (a damaged archive) and
// writes nothing.
TEST(ExtractRunnerEscape, OverlappingEntriesAreShownAsADamagedArchive)
{
    TScratch settings;
    twtest::TEscapeSandbox s;
    const fs::path archive = s.Target / "bomb.zip";
    twtest::WriteFile(archive.string(), twtest::OverlapBomb(8, 1 << 20));
    TRecordingExtractView view;
    TExtractRunner runner(view);
    runner.RunExtractCommand(13, false, { archive.string() });
    ASSERT_FALSE(view.Errors.empty());
    EXPECT_NE(view.Errors[0].find("not a valid archive"), std::string::npos) << view.Errors[0];
    EXPECT_EQ(std::distance(fs::directory_iterator(s.Target), fs::directory_iterator()), 1);
}

} // namespace
