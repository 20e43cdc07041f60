/*
 * Builds and reads the program's desktop entries. FormatDesktopEntry merges the entry into a
 * TXdgKeyFile parsed from BaseText, composing Exec with BuildExecLine and QuoteExecArgument and
 * escaping each value with EscapeDesktopString. DesktopEntryProgram runs the reverse path: it
 * unescapes the Exec value first and then splits it with SplitExecLine. The two layers therefore
 * nest, with Exec quoting inside and string escaping outside. DesktopIconValue stands apart and
 * only checks files on disk.
 */
#include "platform/core/DesktopEntry.h"

#include "platform/core/AppFolders.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FileKinds.h"
#include "platform/core/XdgFolders.h"
#include "platform/core/XdgKeyFile.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view kGroup = "Desktop Entry";
// Any of these characters makes QuoteExecArgument wrap the argument in double quotes; blank and
// tab are among them because they separate arguments.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// True only for a two-character "%x" whose letter is listed, so "%%" and "%d" are not field codes.
bool IsFieldCode(const std::string& argument)
{
    return argument.size() == 2 && argument[0] == '%'
        && std::string_view("fFuUick").find(argument[1]) != std::string_view::npos;
}

// Each "%" becomes "%%" so that it cannot be read as a field code, e.g. "50%" gives "50%%".
std::string DoublePercent(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

// Reverses DoublePercent: "%%" collapses to "%", and a lone "%" is kept as it is, so "a%%b%" gives
// "a%b%".
std::string UndoublePercent(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

// Each item is string-escaped, any ";" inside it gets a backslash, and every item (the last one
// too) is followed by ";", so {"a;b", "c"} gives "a\;b;c;".
std::string JoinList(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items) {
        for (char c : EscapeDesktopString(item)) {
            if (c == ';')
                out += '\\';
            out += c;
        }
        out += ';';
    }
    return out;
}

// The items of a list value; MIME types and the like hold no escapes.
std::vector<std::string> SplitList(const std::string& value)
{
    std::vector<std::string> items;
    size_t pos = 0;
    // Empty items are dropped, and a trailing ";" adds none: "a;;b;" gives {"a", "b"}.
    while (pos < value.size()) {
        size_t semi = value.find(';', pos);
        if (semi == std::string::npos)
            semi = value.size();
        if (semi > pos)
            items.push_back(value.substr(pos, semi - pos));
        pos = semi + 1;
    }
    return items;
}

} // namespace

std::string QuoteExecArgument(const std::string& argument)
{
    // Field codes pass through unquoted and undoubled.
    if (IsFieldCode(argument))
        return argument;
    std::string text = DoublePercent(argument);
    // An empty argument never takes this path, so it becomes two quotes and still counts as an
    // argument.
    if (!text.empty() && text.find_first_of(kReserved) == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        // Inside the quotes only these four characters are escaped, so the argument a b$ becomes
        // "a b\$".
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string BuildExecLine(const std::string& program, const std::vector<std::string>& arguments)
{
    // The program is never a field code, even if its path happens to look like one.
    std::string out = program.size() == 2 && program[0] == '%' ? "\"" + DoublePercent(program) + "\""
                                                               : QuoteExecArgument(program);
    for (const std::string& argument : arguments)
        out += " " + QuoteExecArgument(argument);
    return out;
}

// A token may mix bare and quoted pieces, so a"b c"d gives "ab cd". Inside quotes a backslash
// takes the next character literally; outside quotes it is kept.
std::vector<std::string> SplitExecLine(const std::string& exec)
{
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = exec.size();
    while (i < n) {
        if (exec[i] == ' ' || exec[i] == '\t') {
            ++i;
            continue;
        }
        std::string token;
        bool quoted = false;
        while (i < n && exec[i] != ' ' && exec[i] != '\t') {
            if (exec[i] == '"') {
                quoted = true;
                ++i;
                bool closed = false;
                while (i < n) {
                    char c = exec[i++];
                    if (c == '"') {
                        closed = true;
                        break;
                    }
                    if (c == '\\' && i < n)
                        c = exec[i++];
                    token += c;
                }
                // An open quote discards every token found so far, not just the current one.
                if (!closed)
                    return {};
            } else {
                token += exec[i++];
            }
        }
        // Only a bare field code escapes undoubling, so an unquoted %%f yields the literal "%f"
        // while %f stays a field code.
        out.push_back(quoted || !IsFieldCode(token) ? UndoublePercent(token) : token);
    }
    return out;
}

std::string EscapeDesktopString(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case ' ':
            // Readers drop the blanks after "=", so a leading one must be escaped.
            out += i == 0 ? "\\s" : " ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string UnescapeDesktopString(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // A backslash that ends the value is kept literally.
        if (c != '\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        char e = value[++i];
        switch (e) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // Unknown escapes (such as "\;" in lists) are left for the next reader.
            out += '\\';
            out += e;
        }
    }
    return out;
}

// Keys this function does not set survive from BaseText. Type and Exec are always overwritten;
// Terminal and Categories are filled in only when missing.
std::string FormatDesktopEntry(const TDesktopEntry& entry)
{
    TXdgKeyFile file(entry.BaseText);
    auto setWithoutTranslations = [&file](std::string_view key, const std::string& value) {
        file.SetValue(kGroup, key, EscapeDesktopString(value));
        file.RemoveTranslations(kGroup, key);
    };
    file.SetValue(kGroup, "Type", "Application");
    // An empty Name is still written when BaseText has none, so the result always has a Name key.
    if (!entry.Name.empty() || !file.Value(kGroup, "Name"))
        setWithoutTranslations("Name", entry.Name);
    if (!entry.Comment.empty())
        setWithoutTranslations("Comment", entry.Comment);
    if (!entry.Icon.empty())
        file.SetValue(kGroup, "Icon", EscapeDesktopString(entry.Icon));
    file.SetValue(kGroup, "Exec", EscapeDesktopString(BuildExecLine(entry.Program, entry.Arguments)));
    if (!file.Value(kGroup, "Terminal"))
        file.SetValue(kGroup, "Terminal", "false");
    if (!file.Value(kGroup, "Categories"))
        file.SetValue(kGroup, "Categories", "Utility;Archiving;Compression;");
    // BaseText's types come first. A type from entry is appended only if it is absent, so a type
    // listed twice is added once.
    std::vector<std::string> types = SplitList(file.Value(kGroup, "MimeType").value_or(""));
    for (const std::string& type : entry.MimeTypes)
        if (std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    if (!types.empty())
        file.SetValue(kGroup, "MimeType", JoinList(types));
    return file.Text();
}

bool WriteDesktopEntry(const std::string& path, const TDesktopEntry& entry)
{
    return AtomicWriteFile(path, FormatDesktopEntry(entry));
}

// Reading fails, Exec is missing, or the line is empty or has an open quote: each of these gives
// "".
std::string DesktopEntryProgram(const std::string& path)
{
    TXdgKeyFile file;
    std::string text;
    if (!ReadWholeFile(path, text))
        return {};
    file = TXdgKeyFile(text);
    auto exec = file.Value(kGroup, "Exec");
    if (!exec)
        return {};
    // The value is unescaped before it is split, the reverse of the order FormatDesktopEntry uses.
    std::vector<std::string> parts = SplitExecLine(UnescapeDesktopString(*exec));
    return parts.empty() ? std::string() : parts.front();
}

// XdgDataHome is checked before the XdgDataDirs folders. Each folder name, and DataFolder(), is
// joined to the rest with no separator added, so it must end in "/".
std::string DesktopIconValue(const std::string& iconName)
{
    std::vector<std::string> dataDirs { XdgDataHome() };
    for (const std::string& dir : XdgDataDirs())
        dataDirs.push_back(dir);
    for (const std::string& dir : dataDirs)
        if (IsExistingRegularFile(dir + "icons/hicolor/scalable/apps/" + iconName + ".svg"))
            return iconName;
    const std::string beside = DataFolder() + iconName + ".svg";
    return IsExistingRegularFile(beside) ? beside : iconName;
}
