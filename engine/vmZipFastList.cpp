#include "engine/vmZipFastList.h"

#include <cmath>
#include <cstdio>
#include <cxxabi.h>
#include <memory>

namespace twlist {

void RaiseListError(const char* fmt, long long value)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, value);
    throw EListError(buf);
}

void RaiseListError(const std::string& text)
{
    throw EListError(text);
}

std::string ClassNameOf(const std::type_info& ti)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(ti.name());
}

} // namespace twlist

int ZipRatePercent(uint64_t packed, uint64_t unpacked)
{
    if (unpacked == 0)
        return 0;
    // Round half to even, as the listings have always rounded.
    double pct = std::nearbyint(static_cast<double>(packed) * 100.0 / static_cast<double>(unpacked));
    return pct >= 100.0 ? 100 : static_cast<int>(pct);
}

uint32_t ZipSortableDosDateTime(uint32_t dt)
{
    unsigned sec2 = dt & 0x1F;
    unsigned minute = (dt >> 5) & 0x3F;
    unsigned hour = (dt >> 11) & 0x1F;
    unsigned day = (dt >> 16) & 0x1F;
    unsigned month = (dt >> 21) & 0x0F;
    unsigned year = 1980 + (dt >> 25);
    if (hour > 23 || minute > 59 || sec2 > 29 || month < 1 || month > 12 || day < 1)
        return 0;
    static const unsigned char kDays[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    unsigned dim = kDays[month - 1] + ((month == 2 && leap) ? 1 : 0);
    return day > dim ? 0 : dt;
}
