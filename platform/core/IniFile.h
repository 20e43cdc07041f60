// Profile (INI) files with the behaviour Windows programs rely on: sections and keys
// match without regard to case, the first match wins, values are trimmed, and writing a
// value rewrites only its own line so comments, order and unknown keys survive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One profile file. The constructor reads the file (a missing or unreadable file reads as
// empty, and an unreadable one is never written over). With autoSave on (the default) every write re-reads
// the file, applies the one change and replaces the file atomically, so independent objects on one file do
// not undo each other's writes; with autoSave off, writes stay in memory until UpdateFile.
//
// Reading: lines are split at CRLF, LF or CR; a UTF-8 byte-order mark is skipped (and kept
// on write); lines starting with ';' or '#' are comments; keys before the first section and
// lines without '=' are ignored. Blanks (spaces, tabs) around the key and the value are
// removed, and one pair of matching quotes ("..." or '...') around the value is removed.
// A section that appears more than once is searched in file order.
//
// Writing quotes a value whose blanks or quotes would otherwise be lost, and turns line
// breaks inside a value into spaces. A key containing '=' or a line break, or a section
// name containing ']' or a line break, is refused (false). Not thread-safe; use one object
// per thread.
class TIniFile {
public:
    explicit TIniFile(std::string fileName, bool autoSave = true);

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal with optional sign, or hexadecimal with "0x" or "$". Anything else, or a value
    // out of range, gives def.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    int64_t ReadInt64(std::string_view section, std::string_view key, int64_t def) const;
    // An integer (non-zero = true) or true/false, yes/no, on/off; anything else gives def.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Key names of a section in file order, each once (first spelling).
    std::vector<std::string> ReadSection(std::string_view section) const;
    // Key/value pairs of a section in file order, each key once with its first value.
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;
    // Section names in file order, each once (first spelling).
    std::vector<std::string> ReadSections() const;

    // Each returns false when the change could not be saved (or was refused, see above).
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int64_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value); // "1" / "0"
    // Appends an empty section unless one of that name exists.
    bool CreateSection(std::string_view section);
    // Removes every occurrence of the section with its keys. True when nothing is left.
    bool EraseSection(std::string_view section);
    // Removes every occurrence of the key in the section. True when nothing is left.
    bool DeleteKey(std::string_view section, std::string_view key);

    // Writes the in-memory contents (only needed with autoSave off).
    bool UpdateFile();
    // Discards the in-memory contents and reads the file again.
    void Reload();

private:
    bool Save();
    bool Modify(bool (TIniFile::*change)(std::string_view, std::string_view, std::string_view),
        std::string_view section, std::string_view key, std::string_view value);
    bool DoWrite(std::string_view section, std::string_view key, std::string_view value);
    bool DoCreateSection(std::string_view section, std::string_view, std::string_view);
    bool DoErase(std::string_view section, std::string_view, std::string_view);
    bool DoDeleteKey(std::string_view section, std::string_view key, std::string_view);
    const std::string* FindValueLine(std::string_view section, std::string_view key) const;

    std::string FFileName;
    bool FAutoSave;
    bool FBom = false;
    bool FUnreadable = false; // the file exists but could not be read: never overwrite it
    std::string FEol = "\n";
    std::vector<std::string> FLines;
};

// One value at a time, opening and closing the file around each call.
std::string ReadProfileString(
    const std::string& fileName, std::string_view section, std::string_view key, std::string_view def);
int ReadProfileInteger(const std::string& fileName, std::string_view section, std::string_view key, int def);
bool WriteProfileString(
    const std::string& fileName, std::string_view section, std::string_view key, std::string_view value);
