#include "platform/core/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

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
