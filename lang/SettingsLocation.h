// Where the per-user settings live and one-value access to them: every call opens the INI
// file, reads or writes one value and closes it again.
#pragma once

#include <string>
#include <string_view>

// $XDG_CONFIG_HOME/VLM/tarnwell/ (default ~/.config/...), trailing "/"; created with its
// parents when missing (a failure to create it is ignored).
std::string SettingsFolder();
// SettingsFolder() + "tarnwell.ini".
std::string SettingsFile();

// A blank file name means SettingsFile(). Booleans are stored as 1 and 0; reading also
// accepts true/false. A missing or unreadable file reads as all keys missing.
bool ReadSettingBool(const std::string& file, std::string_view section, std::string_view key, bool def);
int ReadSettingInteger(const std::string& file, std::string_view section, std::string_view key, int def);
std::string ReadSettingString(
    const std::string& file, std::string_view section, std::string_view key, const std::string& def);
// Each returns false when the file could not be written.
bool WriteSettingBool(const std::string& file, std::string_view section, std::string_view key, bool value);
bool WriteSettingInteger(const std::string& file, std::string_view section, std::string_view key, int value);
bool WriteSettingString(
    const std::string& file, std::string_view section, std::string_view key, std::string_view value);
// Removes a key (used to take away values that must no longer be kept).
bool DeleteSettingKey(const std::string& file, std::string_view section, std::string_view key);
