// The runners' folder search (the files and/or folders of a folder that match a mask,
// optionally with the same search repeated in every subfolder) and their item paths.
#pragma once

#include <string>
#include <vector>

enum TFolderSearchKind { fskFiles = 0, fskFilesAndFolders = 1, fskFolders = 2 };

// Nothing for a blank folder. Otherwise, in this order: the start folder itself (unchanged)
// when kind includes folders and includeStartFolder is set; the folder's own items that
// match mask (IsWildcardMatch, ignoring case) as folder + "/" + name, in alphabetical order;
// then, when recurse is set, the results of the same search in each subfolder. Folders are
// listed without a trailing "/", each exactly once. A files-only search sees hidden files
// and walks into hidden folders; a search that includes folders neither lists hidden
// folders nor looks inside them. Folders reached through symbolic links are listed but not
// walked into, so a link loop cannot hold the search. PumpMessages runs between items when
// pumpMessages is set.
std::vector<std::string> FolderSearch(const std::string& folder, const std::string& mask,
    TFolderSearchKind kind, bool includeStartFolder, bool pumpMessages, bool recurse);

// Items as a shell gave them, made absolute against the current folder ("a.txt",
// "../x/"), without a trailing "/" (the root "/" stays); empty items are dropped. Links are
// not resolved.
std::vector<std::string> AbsoluteItemPaths(const std::vector<std::string>& items);
