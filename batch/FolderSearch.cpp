/*
 * Lists the entries of a folder tree that match a mask, and turns shell items into absolute paths.
 * FolderSearch puts the optional start folder into the result and hands the rest to TSearch.
 * TSearch's Scan appends one folder's matches in sorted order, then recurses into the subfolders
 * it collected, so a subfolder's results follow all of its parent's items. Scan writes through the
 * Out pointer into the vector that FolderSearch owns.
 */
#include "batch/FolderSearch.h"

#include "engine/vmFileUtils.h"
#include "engine/vmWildcard.h"
#include "platform/core/MessageHooks.h"

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Settings of one search, shared unchanged by every level of the recursion.
struct TSearch {
    std::string Mask;
    TFolderSearchKind Kind;
    bool Pump;
    bool Recurse;
    std::vector<std::string>* Out;

    void Scan(const std::string& folder)
    {
        std::string base = folder;
        if (base.empty() || base.back() != '/')
            base += '/';
        DIR* dir = ::opendir(base.c_str());
        if (dir == nullptr)
            return;
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(std::move(name));
        }
        ::closedir(dir);
        // Linux lists a folder in no useful order; the search keeps the alphabetical order
        // users know from their file manager, so "the first archive found" is predictable.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            // Names that are equal apart from case fall back to byte order, so "B.txt" sorts
            // before "b.txt" and the order stays total.
            const std::string la = LowerCase(a), lb = LowerCase(b);
            return la != lb ? la < lb : a < b;
        });
        std::vector<std::string> subfolders;
        for (const std::string& name : names) {
            const std::string path = base + name;
            struct stat st;
            // stat follows links, so a link to a folder counts as a folder here and lstat below
            // tells it apart; an entry that vanished or cannot be read is skipped.
            if (::stat(path.c_str(), &st) != 0)
                continue;
            const bool isFolder = S_ISDIR(st.st_mode);
            const bool hidden = name[0] == '.';
            bool walk = isFolder;
            if (isFolder) {
                struct stat lst;
                if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode))
                    walk = false;
                if (Kind != fskFiles && hidden)
                    walk = false;
            }
            const bool wanted
                = isFolder ? (Kind != fskFiles && !hidden) : (Kind != fskFolders && S_ISREG(st.st_mode));
            if (wanted && IsWildcardMatch(Mask, name))
                Out->push_back(path);
            if (Recurse && walk)
                subfolders.push_back(path);
            if (Pump)
                PumpMessages();
        }
        // A subfolder was listed by the scan of its parent; its own search does not list it
        // again (no folder is packed twice).
        for (const std::string& sub : subfolders)
            Scan(sub);
    }
};

} // namespace

std::vector<std::string> FolderSearch(const std::string& folder, const std::string& mask,
    TFolderSearchKind kind, bool includeStartFolder, bool pumpMessages, bool recurse)
{
    std::vector<std::string> out;
    // A folder name made only of spaces and tabs yields an empty result instead of a scan of the
    // current folder.
    if (folder.find_first_not_of(" \t") == std::string::npos)
        return out;
    if (kind != fskFiles && includeStartFolder)
        out.push_back(folder);
    TSearch search { mask, kind, pumpMessages, recurse, &out };
    search.Scan(folder);
    return out;
}

std::vector<std::string> AbsoluteItemPaths(const std::vector<std::string>& items)
{
    std::vector<std::string> out;
    for (const std::string& item : items) {
        if (item.empty())
            continue;
        std::error_code ec;
        std::filesystem::path p = std::filesystem::absolute(item, ec);
        if (ec)
            p = item;
        std::string s = p.lexically_normal().string();
        // lexically_normal keeps a trailing separator ("/a/b/../x/" gives "/a/x/"); it is stripped
        // here, and the size check leaves the root "/" intact.
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        out.push_back(s);
    }
    return out;
}
