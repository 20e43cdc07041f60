/*
 * Resolves the XDG base folders from the environment, falling back to paths under the user's home
 * folder. Every result ends in "/".
 */
#include "platform/core/XdgFolders.h"

#include "platform/core/AppFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

std::string HomeFolder()
{
    // An empty HOME is ignored. The passwd entry is read with the reentrant lookup into a local
    // buffer, and "/tmp" is used when that fails too.
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    struct passwd pw { };
    struct passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

// Relative values are invalid by the XDG rules; honouring them would make the result depend
// on the current folder.
std::string BaseFolder(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return IncludeTrailingSlash(value);
    return IncludeTrailingSlash(HomeFolder()) + fallback;
}

} // namespace

std::string XdgDataHome()
{
    return BaseFolder("XDG_DATA_HOME", ".local/share/");
}

std::string XdgConfigHome()
{
    return BaseFolder("XDG_CONFIG_HOME", ".config/");
}

std::vector<std::string> XdgDataDirs()
{
    std::vector<std::string> out;
    const char* value = std::getenv("XDG_DATA_DIRS");
    const std::string dirs = value && *value ? value : "/usr/local/share/:/usr/share/";
    size_t pos = 0;
    // The test uses <= so the part after the last colon is handled too. "/a::b:/c" gives "/a/" and
    // "/c/": the empty part and the relative "b" are dropped.
    while (pos <= dirs.size()) {
        size_t colon = dirs.find(':', pos);
        if (colon == std::string::npos)
            colon = dirs.size();
        const std::string dir = dirs.substr(pos, colon - pos);
        if (!dir.empty() && dir[0] == '/')
            out.push_back(IncludeTrailingSlash(dir));
        pos = colon + 1;
    }
    return out;
}
