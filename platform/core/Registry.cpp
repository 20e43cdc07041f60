/*
 * Maps the registry model onto one INI file. Each key is a section named by its normalized
 * backslash path, and each value is an entry whose name and text are %-escaped so that any bytes
 * survive the INI syntax. Every method opens the file anew through TIniFile, so nothing is cached
 * between calls. FCurrentPath holds the open key (empty for the root), and FReadOnly blocks writes
 * after OpenKeyReadOnly. Paths pass through FullPath and Normalize before any comparison, and keys
 * are compared without regard to case.
 */
#include "platform/core/Registry.h"

#include "platform/core/AppFolders.h"
#include "platform/core/AsciiText.h"
#include "platform/core/IniFile.h"

#include <charconv>

namespace {

// Upper-case hex digits are written; Decode reads either case, because from_chars in base 16
// accepts both.
constexpr char kHex[] = "0123456789ABCDEF";

// Writes c as "%" and two hex digits, high nibble first: a line feed (0x0A) becomes "%0A".
void AppendEscaped(std::string& out, unsigned char c)
{
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

// Value names may hold anything, but an INI key may not hold "=" or line breaks, nor start
// with a comment or section character, and loses outer blanks. Those are %-escaped; the
// default value (empty name) is "@".
std::string EncodeName(const std::string& name)
{
    if (name.empty())
        return "@";
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        // Blanks are escaped only at the first and last position, since the INI key loses only
        // outer blanks: "a b" stays as it is, " a" becomes "%20a".
        bool edge = i == 0 || i + 1 == name.size();
        // "%" itself is always escaped so Decode can tell escapes from literal text. A leading "@"
        // is escaped so that "@x" becomes "%40x" and never reads back as the default value.
        if (c == '%' || c == '=' || c < 0x20 || c == 0x7F || (edge && (c == ' ' || c == '\t'))
            || (i == 0 && (c == ';' || c == '#' || c == '[' || c == '@' || c == '"' || c == '\'')))
            AppendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

// Values keep their blanks and quotes through the INI writer; only line breaks and other
// control characters (and "%" itself) need escaping.
std::string EncodeValue(const std::string& value)
{
    std::string out;
    for (char ch : value) {
        auto c = static_cast<unsigned char>(ch);
        // Tabs are kept. A line break inside a value, as in "a\nb", becomes "a%0Ab", so the value
        // stays on one INI line.
        if (c == '%' || (c < 0x20 && c != '\t') || c == 0x7F)
            AppendEscaped(out, c);
        else
            out += ch;
    }
    return out;
}

std::string Decode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        // An escape needs two characters after "%"; a shorter tail is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            // Both characters must be hex digits: "%4G" is copied literally, while "%3D" becomes
            // "=".
            if (ec == std::errc() && end == text.data() + i + 3) {
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string DecodeName(const std::string& key)
{
    // "@" alone stands for the default value; any other key, "%40" included, is unescaped
    // normally.
    return key == "@" ? std::string() : Decode(key);
}

// Backslash path without empty components (no leading, trailing or doubled "\").
std::string Normalize(const std::string& path)
{
    std::string out;
    size_t pos = 0;
    // Running up to pos == size lets the last component be appended even without a trailing
    // separator, and empty components between separators are skipped: "\Software\\App\" gives
    // "Software\App".
    while (pos <= path.size()) {
        size_t sep = path.find('\\', pos);
        if (sep == std::string::npos)
            sep = path.size();
        if (sep > pos) {
            if (!out.empty())
                out += '\\';
            out.append(path, pos, sep - pos);
        }
        pos = sep + 1;
    }
    return out;
}

bool ValidKeyPath(const std::string& path)
{
    // "]" and line breaks would end or split an INI section header, so paths holding them are
    // refused.
    return path.find_first_of("]\r\n") == std::string::npos;
}

} // namespace

std::string RegistryFile()
{
    return ConfigFolder() + "registry.ini";
}

TRegistry::TRegistry(HKEY root)
    : TRegistry(root, RegistryFile())
{
}

TRegistry::TRegistry(HKEY root, std::string fileName)
    : FRoot(root)
    , FFileName(std::move(fileName))
{
}

void TRegistry::SetRootKey(HKEY root)
{
    // Changing the root drops the open key. Both roots still use the same file, so only FRoot
    // differs.
    CloseKey();
    FRoot = root;
}

std::string TRegistry::FullPath(const std::string& key) const
{
    // A leading backslash makes the path absolute from the root. Otherwise it is joined to the
    // open key, and Normalize removes the separator left over when no key is open: "A" with no
    // open key gives "\A", then "A".
    if (!key.empty() && key[0] == '\\')
        return Normalize(key);
    return Normalize(FCurrentPath + "\\" + key);
}

bool TRegistry::KeyExists(const std::string& key) const
{
    std::string path = FullPath(key);
    // The empty path is the root, which exists without any section.
    if (path.empty())
        return true;
    TIniFile ini(FFileName);
    for (const std::string& section : ini.ReadSections()) {
        std::string s = Normalize(section);
        // A key also exists when only keys below it have sections: with the single section "A\B",
        // "A" exists. The "\" suffix keeps "AB" from counting as below "A".
        if (EqualsIgnoreCase(s, path) || StartsWithIgnoreCase(s, path + "\\"))
            return true;
    }
    return false;
}

bool TRegistry::CreateKey(const std::string& key)
{
    std::string path = FullPath(key);
    if (!ValidKeyPath(path))
        return false;
    // The path is passed back with a leading backslash because KeyExists resolves it through
    // FullPath again; without it the path would be joined to the open key a second time. Only the
    // deepest section is written, as the keys above it then exist through the prefix rule of
    // KeyExists.
    if (path.empty() || KeyExists("\\" + path))
        return true;
    return TIniFile(FFileName).CreateSection(path);
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    std::string path = FullPath(key);
    if (!ValidKeyPath(path))
        return false;
    // A missing key is created only when canCreate is true. The open key changes only after
    // success, so a failed call leaves the previous key open.
    if (!KeyExists("\\" + path) && (!canCreate || !CreateKey("\\" + path)))
        return false;
    FCurrentPath = path;
    // Opening for writing lifts a read-only state left by OpenKeyReadOnly.
    FReadOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key)
{
    std::string path = FullPath(key);
    if (!KeyExists("\\" + path))
        return false;
    FCurrentPath = path;
    FReadOnly = true;
    return true;
}

void TRegistry::CloseKey()
{
    FCurrentPath.clear();
    FReadOnly = false;
}

bool TRegistry::DeleteKey(const std::string& key)
{
    std::string path = FullPath(key);
    if (path.empty())
        return false; // the root itself cannot go
    TIniFile ini(FFileName, false);
    bool found = false;
    // Every section equal to the key or below it is erased in memory, and the file is then written
    // once by UpdateFile.
    for (const std::string& section : ini.ReadSections()) {
        std::string s = Normalize(section);
        if (EqualsIgnoreCase(s, path) || StartsWithIgnoreCase(s, path + "\\")) {
            ini.EraseSection(section);
            found = true;
        }
    }
    if (!found)
        return false;
    if (!ini.UpdateFile())
        return false;
    // If the open key was deleted, or lay below the deleted key, the object falls back to the
    // root.
    if (EqualsIgnoreCase(FCurrentPath, path) || StartsWithIgnoreCase(FCurrentPath, path + "\\"))
        CloseKey();
    return true;
}

std::vector<std::string> TRegistry::GetKeyNames() const
{
    std::vector<std::string> names;
    std::string prefix = FCurrentPath.empty() ? std::string() : FCurrentPath + "\\";
    TIniFile ini(FFileName);
    for (const std::string& section : ini.ReadSections()) {
        std::string s = Normalize(section);
        // Only sections strictly below the open key count, and the first component after the
        // prefix is the child name. With "A" open and sections "A\B\C" and "a\b", the result is
        // the single name "B": duplicates are compared without regard to case, and the first
        // spelling wins.
        if (s.empty() || !StartsWithIgnoreCase(s, prefix) || s.size() == prefix.size())
            continue;
        std::string child = s.substr(prefix.size());
        child = child.substr(0, child.find('\\'));
        bool seen = false;
        for (const auto& n : names)
            seen = seen || EqualsIgnoreCase(n, child);
        if (!seen)
            names.push_back(child);
    }
    return names;
}

bool TRegistry::TryReadString(const std::string& name, std::string& value) const
{
    TIniFile ini(FFileName);
    std::string key = EncodeName(name);
    // Checking existence first separates a missing value from one stored as "", which ReadString
    // returns alike.
    if (!ini.ValueExists(FCurrentPath, key))
        return false;
    value = Decode(ini.ReadString(FCurrentPath, key, ""));
    return true;
}

bool TRegistry::ValueExists(const std::string& name) const
{
    std::string ignored;
    return TryReadString(name, ignored);
}

std::string TRegistry::ReadString(const std::string& name) const
{
    std::string value;
    return TryReadString(name, value) ? value : std::string();
}

int TRegistry::ReadInteger(const std::string& name, int def) const
{
    TIniFile ini(FFileName);
    // The stored text is not unescaped here; decimal numbers written by WriteInteger hold no
    // escapes.
    return ini.ReadInteger(FCurrentPath, EncodeName(name), def);
}

bool TRegistry::WriteString(const std::string& name, const std::string& value)
{
    if (FReadOnly || !ValidKeyPath(FCurrentPath))
        return false;
    return TIniFile(FFileName).WriteString(FCurrentPath, EncodeName(name), EncodeValue(value));
}

bool TRegistry::WriteInteger(const std::string& name, int value)
{
    return WriteString(name, std::to_string(value));
}

bool TRegistry::DeleteValue(const std::string& name)
{
    if (FReadOnly)
        return false;
    TIniFile ini(FFileName);
    std::string key = EncodeName(name);
    if (!ini.ValueExists(FCurrentPath, key))
        return false;
    return ini.DeleteKey(FCurrentPath, key);
}

std::vector<std::string> TRegistry::GetValueNames() const
{
    std::vector<std::string> names;
    for (const std::string& key : TIniFile(FFileName).ReadSection(FCurrentPath))
        names.push_back(DecodeName(key));
    return names;
}
