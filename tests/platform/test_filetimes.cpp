/*
 * Checks the conversions between packed DOS date-time words and Unix times in the process's local
 * zone. The results are compared with mktime across several zones and every day of many years, and
 * the tests also cover range clamping, two-second rounding, file modification times and the
 * monotonic clock. Each zone-dependent test sets TZ through a scoped environment variable and
 * calls tzset so the C library rereads it.
 */
#include "platform/core/FileTimes.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Packs a calendar time in DOS layout: years since 1980 from bit 25, month from bit 21, day from
// bit 16, hour from bit 11, minute from bit 5, and seconds halved in the low five bits, so odd
// seconds are lost. For example, Dos(1980, 1, 1, 0, 0, 0) is 0x210000. No field is range-checked,
// so the invalid-date test can build impossible values.
constexpr uint32_t Dos(int y, int mo, int d, int h, int mi, int s)
{
    return (static_cast<uint32_t>(y - 1980) << 25) | (static_cast<uint32_t>(mo) << 21)
        | (static_cast<uint32_t>(d) << 16) | (static_cast<uint32_t>(h) << 11)
        | (static_cast<uint32_t>(mi) << 5) | static_cast<uint32_t>(s / 2);
}

int DaysOf(int year, int month)
{
    // Indexed by month - 1, so month must be 1..12.
    static const int days[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && year % 4 == 0 ? 29 : days[month - 1]; // 1980..2040: every fourth year
}

} // namespace

TEST(FileTimes, DosRoundTripInLocalTime)
{
    TScopedEnv tz("TZ", "Europe/Berlin");
    tzset();
    // Every value has even seconds, so packing loses nothing and the round trip must give back the
    // same word. The list covers the smallest and largest years the seven-bit field holds (1980
    // and 2107) and a leap day.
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

// The conversion remembers each day's offset instead of asking mktime every time; it must
// give mktime's answer on every day, the days the clocks change included (Apia skipped a
// whole day, Lord Howe moves by half an hour), and follow a change of TZ.
TEST(FileTimes, DosConversionAgreesWithMktimeOnEveryDay)
{
    for (const char* zone :
        { "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia", "UTC" }) {
        TScopedEnv tz("TZ", zone);
        tzset();
        int mismatches = 0;
        for (int year = 1980; year <= 2040; ++year)
            for (int month = 1; month <= 12; ++month)
                for (int day = 1; day <= DaysOf(year, month); ++day)
                    for (int hour : { 0, 2, 3, 12, 23 }) {
                        // Zeroed on every pass because mktime normalises the struct in place.
                        struct tm tm { };
                        tm.tm_year = year - 1900;
                        tm.tm_mon = month - 1;
                        tm.tm_mday = day;
                        tm.tm_hour = hour;
                        tm.tm_min = 30;
                        // -1 lets mktime decide whether summer time applies, and that answer is
                        // what the conversion is compared with.
                        tm.tm_isdst = -1;
                        const time_t expected = mktime(&tm);
                        time_t t = 0;
                        ASSERT_TRUE(DosDateTimeToUnix(Dos(year, month, day, hour, 30, 0), t));
                        // Every mismatch is counted, but only the first four are printed, since
                        // ++mismatches must stay below 5.
                        if (t != expected && ++mismatches < 5)
                            ADD_FAILURE() << zone << " " << year << "-" << month << "-" << day << " " << hour
                                          << ":30: " << t << " instead of " << expected;
                    }
        EXPECT_EQ(mismatches, 0) << zone;
    }
    tzset();
}

TEST(FileTimes, InvalidDosDatesAreReported)
{
    time_t t = 0;
    // Each case packs a field the bit layout can hold but the calendar or clock cannot; the day
    // check has to know the leap rule.
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2021, 2, 31, 0, 0, 0), t));
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2023, 2, 29, 0, 0, 0), t)); // not a leap year
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2020, 0, 1, 0, 0, 0), t));
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2020, 13, 1, 0, 0, 0), t));
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2020, 1, 0, 0, 0, 0), t));
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2020, 1, 1, 24, 0, 0), t));
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2020, 1, 1, 0, 60, 0), t));
    EXPECT_FALSE(DosDateTimeToUnix(Dos(2020, 1, 1, 0, 0, 0) | 30, t)); // 60 seconds
    // An all-zero word has month 0 and day 0.
    EXPECT_FALSE(DosDateTimeToUnix(0, t));
}

TEST(FileTimes, ClampsAndRoundsDown)
{
    TScopedEnv tz("TZ", "UTC");
    tzset();
    // Times before 1980 clamp to the smallest DOS value.
    EXPECT_EQ(UnixToDosDateTime(0), Dos(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(UnixToDosDateTime(4354819200LL), Dos(2107, 12, 31, 23, 59, 58)); // 2108-01-01
    // The even and odd second of one pair pack to the same word, because seconds are rounded down
    // to even.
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
    // A missing path fails both ways; the setter does not create the file.
    EXPECT_FALSE(FileModificationTime(dir / "missing", t));
    EXPECT_FALSE(SetFileModificationTime(dir / "missing", 0));
}

TEST(FileTimes, MonotonicClockDoesNotGoBack)
{
    // Two back-to-back reads may be equal but never decrease.
    int64_t a = MonotonicMilliseconds();
    int64_t b = MonotonicMilliseconds();
    EXPECT_GE(b, a);
}
