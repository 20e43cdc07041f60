/*
 * Holds an XDG key file as a vector of lines and answers every lookup or edit by scanning them.
 * The constructor splits text into FLines and Text joins them back; Load and Save move that text
 * through ReadWholeFile and AtomicWriteFile. FindKeyLine keeps track of the current group while
 * scanning, and Value, SetValue and RemoveKey build on it.
 */
#include "platform/core/XdgKeyFile.h"

#include "platform/core/AtomicFile.h"

#include <cerrno>

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// "[Name]" gives Name; anything else is no group header.
std::optional<std::string_view> GroupOf(std::string_view line)
{
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return std::nullopt;
    return line.substr(1, line.size() - 2);
}

bool IsComment(std::string_view line)
{
    line = Trim(line);
    return line.empty() || line.front() == '#';
}

// The key of a "key=value" line (blanks around "=" allowed), or nullopt.
std::optional<std::string_view> KeyOf(std::string_view line)
{
    // A header or comment is never a key, even when it holds "=", and neither is a line without
    // "=". "=x" gives an empty key.
    if (IsComment(line) || GroupOf(line))
        return std::nullopt;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(0, eq));
}

} // namespace

TXdgKeyFile::TXdgKeyFile(std::string_view text)
{
    size_t pos = 0;
    // A final "\n" adds no empty line, and a stripped "\r" is not restored. So "a\r\nb" gives the
    // lines "a" and "b", and Text() then returns "a\nb\n". Empty text gives no lines.
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        FLines.emplace_back(line);
        pos = eol + 1;
    }
}

bool TXdgKeyFile::Load(const std::string& path)
{
    std::string text;
    // Any failure other than a missing file leaves this object unchanged.
    if (!ReadWholeFile(path, text)) {
        if (errno != ENOENT)
            return false;
        text.clear();
    }
    *this = TXdgKeyFile(text);
    return true;
}

bool TXdgKeyFile::Save(const std::string& path) const
{
    return AtomicWriteFile(path, Text());
}

std::string TXdgKeyFile::Text() const
{
    std::string out;
    for (const std::string& line : FLines) {
        out += line;
        out += '\n';
    }
    return out;
}

long TXdgKeyFile::FindKeyLine(std::string_view group, std::string_view key) const
{
    bool inGroup = false;
    for (size_t i = 0; i < FLines.size(); ++i) {
        // Every header resets inGroup. Keys before the first header therefore never match, and a
        // repeated group is searched again at each of its occurrences.
        if (auto g = GroupOf(FLines[i])) {
            inGroup = *g == group;
            continue;
        }
        if (inGroup) {
            auto k = KeyOf(FLines[i]);
            if (k && *k == key)
                return static_cast<long>(i);
        }
    }
    return -1;
}

std::optional<std::string> TXdgKeyFile::Value(std::string_view group, std::string_view key) const
{
    long i = FindKeyLine(group, key);
    if (i < 0)
        return std::nullopt;
    const std::string& line = FLines[static_cast<size_t>(i)];
    // FindKeyLine only returns lines that KeyOf accepted, so the line holds "=" and find cannot
    // return npos.
    return std::string(Trim(std::string_view(line).substr(line.find('=') + 1)));
}

void TXdgKeyFile::SetValue(std::string_view group, std::string_view key, std::string_view value)
{
    std::string line = std::string(key) + "=" + std::string(value);
    long found = FindKeyLine(group, key);
    if (found >= 0) {
        FLines[static_cast<size_t>(found)] = line;
        return;
    }
    // After the last key of the group's first occurrence, so that blank lines and comments
    // that introduce the next group stay with it.
    for (size_t i = 0; i < FLines.size(); ++i) {
        auto g = GroupOf(FLines[i]);
        if (!g || *g != group)
            continue;
        // insertAt only advances past key lines. For "[A]", "x=1", "", "# c", "[B]" it ends at 2,
        // right after "x=1". In a group with no keys it stays right after the header.
        size_t insertAt = i + 1;
        for (size_t j = i + 1; j < FLines.size() && !GroupOf(FLines[j]); ++j)
            if (KeyOf(FLines[j]))
                insertAt = j + 1;
        FLines.insert(FLines.begin() + static_cast<long>(insertAt), line);
        return;
    }
    // A blank line separates the new group from earlier text, unless the file is empty or already
    // ends with a blank line.
    if (!FLines.empty() && !Trim(FLines.back()).empty())
        FLines.emplace_back();
    FLines.push_back("[" + std::string(group) + "]");
    FLines.push_back(line);
}

void TXdgKeyFile::RemoveKey(std::string_view group, std::string_view key)
{
    // Each search restarts from the top after an erase, so every occurrence in every repetition of
    // the group is removed.
    for (long i; (i = FindKeyLine(group, key)) >= 0;)
        FLines.erase(FLines.begin() + i);
}

void TXdgKeyFile::RemoveTranslations(std::string_view group, std::string_view key)
{
    bool inGroup = false;
    for (size_t i = 0; i < FLines.size();) {
        if (auto g = GroupOf(FLines[i])) {
            inGroup = *g == group;
            ++i;
            continue;
        }
        auto k = KeyOf(FLines[i]);
        // At least one character must lie between the brackets: for key "Name", "Name[de]" is
        // removed, while "Name[]" and "Name" stay.
        if (inGroup && k && k->size() > key.size() + 2 && k->starts_with(key) && (*k)[key.size()] == '['
            && k->back() == ']')
            FLines.erase(FLines.begin() + static_cast<long>(i));
        else
            ++i;
    }
}
