// The writer's naming and filtering rules: how a file's path becomes the folder stored in
// an archive, how exclude and no-compress pattern lists match, and the attribute mask.
// Pure functions over strings, so that gathering and updating agree on every name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TZipHeaderInfo;

// True when one line of list matches candidate: both are compared lower-cased; a line that
// holds "/" is matched against the whole candidate, any other line against its last
// component only. Lines are tried in order; empty lines never match.
bool MatchesPatternList(const std::vector<std::string>& list, const std::string& candidate);

// An absolute form of path without "." and ".." components or doubled "/": a relative path
// is taken from base (the current folder when base is empty). A trailing "/" is kept. ".."
// above the root stays at the root, so the result never climbs out of it.
std::string NormalizePath(const std::string& path, const std::string& base = {});

// Options that decide the stored folder of a file.
struct TStoredNameRule {
    bool StorePaths = false;
    bool RelativePaths = false;
    bool StoreVolumes = false;
    // Prefixes removed from the folder under RelativePaths; the first one that is a prefix
    // (compared case-sensitively, as host paths are) wins.
    std::vector<std::string> RelativePathList;
};

// The stored folder ("" or ending in "/") of the file or folder at fullPath (absolute; a
// folder ends in "/"). Without StorePaths it is empty. With it: the path's folder, less the
// first matching RelativePathList prefix under RelativePaths, less the leading "/" unless
// StoreVolumes. A relative remainder never starts with "/".
std::string StoredFolderFor(const std::string& fullPath, const TStoredNameRule& rule);

// Folder plus name as the entry for fullPath is stored ("a/b.txt"; a folder entry "a/b/").
std::string StoredNameFor(const std::string& fullPath, const TStoredNameRule& rule);

// The fields of a new entry that Linux tools read: version made by with host byte 3,
// st_mode in the high 16 bits of the external attributes beside the DOS bits in the low
// byte, and the name form. With utf8Names a plain-ASCII name is stored as it is and any
// other as UTF-8 with flag bit 11; without, the header's OemConvert decides. The host byte
// stays 3 either way, since it says how the attributes are to be read.
void SetUnixEntryFields(TZipHeaderInfo& h, uint32_t mode, uint32_t dosAttributes, bool utf8Names);

// The writer settings of the program's own writers, from section "Default" of the settings
// file: "WriteOemNames" (names with an OEM form stored as OEM) and "FollowLinks" (store what
// a link points at). Both 0 by default.
struct TWriterSettings {
    bool WriteOemNames = false;
    bool FollowLinks = false;
};
TWriterSettings ReadWriterSettings();
