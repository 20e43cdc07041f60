// Desktop entries (*.desktop) of the program: their Exec line with its quoting rules, the
// string escapes of their values, writing one, and finding which program one starts.
#pragma once

#include <string>
#include <vector>

// What the program writes into its own desktop entry. Arguments are literal texts, except
// that a field code ("%f", "%F", "%u", "%U", "%i", "%c", "%k") stands as it is.
struct TDesktopEntry {
    std::string Name;
    std::string Comment;
    std::string Icon;
    std::string Program;
    std::vector<std::string> Arguments;
    std::vector<std::string> MimeTypes;
};

// One Exec argument: "%" doubled, and the whole argument put in double quotes (with
// '"', '`', '$' and '\' escaped by a backslash) when it holds a reserved character.
std::string QuoteExecArgument(const std::string& argument);
// The Exec line: the quoted program, then the arguments.
std::string BuildExecLine(const std::string& program, const std::vector<std::string>& arguments);
// The Exec line split into program and arguments with quoting and "%%" undone (field codes
// are kept as they stand). Empty when the line is empty or a quote is left open.
std::vector<std::string> SplitExecLine(const std::string& exec);

// The escapes of string values: "\\", "\n", "\t", "\r", and "\s" for a leading blank.
std::string EscapeDesktopString(const std::string& value);
std::string UnescapeDesktopString(const std::string& value);

// The complete text of the entry's file ([Desktop Entry] group, type Application).
std::string FormatDesktopEntry(const TDesktopEntry& entry);
// Replaces path atomically with the entry.
bool WriteDesktopEntry(const std::string& path, const TDesktopEntry& entry);
// The program that the Exec line of the entry in path starts, or "" when the file, its
// Exec key or a usable Exec line is missing.
std::string DesktopEntryProgram(const std::string& path);
