// The runner view's helpers: path shortening for the progress labels and grouped sizes.
#include "batch/RunnerView.h"

#include <gtest/gtest.h>

namespace {

int Chars(const std::string& s)
{
    return static_cast<int>(s.size());
}

TEST(RunnerView, ShortenPathDropsLeadingFoldersOneAtATime)
{
    const std::string path = "/home/ann/docs/a.txt";
    EXPECT_EQ(ShortenPathToWidth(path, 100, Chars), path);
    EXPECT_EQ(ShortenPathToWidth(path, Chars("/.../ann/docs/a.txt"), Chars), "/.../ann/docs/a.txt");
    EXPECT_EQ(ShortenPathToWidth(path, Chars("/.../docs/a.txt"), Chars), "/.../docs/a.txt");
    EXPECT_EQ(ShortenPathToWidth(path, Chars("/.../a.txt"), Chars), "/.../a.txt");
    EXPECT_EQ(ShortenPathToWidth(path, Chars(".../a.txt"), Chars), ".../a.txt");
    // The name itself is never cut, however narrow the label.
    EXPECT_EQ(ShortenPathToWidth(path, 1, Chars), "a.txt");
    EXPECT_EQ(ShortenPathToWidth("a.txt", 1, Chars), "a.txt");
    EXPECT_EQ(ShortenPathToWidth("relative/x/b.txt", Chars(".../x/b.txt"), Chars), ".../x/b.txt");
}

TEST(RunnerView, GroupedSizes)
{
    EXPECT_EQ(FormatGroupedSize(-5), "0");
    EXPECT_EQ(FormatGroupedSize(0), "0");
    EXPECT_EQ(FormatGroupedSize(999), "999");
    EXPECT_EQ(FormatGroupedSize(1000), "1,000");
    EXPECT_EQ(FormatGroupedSize(1234567), "1,234,567");
}

} // namespace
