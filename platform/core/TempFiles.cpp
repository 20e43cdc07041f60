#include "platform/core/TempFiles.h"

#include "platform/core/AppFolders.h"

#include <cstdlib>
#include <unistd.h>

namespace {

std::string Template(const std::string& folder)
{
    std::string base = folder.empty() ? TempFolder() : IncludeTrailingSlash(folder);
    return base + "twXXXXXX";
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
