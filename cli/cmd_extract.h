// What twzip test and twzip extract share: one pass of the engine's extraction over an
// archive, with passwords, overwrite questions, progress and one error line per failure.
#pragma once

#include <string>
#include <vector>

struct TExtractOptions {
    std::string archive;
    bool testOnly = false;
    bool hasPassword = false;
    std::string password;
    std::string destDir; // empty: the current folder
    enum { AskOnTerminal, Overwrite, NeverOverwrite } overwrite = AskOnTerminal;
    bool junkPaths = false;
    bool recover = false;
    std::vector<std::string> patterns; // none: every entry
};

// Runs the extraction (or the test) and returns twzip's exit code.
int RunExtraction(const TExtractOptions& options);
