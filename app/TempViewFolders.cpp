#include "app/TempViewFolders.h"

#include "app/CurStatus.h"
#include "platform/core/TempFiles.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr unsigned kFirstViewFolder = 0x0010;
constexpr unsigned kLastViewFolder = 0xFFFF;

} // namespace

std::string NextTempViewFolder()
{
    const std::string base = PrivateTempFolder();
    if (base.empty())
        return {};
    for (unsigned n = kFirstViewFolder; n <= kLastViewFolder; ++n) {
        char name[8];
        std::snprintf(name, sizeof name, "TW%04X", n);
        const std::string folder = base + name;
        // mkdir never follows a link in the last place: an existing name of any kind is EEXIST.
        if (::mkdir(folder.c_str(), 0700) == 0)
            return folder + "/";
        if (errno != EEXIST)
            return {};
    }
    return {};
}

void DeleteTempPaths()
{
    if (TempPathList) {
        for (const std::string& path : *TempPathList)
            DeleteFolderTree(path);
        TempPathList->clear();
    }
    RemovePrivateTempFolder();
}
