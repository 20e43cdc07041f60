// What every batch run carries: the options shared by packing and extraction, the two
// folder rules the runners apply to them, and the string lists the dialogs remember.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TConvertorSettings {
public:
    // A blank file name means the program's settings file.
    TConvertorSettings(const std::string& iniFileName, const std::string& sectionName);
    virtual ~TConvertorSettings() = default;

    // One INI value per field; a missing key gives the field's missing-key value.
    virtual void LoadFromIni();
    virtual void SaveToIni();
    virtual void SetDefaults();
    void Reset() { SetDefaults(); }

    uint8_t SourceListOption() const { return FSourceListOption; }
    void SetSourceListOption(uint8_t v) { FSourceListOption = v; }
    uint8_t TargetOption() const { return FTargetOption; }
    void SetTargetOption(uint8_t v) { FTargetOption = v; }
    uint8_t OverwriteAction() const { return FOverwriteAction; }
    void SetOverwriteAction(uint8_t v) { FOverwriteAction = v; }
    bool IncludeAllSubFolders() const { return FIncludeAllSubFolders; }
    void SetIncludeAllSubFolders(bool v) { FIncludeAllSubFolders = v; }
    bool DeleteSourceFileWhenDone() const { return FDeleteSourceFileWhenDone; }
    void SetDeleteSourceFileWhenDone(bool v) { FDeleteSourceFileWhenDone = v; }
    bool IgnoreError() const { return FIgnoreError; }
    void SetIgnoreError(bool v) { FIgnoreError = v; }
    int32_t LastUsedPathCount() const { return FLastUsedPathCount; }
    void SetLastUsedPathCount(int32_t v) { FLastUsedPathCount = v; }
    int32_t LastUsedFileCount() const { return FLastUsedFileCount; }
    void SetLastUsedFileCount(int32_t v) { FLastUsedFileCount = v; }
    bool MakeDirByFileName() const { return FMakeDirByFileName; }
    void SetMakeDirByFileName(bool v) { FMakeDirByFileName = v; }
    bool RebuildSourceStructure() const { return FRebuildSourceStructure; }
    void SetRebuildSourceStructure(bool v) { FRebuildSourceStructure = v; }
    const std::string& FirstItem() const { return FFirstItem; }
    void SetFirstItem(const std::string& v) { FFirstItem = v; }
    const std::string& TargetPath() const { return FTargetPath; }
    void SetTargetPath(const std::string& v) { FTargetPath = v; }
    const std::string& IniFileName() const { return FIniFileName; }
    void SetIniFileName(const std::string& v);
    const std::string& SectionName() const { return FSectionName; }
    void SetSectionName(const std::string& v) { FSectionName = v; }

protected:
    int ReadInt(const char* key, int def) const;
    bool ReadBool(const char* key, bool def) const;
    std::string ReadStr(const char* key, const std::string& def) const;
    void WriteInt(const char* key, int value) const;
    void WriteBool(const char* key, bool value) const;
    void WriteStr(const char* key, const std::string& value) const;

private:
    uint8_t FSourceListOption;
    uint8_t FTargetOption;
    uint8_t FOverwriteAction;
    bool FIncludeAllSubFolders;
    bool FDeleteSourceFileWhenDone;
    bool FIgnoreError;
    int32_t FLastUsedPathCount;
    int32_t FLastUsedFileCount;
    bool FMakeDirByFileName;
    bool FRebuildSourceStructure;
    std::string FFirstItem;
    std::string FTargetPath;
    std::string FIniFileName;
    std::string FSectionName;
};

// The folder a run is rooted in: the folder that holds the item, or for a folder item its
// parent (the folder itself when sourceListOption is 4). Empty for a blank item.
std::string RootFolderOf(const std::string& item, uint8_t sourceListOption, bool trailingSeparator);

// The output folder of one item by target option (0 beside the source, 1 the item's
// parent, 2 the root, 3 targetPath with the item's folder below the root when rebuilding,
// 4 the root's parent), plus a folder named after the item when makeFolderByName is set and
// the item is a file. Created with its parents when create is set (failures are ignored).
std::string TargetFolderFor(const std::string& rootFolder, const std::string& targetPath,
    const std::string& item, bool trailingSeparator, bool create, bool rebuild, bool makeFolderByName,
    uint8_t targetOption);

// Lists kept in the settings file: section [N] holds "NCount" and the entries "0", "1", ...
class StringListSection {
public:
    // Appends every stored entry that is not blank. A blank iniFile means the settings file.
    static void Load(
        const std::string& name, std::vector<std::string>& list, const std::string& iniFile = {});
    // Writes nothing for a blank name or an empty list (the stored list then stays);
    // otherwise the count and the entries. Keys beyond the new count stay untouched.
    static void Save(
        const std::string& name, const std::vector<std::string>& list, const std::string& iniFile = {});
};
