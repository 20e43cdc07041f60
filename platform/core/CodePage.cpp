/*
 * Converts text between UTF-8 and code pages, either through iconv or through a built-in table for
 * the Arabic DOS code page. Characters that cannot be mapped become "_" and are counted, and
 * callers use that count to tell exact results from lossy ones. The code page itself comes from a
 * forced value, a cached value, or one worked out once from the settings file and the locale
 * environment. iconv descriptors are cached per thread by charset pair.
 */
#include "platform/core/CodePage.h"

#include "platform/core/AppFolders.h"
#include "platform/core/AsciiText.h"
#include "platform/core/IniFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <map>
#include <utility>

namespace {

// glibc has no converter for the Arabic DOS code page, so it is carried here
// (bytes 0x80-0xFF; the lower half is ASCII).
constexpr std::array<uint16_t, 128> kCp720 = {
    0x0080,
    0x0081,
    0x00E9,
    0x00E2,
    0x0084,
    0x00E0,
    0x0086,
    0x00E7,
    0x00EA,
    0x00EB,
    0x00E8,
    0x00EF,
    0x00EE,
    0x008D,
    0x008E,
    0x008F,
    0x0090,
    0x0651,
    0x0652,
    0x00F4,
    0x00A4,
    0x0640,
    0x00FB,
    0x00F9,
    0x0621,
    0x0622,
    0x0623,
    0x0624,
    0x00A3,
    0x0625,
    0x0626,
    0x0627,
    0x0628,
    0x0629,
    0x062A,
    0x062B,
    0x062C,
    0x062D,
    0x062E,
    0x062F,
    0x0630,
    0x0631,
    0x0632,
    0x0633,
    0x0634,
    0x0635,
    0x00AB,
    0x00BB,
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    0x0636,
    0x0637,
    0x0638,
    0x0639,
    0x063A,
    0x0641,
    0x00B5,
    0x0642,
    0x0643,
    0x0644,
    0x0645,
    0x0646,
    0x0647,
    0x0648,
    0x0649,
    0x064A,
    0x2261,
    0x064B,
    0x064C,
    0x064D,
    0x064E,
    0x064F,
    0x0650,
    0x2248,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x207F,
    0x00B2,
    0x25A0,
    0x00A0,
};

// The code page id that is routed to kCp720 and never given to iconv.
constexpr int kCp720Id = 720;

// iconv descriptors are costly to open and names are converted one by one, so each
// thread keeps the ones it used. A descriptor is never shared between threads.
class TIconvCache {
public:
    ~TIconvCache()
    {
        for (auto& [names, cd] : FMap)
            if (cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(cd);
    }
    // A failed iconv_open (-1) is stored as well, so an unknown pair is not reopened on every
    // call. The destructor skips those entries.
    iconv_t Get(const char* from, const char* to)
    {
        auto key = std::make_pair(std::string(from), std::string(to));
        auto it = FMap.find(key);
        if (it == FMap.end())
            it = FMap.emplace(std::move(key), iconv_open(to, from)).first;
        return it->second;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> FMap;
};

// thread_local gives each thread its own descriptors, because an iconv descriptor holds conversion
// state.
thread_local TIconvCache tIconv;

bool IsAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Length of the valid UTF-8 sequence at p (1..4), or 0 when none starts there.
size_t Utf8SequenceLength(const unsigned char* p, size_t left, uint32_t* codePoint = nullptr)
{
    if (left == 0)
        return 0;
    unsigned char c = p[0];
    if (c < 0x80) {
        if (codePoint)
            *codePoint = c;
        return 1;
    }
    size_t len;
    uint32_t cp;
    uint32_t min;
    // Lead bytes C0, C1 and F5-FF are rejected at once, since they can only start overlong or
    // out-of-range forms.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (left < len)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // For E2 82 AC: cp starts as 2, becomes 0x82, then 0x20AC, and the length is 3.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Rejects overlong forms (below min), values above U+10FFFF and UTF-16 surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    if (codePoint)
        *codePoint = cp;
    return len;
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    // Writes one byte below 0x80, two bytes below 0x800, and three bytes otherwise.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsUtf8Name(const char* charset)
{
    // Case, dashes and underscores are ignored, so "utf-8", "UTF_8" and "utf8" all match.
    std::string s;
    for (const char* p = charset; *p; ++p)
        if (*p != '-' && *p != '_')
            s += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
    return s == "UTF8";
}

bool IsCp720Name(const char* charset)
{
    std::string s;
    // Case is ignored but dashes are kept, so only the "cp720" and "ibm720" spellings match.
    for (const char* p = charset; *p; ++p)
        s += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
    return s == "CP720" || s == "IBM720";
}

// Converts with iconv, putting "_" for every character that cannot be converted.
// Returns the number of replacements, or -1 when the charsets cannot be converted.
long IconvLenient(std::string_view in, const char* from, const char* to, std::string& out)
{
    out.clear();
    iconv_t cd = tIconv.Get(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return -1;
    const bool utf8Input = IsUtf8Name(from);
    // Resets any shift state left over from the last use of this cached descriptor.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.reserve(in.size() * 2);
    long replaced = 0;
    char* inp = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buf[4096];
    while (inLeft > 0) {
        char* outp = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        // Output written before an error is valid, so it is kept in every case.
        out.append(buf, static_cast<size_t>(outp - buf));
        if (r != static_cast<size_t>(-1))
            continue;
        // E2BIG only means buf is full; the loop appends buf and carries on.
        if (errno == E2BIG)
            continue;
        // EINVAL, an incomplete sequence at the end of the input, is treated like an unconvertible
        // byte.
        if (errno != EILSEQ && errno != EINVAL)
            return -1;
        // Skip the whole character when the input is UTF-8, so one unmappable letter
        // gives one "_"; otherwise one byte at a time.
        size_t skip = 1;
        if (utf8Input) {
            size_t n = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(inp), inLeft);
            if (n > 0)
                skip = n;
        }
        out += '_';
        ++replaced;
        inp += skip;
        inLeft -= skip;
        // Resets the state after the skip so the next character starts clean.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* outp = buf;
    size_t outLeft = sizeof buf;
    // Flushes any closing shift sequence that a stateful target charset needs.
    iconv(cd, nullptr, nullptr, &outp, &outLeft);
    out.append(buf, static_cast<size_t>(outp - buf));
    return replaced;
}

long Cp720ToUtf8(std::string_view in, std::string& out)
{
    out.clear();
    out.reserve(in.size() * 2);
    for (char ch : in) {
        auto c = static_cast<unsigned char>(ch);
        // Every byte has a mapping, so this direction never replaces anything and returns 0.
        AppendUtf8(out, c < 0x80 ? c : kCp720[c - 0x80]);
    }
    return 0;
}

long Utf8ToCp720(std::string_view in, std::string& out)
{
    out.clear();
    out.reserve(in.size());
    long replaced = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
        uint32_t cp = 0;
        size_t n = Utf8SequenceLength(p, left, &cp);
        if (n == 0) {
            // An invalid byte gets a code point no table entry holds, so it costs exactly one "_".
            n = 1;
            cp = 0xFFFFFFFF;
        }
        p += n;
        left -= n;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        bool found = false;
        // Linear search; the index of the match is the byte's offset from 0x80.
        for (size_t i = 0; i < kCp720.size() && !found; ++i) {
            if (kCp720[i] == cp) {
                out += static_cast<char>(0x80 + i);
                found = true;
            }
        }
        if (!found) {
            out += '_';
            ++replaced;
        }
    }
    return replaced;
}

long FromUtf8(std::string_view utf8, int cp, std::string& out)
{
    // Pure ASCII is copied unchanged for any code page, including one iconv does not know.
    if (IsAscii(utf8)) {
        out.assign(utf8);
        return 0;
    }
    if (cp == kCp720Id)
        return Utf8ToCp720(utf8, out);
    long r = IconvLenient(utf8, "UTF-8", CodePageCharset(cp).c_str(), out);
    if (r < 0) // an unknown code page: keep names readable as the DOS default would
        r = IconvLenient(utf8, "UTF-8", "CP437", out);
    return r;
}

long ToUtf8(std::string_view text, int cp, std::string& out)
{
    if (IsAscii(text)) {
        out.assign(text);
        return 0;
    }
    if (cp == kCp720Id)
        return Cp720ToUtf8(text, out);
    long r = IconvLenient(text, CodePageCharset(cp).c_str(), "UTF-8", out);
    if (r < 0)
        r = IconvLenient(text, "CP437", "UTF-8", out);
    return r;
}

std::atomic<int> gForcedCp { 0 };
std::atomic<int> gCachedCp { 0 };

int ComputeOemCodePage()
{
    // createFolder is false, so reading the setting never creates the settings folder.
    TIniFile ini(ConfigSettingsFile(false));
    // A positive, supported OEMCodePage under [Default] overrides the locale.
    int overrideCp = ini.ReadInteger("Default", "OEMCodePage", 0);
    if (overrideCp > 0 && IsCodePageSupported(overrideCp))
        return overrideCp;
    // The first non-empty of LC_ALL, LC_CTYPE and LANG decides, which is the usual locale order.
    for (const char* var : { "LC_ALL", "LC_CTYPE", "LANG" }) {
        const char* v = std::getenv(var);
        if (v && *v)
            return OemCodePageForLocale(v);
    }
    return 437;
}

bool OneOf(const std::string& s, std::initializer_list<const char*> list)
{
    for (const char* item : list)
        if (s == item)
            return true;
    return false;
}

} // namespace

std::string CodePageCharset(int cp)
{
    return "CP" + std::to_string(cp);
}

bool IsCodePageSupported(int cp)
{
    if (cp == kCp720Id)
        return true;
    if (cp <= 0)
        return false;
    std::string name = CodePageCharset(cp);
    // A code page counts as supported only when both directions open. Both descriptors stay cached
    // for this thread.
    return tIconv.Get("UTF-8", name.c_str()) != reinterpret_cast<iconv_t>(-1)
        && tIconv.Get(name.c_str(), "UTF-8") != reinterpret_cast<iconv_t>(-1);
}

std::string Utf8ToCodePage(std::string_view utf8, int cp)
{
    std::string out;
    FromUtf8(utf8, cp, out);
    return out;
}

std::string CodePageToUtf8(std::string_view text, int cp)
{
    std::string out;
    ToUtf8(text, cp, out);
    return out;
}

std::string AnsiToOem(std::string_view ansi)
{
    return Utf8ToCodePage(ansi, OemCodePage());
}

std::string OemToAnsi(std::string_view oem)
{
    return CodePageToUtf8(oem, OemCodePage());
}

bool AnsiToOemExact(std::string_view ansi, std::string& oem)
{
    // False also when iconv cannot convert at all, because that returns -1 rather than 0.
    return FromUtf8(ansi, OemCodePage(), oem) == 0;
}

bool IsValidUtf8(std::string_view s, bool* hasMultiByte)
{
    bool multi = false;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t left = s.size();
    while (left > 0) {
        // Runs of ASCII, the bulk of most texts, eight bytes at a time.
        if (left >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // No high bit set in any of the eight bytes means they are all ASCII.
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                left -= 8;
                continue;
            }
        }
        size_t n = Utf8SequenceLength(p, left);
        if (n == 0) {
            // hasMultiByte still reports what was seen before the invalid byte.
            if (hasMultiByte)
                *hasMultiByte = multi;
            return false;
        }
        multi = multi || n > 1;
        p += n;
        left -= n;
    }
    if (hasMultiByte)
        *hasMultiByte = multi;
    return true;
}

int OemCodePage()
{
    // A forced value wins over the cache. Otherwise the page is computed once, and later changes
    // to the settings or environment are not seen until SetOemCodePageForTesting(0) clears the
    // cache.
    if (int forced = gForcedCp.load())
        return forced;
    int cached = gCachedCp.load();
    if (cached)
        return cached;
    cached = ComputeOemCodePage();
    gCachedCp.store(cached);
    return cached;
}

void SetOemCodePageForTesting(int cp)
{
    gForcedCp.store(cp);
    // Zero clears the cache too, so the next OemCodePage call reads the settings and locale again.
    if (cp == 0)
        gCachedCp.store(0);
}

int OemCodePageForLocale(std::string_view localeName)
{
    // language[_territory][.codeset][@modifier]; "-" is accepted for the territory too.
    std::string name = LowerAscii(localeName);
    std::string modifier;
    // "sr_RS@latin" becomes modifier "latin", language "sr" and territory "rs", which gives 852.
    // "en_GB.UTF-8" loses ".utf-8" and gives 850. "C" and "POSIX" fall through to 437.
    if (size_t at = name.find('@'); at != std::string::npos) {
        modifier = name.substr(at + 1);
        name.resize(at);
    }
    if (size_t dot = name.find('.'); dot != std::string::npos)
        name.resize(dot);
    std::string lang = name;
    std::string territory;
    if (size_t sep = name.find_first_of("_-"); sep != std::string::npos) {
        lang = name.substr(0, sep);
        territory = name.substr(sep + 1);
    }

    if (lang == "zh")
        return OneOf(territory, { "tw", "hk", "mo" }) ? 950 : 936;
    if (lang == "ja")
        return 932;
    if (lang == "ko")
        return 949;
    if (lang == "el")
        return 737;
    if (OneOf(lang, { "he", "iw" }))
        return 862;
    if (OneOf(lang, { "ar", "fa", "ur" }))
        return 720;
    if (OneOf(lang, { "tr", "az", "uz" }))
        return modifier == "cyrillic" ? 866 : 857;
    if (lang == "sr")
        return modifier == "latin" ? 852 : 866;
    if (OneOf(lang, { "ru", "uk", "be", "bg", "mk", "kk", "ky", "mn", "tg", "tt", "ba", "sah" }))
        return 866;
    if (OneOf(lang, { "cs", "pl", "hu", "sk", "sl", "hr", "bs", "ro", "sq", "tk", "hsb", "dsb" }))
        return 852;
    if (OneOf(lang, { "et", "lt", "lv" }))
        return 775;
    if (lang == "th")
        return 874;
    if (lang == "vi")
        return 1258;
    if (lang == "en")
        return OneOf(territory, { "gb", "ie", "au", "nz", "ca" }) ? 850 : 437;
    if (OneOf(lang,
            { "af", "br", "ca", "cy", "da", "de", "es", "eu", "fi", "fo", "fr", "fy", "ga", "gd", "gl", "id",
                "is", "it", "lb", "ms", "nb", "nl", "nn", "no", "oc", "pt", "rm", "sv" }))
        return 850;
    return 437;
}

bool ConvertCodePage(std::string_view in, const char* fromCharset, const char* toCharset, std::string& out)
{
    out.clear();
    if (!fromCharset || !toCharset)
        return false;
    const bool from720 = IsCp720Name(fromCharset);
    const bool to720 = IsCp720Name(toCharset);
    // Without the Arabic table this is a single iconv pass. True only when the charsets are known
    // and nothing was replaced.
    if (!from720 && !to720)
        return IconvLenient(in, fromCharset, toCharset, out) == 0;

    // The built-in Arabic DOS table goes through UTF-8.
    std::string utf8;
    long replaced = 0;
    if (from720) {
        replaced += Cp720ToUtf8(in, utf8);
    } else if (IsUtf8Name(fromCharset)) {
        utf8.assign(in);
    } else {
        long r = IconvLenient(in, fromCharset, "UTF-8", utf8);
        if (r < 0)
            return false;
        replaced += r;
    }
    if (to720) {
        replaced += Utf8ToCp720(utf8, out);
    } else if (IsUtf8Name(toCharset)) {
        out = std::move(utf8);
    } else {
        long r = IconvLenient(utf8, "UTF-8", toCharset, out);
        if (r < 0) {
            out.clear();
            return false;
        }
        replaced += r;
    }
    // Replacements from both stages are added together, so any loss in either stage makes the
    // result false while out still holds the lenient text.
    return replaced == 0;
}
