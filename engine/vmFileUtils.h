// Path, name, date, disk and message-pump helpers of the engine: the few file services
// the reader and writer need beyond streams, on Linux terms ("/" separates, no drives).
#pragma once

// The platform already provides, under the engine's names: ForceDirectories,
// FileGetAttr / FileSetAttr / AttributesFromMode with the fa* bits, PumpMessages (the
// user interface's hook; nothing without one), TempFolder and UniqueTempName ("tw" +
// six characters, created empty).
#include "platform/core/AppFolders.h"
#include "platform/core/FileAttributes.h"
#include "platform/core/MessageHooks.h"
#include "platform/core/TempFiles.h"

#include <cstdint>
#include <string>

// True when path is a folder that can be entered.
bool FolderExists(const std::string& path);
// Replace every "\" by "/", or every "/" by "\", in place.
void ToForwardSlashes(std::string& s);
void ToBackslashes(std::string& s);
// The last / first n bytes of s (all of s when shorter, nothing when n <= 0).
std::string RightPart(const std::string& s, int n);
std::string LeftPart(const std::string& s, int n);
// Any of * ? < > | in path.
bool HasWildcards(const std::string& path);

// The last-write time of a file or folder (one trailing "/" ignored) as a sanitized local
// DOS date-time; the current time when it cannot be read.
uint32_t PathDateTime(const std::string& path);
// The process's current folder.
std::string CurrentFolder();

// Moves src to dst, replacing dst, in one atomic rename. False when that is impossible
// (different file systems) or fails; neither file is touched then.
bool RenameOver(const std::string& src, const std::string& dst);
// RenameOver, else copies src to a new dst. Throws std::runtime_error
// "Error: Could not copy from <src> -> <dst>" when the copy is not complete (a partial
// dst is removed), and the stream errors of opening or creating the files.
void MoveOrCopyFile(const std::string& src, const std::string& dst);

// Drives and volume labels do not exist here: always false, false and empty.
bool SetDiskLabel(const std::string& root, const std::string& label);
bool IsRemovableDrive(const std::string& root);
std::string DiskLabel(const std::string& root);

// The name as a reader sees it after it was stored in the OEM code page.
std::string OemRoundTrip(const std::string& name);
// longForm: path unchanged. Otherwise every existing component that is not a valid 8.3
// name becomes its VFAT-style alias (NAME~1.EXT, ~2... when taken in the same folder);
// components that do not exist, ".", "..", and the leading and trailing "/" stay.
std::string ConvertPathForm(const std::string& path, bool longForm);
// The ANSI code page is UTF-8: both return s.
std::string Utf8FromAnsi(const std::string& s);
std::string AnsiFromUtf8(const std::string& s);
// min(100, part * 100 / whole rounded half to even); 0 when whole <= 0.
int PercentOf(int64_t part, int64_t whole);

// Thin forwards to the system.
bool FileExists(const std::string& path); // a file (not a folder), links followed
bool RenameFile(const std::string& oldName, const std::string& newName);
bool DeleteFile(const std::string& path);
// The last-write time as a local DOS date-time; -1 when path does not exist.
int64_t FileAge(const std::string& path);
std::string ExtractFileDir(const std::string& path); // "a/b/c" -> "a/b", "/a" -> "/"
std::string ExtractFilePath(const std::string& path); // "a/b/c" -> "a/b/"
std::string ExtractFileName(const std::string& path); // "a/b/c.txt" -> "c.txt"
std::string ExtractFileExt(const std::string& path); // "a/b/c.txt" -> ".txt"
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string LowerCase(const std::string& s); // ASCII letters only
