// Text conversion between the program's strings (UTF-8, the "ANSI" code page) and the
// DOS ("OEM") code page that ZIP stores names in, plus a general iconv wrapper.
#pragma once

#include <string>
#include <string_view>

// UTF-8 to the OEM code page. A character with no OEM form (or a byte that is not valid
// UTF-8) becomes "_".
std::string AnsiToOem(std::string_view ansi);
// OEM code page to UTF-8. A byte sequence the code page does not define becomes "_".
std::string OemToAnsi(std::string_view oem);
// Like AnsiToOem, but returns false when any character has no OEM form (oem then holds
// the conversion with "_" in its place). Decides whether a name can be stored as OEM.
bool AnsiToOemExact(std::string_view ansi, std::string& oem);

// The same conversions with an explicit code page instead of OemCodePage().
std::string Utf8ToCodePage(std::string_view utf8, int cp);
std::string CodePageToUtf8(std::string_view text, int cp);

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF). hasMultiByte,
// when given, is set to whether s holds at least one sequence of two or more bytes.
bool IsValidUtf8(std::string_view s, bool* hasMultiByte = nullptr);

// The OEM code page: the integer key "OEMCodePage" in section "Default" of the settings
// file when it names a code page this system can convert, otherwise the one Windows uses
// for the user's locale (LC_ALL, then LC_CTYPE, then LANG). Worked out on the first call
// and cached; thread-safe.
int OemCodePage();
// The OEM code page Windows uses for a locale name such as "de_DE.UTF-8" (850),
// "zh_CN.UTF-8" (936), "zh_TW" (950) or "C" (437). Unknown locales give 437.
int OemCodePageForLocale(std::string_view localeName);
// Forces OemCodePage() to return cp; 0 drops both the forced value and the cache so the
// next call works the code page out again.
void SetOemCodePageForTesting(int cp);
// True when text can be converted to and from code page cp.
bool IsCodePageSupported(int cp);
// The iconv name of code page cp ("CP437", "CP936"...).
std::string CodePageCharset(int cp);

// Converts in from one charset to another with iconv (names as iconv knows them, such as
// "UTF-8", "CP1252", "GB18030"). Characters that cannot be converted become "_" in out.
// Returns false when a charset is unknown (out is then empty) or when anything had to be
// replaced.
bool ConvertCodePage(std::string_view in, const char* fromCharset, const char* toCharset, std::string& out);
