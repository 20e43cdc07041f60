/*
 * Classifies a path as an existing folder or regular file by a single stat, so symbolic links are
 * followed.
 */
#include "platform/core/FileKinds.h"

#include <sys/stat.h>

namespace {

bool ModeOf(const std::string& path, mode_t& mode)
{
    struct stat st { };
    // An empty path is refused before stat, and mode is written only on success.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    mode = st.st_mode;
    return true;
}

} // namespace

bool IsExistingFolder(const std::string& path)
{
    mode_t mode = 0;
    return ModeOf(path, mode) && S_ISDIR(mode);
}

bool IsExistingRegularFile(const std::string& path)
{
    mode_t mode = 0;
    return ModeOf(path, mode) && S_ISREG(mode);
}
