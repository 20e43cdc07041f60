/*
 * Creates temporary files and folders with mkstemp and mkdtemp, keeps one private folder per
 * process, and deletes folder trees. The private folder's path lives in gPrivateFolder under
 * gPrivateLock, so PrivateTempFolder and RemovePrivateTempFolder may be called from any thread.
 * DeleteFolderTree opens the parent folder and hands it to RemoveEntryAt, which walks the tree
 * through descriptors relative to each parent, never through a symbolic link and never by changing
 * the current folder.
 */
#include "platform/core/TempFiles.h"

#include "platform/core/AppFolders.h"
#include "platform/core/PathNames.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// mkstemp and mkdtemp replace the six X characters. An empty folder falls back to TempFolder(),
// which already ends in "/".
std::string Template(const std::string& folder)
{
    std::string base = folder.empty() ? TempFolder() : IncludeTrailingSlash(folder);
    return base + "twXXXXXX";
}

std::mutex gPrivateLock;
std::string gPrivateFolder; // guarded by gPrivateLock

// Removes name in the folder open as dirFd, recursing into a folder without following links.
bool RemoveEntryAt(int dirFd, const char* name)
{
    // With flag 0, unlinkat removes files and symbolic links themselves, and a folder fails with
    // EISDIR or EPERM. Only those two errors lead on to the recursive path. ENOENT counts as
    // success because the entry is gone either way.
    if (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    // If name has been swapped for a link, O_NOFOLLOW makes this open fail, so the walk never
    // leaves the tree.
    int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        // A folder without read or search permission for its owner: give them back.
        struct stat st { };
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            ::fchmodat(dirFd, name, (st.st_mode & 07777) | S_IRWXU, 0);
        fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0)
        return false;
    struct stat st { };
    // Listing and unlinking the entries needs owner read, write and search permission, so a mode
    // of 0500 becomes 0700.
    if (::fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // Failures of single children are not checked here. A child that remains makes the final
    // AT_REMOVEDIR fail, and that result is what the caller gets.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string item = entry->d_name;
        if (item != "." && item != "..")
            RemoveEntryAt(::dirfd(dir), entry->d_name);
    }
    ::closedir(dir);
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

} // namespace

std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return IncludeTrailingSlash(tmp && *tmp ? tmp : "/tmp");
}

std::string UniqueTempName(const std::string& folder)
{
    std::string name = Template(folder);
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return name;
}

std::string UniqueTempFolder(const std::string& folder)
{
    std::string name = Template(folder);
    return ::mkdtemp(name.data()) ? name : std::string();
}

std::string PrivateTempFolder()
{
    std::lock_guard<std::mutex> lock(gPrivateLock);
    struct stat st { };
    // The cached folder is reused only while lstat still finds a folder there, so a link or a
    // deleted folder leads to a new mkdtemp.
    if (!gPrivateFolder.empty() && ::lstat(gPrivateFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return gPrivateFolder;
    gPrivateFolder.clear();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    for (const std::string& base :
        { std::string(runtime && runtime[0] == '/' ? runtime : ""), TempFolder() }) {
        if (base.empty())
            continue;
        std::string name = IncludeTrailingSlash(base) + "tarnwell-XXXXXX";
        if (::mkdtemp(name.data())) {
            // If both bases fail, gPrivateFolder stays empty and the next call tries again.
            gPrivateFolder = name + "/";
            break;
        }
    }
    return gPrivateFolder;
}

void RemovePrivateTempFolder()
{
    std::lock_guard<std::mutex> lock(gPrivateLock);
    if (!gPrivateFolder.empty())
        DeleteFolderTree(gPrivateFolder);
    gPrivateFolder.clear();
}

bool DeleteFolderTree(const std::string& path)
{
    std::string target = path;
    // Stripping trailing slashes makes the last part name the entry itself, so a link given as
    // "link/" is removed rather than followed. "/" is refused.
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    if (target.empty() || target == "/")
        return false;
    const std::string parent = PathParentFolder(target, ".");
    const std::string name = PathLastPart(target);
    if (name == "." || name == "..")
        return false;
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A parent that does not exist means path is already gone.
    if (parentFd < 0)
        return errno == ENOENT;
    const bool gone = RemoveEntryAt(parentFd, name.c_str());
    ::close(parentFd);
    return gone;
}
