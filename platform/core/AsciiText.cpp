/*
 * Implements the ASCII case and trim helpers one byte at a time. The trim functions return views
 * into the caller's text, so their results must not outlive it.
 */
#include "platform/core/AsciiText.h"

std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = LowerAsciiChar(c);
    return out;
}

std::string UpperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = UpperAsciiChar(c);
    return out;
}

std::string_view TrimView(std::string_view s)
{
    size_t b = 0, e = s.size();
    // The cast to unsigned keeps bytes 0x80 and above, such as UTF-8 lead bytes, from counting as
    // blanks.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

std::string_view TrimBlanks(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    // A non-blank byte was found above, so find_last_not_of cannot return npos here.
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAsciiChar(s[i]) != LowerAsciiChar(prefix[i]))
            return false;
    return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    // Once the sizes match, the prefix test covers every byte.
    return a.size() == b.size() && StartsWithIgnoreCase(a, b);
}
