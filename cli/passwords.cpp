/*
 * Turns the parsed password options into a TPassword. At most one of -p, --password-file and
 * -e/--encrypt may be given, and only when none of them is does the TWZIP_PASSWORD variable count.
 * A password file gives its first line; -e asks on the controlling terminal through TTerminal,
 * twice when the password will encrypt. Every failure is thrown as EUsageError, so main reports it
 * as a usage error with exit code 3.
 */
#include "cli/passwords.h"

#include "cli/terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

const char* const kPasswordHelp
    = "      -p PASSWORD password on the command line: every user of this computer can\n"
      "                  read it in the list of processes; prefer the next three\n"
      "      -e, --encrypt  ask for the password without echo on the terminal\n"
      "      --password-file FILE  the first line of FILE is the password\n"
      "                  Without any of these the variable TWZIP_PASSWORD is used when set.\n";

const std::vector<std::string>& PasswordFlags()
{
    static const std::vector<std::string> flags = { "-e", "--encrypt" };
    return flags;
}

const std::vector<std::string>& PasswordValuedOptions()
{
    static const std::vector<std::string> valued = { "-p", "--password-file" };
    return valued;
}

namespace {

std::string FirstLineOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw EUsageError("cannot read the password file " + file + ": " + std::strerror(errno));
    std::string line;
    std::getline(in, line);
    // A file saved with CRLF line ends would otherwise carry the '\r' into the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string AskOnTerminal(bool newPassword)
{
    const TTerminal terminal;
    if (!terminal.Interactive())
        throw EUsageError("-e needs a terminal to ask for the password on");
    std::string first;
    if (!terminal.Ask("twzip: password: ", first, true))
        throw EUsageError("no password given");
    if (newPassword) {
        std::string second;
        // End of input at the second question is reported as differing passwords too.
        if (!terminal.Ask("twzip: password again: ", second, true) || second != first)
            throw EUsageError("the two passwords differ");
    }
    return first;
}

} // namespace

TPassword PasswordFromOptions(const TParsedArgs& p, bool newPassword)
{
    TPassword result;
    const std::pair<std::string, std::string>* chosen = nullptr;
    // Every option is scanned rather than stopping at the first match, so two password options
    // (even -p given twice) are refused instead of one silently winning.
    for (const auto& option : p.options) {
        const std::string& name = option.first;
        if (name != "-p" && name != "--password-file" && name != "-e" && name != "--encrypt")
            continue;
        if (chosen)
            throw EUsageError("-p, -e and --password-file exclude each other");
        chosen = &option;
    }
    if (chosen) {
        result.given = true;
        // The value is taken as is, so -p "" counts as given, with empty text.
        if (chosen->first == "-p")
            result.text = chosen->second;
        else if (chosen->first == "--password-file")
            result.text = FirstLineOf(chosen->second);
        else
            result.text = AskOnTerminal(newPassword);
        return result;
    }
    // An empty TWZIP_PASSWORD is treated like an unset one: given stays false.
    const char* env = std::getenv("TWZIP_PASSWORD");
    if (env && *env) {
        result.given = true;
        result.text = env;
    }
    return result;
}
