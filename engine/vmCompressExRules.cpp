/*
 * Turns host paths into the names an archive stores and decides which names a pattern list
 * selects. NormalizePath gives an absolute form without dot components. StoredFolderFor trims the
 * folder by the rule's options, and StoredNameFor adds the last component to it.
 * SetUnixEntryFields fills a header's host, attribute and name-form fields.
 */
#include "engine/vmCompressExRules.h"

#include "engine/vmWildcard.h"
#include "engine/vmZipDefines.h"
#include "platform/core/AppFolders.h"
#include "platform/core/IniFile.h"
#include "platform/core/PathNames.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

bool MatchesPatternList(const std::vector<std::string>& list, const std::string& candidate)
{
    if (list.empty())
        return false;
    const std::string name = PathLastPart(candidate);
    for (const std::string& line : list) {
        if (line.empty())
            continue;
        // A pattern with a slash names a location, so it is tested against the whole candidate;
        // any other pattern tests only the last component.
        const bool wholePath = line.find('/') != std::string::npos;
        if (IsWildcardMatch(line, wholePath ? candidate : name))
            return true;
    }
    return false;
}

static std::string CurrentFolderPath()
{
    std::vector<char> buf(PATH_MAX);
    // If the current folder cannot be read, a relative path resolves from the root.
    if (getcwd(buf.data(), buf.size()) == nullptr)
        return "/";
    return buf.data();
}

std::string NormalizePath(const std::string& path, const std::string& base)
{
    std::string full;
    if (!path.empty() && path[0] == '/')
        full = path;
    else
        full = (base.empty() ? CurrentFolderPath() : base) + "/" + path;
    // The trailing slash is taken from path, not full, so an empty path never gets one.
    const bool trailing = !path.empty() && path.back() == '/';

    std::vector<std::string> parts;
    size_t i = 0;
    // Using <= lets the last component, which has no slash after it, be read; a final slash only
    // yields an empty component, which is skipped. Example: path "a/../b/./c/" with base "/x"
    // splits to x, a, .., b, ., c and keeps x, b, c, giving "/x/b/c/".
    while (i <= full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos)
            j = full.size();
        std::string comp = full.substr(i, j - i);
        if (comp == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!comp.empty() && comp != ".") {
            parts.push_back(std::move(comp));
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    if (out.empty())
        return "/";
    if (trailing)
        out += "/";
    return out;
}

std::string StoredFolderFor(const std::string& fullPath, const TStoredNameRule& rule)
{
    if (!rule.StorePaths)
        return {};
    // A folder entry's own path is its folder; a file's folder is everything before its name.
    std::string folder = PathFolderPart(fullPath);
    if (rule.RelativePaths) {
        for (const std::string& prefix : rule.RelativePathList) {
            if (prefix.empty())
                continue;
            // Only the first prefix that matches is removed. A folder "/home/u/docs/" with the
            // prefix "/home/u/" leaves "docs/".
            if (folder.compare(0, prefix.size(), prefix) == 0) {
                folder.erase(0, prefix.size());
                break;
            }
        }
    }
    // Without volumes the root "/" goes, as a drive would.
    if (!rule.StoreVolumes)
        while (!folder.empty() && folder[0] == '/')
            folder.erase(0, 1);
    return folder;
}

std::string StoredNameFor(const std::string& fullPath, const TStoredNameRule& rule)
{
    return StoredFolderFor(fullPath, rule) + PathLastPart(fullPath);
}

void SetUnixEntryFields(TZipHeaderInfo& h, uint32_t mode, uint32_t dosAttributes, bool utf8Names)
{
    // The low byte, the version of the format, is kept; the high byte is replaced by the host
    // value.
    h.VersionMadeBy = static_cast<uint16_t>(ZipHostUnix | (h.VersionMadeBy & 0x00FF));
    h.KeepVersionMadeBy = true;
    // Example: mode 0100644 (0x81A4) with DOS bits 0x20 gives 0x81A40020.
    h.ExternalAttributes = ((mode & 0xFFFF) << 16) | (dosAttributes & 0xFF);
    if (utf8Names) {
        const std::string_view path = h.PathView();
        const bool ascii
            = std::all_of(path.begin(), path.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
        // oemAlways leaves ASCII as it is and clears flag bit 11; oemNever stores UTF-8.
        h.OemConvert = ascii ? oemAlways : oemNever;
    }
}

TWriterSettings ReadWriterSettings()
{
    TIniFile ini(ConfigSettingsFile(false));
    TWriterSettings s;
    // Any nonzero integer counts as on.
    s.WriteOemNames = ini.ReadInteger("Default", "WriteOemNames", 0) != 0;
    s.FollowLinks = ini.ReadInteger("Default", "FollowLinks", 0) != 0;
    return s;
}
