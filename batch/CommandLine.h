// The shell command line: the command switches a file-manager integration passes, the parser
// that turns the process arguments into a command code, and each command's option presets.
// The grammar is documented in README.md ("Shell command line"); it is a contract with
// the file-manager integrations, so changing a switch text breaks them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TZipCmdEntry {
    std::string_view SwitchText; // compared without regard to letter case
    uint8_t Code;
};

// The command codes the switches stand for. Code 16 has no switch, so no name either.
enum TShellCmdCode : uint8_t {
    scAddTo = 1,
    scAddToFile = 2,
    scAddToHistory = 3,
    scEmail = 4,
    scEmailPlus = 5,
    scDirToZipPlus = 6,
    scDirToZipBatch = 7,
    scDirToZip = 8,
    scFileToZipPlus = 9,
    scFileToZipBatch = 10,
    scFileToZip = 11,
    scExtractPlus = 12,
    scExtractHere = 13,
    scExtractSameFolder = 14,
    scExtractToFileFolder = 15,
    scExtractAllHere = 17,
    scExtractAllSameFolder = 18,
    scExtractAllFileFolder = 19,
    scConfig = 20,
    scAbout = 21,
};

// Lookup is by text, so the order of the rows does not matter (codes 18 and 17 are not in
// ascending order). Code 16 has no row: no switch reaches it.
inline constexpr std::array<TZipCmdEntry, 20> ShellCommandTable { {
    { "addto", scAddTo },
    { "addtofile", scAddToFile },
    { "addtohistory", scAddToHistory },
    { "email", scEmail },
    { "emailplus", scEmailPlus },
    { "dirtozipplus", scDirToZipPlus },
    { "dirtozipbatch", scDirToZipBatch },
    { "dirtozip", scDirToZip },
    { "filetozipplus", scFileToZipPlus },
    { "filetozipbatch", scFileToZipBatch },
    { "filetozip", scFileToZip },
    { "extractplus", scExtractPlus },
    { "extracthere", scExtractHere },
    { "extractsamefolder", scExtractSameFolder },
    { "extracttofilefolder", scExtractToFileFolder },
    { "extractallsamefolder", scExtractAllSameFolder },
    { "extractallhere", scExtractAllHere },
    { "extractallfilefolder", scExtractAllFileFolder },
    { "config", scConfig },
    { "about", scAbout },
} };

// The compression commands (codes 1 to 11) and the extraction commands (12 to 19).
inline constexpr bool IsCompressCommand(uint8_t code)
{
    return code >= scAddTo && code <= scFileToZip;
}
inline constexpr bool IsExtractCommand(uint8_t code)
{
    return code >= scExtractPlus && code <= scExtractAllFileFolder && code != 16;
}
// The commands that mail the archive they make ("email", "emailplus").
inline constexpr bool IsMailCommand(uint8_t code)
{
    return code == scEmail || code == scEmailPlus;
}

// "-num N" carries a number no command consults; "-files" ends the switches, every later
// argument is an item. Both are matched exactly (lower case) and collide with no table row.
inline constexpr std::string_view NumberSwitch = "num";
inline constexpr std::string_view FileListSwitch = "files";

// Process-wide command-line state, set by ParseCommandLine and read by the runners.
extern bool CmdLineMode; // true only while a shell command runs (no main window then)
extern uint8_t CmdCode; // code of the last matching command switch; 0 when none
extern int32_t FirstFileIndex; // index of the first item (one past "-files"); 0 when absent
extern int32_t CmdNumber; // value after "-num"; 0 when absent

// Keeps a copy of the process arguments for the parameterless ParseCommandLine and for
// CommandLineItems. Call once at start with main's arguments.
void StoreProgramArguments(int argc, const char* const* argv);
const std::vector<std::string>& ProgramArguments();

// Returns true when args (args[0] is the program path) form a shell command line; sets
// CmdCode, FirstFileIndex and CmdNumber (all reset to 0 first). False means interactive start:
// a stray non-switch argument or an unknown switch before "-files", a "-num" value that is not
// a non-empty run of digits or does not fit a 32-bit integer, or no "-files" at all.
bool ParseCommandLine(const std::vector<std::string>& args);
bool ParseCommandLine(); // over ProgramArguments()

// The items of a parsed shell command: the arguments from FirstFileIndex on (empty when
// FirstFileIndex is 0 or past the end).
std::vector<std::string> CommandLineItems(const std::vector<std::string>& args);
std::vector<std::string> CommandLineItems(); // over ProgramArguments()

// True when argument 1 ends with ".zip" in any letter case: the interactive start then opens
// that archive and skips the splash window and the tip of the day.
bool StartsWithZipArgument(const std::vector<std::string>& args);

// Writes the canonical path of the running program into the default value of the program's
// key in the registry-like store. Never reports a failure.
void RecordProgramPath();
// Key under HKEY_CURRENT_USER / HKEY_LOCAL_MACHINE that RecordProgramPath writes.
inline constexpr std::string_view ProgramRegistryKey = "Software\\VLM\\Tarnwell";

// Runs "tarnwell-shell-register <program path>" from the program's folder when that helper
// exists, waiting at most ShellRegisterTimeoutMs before killing it. Never reports a failure.
void RegisterShellExtension();
// The same with an explicit helper and program path (for tests); returns the helper's exit
// status, or -1 when it did not run or did not finish in time.
int RunShellRegisterHelper(const std::string& helperPath, const std::string& programPath, int timeoutMs);
inline constexpr int ShellRegisterTimeoutMs = 5000;
inline constexpr std::string_view ShellRegisterHelperName = "tarnwell-shell-register";

// Canonical path of the running program (/proc/self/exe); empty when it cannot be read.
std::string RunningProgramPath();

// What a shell command needs from its runner.
enum class TCmdRunner { None, Compress, Extract };

// The option-record values a command code presets. An empty optional keeps the record's
// value after creation.
struct TCmdPresets {
    TCmdRunner Runner = TCmdRunner::None;
    std::string SectionName; // "DllZipOptions" or "DllUnZipOptions"; empty for no runner
    // The Add-to dialog (scAddTo, scDirToZipPlus, scFileToZipPlus) or the extract dialog
    // (scExtractPlus) comes first.
    bool ShowDialogFirst = false;
    std::optional<uint8_t> TargetOption;
    std::optional<uint8_t> SourceListOption;
    std::optional<uint8_t> ProcessMod;
    std::optional<bool> IncludeAllSubFolders;
    std::optional<bool> MakeDirByFileName;
    std::optional<std::string> TargetPath;
};

// Presets of code, with the single-item override: when exactly one item is given,
// SourceListOption becomes 4 for a folder and 3 otherwise, and a folder given to a compression
// command also sets TargetOption to 4.
TCmdPresets CommandPresets(uint8_t code, size_t itemCount, bool singleItemIsFolder);
// The same, looking at the file system to tell whether a single item is an existing folder.
TCmdPresets CommandPresets(uint8_t code, const std::vector<std::string>& items);
