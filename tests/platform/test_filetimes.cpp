#include "platform/core/FileTimes.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t Dos(int y, int mo, int d, int h, int mi, int s)
{
    return (static_cast<uint32_t>(y - 1980) << 25) | (static_cast<uint32_t>(mo) << 21)
        | (static_cast<uint32_t>(d) << 16) | (static_cast<uint32_t>(h) << 11)
        | (static_cast<uint32_t>(mi) << 5) | static_cast<uint32_t>(s / 2);
}

} // namespace

TEST(FileTimes, DosRoundTripInLocalTime)
{
    TScopedEnv tz("TZ", "Europe/Berlin");
    tzset();
    for (uint32_t dos : { Dos(1980, 1, 1, 0, 0, 0), Dos(2000, 2, 29, 12, 30, 58),
             Dos(2024, 7, 15, 23, 59, 58), Dos(2107, 12, 31, 23, 59, 58) }) {
        time_t t = 0;
        ASSERT_TRUE(DosDateTimeToUnix(dos, t)) << std::hex << dos;
        EXPECT_EQ(UnixToDosDateTime(t), dos) << std::hex << dos;
    }
    time_t t = 0;
    ASSERT_TRUE(DosDateTimeToUnix(Dos(2024, 7, 15, 12, 0, 0), t));
    EXPECT_EQ(t, 1721037600); // 10:00 UTC: local summer time is two hours ahead
    tzset();
}

TEST(FileTimes, InvalidDosDatesAreReported)
{
    time_t t = 0;
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2021, 2, 31, 0, 0, 0), t));
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2023, 2, 29, 0, 0, 0), t)); // not a leap year
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2020, 0, 1, 0, 0, 0), t));
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2020, 13, 1, 0, 0, 0), t));
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2020, 1, 0, 0, 0, 0), t));
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2020, 1, 1, 24, 0, 0), t));
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2020, 1, 1, 0, 60, 0), t));
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2020, 1, 1, 0, 0, 0) | 30, t)); // 60 seconds
    EXPECT_FALSE(DosDateTimeToUnix(0, t));
}

TEST(FileTimes, ClampsAndRoundsDown)
{
    TScopedEnv tz("TZ", "UTC");
    tzset();
    EXPECT_EQ(UnixToDosDateTime(0), Dos(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(UnixToDosDateTime(4354819200LL), Dos(2107, 12, 31, 23, 59, 58)); // 2108-01-01
    EXPECT_EQ(UnixToDosDateTime(1700000001), UnixToDosDateTime(1700000000));
    tzset();
}

TEST(FileTimes, ModificationTimeOfFile)
{
    TScratchFolder dir;
    std::string path = dir / "f.txt";
    WriteTextFile(path, "x");
    ASSERT_TRUE(SetFileModificationTime(path, 1000000000));
    time_t t = 0;
    ASSERT_TRUE(FileModificationTime(path, t));
    EXPECT_EQ(t, 1000000000);
    EXPECT_FALSE(FileModificationTime(dir / "missing", t));
    EXPECT_FALSE(SetFileModificationTime(dir / "missing", 0));
}

TEST(FileTimes, MonotonicClockDoesNotGoBack)
{
    int64_t a = MonotonicMilliseconds();
    int64_t b = MonotonicMilliseconds();
    EXPECT_GE(b, a);
}
