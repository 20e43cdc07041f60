// tarnwell-shell-register: puts the Tarnwell menus into the file managers' context menus for
// one program file (Tarnwell runs it at every start), or takes them away again.
#include "TarnwellVersion.h"
#include "shell/ShellRegister.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kUsageError = 2;

void PrintUsage(std::FILE* to)
{
    std::fprintf(to,
        "Usage: tarnwell-shell-register PROGRAM\n"
        "       tarnwell-shell-register --remove [PROGRAM]\n"
        "\n"
        "Writes the Tarnwell context-menu entries of Dolphin, Nautilus, Nemo and Thunar for\n"
        "the current user, in the language Tarnwell is set to; each entry starts PROGRAM (the\n"
        "full path of tarnwell) with its command switch, -files and the selected items.\n"
        "--remove takes away exactly what was written. Nothing changes when the entries are\n"
        "already in place.\n");
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

int Report(const std::vector<std::string>& problems)
{
    for (const std::string& problem : problems)
        std::fprintf(stderr, "tarnwell-shell-register: %s\n", problem.c_str());
    return problems.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        PrintUsage(stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("tarnwell-shell-register %s\n", TarnwellVersion);
        return 0;
    }
    if (!args.empty() && args[0] == "--remove" && args.size() <= 2)
        return Report(RemoveShellMenus());
    if (args.size() != 1 || args[0].starts_with("-")) {
        PrintUsage(stderr);
        return kUsageError;
    }
    const std::string program(args[0]);
    // The entries start this file: it must be the program itself, not a name to look up.
    if (program.empty() || program[0] != '/' || !IsExecutableFile(program)) {
        std::fprintf(stderr, "tarnwell-shell-register: %s: not the full path of an executable program\n",
            program.c_str());
        return kUsageError;
    }
    return Report(RegisterShellMenus(program));
}
