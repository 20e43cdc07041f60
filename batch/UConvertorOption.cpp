/*
 * Implements the record shared by packing and extraction. Each typed read and write goes to one
 * settings file and section. The file is resolved once by SetIniFileName, so a blank name becomes
 * the program's settings file. RootFolderOf and TargetFolderFor derive folders from an item path
 * and the record's options, checking the disk to tell folders from files. StringListSection keeps
 * a list in its own section as a count plus numbered keys.
 */
#include "batch/UConvertorOption.h"

#include "lang/SettingsLocation.h"
#include "lang/TextUtil.h"
#include "platform/core/AppFolders.h"
#include "platform/core/FileKinds.h"
#include "platform/core/IniFile.h"
#include "platform/core/PathNames.h"

#include <charconv>
#include <map>

TConvertorSettings::TConvertorSettings(const std::string& iniFileName, const std::string& sectionName)
    : FSectionName(sectionName)
{
    SetIniFileName(iniFileName);
    // Derived records run their own defaults in their constructors as well.
    TConvertorSettings::SetDefaults();
}

void TConvertorSettings::SetIniFileName(const std::string& v)
{
    // A name of only spaces also counts as blank. A name that is not blank is kept untrimmed.
    FIniFileName = TrimView(v).empty() ? SettingsFile() : v;
}

void TConvertorSettings::SetDefaults()
{
    // These match the missing-key values in LoadFromIni, so a fresh record and one loaded from an
    // empty section agree.
    FSourceListOption = 2;
    FTargetOption = 0;
    FOverwriteAction = 3;
    FIncludeAllSubFolders = false;
    FDeleteSourceFileWhenDone = false;
    FIgnoreError = false;
    FLastUsedPathCount = 0;
    FLastUsedFileCount = 0;
    FMakeDirByFileName = true;
    FRebuildSourceStructure = true;
    FFirstItem.clear();
    FTargetPath.clear();
}

int TConvertorSettings::ReadInt(const char* key, int def) const
{
    // All six helpers use the same file and section, so a derived record's keys sit beside the
    // base's keys.
    return ReadSettingInteger(FIniFileName, FSectionName, key, def);
}

bool TConvertorSettings::ReadBool(const char* key, bool def) const
{
    return ReadSettingBool(FIniFileName, FSectionName, key, def);
}

std::string TConvertorSettings::ReadStr(const char* key, const std::string& def) const
{
    return ReadSettingString(FIniFileName, FSectionName, key, def);
}

void TConvertorSettings::WriteInt(const char* key, int value) const
{
    WriteSettingInteger(FIniFileName, FSectionName, key, value);
}

void TConvertorSettings::WriteBool(const char* key, bool value) const
{
    WriteSettingBool(FIniFileName, FSectionName, key, value);
}

void TConvertorSettings::WriteStr(const char* key, const std::string& value) const
{
    WriteSettingString(FIniFileName, FSectionName, key, value);
}

void TConvertorSettings::LoadFromIni()
{
    // Casts keep only the low 8 bits of the stored integer.
    FSourceListOption = static_cast<uint8_t>(ReadInt("SourceListOption", 2));
    FTargetOption = static_cast<uint8_t>(ReadInt("TargetOption", 0));
    FOverwriteAction = static_cast<uint8_t>(ReadInt("OverwriteAction", 3));
    FDeleteSourceFileWhenDone = ReadBool("DeleteSourceFileWhenDone", false);
    FIncludeAllSubFolders = ReadBool("IncludeAllSubFolders", false);
    FIgnoreError = ReadBool("IgnoreError", false);
    FLastUsedPathCount = ReadInt("LastUsedPathCount", 0);
    FLastUsedFileCount = ReadInt("LastUsedFileCount", 0);
    FMakeDirByFileName = ReadBool("MakeDirByFileName", true);
    FRebuildSourceStructure = ReadBool("RebuildSourceStructure", true);
    FFirstItem = ReadStr("FirstItem", std::string());
    FTargetPath = ReadStr("TargetPath", std::string());
}

void TConvertorSettings::SaveToIni()
{
    WriteInt("SourceListOption", FSourceListOption);
    WriteInt("TargetOption", FTargetOption);
    WriteInt("OverwriteAction", FOverwriteAction);
    WriteBool("DeleteSourceFileWhenDone", FDeleteSourceFileWhenDone);
    WriteBool("IncludeAllSubFolders", FIncludeAllSubFolders);
    WriteBool("IgnoreError", FIgnoreError);
    WriteInt("LastUsedPathCount", FLastUsedPathCount);
    WriteInt("LastUsedFileCount", FLastUsedFileCount);
    WriteBool("MakeDirByFileName", FMakeDirByFileName);
    WriteBool("RebuildSourceStructure", FRebuildSourceStructure);
    WriteStr("FirstItem", FFirstItem);
    WriteStr("TargetPath", FTargetPath);
}

// ---- folder rules ---------------------------------------------------------------------

namespace {

// Without its trailing "/" (the root "/" stays as it is).
std::string ExcludeTrailingSlash(std::string path)
{
    // Every trailing slash goes: "/a//" becomes "/a", while "/" and "" stay unchanged.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The folder that holds path, without trailing "/" ("/" for items at the root, "" when
// the path has no folder part).
std::string FolderOf(const std::string& path)
{
    return PathParentFolder(ExcludeTrailingSlash(path));
}

std::string WithTrailing(const std::string& path, bool trailing)
{
    if (trailing)
        return IncludeTrailingSlash(path);
    return ExcludeTrailingSlash(path);
}

} // namespace

std::string RootFolderOf(const std::string& item, uint8_t sourceListOption, bool trailingSeparator)
{
    if (TrimView(item).empty())
        return std::string();
    std::string root;
    // A path that does not exist yet counts as a file. For example, for folder "/a/b", option 4
    // gives "/a/b" and any other option gives "/a"; file "/a/b/c.txt" gives "/a/b".
    if (!IsExistingFolder(item))
        root = FolderOf(item);
    else if (sourceListOption == 4)
        root = ExcludeTrailingSlash(item);
    else
        root = FolderOf(item);
    return WithTrailing(root, trailingSeparator);
}

std::string TargetFolderFor(const std::string& rootFolder, const std::string& targetPath,
    const std::string& item, bool trailingSeparator, bool create, bool rebuild, bool makeFolderByName,
    uint8_t targetOption)
{
    bool itemIsFolder = IsExistingFolder(item);
    std::string base;
    switch (targetOption) {
    case 0:
        base = itemIsFolder ? item : FolderOf(item);
        break;
    case 1:
        base = FolderOf(item);
        break;
    case 2:
        base = rootFolder;
        break;
    case 3:
        if (rebuild) {
            std::string relative;
            // A root of "/" is treated as no root, so no relative part is added. Otherwise the
            // relative part is taken only when the root text occurs in the item.
            std::string root = TrimView(rootFolder) == "/" ? std::string() : Trim(rootFolder);
            if (!root.empty() && item.find(rootFolder) != std::string::npos) {
                std::string from
                    = itemIsFolder ? IncludeTrailingSlash(item) : IncludeTrailingSlash(FolderOf(item));
                // Example: root "/src" and file "/src/a/b/f.txt" give from = "/src/a/b/" and cut =
                // 5, so relative is "a/b/" and a target of "/out" gives "/out/a/b/". A file
                // directly in the root gives an empty relative part.
                size_t cut = IncludeTrailingSlash(rootFolder).size();
                relative = cut < from.size() ? from.substr(cut) : std::string();
            }
            base = IncludeTrailingSlash(targetPath) + relative;
        } else {
            base = targetPath;
        }
        break;
    case 4:
        base = FolderOf(rootFolder);
        break;
    // Any other option leaves base empty before the name folder is added.
    default:
        break;
    }
    if (makeFolderByName && !itemIsFolder) {
        std::string name = ExcludeTrailingSlash(item);
        name = PathLastPart(name);
        // Only the last extension goes: "a.tar.gz" gives the folder "a.tar".
        if (auto dot = name.find_last_of('.'); dot != std::string::npos)
            name.erase(dot);
        base = IncludeTrailingSlash(base) + name;
    }
    base = Trim(base);
    // Folders are created after trimming and before the trailing slash is added. An empty base
    // creates nothing.
    if (create && !base.empty())
        ForceDirectories(base);
    if (trailingSeparator)
        base = IncludeTrailingSlash(base);
    return base;
}

// ---- remembered lists -----------------------------------------------------------------

void StringListSection::Load(
    const std::string& name, std::vector<std::string>& list, const std::string& iniFile)
{
    if (TrimView(name).empty())
        return;
    TIniFile ini(TrimView(iniFile).empty() ? SettingsFile() : iniFile);
    int count = ini.ReadInteger(name, name + "Count", 0);
    // A missing, zero or negative count loads nothing, and list keeps whatever it held.
    if (count <= 0)
        return;
    // Entries are taken by their index from what the section holds, so a damaged count
    // cannot make us probe millions of keys.
    std::map<int, std::string> entries;
    for (const auto& [key, value] : ini.ReadSectionValues(name)) {
        int index = -1;
        auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
        // Example: with count 3 and keys "0", "2", "5", "x" and "01", "5" is out of range and "x"
        // is not a number. "01" is rejected by the round-trip test below, leaving entries 0 and 2.
        if (ec != std::errc() || end != key.data() + key.size() || index < 0 || index >= count)
            continue;
        if (std::to_string(index) != key) // "00" is not the key "0"
            continue;
        entries.emplace(index, value);
    }
    // The map yields entries in index order whatever their order in the file. Skipped blanks and
    // gaps move later entries up.
    for (const auto& [index, value] : entries)
        if (!TrimView(value).empty())
            list.push_back(value);
}

void StringListSection::Save(
    const std::string& name, const std::vector<std::string>& list, const std::string& iniFile)
{
    if (TrimView(name).empty() || list.empty())
        return;
    TIniFile ini(TrimView(iniFile).empty() ? SettingsFile() : iniFile, false);
    // The count becomes the list size. Keys at or above it are ignored by Load because of its
    // index check.
    ini.WriteInteger(name, name + "Count", static_cast<int64_t>(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
        ini.WriteString(name, std::to_string(i), list[i]);
    ini.UpdateFile();
}
