// Where extracted entries land: the output folder of an entry below the target folder, and
// creating folders, files and links there without ever leaving it. Stored names come from
// the archive and are not trusted: "..", ".", empty components, a leading "/" or drive
// ("C:") never reach the file system, and no symbolic link below the target is followed.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

// The components of a stored path ("/" and "\" both separate) that are safe below a
// target folder: empty, "." and ".." components and a leading drive ("X:") are dropped.
std::vector<std::string> SafePathComponents(std::string_view stored);
// SafePathComponents joined with "/" (no leading or trailing "/"; empty when none is left).
std::string SafeRelativePath(std::string_view stored);

// The folder (with a trailing "/", or empty for the current folder) an entry with stored
// folder directory is written to. The first item of relativePathList that is a
// case-insensitive prefix of directory is removed from it first; without recreateDirs, or
// with an empty directory, it is destDir itself.
std::string ExtractFolderFor(const std::string& destDir, const std::string& directory, bool recreateDirs,
    const std::vector<std::string>& relativePathList);

// The folder everything of one extraction is written below: destDir, or the current folder
// when it is empty. Paths below it are opened component by component, refusing symbolic
// links, so that neither a stored name nor a link made by an earlier entry leads outside.
// Paths outside it (an event handler may choose one) are used as given, except that a
// symbolic link is never opened as the file itself.
class TExtractTarget {
public:
    explicit TExtractTarget(std::string root)
        : FRoot(std::move(root))
    {
    }
    const std::string& Root() const { return FRoot; }

    // True with rel (no leading "/", no "." or ".." components) when path lies below the
    // root. The root itself gives true with an empty rel.
    bool Below(const std::string& path, std::string& rel) const;

    // Creates the folder path and its missing parents. False (errno set) when that fails or
    // would pass through a symbolic link below the root.
    bool ForceFolder(const std::string& path) const;
    // Creates or truncates the file path for writing (mode 0666 less umask). -1 with errno
    // on failure; a symbolic link at path or on the way below the root fails with ELOOP.
    int CreateFile(const std::string& path) const;
    // Creates the symbolic link path -> target. False with errno on failure.
    bool CreateSymlink(const std::string& path, const std::string& target) const;
    // lstat of path; below the root the folders on the way are not followed.
    bool Stat(const std::string& path, struct stat& st) const;
    // Removes the file or link path (never a folder); below the root as Stat reaches it.
    bool Remove(const std::string& path) const;
    // Gives the owner write permission on the file path again (clears read-only).
    bool AddOwnerWrite(const std::string& path) const;
    // True when a link stored at path with this target, resolved inside the root, stays
    // inside it (relative target, never climbing above the root).
    bool LinkStaysInside(const std::string& path, const std::string& target) const;

private:
    // Opens the folder rel below the root (creating missing components when create is
    // true), each component without following links. -1 with errno on failure.
    int OpenFolderBelow(const std::string& rel, bool create) const;
    // For a path below the root: the folder holding it (opened as OpenFolderBelow does) and
    // its last component. -1 (errno set) on failure, -2 when path is not below the root.
    int OpenParent(const std::string& path, std::string& name) const;
    std::string FRoot;
};
