// The engine's folder walker: yields the files (and, when recursing, the folders) under a
// start folder one at a time, depth first, keeping one open directory per level.
#pragma once

#include "platform/core/FileAttributes.h" // fa* bits

#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

// One item found in a folder.
struct TFindRecord {
    std::string Name; // without folder
    int64_t Size = 0; // 0 for folders
    time_t Time = 0; // last modification
    uint32_t Attr = 0; // fa* bits
    bool IsDirectory = false;
    bool IsLink = false; // a symbolic link (a kept link is no directory, whatever it names)
};

// One level of a walk: an open directory and the mask its items are matched with.
class TSearchData {
public:
    // folder ends with "/" (or is empty for the current folder).
    TSearchData(std::string folder, std::string mask, uint32_t attrFilter, bool keepLinks = false);
    ~TSearchData();
    TSearchData(const TSearchData&) = delete;
    TSearchData& operator=(const TSearchData&) = delete;

    // Moves to the next item (not "." or "..") that passes the attribute filter: an item
    // is kept only when its hidden, system, volume and directory bits are all in the filter.
    // False when the folder is used up (or could not be opened); the directory is closed then.
    bool FindNext();

    const std::string Folder;
    const std::string Mask;
    TFindRecord Rec;
    bool FindOpen() const { return FDir != nullptr; }
    // A folder reached through a symbolic link: listed, never walked into.
    bool RecIsLink = false;

private:
    void Close();
    DIR* FDir = nullptr;
    uint32_t FAttrFilter;
    bool FKeepLinks;
};

// Walks startPath. Wildcards in startPath ("/data/*/logs*/") turn each component from the
// first wildcard on into a pattern for the subfolders of one level; files are taken only
// below the last pattern. Items are matched with fileMask (IsWildcardMatch; a name without
// a "." is also tried with one appended, so "*.*" finds it). Folders come back with a
// trailing "/" before their contents, and only when recursing. Symbolic links to folders
// are returned as folders but not entered, and FIFOs, sockets and devices are skipped.
// The walk goes at most MaxLevels folders deep (deeper folders are returned but not entered).
// With keepLinks every symbolic link, dangling or not, comes back as a file of its own
// (IsLink set, Size the length of its target) and is never followed.
class TDirSearch {
public:
    static constexpr int MaxLevels = 31;

    TDirSearch(const std::string& startPath, uint32_t attrFilter, bool recurse, const std::string& fileMask,
        bool keepLinks = false);
    ~TDirSearch();
    TDirSearch(const TDirSearch&) = delete;
    TDirSearch& operator=(const TDirSearch&) = delete;

    // The next path, with rec describing it; empty when the walk is over.
    std::string NextFile(TFindRecord& rec);

private:
    void OpenLevel(const std::string& folder);

    std::vector<std::unique_ptr<TSearchData>> FLevels;
    std::vector<std::string> FDirPatterns;
    std::string FFileMask;
    uint32_t FAttrFilter;
    bool FRecurse;
    bool FKeepLinks;
};
