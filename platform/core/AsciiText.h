// ASCII-only text rules: case folding, trimming and comparison the way file formats and
// settings keys expect them. Bytes outside A-Z / a-z are never changed, so UTF-8 and code
// page text passes through untouched.
#pragma once

#include <string>
#include <string_view>

constexpr char LowerAsciiChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char UpperAsciiChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);

// s without leading and trailing blanks and control characters (every byte <= ' ').
std::string_view TrimView(std::string_view s);
inline std::string Trim(std::string_view s)
{
    return std::string(TrimView(s));
}

// s without leading and trailing spaces and tabs only.
std::string_view TrimBlanks(std::string_view s);

// Equality and prefix tests that ignore the case of ASCII letters only.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);
