/*
 * Maps Linux stat modes to the DOS attribute bits and back, and applies a ZIP entry's attributes
 * to extracted files. AttributesFromMode derives the bits from a mode and the name's last
 * component. FileGetAttr and FileSetAttr wrap it with stat and chmod by path, while
 * ApplyEntryAttributes uses EntryPermissions through fstat and fchmod on a descriptor.
 */
#include "platform/core/FileAttributes.h"

#include <sys/stat.h>

namespace {

// Trailing slashes are skipped, so "/a/.b/" gives ".b", while "/" and "" both give "".
std::string LastComponent(const std::string& path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    size_t slash = path.rfind('/', end - 1);
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end - start);
}

} // namespace

uint32_t AttributesFromMode(const std::string& name, uint32_t mode)
{
    uint32_t attr = 0;
    // Only the owner's write bit counts, so mode 0466 reads as read-only.
    if (!(mode & S_IWUSR))
        attr |= faReadOnly;
    std::string base = LastComponent(name);
    if (!base.empty() && base[0] == '.' && base != "." && base != "..")
        attr |= faHidden;
    // Other kinds, such as a dangling link or a device, get neither faDirectory nor faArchive.
    if (S_ISDIR(mode))
        attr |= faDirectory;
    else if (S_ISREG(mode))
        attr |= faArchive;
    return attr;
}

int FileGetAttr(const std::string& path)
{
    struct stat st { };
    // lstat is tried only when stat fails, so a dangling link is described by its own mode.
    if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int>(AttributesFromMode(path, st.st_mode));
}

bool FileSetAttr(const std::string& path, uint32_t attr)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // Set-id and sticky bits are kept. Clearing read-only restores the owner's write bit only,
    // never group or other write.
    mode_t mode = st.st_mode & 07777;
    if (attr & faReadOnly)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    // chmod is skipped when nothing changes, so this returns true even where chmod would be
    // refused.
    if (mode == (st.st_mode & 07777))
        return true;
    return ::chmod(path.c_str(), mode) == 0;
}

unsigned EntryPermissions(unsigned current, uint32_t externalAttributes, uint16_t versionMadeBy)
{
    mode_t mode = current & 07777;
    const uint32_t unixMode = externalAttributes >> 16;
    // The maker system sits in the high byte. External attributes 0x81A40000 carry mode 0100644,
    // so 0644 is applied; a zero mode falls back to the read-only bit.
    if ((versionMadeBy >> 8) == 3 && unixMode != 0) {
        // Set-id and sticky bits from an archive are never honoured; bits the file already
        // had (a set-group-id folder inherited from its parent) stay.
        mode = (mode & ~static_cast<mode_t>(0777)) | (unixMode & 0777);
    } else if (externalAttributes & faReadOnly) {
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    }
    return mode;
}

bool ApplyEntryAttributes(int fd, uint32_t externalAttributes, uint16_t versionMadeBy)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return false;
    const mode_t mode = EntryPermissions(st.st_mode, externalAttributes, versionMadeBy);
    // As in FileSetAttr, an unchanged mode needs no fchmod and counts as success.
    if (mode == (st.st_mode & 07777))
        return true;
    return ::fchmod(fd, mode) == 0;
}
