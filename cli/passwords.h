// Where twzip's commands take a password from: -p PASSWORD (visible to every user in the
// process list), -e/--encrypt (asked without echo on a terminal; twice for a new password),
// --password-file FILE (its first line), or, when none of these is given, the environment
// variable TWZIP_PASSWORD.
#pragma once

#include "cli/common.h"

#include <string>
#include <vector>

// The options to hand to ParseArgs: flags and options with a value.
const std::vector<std::string>& PasswordFlags();
const std::vector<std::string>& PasswordValuedOptions();

struct TPassword {
    bool given = false;
    std::string text;
};

// The password the parsed options name. newPassword: it will encrypt (asked twice). Throws
// EUsageError when two of the options are given, the file cannot be read, there is no
// terminal to ask on, or the two answers differ.
TPassword PasswordFromOptions(const TParsedArgs& p, bool newPassword);

// The help lines of the password options, indented like every command's help.
extern const char* const kPasswordHelp;
