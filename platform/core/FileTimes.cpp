#include "platform/core/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    static const int days[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

constexpr int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

long UtcOffsetAt(time_t t)
{
    struct tm tm { };
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// The local clock's offset from UTC per calendar day, remembered: mktime consults the zone
// file again on every call (a stat of /etc/localtime when TZ is unset), which cost more than
// the rest of reading a large archive's directory. A day whose offset is the same a day
// before, at and a day after it has no change of offset inside it (zones change at most a
// few times a year), so its local times convert by subtraction; the rare day with a change
// goes to mktime. The memory is dropped when TZ changes.
class TDayOffsets {
public:
    bool Lookup(int year, int month, int day, long& offset)
    {
        const char* tz = std::getenv("TZ");
        if (!FValid || tz != FTz) {
            if (FValid)
                tzset(); // localtime_r reads the zone only once otherwise
            FTz = tz;
            FValid = true;
            for (TSlot& s : FSlots)
                s.key = 0;
        }
        const uint32_t key = static_cast<uint32_t>(year << 9 | month << 5 | day);
        TSlot& slot = FSlots[(key * 2654435761u) >> 26];
        if (slot.key != key) {
            const time_t midnight = static_cast<time_t>(DaysFromCivil(year, month, day) * kSecondsPerDay);
            const long before = UtcOffsetAt(midnight - kSecondsPerDay);
            slot.key = key;
            slot.offset = before;
            slot.steady = UtcOffsetAt(midnight) == before && UtcOffsetAt(midnight + kSecondsPerDay) == before
                && UtcOffsetAt(midnight + 2 * kSecondsPerDay) == before;
        }
        offset = slot.offset;
        return slot.steady;
    }

private:
    struct TSlot {
        uint32_t key = 0; // 0: empty (no valid date has key 0)
        long offset = 0;
        bool steady = false;
    };
    TSlot FSlots[64];
    const char* FTz = nullptr;
    bool FValid = false;
};

bool SteadyOffsetOfDay(int year, int month, int day, long& offset)
{
    thread_local TDayOffsets days;
    return days.Lookup(year, month, day, offset);
}

} // namespace

bool DosDateTimeToUnix(uint32_t dos, time_t& out)
{
    const int year = static_cast<int>((dos >> 25) & 0x7F) + 1980;
    const int month = static_cast<int>((dos >> 21) & 0x0F);
    const int day = static_cast<int>((dos >> 16) & 0x1F);
    const int hour = static_cast<int>((dos >> 11) & 0x1F);
    const int minute = static_cast<int>((dos >> 5) & 0x3F);
    const int second = static_cast<int>(dos & 0x1F) * 2;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return false;
    long offset = 0;
    if (SteadyOffsetOfDay(year, month, day, offset)) {
        out = static_cast<time_t>(
            DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second - offset);
        return true;
    }
    struct tm tm { };
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1; // let the zone rules decide, as a local wall-clock time should
    time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1)) // 1980 and later never legitimately gives -1
        return false;
    out = t;
    return true;
}

uint32_t UnixToDosDateTime(time_t t)
{
    struct tm tm { };
    if (!localtime_r(&t, &tm))
        return (0u << 25) | (1u << 21) | (1u << 16); // 1980-01-01 00:00:00
    const int year = tm.tm_year + 1900;
    if (year < 1980)
        return (0u << 25) | (1u << 21) | (1u << 16);
    if (year > 2107)
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    // A leap second (tm_sec 60) still has to fit the 5-bit field.
    const int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    return (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21)
        | (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11)
        | (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(sec / 2);
}

bool FileModificationTime(const std::string& path, time_t& out)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    out = st.st_mtime;
    return true;
}

int64_t FileModificationStamp(const std::string& path)
{
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return 0;
    constexpr int64_t kNanosecondsPerSecond = 1000000000;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * kNanosecondsPerSecond + st.st_mtim.tv_nsec;
}

bool SetFileModificationTime(const std::string& path, time_t t)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = t;
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

int64_t MonotonicMilliseconds()
{
    struct timespec ts { };
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
