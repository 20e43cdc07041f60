/*
 * Implements the window's two text helpers without touching any widget. ShortenPathToWidth splits
 * off a drive prefix, folder part and name, then drops leading folders with CutFirstFolder until a
 * caller-supplied width measure says the text fits. FormatGroupedSize inserts thousands
 * separators.
 */
#include "batch/RunnerView.h"

#include "platform/core/PathNames.h"

namespace {

// Drops the first folder of a folder part: "/a/b/" -> "/.../b/", "/.../b/" -> "/.../",
// ".../" -> "". A leading "/" stays.
std::string CutFirstFolder(std::string dir)
{
    // A bare root has no folder left to cut, so it vanishes.
    if (dir == "/")
        return {};
    const bool root = !dir.empty() && dir[0] == '/';
    if (root)
        dir.erase(0, 1);
    // An earlier ".../" marker is removed before the next folder goes, so markers never stack. For
    // example, "/.../b/c/" becomes "b/c/" and then "/.../c/".
    if (!dir.empty() && dir[0] == '.')
        dir.erase(0, std::min<size_t>(4, dir.size()));
    const size_t slash = dir.find('/');
    dir = slash == std::string::npos ? std::string() : ".../" + dir.substr(slash + 1);
    return root ? "/" + dir : dir;
}

} // namespace

std::string ShortenPathToWidth(
    const std::string& path, int maxWidth, const std::function<int(const std::string&)>& textWidth)
{
    std::string drive;
    std::string dir;
    std::string name = path;
    // A two-character "X:" prefix is kept apart and is dropped only once the folders are used up.
    if (path.size() >= 2 && path[1] == ':') {
        drive = path.substr(0, 2);
        name = path.substr(2);
    }
    dir = PathFolderPart(name);
    name = PathLastPart(name);
    std::string result = drive + dir + name;
    // The loop also stops when nothing but the name is left, which is then returned even if it is
    // still too wide.
    while ((!dir.empty() || !drive.empty()) && textWidth(result) > maxWidth) {
        // This steps straight from "/.../" to ".../". CutFirstFolder would give "/" here instead.
        if (dir == "/.../") {
            drive.clear();
            dir = ".../";
        } else if (dir.empty()) {
            drive.clear();
        } else {
            dir = CutFirstFolder(dir);
        }
        result = drive + dir + name;
    }
    return result;
}

std::string FormatGroupedSize(int64_t size)
{
    if (size < 1)
        return "0";
    std::string digits = std::to_string(size);
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // A comma goes before each digit whose count of remaining digits is a multiple of 3. For
        // 1234567 (n=7), that happens at i=1 (6 left) and i=4 (3 left), giving "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}
