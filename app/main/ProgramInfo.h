// "tarnwell --help" and "tarnwell --version": answered on standard output before anything
// else starts (no window, no settings written, no display needed).
#pragma once

#include <optional>

// When the arguments are exactly one "--help" or "--version", prints the usage or the version
// and returns the exit status; otherwise returns nothing and the program starts as usual.
std::optional<int> AnswerInfoOption(int argc, const char* const* argv);
