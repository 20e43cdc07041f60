// A read-only INI text held in memory: a whole language file is loaded once and then
// queried many times. Lines are trimmed, comments (";") and empty lines dropped.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TStream;

class TQuickIni {
public:
    // A missing file leaves the store as it was; a file that exists but cannot be read
    // throws EFOpenError (the caller decides whether to fall back).
    void LoadFromFile(const std::string& path);
    // Replaces the content with the text from the stream's position to its end.
    void LoadFromStream(TStream& stream);
    // Replaces the content with the given text (already in UTF-8).
    void LoadFromText(std::string_view text);
    void Clear();

    // The first line of the first occurrence of [section] whose key matches (both ignoring
    // case) decides: its trimmed value, or the default when that value is empty.
    std::string ReadString(std::string_view section, std::string_view key, const std::string& def) const;
    // "0x1A" is read as hexadecimal; anything that is not a number gives the default.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;

    // Calls f with the trimmed key of every line of the first occurrence of [section] that
    // holds one, in file order.
    template <class F> void ForEachKey(std::string_view section, F f) const;

    bool IsEmpty() const { return FLines.empty(); }
    const std::vector<std::string>& Lines() const { return FLines; }

private:
    // Index of the first line after the header of [section]; npos when there is none.
    size_t SectionBody(std::string_view section) const;

    std::vector<std::string> FLines;
    // Lower-cased header line ("[common]") -> index of its first occurrence in FLines.
    std::unordered_map<std::string, size_t> FSections;
};

template <class F> void TQuickIni::ForEachKey(std::string_view section, F f) const
{
    for (size_t i = SectionBody(section); i < FLines.size(); ++i) {
        std::string_view line = FLines[i];
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            break;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.remove_suffix(1);
        if (!key.empty())
            f(key);
    }
}

// Parses a whole decimal integer (optional sign) or "0x" + hexadecimal digits; false when
// the text is not such a number or does not fit in 32 bits.
bool ParseIniInteger(std::string_view text, int& value);
