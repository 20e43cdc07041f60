/*
 * Splits a path at its last '/' by plain string search; when there is none, the folder parts
 * return the caller's fallback.
 */
#include "platform/core/PathNames.h"

std::string PathLastPart(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PathFolderPart(std::string_view path, std::string_view none)
{
    const size_t slash = path.rfind('/');
    // The slash stays in, so the folder part followed by the last part gives back the original
    // path.
    return std::string(slash == std::string_view::npos ? none : path.substr(0, slash + 1));
}

std::string PathParentFolder(std::string_view path, std::string_view none)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(none);
    return std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}
