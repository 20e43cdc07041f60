/*
 * POSIX versions of file helpers with Windows-style names. Most wrap stat, lstat, rename, unlink
 * and getcwd directly. MoveOrCopyFile falls back to copying when rename fails. Disk-label and
 * removable-drive queries only report failure or nothing, and the ANSI/UTF-8 conversions return
 * their input. ConvertPathForm builds DOS 8.3 short forms for existing path components by reading
 * each folder and ranking the names that could share an alias.
 */
#include "engine/vmFileUtils.h"

#include "engine/vmBufferStream.h"
#include "engine/vmZipDefines.h"
#include "platform/core/AsciiText.h"
#include "platform/core/CodePage.h"
#include "platform/core/FileKinds.h"
#include "platform/core/FileTimes.h"
#include "platform/core/PathNames.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool FolderExists(const std::string& path)
{
    // A folder counts only when it can also be entered (search permission).
    return IsExistingFolder(path) && ::access(path.c_str(), X_OK) == 0;
}

void ToForwardSlashes(std::string& s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
}

void ToBackslashes(std::string& s)
{
    std::replace(s.begin(), s.end(), '/', '\\');
}

std::string RightPart(const std::string& s, int n)
{
    // n <= 0 gives an empty string; n at least the length gives the whole string.
    if (n <= 0)
        return std::string();
    size_t len = static_cast<size_t>(n);
    return len >= s.size() ? s : s.substr(s.size() - len);
}

std::string LeftPart(const std::string& s, int n)
{
    if (n <= 0)
        return std::string();
    // substr clamps, so n past the end gives the whole string.
    return s.substr(0, static_cast<size_t>(n));
}

bool HasWildcards(const std::string& path)
{
    return path.find_first_of("*?<>|") != std::string::npos;
}

uint32_t PathDateTime(const std::string& path)
{
    std::string p = path;
    // A folder's trailing "/" is dropped before asking its time, but a lone "/" is kept.
    if (p.size() > 1 && p.back() == '/')
        p.pop_back();
    time_t t = 0;
    // When the time cannot be read, the current time is used, so a DOS stamp always results.
    if (!FileModificationTime(p, t))
        t = ::time(nullptr);
    return SanitizeDosDateTime(UnixToDosDateTime(t));
}

std::string CurrentFolder()
{
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        // Only ERANGE (buffer too small) doubles the buffer; any other error gives an empty
        // string.
        if (errno != ERANGE)
            return std::string();
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data());
}

bool RenameOver(const std::string& src, const std::string& dst)
{
    // rename(2) replaces dst atomically and refuses (EXDEV) across file systems.
    return !src.empty() && !dst.empty() && ::rename(src.c_str(), dst.c_str()) == 0;
}

void MoveOrCopyFile(const std::string& src, const std::string& dst)
{
    // A rename failing for any reason, not only EXDEV, leads to a copy; after a copy the source
    // stays in place.
    if (RenameOver(src, dst))
        return;
    int64_t copied = 0;
    bool complete = false;
    {
        // The streams live in this block so both are closed before dst may be unlinked.
        TLFNFileStream in(src, 8192, false, fmOpenRead | fmShareDenyWrite);
        TLFNFileStream out(dst, 8192, false, fmCreate);
        int64_t size = in.Size();
        std::vector<uint8_t> buf(65536);
        for (;;) {
            int64_t n = in.Read(buf.data(), static_cast<int64_t>(buf.size()));
            if (n <= 0)
                break;
            int64_t w = out.Write(buf.data(), n);
            copied += w;
            if (w != n)
                break;
        }
        // copied > 0 is required, so an empty source also ends as a failed copy.
        complete = copied > 0 && copied == size && out.Flush();
    }
    if (!complete) {
        // A half-written copy must not pass for the file.
        ::unlink(dst.c_str());
        throw std::runtime_error("Error: Could not copy from " + src + " -> " + dst);
    }
}

// Disk labels and removable drives are not supported here: false, false and an empty label.
bool SetDiskLabel(const std::string&, const std::string&)
{
    return false;
}

bool IsRemovableDrive(const std::string&)
{
    return false;
}

std::string DiskLabel(const std::string&)
{
    return std::string();
}

std::string OemRoundTrip(const std::string& name)
{
    return OemToAnsi(AnsiToOem(name));
}

namespace {

bool IsShortNameChar(unsigned char c)
{
    // The c != 0 test matters because strchr would match NUL against the string's terminator.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || (c != 0 && std::strchr("!#$%&'()-@^_{}~", c) != nullptr);
}

bool IsValidShortName(const std::string& name)
{
    size_t dot = name.find('.');
    if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos)
        return false;
    size_t baseLen = dot == std::string::npos ? name.size() : dot;
    size_t extLen = dot == std::string::npos ? 0 : name.size() - dot - 1;
    // At most one dot, base 1 to 8 characters, extension up to 3, no trailing dot. Example:
    // "readme.txt" passes, while "a.b.c", "toolongname" and ".profile" (empty base) fail.
    if (baseLen == 0 || baseLen > 8 || extLen > 3 || (dot != std::string::npos && extLen == 0))
        return false;
    for (unsigned char c : name)
        if (c != '.' && !IsShortNameChar(c))
            return false;
    return true;
}

// Upper case, one "_" for every character (a whole UTF-8 sequence) not allowed in 8.3.
std::string AliasChars(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        // A multi-byte character thus yields a single "_", from its lead byte.
        if (c >= 0x80 && c <= 0xBF)
            continue; // continuation byte of a character already replaced
        out += IsShortNameChar(c) ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c) : '_';
    }
    return out;
}

struct TAliasStem {
    std::string Base, Ext;
};

TAliasStem StemOf(const std::string& name)
{
    size_t dot = name.rfind('.');
    TAliasStem s;
    // With no dot, or only a leading one, the whole name is the base: ".bashrc" gives "_BASHRC"
    // and no extension. Otherwise the last dot splits it and the extension is cut to 3.
    if (dot == std::string::npos || dot == 0) {
        s.Base = AliasChars(name);
    } else {
        s.Base = AliasChars(name.substr(0, dot));
        s.Ext = AliasChars(name.substr(dot + 1)).substr(0, 3);
    }
    return s;
}

std::string AliasText(const TAliasStem& s, int n)
{
    std::string tail = "~" + std::to_string(n);
    // The tail shortens the base so the result stays within 8: base "DOCUMENT" gives "DOCUME~1",
    // and at n=10 gives "DOCUM~10"; a short base such as "AB" gives "AB~1".
    std::string a = s.Base.substr(0, 8 - std::min<size_t>(tail.size(), 7)) + tail;
    if (!s.Ext.empty())
        a += "." + s.Ext;
    return a;
}

// The alias of name in folder. Aliases are handed out in byte order of the long names
// among those that could collide (same first character and extension), skipping
// aliases equal to a valid 8.3 name in the folder, so every name keeps its alias for as
// long as the folder's content stays the same.
std::string ShortAlias(const std::string& folder, const std::string& name)
{
    TAliasStem mine = StemOf(name);
    std::set<std::string> taken;
    std::vector<std::string> rivals;
    // An empty folder means the current one; an unreadable folder leaves no rivals, so the name
    // gets ~1.
    if (DIR* d = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            // Valid short names already occupy their text, compared in upper case.
            if (IsValidShortName(n)) {
                taken.insert(UpperAscii(n));
                continue;
            }
            TAliasStem s = StemOf(n);
            if (s.Ext == mine.Ext && s.Base.substr(0, 1) == mine.Base.substr(0, 1))
                rivals.push_back(std::move(n));
        }
        ::closedir(d);
    }
    // Byte order, not readdir order, decides who gets the lower numbers, so repeated calls agree.
    std::sort(rivals.begin(), rivals.end());
    for (const std::string& r : rivals) {
        TAliasStem s = StemOf(r);
        int n = 1;
        // Each rival takes the lowest number not yet occupied by a short name or an earlier rival.
        while (taken.count(AliasText(s, n)))
            ++n;
        std::string alias = AliasText(s, n);
        if (r == name)
            return alias;
        taken.insert(alias);
    }
    // A name not found among the rivals gets ~1 from its own stem, whatever is taken.
    return AliasText(mine, 1);
}

} // namespace

std::string ConvertPathForm(const std::string& path, bool longForm)
{
    if (longForm)
        return path;
    std::string out, real;
    size_t i = 0;
    // A leading "/" is kept so the lstat paths stay absolute.
    if (!path.empty() && path[0] == '/') {
        out = real = "/";
        i = 1;
    }
    bool exists = true;
    while (i < path.size()) {
        size_t slash = path.find('/', i);
        std::string comp = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        std::string shown = comp;
        // Once a component is missing, later ones are shown unchanged. Empty components (from
        // "//"), "." and ".." are left as they are. lstat names a link itself, not its target.
        if (!comp.empty() && exists) {
            struct stat st { };
            if (::lstat((real + comp).c_str(), &st) != 0)
                exists = false; // nothing below it exists either
            else if (comp != "." && comp != ".." && !IsValidShortName(comp))
                shown = ShortAlias(real, comp);
        }
        out += shown;
        // The real name, not the alias, builds the path used for later lstat calls and folder
        // reads.
        real += comp;
        if (slash == std::string::npos)
            break;
        out += '/';
        real += '/';
        i = slash + 1;
    }
    return out;
}

std::string Utf8FromAnsi(const std::string& s)
{
    // Names are taken as UTF-8 already, so both conversions return their input.
    return s;
}

std::string AnsiFromUtf8(const std::string& s)
{
    return s;
}

int PercentOf(int64_t part, int64_t whole)
{
    // A zero or negative whole gives 0.
    if (whole <= 0)
        return 0;
    // long double keeps part * 100 from overflowing int64. Example: 1 of 3 gives 33, 2 of 3 gives
    // 67, and 5 of 4 gives 125, which is clamped to 100; a negative part stays negative.
    long double r = std::nearbyint(static_cast<long double>(part) * 100.0L / static_cast<long double>(whole));
    return static_cast<int>(std::clamp<long double>(r, INT_MIN, 100));
}

bool FileExists(const std::string& path)
{
    struct stat st { };
    // stat follows links, so a link to a file counts and a dangling one does not; folders never
    // count.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool RenameFile(const std::string& oldName, const std::string& newName)
{
    return ::rename(oldName.c_str(), newName.c_str()) == 0;
}

bool DeleteFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

int64_t FileAge(const std::string& path)
{
    time_t t = 0;
    if (!FileModificationTime(path, t))
        return -1;
    // Unlike PathDateTime, an unreadable time gives -1 and the DOS value is not sanitized.
    return UnixToDosDateTime(t);
}

std::string ExtractFileDir(const std::string& path)
{
    return PathParentFolder(path);
}

std::string ExtractFilePath(const std::string& path)
{
    return PathFolderPart(path);
}

std::string ExtractFileName(const std::string& path)
{
    return PathLastPart(path);
}

std::string ExtractFileExt(const std::string& path)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot before the last "/" belongs to a folder and does not count. The result keeps its dot:
    // "archive.tar.gz" gives ".gz", and "/a/.b" gives ".b".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext)
{
    // The old extension is cut off and ext appended as given: "a/b.txt" with ".bak" gives
    // "a/b.bak", and "a/b" gives "a/b.bak".
    return path.substr(0, path.size() - ExtractFileExt(path).size()) + ext;
}

std::string LowerCase(const std::string& s)
{
    return LowerAscii(s);
}
