/*
 * Reads and edits the user's mimeapps.list through TXdgKeyFile, treating a key's value as a list
 * of desktop ids that is split on unescaped ";" and joined back with a ";" after each id.
 * SetDefaultApplication loads the whole file, rewrites only the keys of the given MIME types in
 * two sections, ensures the config folder and then saves. When the load fails, it returns before
 * anything is written.
 */
#include "platform/desktop/MimeAppsList.h"

#include "platform/core/AppFolders.h"
#include "platform/core/XdgFolders.h"
#include "platform/core/XdgKeyFile.h"

#include <algorithm>
#include <optional>

namespace {

constexpr const char* kDefaults = "Default Applications";
constexpr const char* kRemoved = "Removed Associations";

std::vector<std::string> SplitList(const std::string& value)
{
    std::vector<std::string> out;
    std::string item;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // An escaped "\;" stays inside the id: "a\;b;c" gives "a;b" and "c". Empty items such as
        // those from ";;" are dropped.
        if (c == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (c == ';') {
            if (!item.empty())
                out.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty())
        out.push_back(item);
    return out;
}

std::string JoinList(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items)
        out += item + ";";
    return out;
}

} // namespace

std::string MimeAppsListFile()
{
    return XdgConfigHome() + "mimeapps.list";
}

std::vector<std::string> DefaultApplicationsFor(const std::string& mimeType)
{
    TXdgKeyFile file;
    if (!file.Load(MimeAppsListFile()))
        return {};
    std::optional<std::string> value = file.Value(kDefaults, mimeType);
    return value ? SplitList(*value) : std::vector<std::string>();
}

bool SetDefaultApplication(const std::vector<std::string>& mimeTypes, const std::string& desktopId)
{
    const std::string path = MimeAppsListFile();
    TXdgKeyFile file;
    if (!file.Load(path))
        return false;
    for (const std::string& mimeType : mimeTypes) {
        std::vector<std::string> ids;
        if (auto value = file.Value(kDefaults, mimeType))
            ids = SplitList(*value);
        // Erasing before inserting keeps the id from appearing twice: "b;a;c" with "a" becomes
        // "a;b;c".
        std::erase(ids, desktopId);
        ids.insert(ids.begin(), desktopId);
        file.SetValue(kDefaults, mimeType, JoinList(ids));

        if (auto removed = file.Value(kRemoved, mimeType)) {
            std::vector<std::string> rest = SplitList(*removed);
            // Only rewritten when desktopId was listed; a list left empty loses its key instead of
            // keeping an empty value.
            if (std::erase(rest, desktopId) > 0) {
                if (rest.empty())
                    file.RemoveKey(kRemoved, mimeType);
                else
                    file.SetValue(kRemoved, mimeType, JoinList(rest));
            }
        }
    }
    std::string folder = XdgConfigHome();
    // The folder is ensured, with mode 0700, before Save writes into it.
    ForceDirectories(folder, 0700);
    return file.Save(path);
}
