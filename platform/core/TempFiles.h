// The temporary folder and unique temporary names in it.
#pragma once

#include <string>

// $TMPDIR when set and not empty, otherwise /tmp, with a trailing "/".
std::string TempFolder();
// Creates a new empty file named tw + six random characters in folder (TempFolder() when
// empty) and returns its path; empty when it could not be created. The caller owns and
// removes the file.
std::string UniqueTempName(const std::string& folder = {});
// Creates a new folder (mode 0700) named tw + six random characters in folder
// (TempFolder() when empty); empty on failure.
std::string UniqueTempFolder(const std::string& folder = {});
