/*
 * Supplies the out-of-line parts of the list classes: the error raisers and class-name lookup the
 * templates call, the rate and date helpers the sort keys use, and what TSortedZip adds.
 * TSortedZip's Add and AddAll note Zip64 headers and hand the work to TSortedObjectList, whose
 * bisection and merge call back into Compare for the chosen sort mode.
 */
#include "engine/vmZipFastList.h"

#include <cmath>
#include <cstdio>
#include <cxxabi.h>
#include <memory>
#include <string_view>

namespace twlist {

void RaiseListError(const char* fmt, long long value)
{
    // snprintf cuts a longer message to fit the 128-byte buffer.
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
    // __cxa_demangle allocates the name with malloc, so std::free releases it; when demangling
    // fails (status nonzero) the raw name from type_info is returned instead.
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
    // Fields of the DOS date-time: seconds halved in bits 0 to 4, minute 5 to 10, hour 11 to 15,
    // day 16 to 20, month 21 to 24, years since 1980 in 25 to 31. With the year highest, valid
    // values compare as plain numbers in calendar order.
    unsigned sec2 = dt & 0x1F;
    unsigned minute = (dt >> 5) & 0x3F;
    unsigned hour = (dt >> 11) & 0x1F;
    unsigned day = (dt >> 16) & 0x1F;
    unsigned month = (dt >> 21) & 0x0F;
    unsigned year = 1980 + (dt >> 25);
    // A zero day or month, or a halved second of 30 or more, is no real time; sec2 29 means 58
    // seconds.
    if (hour > 23 || minute > 59 || sec2 > 29 || month < 1 || month > 12 || day < 1)
        return 0;
    static const unsigned char kDays[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Gregorian leap rule: 2000 is a leap year and 2100 is not, so 29 February 2100 yields 0.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    unsigned dim = kDays[month - 1] + ((month == 2 && leap) ? 1 : 0);
    return day > dim ? 0 : dt;
}

namespace {

unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Compares a1 + a2 with b1 + b2 without joining them, ASCII letters without regard to case.
int ComparePathText(std::string_view a1, std::string_view a2, std::string_view b1, std::string_view b2)
{
    const size_t la = a1.size() + a2.size();
    const size_t lb = b1.size() + b2.size();
    const size_t n = std::min(la, lb);
    for (size_t i = 0; i < n; ++i) {
        // Position i reads from the first part until it runs out, then from the second: "ab"+"c"
        // against "A"+"BCd" matches on three characters and returns -1 because 3 < 4.
        unsigned char ca = FoldAscii(static_cast<unsigned char>(i < a1.size() ? a1[i] : a2[i - a1.size()]));
        unsigned char cb = FoldAscii(static_cast<unsigned char>(i < b1.size() ? b1[i] : b2[i - b1.size()]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

} // namespace

int TSortedZip::Add(TZipHeaderInfo* h)
{
    int index = TSortedObjectList<TZipHeaderInfo>::Add(h);
    // The flag is set only after the base Add returns, so a dupError raise leaves it unchanged,
    // while a header that dupIgnore drops still sets it.
    if (h && h->Zip64Record)
        FHasZip64Entries = true;
    return index;
}

void TSortedZip::AddAll(std::span<TZipHeaderInfo* const> hs)
{
    // Every Zip64 header in hs sets the flag before anything is added, including headers the base
    // AddAll then leaves out.
    for (const TZipHeaderInfo* h : hs)
        if (h && h->Zip64Record)
            FHasZip64Entries = true;
    TSortedObjectList<TZipHeaderInfo>::AddAll(hs);
}

int TSortedZip::Compare(const TZipHeaderInfo* e, const TZipHeaderInfo* k) const
{
    switch (FSortMode) {
    case ByName:
        return ComparePathText(e->DirectoryView(), e->FileNameView(), k->DirectoryView(), k->FileNameView());
    case ByFileName:
        return ComparePathText({}, e->FileNameView(), {}, k->FileNameView());
    case ByDirectoryName:
        return ComparePathText(e->DirectoryView(), {}, k->DirectoryView(), {});
    // This case never returns 0, so under dupError or dupIgnore no two dates count as duplicates.
    case ByDate:
        // Newest first; an equal date goes behind the ones already there.
        return ZipSortableDosDateTime(k->DosDateTime) > ZipSortableDosDateTime(e->DosDateTime) ? 1 : -1;
    // The size orders put the larger first and, never returning 0, likewise report no duplicates;
    // an equal size goes behind.
    case ByCompressedSize:
        return k->CompressedSize() > e->CompressedSize() ? 1 : -1;
    case ByUnCompressedSize:
        return k->UncompressedSize() > e->UncompressedSize() ? 1 : -1;
    // Higher rate first; unlike the other key orders this returns 0 on equal rates, so Find treats
    // such headers as equal.
    case ByRate:
        return ZipRatePercent(k->CompressedSize(), k->UncompressedSize())
            - ZipRatePercent(e->CompressedSize(), e->UncompressedSize());
    case ByNone:
        break;
    }
    // ByNone, and any value outside the enum, orders by part number and then local header offset;
    // only headers with the same part and offset compare equal.
    uint32_t de = e->DiskStart(), dk = k->DiskStart();
    if (de != dk)
        return de < dk ? -1 : 1;
    uint64_t oe = e->LocalHeaderOffset(), ok = k->LocalHeaderOffset();
    return oe < ok ? -1 : (oe > ok ? 1 : 0);
}
