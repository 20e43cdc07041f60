/*
 * Cleans stored entry paths into relative paths and opens destination folders beneath a root
 * through descriptors, so entries land where their cleaned names say. SafePathComponents and
 * SafeRelativePath drop empty, ".", ".." and a leading drive component, and ExtractFolderFor joins
 * the result onto the destination. TExtractTarget::Below decides whether a path lies under FRoot.
 * Paths inside are reached component by component with openat and O_NOFOLLOW, with the last opened
 * folder cached. Paths outside are opened by name. TOutputPlace pairs a folder descriptor with a
 * last name, and stat, symlink and attribute changes go through that pair.
 */
#include "engine/vmExtractPaths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/AppFolders.h"
#include "platform/core/AsciiText.h"
#include "platform/core/FileAttributes.h"
#include "platform/core/PathNames.h"
#include "platform/core/PendingFile.h"

namespace {

// A drive prefix is two characters, an ASCII letter and a colon, such as "C:".
bool IsDrive(std::string_view c)
{
    return c.size() == 2 && c[1] == ':' && ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z'));
}

// Splits on "/" only; true when every component is a plain name.
bool PlainComponents(std::string_view rel, std::vector<std::string>& out)
{
    out.clear();
    // Looping while start <= size yields a final empty component after a trailing slash, so "a/"
    // fails, and an empty rel fails at once.
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string_view::npos)
            end = rel.size();
        std::string_view c = rel.substr(start, end - start);
        if (c.empty() || c == "." || c == "..")
            return false;
        out.emplace_back(c);
        start = end + 1;
    }
    return true;
}

// Owns one descriptor and closes it on scope exit or Reset; Release hands ownership to the caller.
class TFd {
public:
    explicit TFd(int fd = -1)
        : FFd(fd)
    {
    }
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    int Release()
    {
        int fd = FFd;
        FFd = -1;
        return fd;
    }
    void Reset(int fd)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = fd;
    }

private:
    int FFd;
};

bool HasNul(const std::string& s)
{
    // A NUL would silently cut the path at the C call, so it is refused and EINVAL left in errno
    // for the caller's report.
    if (s.find('\0') == std::string::npos)
        return false;
    errno = EINVAL;
    return true;
}

} // namespace

// ".." is dropped, not resolved, and a drive counts only as the first non-empty component:
// "C:\a/../b" gives ["a","b"], and "/C:/x" gives ["x"].
std::vector<std::string> SafePathComponents(std::string_view stored)
{
    std::vector<std::string> parts;
    size_t start = 0;
    bool first = true;
    while (start <= stored.size()) {
        size_t end = stored.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = stored.size();
        std::string_view c = stored.substr(start, end - start);
        if (!(c.empty() || c == "." || c == ".." || (first && IsDrive(c))))
            parts.emplace_back(c);
        if (!c.empty())
            first = false;
        start = end + 1;
    }
    return parts;
}

std::string SafeRelativePath(std::string_view stored)
{
    std::string out;
    for (const std::string& c : SafePathComponents(stored)) {
        if (!out.empty())
            out += '/';
        out += c;
    }
    return out;
}

std::string ExtractFolderFor(const std::string& destDir, const std::string& directory, bool recreateDirs,
    const std::vector<std::string>& relativePathList)
{
    // base ends with "/" unless destDir is empty, so names can be appended directly.
    const std::string base = destDir.empty() || destDir.back() == '/' ? destDir : destDir + "/";
    if (!recreateDirs || directory.empty())
        return base;
    std::string d = directory;
    // Only the first matching prefix, compared ignoring case, is removed; the rest is cleaned
    // afterwards, so what remains cannot climb out.
    for (const std::string& prefix : relativePathList) {
        if (!prefix.empty() && StartsWithIgnoreCase(d, prefix)) {
            d.erase(0, prefix.size());
            break;
        }
    }
    const std::string rel = SafeRelativePath(d);
    return rel.empty() ? base : base + rel + "/";
}

bool TExtractTarget::Below(const std::string& path, std::string& rel) const
{
    if (HasNul(path))
        return false;
    std::string rest;
    // With no root, only relative paths count as below; OpenFolderBelow then starts from ".".
    if (FRoot.empty()) {
        if (path.empty() || path[0] == '/')
            return false;
        rest = path;
    } else {
        if (path == FRoot) {
            rel.clear();
            return true;
        }
        // The slash keeps root "/x/a" from matching "/x/ab".
        const std::string prefix = FRoot.back() == '/' ? FRoot : FRoot + "/";
        if (path.compare(0, prefix.size(), prefix) != 0)
            return false;
        rest = path.substr(prefix.size());
    }
    // Trailing slashes are trimmed first, otherwise PlainComponents would reject "root/a/" for its
    // empty last component.
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    if (rest.empty()) {
        rel.clear();
        return true;
    }
    std::vector<std::string> parts;
    if (!PlainComponents(rest, parts))
        return false;
    rel = rest;
    return true;
}

int TExtractTarget::OpenFolderBelow(const std::string& rel, bool create) const
{
    // The root itself is opened by name; only the components below it use O_NOFOLLOW, so a link
    // inside the tree makes the open fail instead of redirecting it.
    TFd dir(::open(FRoot.empty() ? "." : FRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0)
        return -1;
    if (rel.empty())
        return dir.Release();
    std::vector<std::string> parts;
    if (!PlainComponents(rel, parts)) {
        errno = EINVAL;
        return -1;
    }
    for (const std::string& c : parts) {
        int next = ::openat(dir.Get(), c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // EEXIST is accepted when the folder appeared between openat and mkdirat; the reopen still
        // refuses a link at that name.
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(dir.Get(), c.c_str(), 0777) != 0 && errno != EEXIST)
                return -1;
            next = ::openat(dir.Get(), c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0)
            return -1;
        // Reset closes the parent as the child replaces it, so at most two descriptors are open
        // during the walk.
        dir.Reset(next);
    }
    return dir.Release();
}

TFolderHandle::~TFolderHandle()
{
    if (Fd >= 0)
        ::close(Fd);
}

std::shared_ptr<const TFolderHandle> TExtractTarget::OpenFolderCached(
    const std::string& rel, bool create) const
{
    // A single folder is cached, keyed on its relative path; alternating between two folders
    // reopens each time.
    if (FCached && rel == FCachedRel)
        return FCached;
    const int fd = OpenFolderBelow(rel, create);
    if (fd < 0)
        return nullptr;
    // Places still open in the folder cached before keep its descriptor until they close.
    FCached = std::make_shared<const TFolderHandle>(fd);
    FCachedRel = rel;
    return FCached;
}

bool TExtractTarget::ForceFolder(const std::string& path) const
{
    if (HasNul(path))
        return false;
    std::string rel;
    if (Below(path, rel)) {
        return OpenFolderCached(rel, true) != nullptr;
    }
    // A path outside the root is created by name.
    return ForceDirectories(path);
}

bool TExtractTarget::OpenPlace(const std::string& path, TOutputPlace& place) const
{
    // The place is emptied first, so on any failure it holds no descriptor.
    place.Close();
    if (HasNul(path))
        return false;
    std::string rel;
    std::string folder;
    if (Below(path, rel)) {
        if (rel.empty()) {
            errno = EISDIR;
            return false;
        }
        folder = PathParentFolder(rel);
        place.FName = PathLastPart(rel);
        place.FShared = OpenFolderCached(folder, false);
        // A shared handle is not closed by Close; the place only borrows its descriptor.
        place.FFolder = place.FShared ? place.FShared->Fd : -1;
    } else {
        // A path an event handler chose outside the target is taken as the user gave it.
        folder = PathParentFolder(path, ".");
        place.FName = PathLastPart(path);
        if (place.FName.empty() || place.FName == "." || place.FName == "..") {
            errno = EISDIR;
            return false;
        }
        // This descriptor belongs to the place alone and is closed by Close.
        place.FFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return place.FFolder >= 0;
}

bool TExtractTarget::Stat(const std::string& path, struct stat& st) const
{
    TOutputPlace place;
    return OpenPlace(path, place) && place.Stat(st);
}

bool TExtractTarget::ApplyFolderAttributes(const std::string& path, uint32_t externalAttributes,
    uint16_t versionMadeBy, bool applyMode, time_t mtime) const
{
    std::string rel;
    if (HasNul(path) || !Below(path, rel) || rel.empty())
        return false;
    // Access time is left as is (UTIME_OMIT); only the modification time is set.
    const struct timespec times[2] = { { 0, UTIME_OMIT }, { mtime, 0 } };
    TFd folder(OpenFolderBelow(rel, false));
    if (folder.Get() >= 0) {
        // The time goes last: changing the mode does not touch it, but nothing may follow.
        const bool moded
            = !applyMode || ApplyEntryAttributes(folder.Get(), externalAttributes, versionMadeBy);
        return (mtime == -1 || ::futimens(folder.Get(), times) == 0) && moded;
    }
    // Only a permission refusal gets the fallback; other errors mean the folder is missing or
    // unusable.
    if (errno != EACCES)
        return false;
    // A folder its owner may not read cannot be opened; it is changed by name through the
    // folder above it, still without following a link.
    TOutputPlace place;
    struct stat st;
    if (!OpenPlace(path, place) || !place.Stat(st) || !S_ISDIR(st.st_mode))
        return false;
    if (mtime != -1)
        ::utimensat(place.Folder(), place.Name().c_str(), times, AT_SYMLINK_NOFOLLOW);
    if (!applyMode)
        return true;
    const mode_t mode = EntryPermissions(st.st_mode, externalAttributes, versionMadeBy);
    // When the mode already matches, no chmod is issued.
    return mode == (st.st_mode & 07777)
        || ::fchmodat(place.Folder(), place.Name().c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

void TOutputPlace::Close()
{
    // A descriptor owned by the shared handle stays open for other places using the same folder.
    if (FFolder >= 0 && !FShared)
        ::close(FFolder);
    FShared.reset();
    FFolder = -1;
    FName.clear();
}

bool TOutputPlace::Stat(struct stat& st) const
{
    return FFolder >= 0 && ::fstatat(FFolder, FName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TOutputPlace::Device(dev_t& dev) const
{
    // The device is stored in the shared handle after the first fstat, so later places in that
    // folder skip the call.
    if (FShared && FShared->DeviceKnown) {
        dev = FShared->Device;
        return true;
    }
    struct stat st;
    if (FFolder < 0 || ::fstat(FFolder, &st) != 0)
        return false;
    dev = st.st_dev;
    if (FShared) {
        FShared->Device = dev;
        FShared->DeviceKnown = true;
    }
    return true;
}

bool TOutputPlace::ReadOnlyFile(const struct stat* known) const
{
    struct stat st;
    if (known)
        st = *known;
    else if (!Stat(st))
        return false;
    if (!S_ISREG(st.st_mode))
        return false;
    // A regular file with no owner write bit is read-only without a system call; otherwise write
    // access is checked with the effective ids.
    return (st.st_mode & S_IWUSR) == 0 || ::faccessat(FFolder, FName.c_str(), W_OK, AT_EACCESS) != 0;
}

bool TOutputPlace::PlaceSymlink(const std::string& target, time_t mtime) const
{
    // EBADF reports a place with no folder, EINVAL a NUL in the target.
    if (FFolder < 0 || HasNul(target)) {
        errno = FFolder < 0 ? EBADF : EINVAL;
        return false;
    }
    // Made under a temporary name and renamed over the item, so that what was there stays
    // until the link replaces it.
    return ReplaceThroughTempName(FFolder, FName, [&](const std::string& temp) {
        if (::symlinkat(target.c_str(), FFolder, temp.c_str()) != 0)
            return false;
        if (mtime >= 0) {
            const struct timespec times[2] = { { 0, UTIME_OMIT }, { mtime, 0 } };
            ::utimensat(FFolder, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
        return true;
    });
}

bool TExtractTarget::LinkStaysInside(const std::string& path, const std::string& target) const
{
    std::string rel;
    if (target.empty() || target[0] == '/' || target.find('\0') != std::string::npos || !Below(path, rel)
        || rel.empty())
        return false;
    // The link's folder lies below the root without links on the way (it was reached that
    // way), so climbing from it is climbing real folders. Climbing is allowed only before
    // the first name: after a name that may itself be a link, ".." would no longer mean
    // what it says.
    long depth = 0;
    // depth counts the folders between the root and the link's folder: for rel "a/b/l" it is 2, so
    // "../../x" passes and "../../../x" fails.
    for (char c : rel)
        depth += c == '/';
    bool climbing = true;
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        std::string_view c(target.data() + start, end - start);
        if (c == "..") {
            // ".." after any name is refused, so "x/../y" fails even though it would not leave the
            // folder.
            if (!climbing || --depth < 0)
                return false;
        } else if (!c.empty() && c != ".") {
            climbing = false;
        }
        start = end + 1;
    }
    return true;
}
