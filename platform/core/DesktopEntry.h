// Desktop entries (*.desktop) of the program: their Exec line with its quoting rules, the
// string escapes of their values, writing one, and finding which program one starts.
#pragma once

#include <string>
#include <vector>

// What the program writes into its own desktop entry. Arguments are literal texts, except
// that a field code ("%f", "%F", "%u", "%U", "%i", "%c", "%k") stands as it is.
struct TDesktopEntry {
    std::string Name; // empty: BaseText's name (with its translations)
    std::string Comment; // empty: BaseText's comment (with its translations)
    std::string Icon;
    std::string Program;
    std::vector<std::string> Arguments;
    std::vector<std::string> MimeTypes; // added to BaseText's list
    // A complete entry (the installed tarnwell.desktop) whose other keys (GenericName,
    // translations, Categories, Keywords ...) the written entry keeps; may be empty.
    std::string BaseText;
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

// The complete text of the entry's file ([Desktop Entry] group, type Application). A Name or
// Comment given in entry replaces BaseText's together with its translations.
std::string FormatDesktopEntry(const TDesktopEntry& entry);
// Replaces path atomically with the entry.
bool WriteDesktopEntry(const std::string& path, const TDesktopEntry& entry);
// The program that the Exec line of the entry in path starts, or "" when the file, its
// Exec key or a usable Exec line is missing.
std::string DesktopEntryProgram(const std::string& path);

// The name of the application icon, in the hicolor theme once installed.
inline constexpr const char* ApplicationIconName = "tarnwell";

// The Icon value for the desktop files Tarnwell writes about itself: iconName when an icon
// theme folder holds it (icons/hicolor/scalable/apps/<iconName>.svg under $XDG_DATA_HOME or
// a folder of $XDG_DATA_DIRS, as an installed copy has it), else the full path of
// <iconName>.svg in the data folder (a build tree or a copy that is not installed), else
// iconName.
std::string DesktopIconValue(const std::string& iconName);
