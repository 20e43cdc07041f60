// Replacing a whole file so that readers see either the old or the new contents, never
// a torn mix: the data goes to a file beside the target, is flushed, then renamed over it.
#pragma once

#include <string>
#include <string_view>

// Writes data to path atomically. An existing file keeps its permission bits; a symlink
// is followed so that the link itself stays in place. Returns false (and leaves the old
// file untouched) when anything fails; errno then tells why.
bool AtomicWriteFile(const std::string& path, std::string_view data);

// Reads a whole file into out. Returns false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);
