// XDG key files (desktop entries, mimeapps.list) edited line by line: a change touches only
// its own line, so comments, order and groups the program does not know survive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Groups and keys match exactly (the XDG rules make them case-sensitive). A group that
// appears more than once is searched in file order and the first match wins. Values are
// returned and stored raw: escaping is the caller's business.
class TXdgKeyFile {
public:
    TXdgKeyFile() = default;
    explicit TXdgKeyFile(std::string_view text);

    // Reads path. A missing file reads as empty and succeeds; a file that exists but cannot
    // be read gives false, and the caller must then not write over it.
    bool Load(const std::string& path);
    // Replaces path atomically with Text().
    bool Save(const std::string& path) const;
    std::string Text() const;

    std::optional<std::string> Value(std::string_view group, std::string_view key) const;
    // Replaces the key's first line, or adds the key at the end of the group's first
    // occurrence, or appends the group.
    void SetValue(std::string_view group, std::string_view key, std::string_view value);
    // Removes every line of the key within the group.
    void RemoveKey(std::string_view group, std::string_view key);
    // Removes the key's translations ("key[xx]" lines) within the group, keeping the key itself.
    void RemoveTranslations(std::string_view group, std::string_view key);

private:
    // Index of the first line of the key inside the group, or -1.
    long FindKeyLine(std::string_view group, std::string_view key) const;

    std::vector<std::string> FLines;
};
