#include "lang/QuickIni.h"

#include "lang/TextUtil.h"
#include "platform/core/Streams.h"

#include <charconv>
#include <climits>
#include <sys/stat.h>

void TQuickIni::Clear()
{
    FLines.clear();
    FSections.clear();
}

void TQuickIni::LoadFromFile(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TQuickIni::LoadFromStream(TStream& stream)
{
    std::string text;
    char buffer[16384];
    for (;;) {
        int64_t got = stream.Read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    LoadFromText(text);
}

void TQuickIni::LoadFromText(std::string_view text)
{
    Clear();
    // A NUL byte ends the text, as it would end a C string.
    if (auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        std::string_view raw
            = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        std::string_view line = TrimView(raw);
        if (!line.empty() && line.front() != ';') {
            if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
                FSections.emplace(LowerAscii(line), FLines.size()); // first occurrence wins
            FLines.emplace_back(line);
        }
        if (end == std::string_view::npos)
            break;
        // CR LF counts as one break.
        pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

size_t TQuickIni::SectionBody(std::string_view section) const
{
    if (FLines.empty())
        return std::string::npos;
    auto found = FSections.find("[" + LowerAscii(section) + "]");
    return found == FSections.end() ? std::string::npos : found->second + 1;
}

std::string TQuickIni::ReadString(
    std::string_view section, std::string_view key, const std::string& def) const
{
    for (size_t i = SectionBody(section); i < FLines.size(); ++i) {
        const std::string& line = FLines[i];
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            break;
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (!EqualsIgnoreCase(TrimView(std::string_view(line).substr(0, eq)), key))
            continue;
        std::string_view value = TrimView(std::string_view(line).substr(eq + 1));
        return value.empty() ? def : std::string(value);
    }
    return def;
}

bool ParseIniInteger(std::string_view s, int& value)
{
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        unsigned int u = 0;
        auto [p, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), u, 16);
        if (ec != std::errc() || p != s.data() + s.size())
            return false;
        value = static_cast<int>(u);
        return true;
    }
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (ec != std::errc() || p != s.data() + s.size() || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

int TQuickIni::ReadInteger(std::string_view section, std::string_view key, int def) const
{
    int value = 0;
    return ParseIniInteger(ReadString(section, key, std::string()), value) ? value : def;
}
