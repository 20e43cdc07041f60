// The per-user XDG base folders that the desktop services write into.
#pragma once

#include <string>
#include <vector>

// $XDG_DATA_HOME, or ~/.local/share when it is unset, empty or relative; trailing "/".
std::string XdgDataHome();
// $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or relative; trailing "/".
std::string XdgConfigHome();
// The folders of $XDG_DATA_DIRS (default /usr/local/share/ and /usr/share/), absolute ones
// only, each with a trailing "/".
std::vector<std::string> XdgDataDirs();
