/*
 * Converts the program's entry data to desktop entry text and back, using two layers of escaping
 * in a fixed order. When writing, BuildExecLine quotes each Exec argument, EscapeDesktopString
 * then escapes the whole line as a string value, and TXdgKeyFile lays out the group.
 * DesktopEntryProgram reverses this: UnescapeDesktopString first, then SplitExecLine. Swapping
 * either order would give backslashes of one layer to the other.
 */
#include "platform/desktop/DesktopEntry.h"

#include "platform/core/AtomicFile.h"
#include "platform/desktop/XdgKeyFile.h"

#include <string_view>

namespace {

constexpr std::string_view kGroup = "Desktop Entry";
// Any of these characters forces an Exec argument into double quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Only these seven two-character codes pass through unquoted; "%x" or "%ff" are ordinary text.
bool IsFieldCode(const std::string& argument)
{
    return argument.size() == 2 && argument[0] == '%'
        && std::string_view("fFuUick").find(argument[1]) != std::string_view::npos;
}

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

// "%%" becomes "%" and a lone "%" stays, so "50%%" gives "50%" while "a%b" is unchanged.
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

// Each item is string-escaped, any ";" inside it gets a backslash, and the item ends with ";". So
// ["a;b", "c"] gives "a\;b;c;".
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

} // namespace

std::string QuoteExecArgument(const std::string& argument)
{
    if (IsFieldCode(argument))
        return argument;
    std::string text = DoublePercent(argument);
    // An empty argument falls through to quoting and becomes a pair of double quotes, so it stays
    // one argument. "x$y" comes out quoted as x\$y.
    if (!text.empty() && text.find_first_of(kReserved) == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// A program literally named "%f" is written as %%f inside double quotes. SplitExecLine restores it
// because quoted tokens always have "%%" undone.
std::string BuildExecLine(const std::string& program, const std::vector<std::string>& arguments)
{
    // The program is never a field code, even if its path happens to look like one.
    std::string out = program.size() == 2 && program[0] == '%' ? "\"" + DoublePercent(program) + "\""
                                                               : QuoteExecArgument(program);
    for (const std::string& argument : arguments)
        out += " " + QuoteExecArgument(argument);
    return out;
}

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
        // A token runs to the next blank and may mix quoted and plain parts, so a"b c"d reads as
        // "ab cd". A backslash escapes the next character only inside quotes.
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
                // One quote left open discards the whole line, not just this token.
                if (!closed)
                    return {};
            } else {
                token += exec[i++];
            }
        }
        // Only an unquoted field code is kept verbatim; every other token has "%%" undone.
        out.push_back(quoted || !IsFieldCode(token) ? UndoublePercent(token) : token);
    }
    return out;
}

std::string EscapeDesktopString(const std::string& value)
{
    std::string out;
    // Only a blank in the first position becomes "\s", so " x y" gives "\sx y".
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
        // A backslash at the very end has nothing to escape and is copied as it is.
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

std::string FormatDesktopEntry(const TDesktopEntry& entry)
{
    TXdgKeyFile file;
    // The key file starts empty, so this first call creates the "[Desktop Entry]" header. Each
    // later call appends after the last key, so the keys appear in call order.
    file.SetValue(kGroup, "Type", "Application");
    file.SetValue(kGroup, "Name", EscapeDesktopString(entry.Name));
    if (!entry.Comment.empty())
        file.SetValue(kGroup, "Comment", EscapeDesktopString(entry.Comment));
    if (!entry.Icon.empty())
        file.SetValue(kGroup, "Icon", EscapeDesktopString(entry.Icon));
    file.SetValue(kGroup, "Exec", EscapeDesktopString(BuildExecLine(entry.Program, entry.Arguments)));
    file.SetValue(kGroup, "Terminal", "false");
    file.SetValue(kGroup, "Categories", "Utility;Archiving;Compression;");
    if (!entry.MimeTypes.empty())
        file.SetValue(kGroup, "MimeType", JoinList(entry.MimeTypes));
    return file.Text();
}

bool WriteDesktopEntry(const std::string& path, const TDesktopEntry& entry)
{
    return AtomicWriteFile(path, FormatDesktopEntry(entry));
}

std::string DesktopEntryProgram(const std::string& path)
{
    TXdgKeyFile file;
    std::string text;
    // A missing file gives "" here, whereas TXdgKeyFile::Load would read it as empty.
    if (!ReadWholeFile(path, text))
        return {};
    file = TXdgKeyFile(text);
    auto exec = file.Value(kGroup, "Exec");
    if (!exec)
        return {};
    std::vector<std::string> parts = SplitExecLine(UnescapeDesktopString(*exec));
    return parts.empty() ? std::string() : parts.front();
}
