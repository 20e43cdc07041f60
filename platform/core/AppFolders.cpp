/*
 * Works out the folders the program uses from the environment, /proc/self/exe and the file system,
 * and creates folders when asked. The only shared state is the test override of DataFolder, which
 * is read and written under gDataMutex. Nothing else is cached, so every call recomputes its
 * answer.
 */
#include "platform/core/AppFolders.h"

#include "platform/core/FileKinds.h"
#include "platform/core/PathNames.h"
#include "platform/core/XdgFolders.h"

#include <cerrno>
#include <climits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gDataMutex;
std::string gDataOverride;

} // namespace

// Trailing slashes are stripped until one character is left, then one is put back, so "a//"
// becomes "a/" and "///" stays "/".
std::string IncludeTrailingSlash(const std::string& folder)
{
    if (folder.empty())
        return folder;
    std::string out = folder;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    if (out != "/")
        out += '/';
    return out;
}

bool ForceDirectories(const std::string& folder, unsigned mode)
{
    if (folder.empty())
        return false;
    if (IsExistingFolder(folder))
        return true;
    std::string path;
    size_t pos = 0;
    // Each prefix that ends at a slash is created in turn: for "/a/b" the prefixes are "", "/a"
    // and "/a/b", and the empty one is skipped. EEXIST is accepted because the folder may appear
    // between the check and mkdir.
    while (pos <= folder.size()) {
        size_t slash = folder.find('/', pos);
        if (slash == std::string::npos)
            slash = folder.size();
        path = folder.substr(0, slash);
        if (!path.empty() && !IsExistingFolder(path)) {
            if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
                return false;
        }
        pos = slash + 1;
    }
    return IsExistingFolder(folder);
}

std::string ConfigFolder(bool create)
{
    std::string folder = XdgConfigHome() + "VLM/tarnwell/";
    if (create)
        ForceDirectories(folder, 0700);
    return folder;
}

std::string ConfigSettingsFile(bool createFolder)
{
    return ConfigFolder(createFolder) + "tarnwell.ini";
}

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    // readlink does not add a terminating zero, so the string is built from the returned length. A
    // failure gives an empty path, which DataFolder treats as having no data folder.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string ExecutableFolder()
{
    return PathFolderPart(ExecutablePath());
}

std::string DataFolder()
{
    {
        std::lock_guard lock(gDataMutex);
        if (!gDataOverride.empty())
            return gDataOverride;
    }
    std::string exeFolder = ExecutableFolder();
    if (exeFolder.empty())
        return {};
    if (IsExistingFolder(exeFolder + "Languages"))
        return exeFolder;
    // For an executable at /usr/bin/tarnwell this gives "/usr/bin", prefix "/usr" and the result
    // "/usr/share/tarnwell/". An executable directly under "/" leaves an empty prefix, which gives
    // "/share/tarnwell/".
    std::string bin = exeFolder.substr(0, exeFolder.size() - 1);
    size_t slash = bin.rfind('/');
    std::string prefix = slash == std::string::npos || slash == 0 ? std::string() : bin.substr(0, slash);
    return prefix + "/share/tarnwell/";
}

void SetDataFolderForTesting(const std::string& folder)
{
    std::lock_guard lock(gDataMutex);
    gDataOverride = IncludeTrailingSlash(folder);
}
