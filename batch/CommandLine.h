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

// Lookup is by text, so the order of the rows does not matter (codes 18 and 17 are not in
// ascending order). Code 16 has no row: no switch reaches it.
inline constexpr std::array<TZipCmdEntry, 20> ShellCommandTable { {
    { "addto", 1 },
    { "addtofile", 2 },
    { "addtohistory", 3 },
    { "email", 4 },
    { "emailplus", 5 },
    { "dirtozipplus", 6 },
    { "dirtozipbatch", 7 },
    { "dirtozip", 8 },
    { "filetozipplus", 9 },
    { "filetozipbatch", 10 },
    { "filetozip", 11 },
    { "extractplus", 12 },
    { "extracthere", 13 },
    { "extractsamefolder", 14 },
    { "extracttofilefolder", 15 },
    { "extractallsamefolder", 18 },
    { "extractallhere", 17 },
    { "extractallfilefolder", 19 },
    { "config", 20 },
    { "about", 21 },
} };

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
    bool ShowDialogFirst = false; // codes 1, 6, 9 (Add-to dialog) and 12 (extract dialog)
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
