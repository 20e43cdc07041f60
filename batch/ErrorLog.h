// "Error.log" beside the settings file: one line per entry the extraction runner skipped
// (wrong password, file not overwritten, file not creatable) or the compression runner passed
// over, for the user to read later.
#pragma once

#include <ctime>
#include <string>

// The settings folder plus "Error.log".
std::string ErrorLogFile();

// Appends "<date and time in the short format>     <text>" and a line break to ErrorLogFile(),
// creating the file (owner-only) when it does not exist. Line breaks inside text become
// spaces, so one call is always one line. Failures are ignored.
void AppendErrorLog(const std::string& text);

// Appends "<name>  skipped [ <why> ]" (the word in the user's language): a file or entry
// given up, and the reason.
void AppendSkippedToErrorLog(const std::string& name, const std::string& why);

// The line AppendErrorLog writes for text at time now, without the line break.
std::string ErrorLogLine(const std::string& text, std::time_t now);
