// Where Tarnwell keeps things: the per-user settings folder, the program's own path, and
// the data folder that holds Languages/, Tips/ and the other files shipped with it.
#pragma once

#include <string>

// $XDG_CONFIG_HOME/VLM/tarnwell/ (XDG_CONFIG_HOME unset, empty or relative: ~/.config),
// with a trailing "/". Created (mode 0700) when create is true and it does not exist yet.
// Not cached: the environment decides at every call.
std::string ConfigFolder(bool create = true);
// ConfigFolder() + "tarnwell.ini": the per-user settings file.
std::string ConfigSettingsFile(bool createFolder = true);

// The running program (/proc/self/exe) and its folder with a trailing "/".
std::string ExecutablePath();
std::string ExecutableFolder();

// The executable's folder when it holds Languages/ (a build tree or a portable copy),
// otherwise <prefix>/share/tarnwell/ where <prefix> is the parent of the executable's
// folder (its bin/). Trailing "/".
std::string DataFolder();
// Makes DataFolder() return folder (a trailing "/" is added); an empty string restores
// the rule above.
void SetDataFolderForTesting(const std::string& folder);

// Creates folder and its missing parents with the given mode. True when it exists after.
bool ForceDirectories(const std::string& folder, unsigned mode = 0777);
// folder with exactly one trailing "/" (empty stays empty).
std::string IncludeTrailingSlash(const std::string& folder);
