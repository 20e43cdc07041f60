// The one message for an archive that cannot be read: it names the file and says why (not a
// ZIP file, truncated, damaged directory, or the system's cause), in the current
// language, with a hint where recovery can still read the entries.
#pragma once

#include <exception>
#include <string>

// failure is what reading archive's directory raised (the reader set to take a file without
// an end record for no archive, izAssumeNotAZip). Lines are joined by "\n".
std::string UnreadableArchiveMessage(const std::string& archive, const std::exception& failure);
