// The temporary folder and unique temporary names in it.
#pragma once

#include <string>

// $TMPDIR when set and not empty, otherwise /tmp, with a trailing "/".
std::string TempFolder();
// Creates a new empty file named tw + six random characters in folder (TempFolder() when
// empty) and returns its path; empty when it could not be created. The caller owns and
// removes the file.
std::string UniqueTempName(const std::string& folder = {});
// Creates a new folder (mode 0700) named tw + six random characters in folder
// (TempFolder() when empty); empty on failure.
std::string UniqueTempFolder(const std::string& folder = {});

// A folder only this user can enter (mode 0700), made once per process by mkdtemp as
// "tarnwell-XXXXXX" in $XDG_RUNTIME_DIR when that is an absolute path, else in TempFolder(),
// with a trailing "/". Other local users can neither read what lies in it nor plant names or
// links there. Empty when it cannot be made. Thread-safe.
std::string PrivateTempFolder();
// Deletes the folder PrivateTempFolder() made, with everything in it; the next call makes a
// new one.
void RemovePrivateTempFolder();

// Deletes path and, when it is a folder, everything in it, without following symbolic links
// (a link is removed, never what it points to) and without changing the current folder.
// Folders lacking the owner's permissions get them first. True when path is gone afterwards.
bool DeleteFolderTree(const std::string& path);
