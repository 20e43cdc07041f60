// twzip test: decodes every entry of an archive and checks CRC and authentication codes
// without writing anything.
#include "cli/cmd_extract.h"
#include "cli/common.h"

namespace {

int RunTest(const TArgs& args)
{
    TParsedArgs p = ParseArgs(args, { "--recover" }, { "-p" });
    if (p.operands.size() != 1)
        throw EUsageError(p.operands.empty() ? "test: no ARCHIVE given" : "test: only one ARCHIVE at a time");
    TExtractOptions o;
    o.archive = p.operands[0];
    o.testOnly = true;
    for (const auto& [name, value] : p.options) {
        if (name == "-p") {
            o.hasPassword = true;
            o.password = value;
        } else if (name == "--recover") {
            o.recover = true;
        }
    }
    return RunExtraction(o);
}

const TCommandRegistrar registrar({
    "test",
    20,
    "test [-p PASSWORD] [--recover] ARCHIVE",
    "      Decodes every entry of ARCHIVE and checks its CRC-32 (and the authentication\n"
    "      code of AES entries) without writing anything.\n"
    "      -p PASSWORD password of encrypted entries (without it: asked on a terminal,\n"
    "                  otherwise encrypted entries are skipped)\n"
    "      --recover   read an archive without end record by scanning its local headers\n",
    RunTest,
});

} // namespace
