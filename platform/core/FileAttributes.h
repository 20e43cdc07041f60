// DOS file attributes as ZIP and the program use them, mapped onto Linux files: reading
// them from a path and applying an entry's attributes to an extracted file.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t faReadOnly = 0x01; // no write permission for the owner
constexpr uint32_t faHidden = 0x02; // name starts with "."
constexpr uint32_t faSysFile = 0x04; // never set on Linux
constexpr uint32_t faVolumeID = 0x08; // never set on Linux
constexpr uint32_t faDirectory = 0x10; // a folder
constexpr uint32_t faArchive = 0x20; // set on every regular file
constexpr uint32_t faAnyFile = 0x3F;

// The attributes of path (symlinks followed; a dangling link reads as the link itself),
// or -1 when it does not exist. "." and ".." are not hidden.
int FileGetAttr(const std::string& path);
// Sets what Linux can express: faReadOnly removes every write bit, its absence gives the
// owner write permission back. Other bits change nothing. False when path cannot be changed.
bool FileSetAttr(const std::string& path, uint32_t attr);
// The attributes a file with this name and st_mode would have.
uint32_t AttributesFromMode(const std::string& name, uint32_t mode);

// The permission bits a file or folder whose bits are now current gets from a ZIP entry's
// attributes. An entry made on Unix (versionMadeBy >> 8 == 3) whose external attributes
// carry a mode in their high 16 bits gets those permission bits (0777 only: never set-id or
// sticky; such bits the file already has stay). Otherwise a set read-only bit removes the
// write bits and nothing else changes.
unsigned EntryPermissions(unsigned current, uint32_t externalAttributes, uint16_t versionMadeBy);
// Applies EntryPermissions to the file or folder open as fd (never through a path, so that
// no symbolic link can redirect it). Apply to a folder only after its contents are written.
// False when fchmod fails.
bool ApplyEntryAttributes(int fd, uint32_t externalAttributes, uint16_t versionMadeBy);
