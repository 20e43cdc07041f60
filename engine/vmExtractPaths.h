// Where extracted entries land: the output folder of an entry below the target folder, and
// creating folders, files and links there without ever leaving it. Stored names come from
// the archive and are not trusted: "..", ".", empty components, a leading "/" or drive
// ("C:") never reach the file system, and no symbolic link below the target is followed.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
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

// An open folder descriptor shared by the places in it; closed with the last of them.
struct TFolderHandle {
    explicit TFolderHandle(int fd)
        : Fd(fd)
    {
    }
    ~TFolderHandle();
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;
    const int Fd;
    // The folder's file system, asked once.
    mutable dev_t Device = 0;
    mutable bool DeviceKnown = false;
};

// A folder opened without following links, and the name of one item in it: where one
// output of extraction goes. Every call on the item goes through the folder's descriptor,
// which stays open as long as the place does.
class TOutputPlace {
public:
    TOutputPlace() = default;
    ~TOutputPlace() { Close(); }
    TOutputPlace(const TOutputPlace&) = delete;
    TOutputPlace& operator=(const TOutputPlace&) = delete;

    int Folder() const { return FFolder; }
    const std::string& Name() const { return FName; }
    // lstat of the item. False with errno when it does not exist.
    bool Stat(struct stat& st) const;
    // True when the item is a regular file the user may not write: no owner write bit (the
    // read-only attribute) or no write permission for this user. known: its lstat when the
    // caller has just made it.
    bool ReadOnlyFile(const struct stat* known = nullptr) const;
    // The file system the folder lies on. False with errno.
    bool Device(dev_t& dev) const;
    // Makes a symbolic link to target and puts it in place of the item in one step
    // (replacing a file or link, never a folder), with the modification time mtime when
    // mtime >= 0. False with errno.
    bool PlaceSymlink(const std::string& target, time_t mtime) const;
    void Close();

private:
    friend class TExtractTarget;
    int FFolder = -1;
    // The folder's descriptor when it is shared with the target's cache (not closed here).
    std::shared_ptr<const TFolderHandle> FShared;
    std::string FName;
};

// The folder everything of one extraction is written below: destDir, or the current folder
// when it is empty. Paths below it are opened component by component, refusing symbolic
// links, so that neither a stored name nor a link made by an earlier entry (or planted before)
// leads outside. Paths outside it (an event handler may choose one) are used as given,
// except that the item itself is never followed when it is a symbolic link. A path holding a
// NUL byte is refused (EINVAL): the system would see a different, shorter path.
class TExtractTarget {
public:
    explicit TExtractTarget(std::string root)
        : FRoot(std::move(root))
    {
    }
    TExtractTarget(const TExtractTarget&) = delete;
    TExtractTarget& operator=(const TExtractTarget&) = delete;
    const std::string& Root() const { return FRoot; }

    // True with rel (no leading "/", no "." or ".." components) when path lies below the
    // root. The root itself gives true with an empty rel.
    bool Below(const std::string& path, std::string& rel) const;

    // Creates the folder path and its missing parents. False (errno set) when that fails or
    // would pass through a symbolic link below the root.
    bool ForceFolder(const std::string& path) const;
    // Opens the folder holding path and names the item: below the root without following
    // any link on the way. False with errno.
    bool OpenPlace(const std::string& path, TOutputPlace& place) const;
    // lstat of path; below the root the folders on the way are not followed.
    bool Stat(const std::string& path, struct stat& st) const;
    // Applies an entry's attributes (when applyMode) and then its modification time (when
    // mtime is not -1) to the folder path below the root, reached without following links
    // (a link there is left alone). False when it cannot be reached or changed.
    bool ApplyFolderAttributes(const std::string& path, uint32_t externalAttributes, uint16_t versionMadeBy,
        bool applyMode = true, time_t mtime = -1) const;
    // True when a link stored at path with this target, resolved inside the root, stays
    // inside it (relative target, never climbing above the root).
    bool LinkStaysInside(const std::string& path, const std::string& target) const;

private:
    // Opens the folder rel below the root (creating missing components when create is
    // true), each component without following links. -1 with errno on failure.
    int OpenFolderBelow(const std::string& rel, bool create) const;
    // OpenFolderBelow, served from the folder opened last when rel names it again (entries
    // come folder by folder): one descriptor shared by every place in that folder. Null
    // with errno on failure.
    std::shared_ptr<const TFolderHandle> OpenFolderCached(const std::string& rel, bool create) const;
    std::string FRoot;
    mutable std::string FCachedRel;
    mutable std::shared_ptr<const TFolderHandle> FCached;
};
