// Small text helpers shared by the language, settings and report units (ASCII case rules only:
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
// Text made safe for HTML and XML element content and quoted attribute values.
std::string HtmlEscape(std::string_view text);
