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

} // namespace
