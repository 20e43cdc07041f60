#include "lang/SettingsLocation.h"

#include "lang/TextUtil.h"
#include "platform/core/AppFolders.h"
#include "platform/core/IniFile.h"

std::string SettingsFolder()
{
    return ConfigFolder(true);
}

std::string SettingsFile()
{
    return ConfigSettingsFile(true);
}

static std::string FileOrDefault(const std::string& file)
{
    return TrimView(file).empty() ? SettingsFile() : file;
}

bool ReadSettingBool(const std::string& file, std::string_view section, std::string_view key, bool def)
{
    return TIniFile(FileOrDefault(file)).ReadBool(section, key, def);
}

int ReadSettingInteger(const std::string& file, std::string_view section, std::string_view key, int def)
{
    return TIniFile(FileOrDefault(file)).ReadInteger(section, key, def);
}

std::string ReadSettingString(
    const std::string& file, std::string_view section, std::string_view key, const std::string& def)
{
    return TIniFile(FileOrDefault(file)).ReadString(section, key, def);
}

bool WriteSettingBool(const std::string& file, std::string_view section, std::string_view key, bool value)
{
    return TIniFile(FileOrDefault(file)).WriteBool(section, key, value);
}

bool WriteSettingInteger(const std::string& file, std::string_view section, std::string_view key, int value)
{
    return TIniFile(FileOrDefault(file)).WriteInteger(section, key, value);
}

bool WriteSettingString(
    const std::string& file, std::string_view section, std::string_view key, std::string_view value)
{
    return TIniFile(FileOrDefault(file)).WriteString(section, key, value);
}

bool DeleteSettingKey(const std::string& file, std::string_view section, std::string_view key)
{
    return TIniFile(FileOrDefault(file)).DeleteKey(section, key);
}
