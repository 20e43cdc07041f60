#include "engine/vmExtractPaths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/AppFolders.h"

namespace {

bool IsDrive(std::string_view c)
{
    return c.size() == 2 && c[1] == ':' && ((c[0] >= 'A' && c[0] <= 'Z') || (c[0] >= 'a' && c[0] <= 'z'));
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix)
{
    if (prefix.size() > s.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(s[i]) != LowerAscii(prefix[i]))
            return false;
    return true;
}

// Splits on "/" only; true when every component is a plain name.
bool PlainComponents(std::string_view rel, std::vector<std::string>& out)
{
    out.clear();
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

} // namespace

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
    const std::string base = destDir.empty() || destDir.back() == '/' ? destDir : destDir + "/";
    if (!recreateDirs || directory.empty())
        return base;
    std::string d = directory;
    for (const std::string& prefix : relativePathList) {
        if (!prefix.empty() && StartsWithNoCase(d, prefix)) {
            d.erase(0, prefix.size());
            break;
        }
    }
    const std::string rel = SafeRelativePath(d);
    return rel.empty() ? base : base + rel + "/";
}

bool TExtractTarget::Below(const std::string& path, std::string& rel) const
{
    std::string rest;
    if (FRoot.empty()) {
        if (path.empty() || path[0] == '/')
            return false;
        rest = path;
    } else {
        if (path == FRoot) {
            rel.clear();
            return true;
        }
        const std::string prefix = FRoot.back() == '/' ? FRoot : FRoot + "/";
        if (path.compare(0, prefix.size(), prefix) != 0)
            return false;
        rest = path.substr(prefix.size());
    }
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
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(dir.Get(), c.c_str(), 0777) != 0 && errno != EEXIST)
                return -1;
            next = ::openat(dir.Get(), c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0)
            return -1;
        dir.Reset(next);
    }
    return dir.Release();
}

bool TExtractTarget::ForceFolder(const std::string& path) const
{
    std::string rel;
    if (Below(path, rel)) {
        TFd fd(OpenFolderBelow(rel, true));
        return fd.Get() >= 0;
    }
    return ForceDirectories(path);
}

int TExtractTarget::OpenParent(const std::string& path, std::string& name) const
{
    std::string rel;
    if (!Below(path, rel) || rel.empty())
        return -2;
    const size_t slash = rel.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : rel.substr(0, slash);
    name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    return OpenFolderBelow(folder, false);
}

int TExtractTarget::CreateFile(const std::string& path) const
{
    constexpr int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    std::string name;
    const int parent = OpenParent(path, name);
    if (parent == -2)
        return ::open(path.c_str(), flags, 0666);
    TFd dir(parent);
    if (dir.Get() < 0)
        return -1;
    return ::openat(dir.Get(), name.c_str(), flags, 0666);
}

bool TExtractTarget::CreateSymlink(const std::string& path, const std::string& target) const
{
    std::string name;
    const int parent = OpenParent(path, name);
    if (parent == -2)
        return ::symlink(target.c_str(), path.c_str()) == 0;
    TFd dir(parent);
    return dir.Get() >= 0 && ::symlinkat(target.c_str(), dir.Get(), name.c_str()) == 0;
}

bool TExtractTarget::Stat(const std::string& path, struct stat& st) const
{
    std::string name;
    const int parent = OpenParent(path, name);
    if (parent == -2)
        return ::lstat(path.c_str(), &st) == 0;
    TFd dir(parent);
    return dir.Get() >= 0 && ::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TExtractTarget::Remove(const std::string& path) const
{
    std::string name;
    const int parent = OpenParent(path, name);
    if (parent == -2)
        return ::unlink(path.c_str()) == 0;
    TFd dir(parent);
    return dir.Get() >= 0 && ::unlinkat(dir.Get(), name.c_str(), 0) == 0;
}

bool TExtractTarget::AddOwnerWrite(const std::string& path) const
{
    std::string name;
    const int parent = OpenParent(path, name);
    struct stat st;
    if (parent == -2)
        return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
            && ::chmod(path.c_str(), st.st_mode | S_IWUSR) == 0;
    TFd dir(parent);
    return dir.Get() >= 0 && ::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(st.st_mode) && ::fchmodat(dir.Get(), name.c_str(), (st.st_mode & 07777) | S_IWUSR, 0) == 0;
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
            if (!climbing || --depth < 0)
                return false;
        } else if (!c.empty() && c != ".") {
            climbing = false;
        }
        start = end + 1;
    }
    return true;
}
