/*
 * Keeps a profile file as its list of text lines and parses each line again on every lookup, so
 * only the lines, the byte-order-mark flag and the first line break seen have to be kept for
 * saving. Reads walk the lines, track whether the current section header matches, and take the
 * first matching key. Every write goes through Modify, which with autoSave re-reads the file, runs
 * one Do* change on the lines and saves only when the change reports a difference. Save joins the
 * lines and hands the text to AtomicWriteFile.
 */
#include "platform/core/IniFile.h"

#include "platform/core/AsciiText.h"
#include "platform/core/AtomicFile.h"

#include <cerrno>
#include <charconv>
#include <limits>

namespace {

// Other is a non-blank line that is neither a comment, a header nor key=value; readers skip it,
// but DoWrite counts it as part of a section's body.
enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Blank;
    std::string_view name; // section or key name, trimmed
    std::string_view value; // key value, trimmed, quotes not yet removed
    // Measured in the untrimmed line, so DoWrite can keep everything in front of the value,
    // indentation and spacing included.
    size_t valueStart = 0; // offset of the value in the line (after '=' and blanks)
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Classifies a line by its first non-blank character. A header without ']' still counts, its name
// running to the end, so "[abc" names abc. For keys the '=' is found in the untrimmed line so the
// offsets fit that line: in "  Key =  old" the '=' is at 6 and valueStart is 9.
ParsedLine Parse(const std::string& line)
{
    ParsedLine p;
    std::string_view s = TrimBlanks(line);
    if (s.empty())
        return p;
    if (s.front() == ';' || s.front() == '#') {
        p.kind = LineKind::Comment;
        return p;
    }
    if (s.front() == '[') {
        p.kind = LineKind::Section;
        s.remove_prefix(1);
        size_t close = s.find(']');
        p.name = TrimBlanks(close == std::string_view::npos ? s : s.substr(0, close));
        return p;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
        p.kind = LineKind::Other;
        return p;
    }
    p.kind = LineKind::Key;
    p.name = TrimBlanks(std::string_view(line).substr(0, eq));
    size_t v = eq + 1;
    while (v < line.size() && IsBlank(line[v]))
        ++v;
    p.valueStart = v;
    p.value = TrimBlanks(std::string_view(line).substr(v));
    return p;
}

std::string_view Unquote(std::string_view v)
{
    // Only a matching outer pair is removed; mixed quotes or a lone quote stay as written.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Quotes exactly when reading back would change the value: a leading or trailing blank would be
// trimmed, and an outer matching pair would be taken off by Unquote. A value already in double
// quotes therefore gets a second pair, and Unquote later removes only the added one.
std::string FormatValue(std::string_view value)
{
    std::string v(value);
    for (char& c : v)
        if (c == '\r' || c == '\n')
            c = ' ';
    bool needQuotes = !v.empty()
        && (IsBlank(v.front()) || IsBlank(v.back())
            || (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()));
    return needQuotes ? '"' + v + '"' : v;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// A ']' would end the header early when read back, and a line break would split it into two lines.
bool ValidSection(std::string_view s)
{
    return !HasLineBreak(s) && s.find(']') == std::string_view::npos;
}

// A key starting with '[', ';' or '#' would read back as a header or a comment, and an '=' would
// move the split point; an empty key is let through.
bool ValidKey(std::string_view k)
{
    k = TrimBlanks(k);
    if (HasLineBreak(k) || k.find('=') != std::string_view::npos)
        return false;
    return k.empty() || (k.front() != '[' && k.front() != ';' && k.front() != '#');
}

// A sign is accepted for decimal only; the hex forms take none. A negative decimal may have a
// magnitude up to 2^63, so -9223372036854775808 parses to the int64 minimum.
bool ParseInt64(std::string_view s, int64_t& out)
{
    s = TrimBlanks(s);
    if (s.empty())
        return false;
    bool neg = false;
    std::string_view digits = s;
    int base = 10;
    // The size checks leave a bare "0x" or "$" to the decimal path, where from_chars rejects it.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    } else if (digits.size() > 1 && digits[0] == '$') {
        digits.remove_prefix(1);
        base = 16;
    } else if (digits[0] == '-' || digits[0] == '+') {
        neg = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return false;
    uint64_t mag = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mag, base);
    // Trailing characters fail the whole value: "12abc" gives false, not 12.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return false;
    if (base == 16) {
        // Hex spells a bit pattern: 0xFFFFFFFF is -1 as a 32-bit value, but that is
        // decided by the caller's width, so keep the full 64-bit pattern here.
        out = static_cast<int64_t>(mag);
        return true;
    }
    if (neg) {
        if (mag > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1)
            return false;
        out = static_cast<int64_t>(0 - mag);
    } else {
        if (mag > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return false;
        out = static_cast<int64_t>(mag);
    }
    return true;
}

// Removes the lines of section (its header included) that drop says to; says whether any went.
template <class F> bool DropLinesOf(std::vector<std::string>& lines, std::string_view section, F drop)
{
    bool changed = false;
    bool in = false;
    std::vector<std::string> kept;
    kept.reserve(lines.size());
    for (std::string& line : lines) {
        ParsedLine p = Parse(line);
        if (p.kind == LineKind::Section)
            in = EqualsIgnoreCase(p.name, section);
        // Headers are passed to drop as well, so DoErase removes them while DoDeleteKey keeps
        // them; lines before the first header belong to no section and always stay.
        if (in && drop(p))
            changed = true;
        else
            kept.push_back(std::move(line));
    }
    // The kept strings were moved out of the originals, so the old vector must be replaced as a
    // whole.
    lines = std::move(kept);
    return changed;
}

} // namespace

TIniFile::TIniFile(std::string fileName, bool autoSave)
    : FFileName(std::move(fileName))
    , FAutoSave(autoSave)
{
    Reload();
}

void TIniFile::Reload()
{
    FLines.clear();
    FBom = false;
    FUnreadable = false;
    FEol = "\n";
    std::string text;
    if (!ReadWholeFile(FFileName, text)) {
        // A missing file or folder is an empty profile that a later write may create; any other
        // read error marks the file unreadable so Save refuses to replace it.
        FUnreadable = errno != ENOENT && errno != ENOTDIR;
        return;
    }
    std::string_view s = text;
    if (s.size() >= 3 && static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBB
        && static_cast<unsigned char>(s[2]) == 0xBF) {
        FBom = true;
        s.remove_prefix(3);
    }
    bool eolKnown = false;
    size_t start = 0;
    // Splits at CR, LF or CRLF, and the first break seen becomes FEol for the whole file on save.
    // For "a\r\nb\n" the lines are a and b and FEol is CRLF. A break at the very end adds no empty
    // line.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r' && s[i] != '\n')
            continue;
        FLines.emplace_back(s.substr(start, i - start));
        size_t len = (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
        if (!eolKnown) {
            FEol = std::string(s.substr(i, len));
            eolKnown = true;
        }
        // Skips the LF of a CRLF pair so it is not taken as a second, empty line.
        i += len - 1;
        start = i + 1;
    }
    if (start < s.size())
        FLines.emplace_back(s.substr(start));
}

// Returns the first key line in file order, so a repeated key or a repeated section yields its
// earliest value. The pointer points into FLines and holds only until the lines change.
const std::string* TIniFile::FindValueLine(std::string_view section, std::string_view key) const
{
    key = TrimBlanks(key);
    section = TrimBlanks(section);
    bool in = false;
    for (const std::string& line : FLines) {
        ParsedLine p = Parse(line);
        if (p.kind == LineKind::Section)
            in = EqualsIgnoreCase(p.name, section);
        else if (in && p.kind == LineKind::Key && EqualsIgnoreCase(p.name, key))
            return &line;
    }
    return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const std::string* line = FindValueLine(section, key);
    if (!line)
        return std::string(def);
    return std::string(Unquote(Parse(*line).value));
}

int64_t TIniFile::ReadInt64(std::string_view section, std::string_view key, int64_t def) const
{
    const std::string* line = FindValueLine(section, key);
    int64_t v = 0;
    if (!line || !ParseInt64(Unquote(Parse(*line).value), v))
        return def;
    return v;
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const
{
    const std::string* line = FindValueLine(section, key);
    if (!line)
        return def;
    // Trimmed again after Unquote so the hex test below sees the first real character of a quoted
    // value with inner blanks.
    std::string_view text = TrimBlanks(Unquote(Parse(*line).value));
    int64_t v = 0;
    if (!ParseInt64(text, v))
        return def;
    // ParseInt64 does not report the base it used, so the prefix is checked again here. A hex
    // value that fits in 32 bits is taken as an unsigned bit pattern, so 0x80000000 gives INT_MIN,
    // while 0x100000000 fails the range check and gives def.
    bool hex = text.size() > 1 && (text[0] == '$' || (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')));
    if (hex && v >= 0 && v <= 0xFFFFFFFFLL)
        return static_cast<int>(static_cast<uint32_t>(v)); // 0xFFFFFFFF reads as -1
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return def;
    return static_cast<int>(v);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    const std::string* line = FindValueLine(section, key);
    if (!line)
        return def;
    std::string_view text = TrimBlanks(Unquote(Parse(*line).value));
    int64_t v = 0;
    // Numbers are tried first, so "0x0" and "00" read as false and "-1" as true.
    if (ParseInt64(text, v))
        return v != 0;
    if (EqualsIgnoreCase(text, "true") || EqualsIgnoreCase(text, "yes") || EqualsIgnoreCase(text, "on"))
        return true;
    if (EqualsIgnoreCase(text, "false") || EqualsIgnoreCase(text, "no") || EqualsIgnoreCase(text, "off"))
        return false;
    return def;
}

bool TIniFile::SectionExists(std::string_view section) const
{
    section = TrimBlanks(section);
    for (const std::string& line : FLines) {
        ParsedLine p = Parse(line);
        if (p.kind == LineKind::Section && EqualsIgnoreCase(p.name, section))
            return true;
    }
    return false;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return FindValueLine(section, key) != nullptr;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(std::string_view section) const
{
    section = TrimBlanks(section);
    std::vector<std::pair<std::string, std::string>> out;
    bool in = false;
    for (const std::string& line : FLines) {
        ParsedLine p = Parse(line);
        if (p.kind == LineKind::Section) {
            in = EqualsIgnoreCase(p.name, section);
        } else if (in && p.kind == LineKind::Key) {
            // Duplicates are found with a case-insensitive linear scan, so the first spelling and
            // the first value win.
            bool seen = false;
            for (const auto& kv : out)
                seen = seen || EqualsIgnoreCase(kv.first, p.name);
            if (!seen)
                out.emplace_back(std::string(p.name), std::string(Unquote(p.value)));
        }
    }
    return out;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    // Built on ReadSectionValues so both drop repeated keys the same way.
    for (auto& kv : ReadSectionValues(section))
        keys.push_back(std::move(kv.first));
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::vector<std::string> out;
    for (const std::string& line : FLines) {
        ParsedLine p = Parse(line);
        if (p.kind != LineKind::Section)
            continue;
        bool seen = false;
        for (const auto& s : out)
            seen = seen || EqualsIgnoreCase(s, p.name);
        if (!seen)
            out.emplace_back(p.name);
    }
    return out;
}

bool TIniFile::Modify(bool (TIniFile::*change)(std::string_view, std::string_view, std::string_view),
    std::string_view section, std::string_view key, std::string_view value)
{
    // Copies first: the views may point into lines that Reload is about to replace.
    std::string s(section), k(key), v(value);
    // The re-read makes the change apply to the file's current text, so changes that other objects
    // saved since this one loaded are kept. If the file has become unreadable, the change is still
    // made in memory, but Save then returns false.
    if (FAutoSave)
        Reload();
    bool changed = (this->*change)(s, k, v);
    // No change, such as writing the same value or deleting a missing key, returns true without
    // touching the file.
    if (!changed)
        return true;
    return FAutoSave ? Save() : true;
}

bool TIniFile::DoWrite(std::string_view section, std::string_view key, std::string_view value)
{
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    std::string formatted = FormatValue(value);

    // An existing key: rewrite only what follows its '=' so the line keeps its look.
    bool in = false;
    // Only the first matching key in the first matching section occurrence is rewritten, the same
    // line FindValueLine reads.
    for (std::string& line : FLines) {
        ParsedLine p = Parse(line);
        if (p.kind == LineKind::Section) {
            in = EqualsIgnoreCase(p.name, section);
        } else if (in && p.kind == LineKind::Key && EqualsIgnoreCase(p.name, key)) {
            // Everything up to valueStart is kept, so "  Key =  old" becomes "  Key =  new"; any
            // text after the old value is replaced with it.
            std::string updated = line.substr(0, p.valueStart) + formatted;
            // Equal text counts as no change, so Modify skips the save.
            if (updated == line)
                return false;
            line = std::move(updated);
            return true;
        }
    }

    std::string newLine = std::string(key) + "=" + formatted;
    // An existing section: the new key goes after the section's last key (or its header),
    // ahead of blank lines and comments that lead into the next section.
    for (size_t i = 0; i < FLines.size(); ++i) {
        ParsedLine p = Parse(FLines[i]);
        if (p.kind != LineKind::Section || !EqualsIgnoreCase(p.name, section))
            continue;
        size_t insertAt = i + 1;
        // insertAt moves past Key and Other lines only. For "[A]", "x=1", "", "; note", "[B]" it
        // ends at 2, so the new key goes in before the blank line.
        for (size_t j = i + 1; j < FLines.size(); ++j) {
            LineKind kind = Parse(FLines[j]).kind;
            if (kind == LineKind::Section)
                break;
            if (kind == LineKind::Key || kind == LineKind::Other)
                insertAt = j + 1;
        }
        // Only the first occurrence of a repeated section receives the key.
        FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
        return true;
    }

    // A blank line separates the new section from non-blank text above it.
    if (!FLines.empty() && !TrimBlanks(FLines.back()).empty())
        FLines.emplace_back();
    FLines.push_back("[" + std::string(section) + "]");
    FLines.push_back(std::move(newLine));
    return true;
}

bool TIniFile::DoCreateSection(std::string_view section, std::string_view, std::string_view)
{
    // An existing section counts as no change, so CreateSection returns true without saving.
    if (SectionExists(section))
        return false;
    if (!FLines.empty() && !TrimBlanks(FLines.back()).empty())
        FLines.emplace_back();
    FLines.push_back("[" + std::string(TrimBlanks(section)) + "]");
    return true;
}

bool TIniFile::DoErase(std::string_view section, std::string_view, std::string_view)
{
    // Every occurrence of the section goes, header and body alike, because drop accepts each line
    // inside it.
    return DropLinesOf(FLines, TrimBlanks(section), [](const ParsedLine&) { return true; });
}

bool TIniFile::DoDeleteKey(std::string_view section, std::string_view key, std::string_view)
{
    key = TrimBlanks(key);
    return DropLinesOf(FLines, TrimBlanks(section),
        [key](const ParsedLine& p) { return p.kind == LineKind::Key && EqualsIgnoreCase(p.name, key); });
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // A refused name returns false before Modify, so nothing is re-read or written.
    if (!ValidSection(section) || !ValidKey(key))
        return false;
    return Modify(&TIniFile::DoWrite, section, key, value);
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value)
{
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::CreateSection(std::string_view section)
{
    if (!ValidSection(section))
        return false;
    return Modify(&TIniFile::DoCreateSection, section, {}, {});
}

bool TIniFile::EraseSection(std::string_view section)
{
    return Modify(&TIniFile::DoErase, section, {}, {});
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    return Modify(&TIniFile::DoDeleteKey, section, key, {});
}

bool TIniFile::Save()
{
    // Holds with autoSave off as well: an unreadable file is never replaced through UpdateFile.
    if (FUnreadable)
        return false;
    std::string text;
    if (FBom)
        text = "\xEF\xBB\xBF";
    // Each line, the last one included, is followed by FEol, so the written file always ends with
    // a line break.
    for (const std::string& line : FLines) {
        text += line;
        text += FEol;
    }
    return AtomicWriteFile(FFileName, text);
}

bool TIniFile::UpdateFile()
{
    return Save();
}

std::string ReadProfileString(
    const std::string& fileName, std::string_view section, std::string_view key, std::string_view def)
{
    // Each call builds a TIniFile that reads the whole file; the write form, with autoSave on,
    // reads it a second time in Modify before saving.
    return TIniFile(fileName).ReadString(section, key, def);
}

int ReadProfileInteger(const std::string& fileName, std::string_view section, std::string_view key, int def)
{
    return TIniFile(fileName).ReadInteger(section, key, def);
}

bool WriteProfileString(
    const std::string& fileName, std::string_view section, std::string_view key, std::string_view value)
{
    return TIniFile(fileName).WriteString(section, key, value);
}
