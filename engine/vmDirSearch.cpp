/*
 * Walks a folder tree depth first, keeping a stack of open directories with one TSearchData per
 * level. TDirSearch pushes a level when it enters a folder and pops it once FindNext reports that
 * folder used up. The constructor turns the wildcard components of the start path into per-level
 * folder patterns. OpenLevel then picks each new level's mask by its depth: a pattern while
 * patterns remain, the file mask after them. NextFile is called repeatedly until it returns an
 * empty string.
 */
#include "engine/vmDirSearch.h"

#include "engine/vmFileUtils.h"
#include "engine/vmWildcard.h"

#include <fcntl.h>
#include <sys/stat.h>

TSearchData::TSearchData(std::string folder, std::string mask, uint32_t attrFilter, bool keepLinks)
    : Folder(std::move(folder))
    , Mask(std::move(mask))
    , FAttrFilter(attrFilter)
    , FKeepLinks(keepLinks)
{
    // An empty folder opens "."; a failed opendir leaves FDir null, so the first FindNext returns
    // false.
    FDir = ::opendir(Folder.empty() ? "." : Folder.c_str());
}

TSearchData::~TSearchData()
{
    Close();
}

void TSearchData::Close()
{
    if (FDir)
        ::closedir(FDir);
    FDir = nullptr;
}

bool TSearchData::FindNext()
{
    while (FDir) {
        const dirent* e = ::readdir(FDir);
        if (!e) {
            Close();
            return false;
        }
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat lst { };
        struct stat st { };
        // Items that vanished since the listing, and dangling links, are not there to take.
        if (::fstatat(::dirfd(FDir), e->d_name, &lst, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // With keepLinks the link's own lstat data is used, so Size is the length of its target
        // path. Otherwise the link is followed, and a dangling link fails the second fstatat and
        // is skipped. RecIsLink stays set for followed links, so NextFile never walks into them.
        bool isLink = S_ISLNK(lst.st_mode);
        if (isLink && FKeepLinks) {
            st = lst;
        } else if (isLink) {
            if (::fstatat(::dirfd(FDir), e->d_name, &st, 0) != 0)
                continue;
        } else {
            st = lst;
        }
        // Reading a FIFO would block for ever and devices are not files to archive.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
            continue;
        uint32_t attr = AttributesFromMode(name, st.st_mode);
        // An item is dropped when any of these four bits is set in it but missing from
        // FAttrFilter; for example, every folder is skipped when the filter lacks faDirectory.
        if (attr & (faHidden | faSysFile | faVolumeID | faDirectory) & ~FAttrFilter)
            continue;
        Rec.Name = std::move(name);
        Rec.IsDirectory = S_ISDIR(st.st_mode);
        Rec.Size = Rec.IsDirectory ? 0 : static_cast<int64_t>(st.st_size);
        Rec.Time = st.st_mtime;
        Rec.Attr = attr;
        Rec.IsLink = isLink;
        RecIsLink = isLink;
        return true;
    }
    return false;
}

TDirSearch::TDirSearch(const std::string& startPath, uint32_t attrFilter, bool recurse,
    const std::string& fileMask, bool keepLinks)
    : FFileMask(fileMask)
    , FAttrFilter(attrFilter)
    , FRecurse(recurse)
    , FKeepLinks(keepLinks)
{
    std::string start = startPath;
    if (!start.empty() && start.back() != '/')
        start += '/';
    if (HasWildcards(start)) {
        size_t firstWild = start.find_first_of("*?<>|");
        size_t cut = start.rfind('/', firstWild);
        std::string rest = cut == std::string::npos ? start : start.substr(cut + 1);
        start = cut == std::string::npos ? std::string() : start.substr(0, cut + 1);
        size_t from = 0;
        while (from < rest.size()) {
            size_t slash = rest.find('/', from);
            if (slash == std::string::npos)
                slash = rest.size();
            if (slash > from)
                FDirPatterns.push_back(rest.substr(from, slash - from));
            from = slash + 1;
        }
    }
    OpenLevel(start);
}

TDirSearch::~TDirSearch() = default;

void TDirSearch::OpenLevel(const std::string& folder)
{
    size_t depth = FLevels.size();
    // The level at depth k (counted from 0) uses pattern k.
    const std::string& mask = depth < FDirPatterns.size() ? FDirPatterns[depth] : FFileMask;
    FLevels.push_back(std::make_unique<TSearchData>(folder, mask, FAttrFilter, FKeepLinks));
}

std::string TDirSearch::NextFile(TFindRecord& rec)
{
    while (!FLevels.empty()) {
        TSearchData& level = *FLevels.back();
        if (!level.FindNext()) {
            FLevels.pop_back();
            continue;
        }
        const TFindRecord& found = level.Rec;
        size_t depth = FLevels.size() - 1;
        // The count includes the level holding this item, so the deepest level that can be opened
        // is level MaxLevels; folders found there are still returned.
        bool canDescend = FLevels.size() < static_cast<size_t>(MaxLevels) && !level.RecIsLink;
        if (depth < FDirPatterns.size()) {
            // Pattern levels only lead the way down; their files are not wanted.
            if (found.IsDirectory && canDescend && IsWildcardMatch(level.Mask, found.Name))
                OpenLevel(level.Folder + found.Name + "/");
            continue;
        }
        // The folder is opened before it is returned, so its contents are the next results and a
        // folder always comes before them. Folders are returned without being checked against the
        // file mask.
        if (found.IsDirectory) {
            if (!FRecurse)
                continue;
            rec = found;
            std::string path = level.Folder + found.Name + "/";
            if (canDescend)
                OpenLevel(path);
            return path;
        }
        // A name without extension also answers to masks that expect one ("*.*", "*."),
        // as well as to masks naming it as it is.
        bool hasExt = found.Name.find('.') != std::string::npos;
        // For example, "README" is also tried as "README.", which matches "*.*".
        if (IsWildcardMatch(level.Mask, found.Name)
            || (!hasExt && IsWildcardMatch(level.Mask, found.Name + "."))) {
            rec = found;
            return level.Folder + found.Name;
        }
    }
    return std::string();
}
