// twzip test: decodes every entry of an archive and checks CRC and authentication codes
// without writing anything.
#include "cli/cmd_extract.h"
#include "cli/common.h"
#include "cli/passwords.h"

#include <string>
#include <vector>

namespace {

// Gathers the test options into a TExtractOptions with testOnly set and leaves all decoding and
// checking to RunExtraction, the same path extract takes.
int RunTest(const TArgs& args)
{
    std::vector<std::string> flags = { "--recover" };
    // The password flags and valued options are appended, so ParseArgs accepts them here and
    // reports anything else as an unknown option.
    flags.insert(flags.end(), PasswordFlags().begin(), PasswordFlags().end());
    std::vector<std::string> valued = { kThreadsOption };
    valued.insert(valued.end(), PasswordValuedOptions().begin(), PasswordValuedOptions().end());
    TParsedArgs p = ParseArgs(args, flags, valued);
    if (p.operands.size() != 1)
        throw EUsageError(p.operands.empty() ? "test: no ARCHIVE given" : "test: only one ARCHIVE at a time");
    TExtractOptions o;
    o.archive = p.operands[0];
    o.testOnly = true;
    // Stays 0 when --threads is absent, which RunExtraction takes as one worker per core.
    o.threads = ThreadsFromOptions(p, "test");
    const TPassword password = PasswordFromOptions(p, false);
    o.hasPassword = password.given;
    o.password = password.text;
    o.recover = p.Has("--recover");
    return RunExtraction(o);
}

// Built during static initialization; it must stay above registrar, which stores kHelp.c_str() and
// is initialized after it in this file.
const std::string kHelp
    = std::string("      Decodes every entry of ARCHIVE and checks its CRC-32 (and the authentication\n"
                  "      code of AES entries) without writing anything. Without a password, encrypted\n"
                  "      entries ask for one on a terminal and are skipped otherwise.\n")
    + kPasswordHelp
    + "      --recover   read an archive without end record, or whose entries overlap, from\n"
      "                  its local headers\n"
    + kReadThreadsHelp;

const TCommandRegistrar registrar({
    "test",
    20,
    "test [-p PASSWORD | -e | --password-file FILE] [--threads N] [--recover] ARCHIVE",
    kHelp.c_str(),
    RunTest,
});

} // namespace
