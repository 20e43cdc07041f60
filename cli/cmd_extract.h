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
    int threads = 0; // worker threads decoding ahead; 0: one per core
    std::vector<std::string> patterns; // none: every entry
};

// Help of --threads for extract and test.
extern const char* const kReadThreadsHelp;

// Runs the extraction (or the test) and returns twzip's exit code.
int RunExtraction(const TExtractOptions& options);
