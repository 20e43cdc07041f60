// The per-user XDG base folders that the desktop services write into.
#pragma once

#include <string>

// $XDG_DATA_HOME, or ~/.local/share when it is unset, empty or relative; trailing "/".
std::string XdgDataHome();
// $XDG_CONFIG_HOME, or ~/.config when it is unset, empty or relative; trailing "/".
std::string XdgConfigHome();
