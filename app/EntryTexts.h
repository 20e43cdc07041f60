// How the archive window writes its cells and status panels: dates, sizes, ratios, and the
// numbered texts filled with their values.
#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <ctime>
#include <string>

// fmt with its first "%d" (optionally with a width, "%3d") replaced by value, or its first
// "%s" replaced by text. Texts from language files are filled only through these, never
// through printf, so a stray conversion in a file cannot read beyond the arguments.
std::string FormatInt(const std::string& fmt, int64_t value);
std::string FormatStr(const std::string& fmt, const std::string& text);

// value with the locale's thousands separator between every group of three digits, also
// under locales that leave it out by default.
QString GroupedNumber(int64_t value);

// A size for the status panels: sizeFmt ("%d bytes") filled with size below 1024, otherwise
// the whole KiB with thousands separators and " KB" (1536 gives "1 KB").
QString SizeText(int64_t size, const std::string& sizeFmt);

// The Modified column: the local date in the short format of locale and the time in its
// long format (without a zone), the time left out when it is exactly midnight.
QString ModifiedText(time_t t, const QLocale& locale);
QString ModifiedText(time_t t);

// A time format of the locale data made fit for QLocale::toString: the zone ("t") goes with
// the brackets around it, and the day period Qt does not know ("B", as in Taiwan's
// "Bh:mm:ss [t]") becomes the AM/PM marker.
QString ListTimeFormat(const QString& format);

// The Ratio column: the number right-aligned in three places and a percent sign.
QString RatioText(int32_t ratio);
