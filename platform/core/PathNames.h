// The parts of a '/'-separated path name. Pure text: nothing is looked up on disk.
#pragma once

#include <string>
#include <string_view>

// The last component: "a/b/c.txt" -> "c.txt", "a/b/" -> "", "c.txt" -> "c.txt".
std::string PathLastPart(std::string_view path);
// Everything up to and including the last '/': "a/b/c.txt" -> "a/b/"; none when path has
// no '/' ("./" for callers that want the current folder then).
std::string PathFolderPart(std::string_view path, std::string_view none = {});
// The folder holding the last component, without a trailing '/': "a/b/c.txt" -> "a/b",
// "/c" -> "/"; none when path has no '/'.
std::string PathParentFolder(std::string_view path, std::string_view none = {});
