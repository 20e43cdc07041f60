#include "ProgramInfo.h"

#include "TarnwellVersion.h"
#include "batch/CommandLine.h"

#include <cstdio>
#include <string_view>

namespace {

struct TSwitchHelp {
    std::string_view Switch;
    std::string_view Text;
};

// In the order of the README's table; every row of ShellCommandTable appears once.
constexpr TSwitchHelp kSwitchHelp[] = {
    { "addto", "show the Add-to-archive dialog (all items to one archive), then pack" },
    { "addtofile", "pack all items into one archive in the folder of the first item" },
    { "addtohistory", "as -addtofile" },
    { "email", "pack all items into a temporary archive and mail it" },
    { "emailplus", "as -email" },
    { "dirtozipplus", "show the Add-to-archive dialog (each folder to its own archive)" },
    { "dirtozipbatch", "each folder and each of its subfolders to its own archive" },
    { "dirtozip", "each selected folder to its own archive" },
    { "filetozipplus", "show the Add-to-archive dialog (each file to its own archive)" },
    { "filetozipbatch", "each file, files in subfolders included, to its own archive" },
    { "filetozip", "each file to its own archive, subfolders not searched" },
    { "extractplus", "show an extract dialog first, then extract" },
    { "extracthere", "extract into the folder that holds the first item" },
    { "extractsamefolder", "extract each archive into the folder that holds it" },
    { "extracttofilefolder", "extract each archive into a new folder named after it" },
    { "extractallhere", "as -extracthere, archives in subfolders included" },
    { "extractallsamefolder", "as -extractsamefolder, archives in subfolders included" },
    { "extractallfilefolder", "as -extracttofilefolder, archives in subfolders included" },
    { "config", "do nothing" },
    { "about", "show the about box" },
};

void PrintUsage()
{
    std::printf("Usage: tarnwell [ARCHIVE.zip]\n"
                "       tarnwell -COMMAND -files ITEM...\n"
                "       tarnwell --help | --version\n"
                "\n"
                "Without a command Tarnwell opens its archive window, listing ARCHIVE.zip when one\n"
                "is named. With a command it runs that one command on the items, showing only its\n"
                "progress window, and exits. The file managers' Tarnwell menus start these commands.\n"
                "\n"
                "Commands (letter case ignored):\n");
    for (const TSwitchHelp& row : kSwitchHelp)
        std::printf("  -%-22.*s %.*s\n", static_cast<int>(row.Switch.size()), row.Switch.data(),
            static_cast<int>(row.Text.size()), row.Text.data());
    std::printf("\n"
                "  -%-22.*s ends the switches: every later argument is an item, even one that\n"
                "  %-23s begins with \"-\"\n"
                "  -%-22s a number no command uses (digits only)\n"
                "\n"
                "See also: twzip(1), tarnwell-shell-register(1).\n",
        static_cast<int>(FileListSwitch.size()), FileListSwitch.data(), "",
        (std::string(NumberSwitch) + " N").c_str());
}

} // namespace

std::optional<int> AnswerInfoOption(int argc, const char* const* argv)
{
    if (argc != 2 || !argv[1])
        return std::nullopt;
    const std::string_view option = argv[1];
    if (option == "--help")
        PrintUsage();
    else if (option == "--version")
        std::printf("tarnwell %s\n", TarnwellVersion);
    else
        return std::nullopt;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
