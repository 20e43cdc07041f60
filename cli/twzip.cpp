// twzip: the command-line front end over Tarnwell's ZIP engine. This unit dispatches to the
// commands (one unit each, registered with TCommandRegistrar) and prints the help.
#include "cli/common.h"

#include <cstring>
#include <exception>
#include <iostream>

namespace {

// With only set, prints just the entry of the command of that name (none when no command has it)
// and the shared lines; without it, the general usage heading comes first.
void PrintHelp(std::ostream& out, const char* only = nullptr)
{
    if (!only) {
        out << "Usage: twzip COMMAND [OPTIONS] ARCHIVE [...]\n"
               "\n"
               "Tarnwell's ZIP tool. Commands:\n";
    }
    for (const TCommand& c : Commands()) {
        if (only && std::strcmp(c.name, only) != 0)
            continue;
        out << "\n  twzip " << c.synopsis << "\n" << c.help;
    }
    out << "\n"
           "  -h, --help   show this help (after a command: that command's help)\n"
           "\n"
           "Exit codes: 0 success; 1 some entries were skipped or failed (CRC, password, not\n"
           "overwritten); 2 the archive cannot be read or written (not a ZIP, damaged, no room);\n"
           "3 usage error. Errors are single lines on standard error starting with \"twzip: \".\n";
}

bool IsHelp(const std::string& a)
{
    // "help" as the first word acts like the option, so "twzip help add" prints add's help.
    return a == "-h" || a == "--help" || a == "help";
}

} // namespace

int main(int argc, char** argv)
{
    TArgs args(argv + 1, argv + argc);
    try {
        if (args.empty())
            throw EUsageError("no command given");
        if (IsHelp(args[0])) {
            // An unknown name after help prints no command entry, only the shared -h and exit-code
            // lines.
            PrintHelp(std::cout, args.size() > 1 ? args[1].c_str() : nullptr);
            return exitOk;
        }
        for (const TCommand& c : Commands()) {
            if (args[0] != c.name)
                continue;
            // EHelpRequested from the command's ParseArgs is caught here, where the command is
            // known, so only that command's help is shown.
            try {
                return c.run(TArgs(args.begin() + 1, args.end()));
            } catch (const EHelpRequested&) {
                PrintHelp(std::cout, c.name);
                return exitOk;
            }
        }
        throw EUsageError("unknown command " + args[0]);
    } catch (const EUsageError& e) {
        PrintNote(e.what());
        std::cerr << "Try 'twzip --help' for more information." << std::endl;
        return exitUsage;
    } catch (const std::exception& e) {
        PrintNote(e.what());
        return exitArchive;
    }
}
