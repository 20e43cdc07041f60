#include "batch/CommandLine.h"

#include "lang/DLogFile.h"
#include "platform/core/AsciiText.h"
#include "platform/core/Registry.h"
#include "platform/core/SysIo.h"
#include "platform/core/TempFiles.h"
#include "platform/core/UserRights.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

bool CmdLineMode = false;
uint8_t CmdCode = 0;
int32_t FirstFileIndex = 0;
int32_t CmdNumber = 0;

namespace {

std::vector<std::string>& StoredArguments()
{
    static std::vector<std::string> args;
    return args;
}

// A non-empty run of the digits 0-9 whose value fits a 32-bit signed integer.
std::optional<int32_t> ParseNumberValue(std::string_view s)
{
    if (s.empty())
        return std::nullopt;
    int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

} // namespace

void StoreProgramArguments(int argc, const char* const* argv)
{
    auto& args = StoredArguments();
    args.clear();
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
}

const std::vector<std::string>& ProgramArguments()
{
    return StoredArguments();
}

bool ParseCommandLine(const std::vector<std::string>& args)
{
    CmdCode = 0;
    FirstFileIndex = 0;
    CmdNumber = 0;
    if (args.size() < 2)
        return false;
    // An argument vector too long for the index type cannot come from a real shell command.
    if (args.size() > static_cast<size_t>(INT32_MAX))
        return false;

    bool result = true;
    const size_t count = args.size();
    for (size_t i = 1; i < count; ++i) {
        const std::string& param = args[i];
        if (param.empty() || param[0] != '-') {
            result = false;
            continue;
        }
        std::string_view name = std::string_view(param).substr(1);
        if (name == NumberSwitch) {
            auto value = ParseNumberValue(i + 1 < count ? std::string_view(args[i + 1]) : std::string_view());
            if (!value)
                return false;
            CmdNumber = *value;
            ++i;
        } else if (name == FileListSwitch) {
            FirstFileIndex = static_cast<int32_t>(i + 1);
            break;
        } else {
            result = false;
            if (!name.empty()) {
                for (const TZipCmdEntry& row : ShellCommandTable) {
                    if (EqualsIgnoreCase(row.SwitchText, name)) {
                        CmdCode = row.Code;
                        result = true;
                        break;
                    }
                }
            }
        }
    }
    // Without "-files" the runners would take the program path and the switches as items.
    if (FirstFileIndex == 0)
        return false;
    return result;
}

bool ParseCommandLine()
{
    return ParseCommandLine(ProgramArguments());
}

std::vector<std::string> CommandLineItems(const std::vector<std::string>& args)
{
    if (FirstFileIndex <= 0 || static_cast<size_t>(FirstFileIndex) >= args.size())
        return {};
    return { args.begin() + FirstFileIndex, args.end() };
}

std::vector<std::string> CommandLineItems()
{
    return CommandLineItems(ProgramArguments());
}

bool StartsWithZipArgument(const std::vector<std::string>& args)
{
    if (args.size() < 2 || args[1].size() < 4)
        return false;
    return EqualsIgnoreCase(std::string_view(args[1]).substr(args[1].size() - 4), ".zip");
}

std::string RunningProgramPath()
{
    std::error_code ec;
    auto p = std::filesystem::canonical("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

void RecordProgramPath()
{
    try {
        std::string program = RunningProgramPath();
        if (program.empty())
            return;
        TRegistry reg(IsUserAdmin() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
        if (reg.OpenKey(std::string(ProgramRegistryKey), true))
            reg.WriteString("", program);
    } catch (...) {
        // Only the file-manager integrations read the path; the program starts without it.
        LogHandledException("recording the program's path");
    }
}

int RunShellRegisterHelper(const std::string& helperPath, const std::string& programPath, int timeoutMs)
{
    struct stat st { };
    if (helperPath.empty() || ::stat(helperPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)
        || ::access(helperPath.c_str(), X_OK) != 0)
        return -1;

    std::string dir = std::filesystem::path(helperPath).parent_path().string();
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    // The helper runs in its own folder with no terminal input, as a library would be loaded
    // from there; the program's own current directory stays untouched.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(helperPath.c_str()));
    argv.push_back(const_cast<char*>(programPath.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, helperPath.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (w < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Start-up must not hang on a stuck helper.
    ::kill(pid, SIGKILL);
    RetryOnEintr([&] { return ::waitpid(pid, &status, 0); });
    return -1;
}

void RegisterShellExtension()
{
    try {
        std::string program = RunningProgramPath();
        if (program.empty())
            return;
        std::filesystem::path helper = std::filesystem::path(program).parent_path() / ShellRegisterHelperName;
        RunShellRegisterHelper(helper.string(), program, ShellRegisterTimeoutMs);
    } catch (...) {
        // Context menus that are not put in place must not keep the program from starting.
        LogHandledException("putting the context menus in place");
    }
}

namespace {

// What each command presets. Compression commands: target, source list, processing mode, all
// subfolders. Extraction commands take the source list 2 and keep the processing mode.
struct TPresetRow {
    uint8_t Code;
    TCmdRunner Runner;
    std::optional<uint8_t> Target;
    uint8_t SourceList;
    std::optional<uint8_t> ProcessMod;
    bool AllSubFolders;
    std::optional<bool> DirByFileName;
    bool DialogFirst;
    bool InTempFolder; // the archive goes to the temporary folder (mail commands)
};

constexpr TCmdRunner Zip = TCmdRunner::Compress;
constexpr TCmdRunner Unzip = TCmdRunner::Extract;
constexpr std::nullopt_t None = std::nullopt;

// clang-format off
const TPresetRow PresetRows[] = {
    // code                     runner  target list mod    subs    byName  dialog  temp
    { scAddTo,                  Zip,    None,  2,   0,     false,  None,   true,   false },
    { scAddToFile,              Zip,    2,     0,   0,     false,  None,   false,  false },
    { scAddToHistory,           Zip,    2,     2,   0,     false,  None,   false,  false },
    { scEmail,                  Zip,    3,     2,   0,     false,  None,   false,  true },
    { scEmailPlus,              Zip,    3,     2,   0,     false,  None,   false,  true },
    { scDirToZipPlus,           Zip,    None,  2,   2,     false,  None,   true,   false },
    { scDirToZipBatch,          Zip,    0,     2,   2,     true,   None,   false,  false },
    { scDirToZip,               Zip,    0,     2,   2,     false,  None,   false,  false },
    { scFileToZipPlus,          Zip,    None,  0,   1,     false,  None,   true,   false },
    { scFileToZipBatch,         Zip,    0,     2,   1,     true,   None,   false,  false },
    { scFileToZip,              Zip,    0,     2,   1,     false,  None,   false,  false },
    { scExtractPlus,            Unzip,  None,  2,   None,  false,  None,   true,   false },
    { scExtractHere,            Unzip,  2,     2,   None,  false,  false,  false,  false },
    { scExtractSameFolder,      Unzip,  0,     2,   None,  false,  false,  false,  false },
    { scExtractToFileFolder,    Unzip,  0,     2,   None,  false,  true,   false,  false },
    { scExtractAllHere,         Unzip,  2,     2,   None,  true,   false,  false,  false },
    { scExtractAllSameFolder,   Unzip,  0,     2,   None,  true,   false,  false,  false },
    { scExtractAllFileFolder,   Unzip,  0,     2,   None,  true,   true,   false,  false },
};
// clang-format on

} // namespace

TCmdPresets CommandPresets(uint8_t code, size_t itemCount, bool singleItemIsFolder)
{
    TCmdPresets p;
    const auto row = std::find_if(
        std::begin(PresetRows), std::end(PresetRows), [code](const TPresetRow& r) { return r.Code == code; });
    if (row == std::end(PresetRows))
        return p; // no runner: nothing to preset
    p.Runner = row->Runner;
    p.SectionName = row->Runner == TCmdRunner::Compress ? "DllZipOptions" : "DllUnZipOptions";
    p.ShowDialogFirst = row->DialogFirst;
    p.TargetOption = row->Target;
    p.SourceListOption = row->SourceList;
    p.ProcessMod = row->ProcessMod;
    p.IncludeAllSubFolders = row->AllSubFolders;
    p.MakeDirByFileName = row->DirByFileName;
    if (row->InTempFolder)
        p.TargetPath = TempFolder();
    if (itemCount == 1) {
        p.SourceListOption = singleItemIsFolder ? 4 : 3;
        if (singleItemIsFolder && p.Runner == TCmdRunner::Compress)
            p.TargetOption = 4;
    }
    return p;
}

TCmdPresets CommandPresets(uint8_t code, const std::vector<std::string>& items)
{
    bool folder = false;
    if (items.size() == 1) {
        std::error_code ec;
        folder = std::filesystem::is_directory(items[0], ec);
    }
    return CommandPresets(code, items.size(), folder);
}
