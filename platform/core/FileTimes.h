// File times: DOS date-times as ZIP stores them, the modification time of files, and a
// monotonic tick count for measuring intervals.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// DOS date-times are local time: low word time (h<<11 | m<<5 | s/2), high word date
// ((y-1980)<<9 | mo<<5 | d).
// False when the fields do not form a real date and time (month 0, Feb 31, hour 24...).
bool DosDateTimeToUnix(uint32_t dos, time_t& out);
// Clamps to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58 as DOS allows; odd seconds round
// down.
uint32_t UnixToDosDateTime(time_t t);

// The modification time of path (symlinks followed). False when it cannot be read.
bool FileModificationTime(const std::string& path, time_t& out);
// The modification time of path (symlinks followed) in nanoseconds since the epoch, so that
// any later write is seen; 0 when path does not exist or cannot be read.
int64_t FileModificationStamp(const std::string& path);
// Sets the modification time of path, leaving the access time alone.
bool SetFileModificationTime(const std::string& path, time_t t);

// Milliseconds of CLOCK_MONOTONIC: only differences mean anything.
int64_t MonotonicMilliseconds();
