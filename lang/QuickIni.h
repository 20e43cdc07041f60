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

    bool IsEmpty() const { return FLines.empty(); }
    const std::vector<std::string>& Lines() const { return FLines; }

private:
    std::vector<std::string> FLines;
    // Lower-cased header line ("[common]") -> index of its first occurrence in FLines.
    std::unordered_map<std::string, size_t> FSections;
};

// Parses a whole decimal integer (optional sign) or "0x" + hexadecimal digits; false when
// the text is not such a number or does not fit in 32 bits.
bool ParseIniInteger(std::string_view text, int& value);
