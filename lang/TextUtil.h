// Small text helpers shared by the language, settings and report units. The ASCII case and
// trim rules live in platform/core/AsciiText.h (section names, keys and language names are
// compared the way the INI files expect).
#pragma once

#include "platform/core/AsciiText.h"

#include <string>
#include <string_view>

// Text made safe for HTML and XML element content and quoted attribute values.
std::string HtmlEscape(std::string_view text);
