// What a path names on disk, with symbolic links followed; a path that cannot be looked up
// (missing, empty, no permission) is neither kind.
#pragma once

#include <string>

bool IsExistingFolder(const std::string& path);
bool IsExistingRegularFile(const std::string& path);
