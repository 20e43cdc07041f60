// A registry-like store of keys holding named string values, for the few things the
// program keeps "in the registry". It lives in registry.ini in the settings folder: each
// key is a section named by its backslash path, each value a line. The current-user and
// local-machine roots share it, because a per-user program writes no system files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using HKEY = uintptr_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

// ConfigFolder() + "registry.ini".
std::string RegistryFile();

// Works like the familiar registry wrapper: open a key (a path starting with "\" is taken
// from the root, any other is below the open key), then read and write its values. Key
// paths and value names match without regard to case; the value name "" is the key's
// default value. Every call reads the file afresh and every change replaces it atomically,
// so objects (and processes) see each other's changes. Values are stored as strings;
// integers are written in decimal.
class TRegistry {
public:
    explicit TRegistry(HKEY root = HKEY_CURRENT_USER);
    // For tests and tools: a store in another file.
    TRegistry(HKEY root, std::string fileName);

    HKEY RootKey() const { return FRoot; }
    void SetRootKey(HKEY root); // closes the open key
    const std::string& CurrentPath() const { return FCurrentPath; }
    const std::string& FileName() const { return FFileName; }

    // Opens key, creating it (and the keys above it) when canCreate. False when it does
    // not exist and may not be created, or cannot be saved.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool KeyExists(const std::string& key) const;
    bool CreateKey(const std::string& key);
    // Deletes key with all keys below it.
    bool DeleteKey(const std::string& key);
    // Names of the keys directly below the open key.
    std::vector<std::string> GetKeyNames() const;

    bool ValueExists(const std::string& name) const;
    // The value, or "" when it does not exist.
    std::string ReadString(const std::string& name) const;
    bool TryReadString(const std::string& name, std::string& value) const;
    // The value as a decimal (or 0x hex) integer, def when missing or not a number.
    int ReadInteger(const std::string& name, int def = 0) const;
    // Without an open key, values go to the root key. False when the key was opened read-only
    // or the file cannot be saved.
    bool WriteString(const std::string& name, const std::string& value);
    bool WriteInteger(const std::string& name, int value);
    bool DeleteValue(const std::string& name);
    std::vector<std::string> GetValueNames() const;

private:
    std::string FullPath(const std::string& key) const;

    HKEY FRoot;
    std::string FFileName;
    std::string FCurrentPath;
    bool FReadOnly = false;
};
