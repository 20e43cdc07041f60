// Small text helpers shared by the language and settings units (ASCII case rules only:
// section names, keys and language names are compared the way the INI files expect).
#pragma once

#include <string>
#include <string_view>

std::string_view TrimView(std::string_view s);
inline std::string Trim(std::string_view s)
{
    return std::string(TrimView(s));
}
std::string LowerAscii(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
