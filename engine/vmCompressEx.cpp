#include "engine/vmCompressEx.h"

#include "engine/vmCompressExRules.h"
#include "engine/vmDirSearch.h"
#include "engine/vmFileUtils.h"
#include "platform/core/PathNames.h"

#include <sys/stat.h>

#include <unordered_set>

TvmCompressEx::TvmCompressEx()
{
    // The reader's own copies follow the multi-part settings held here.
    TvmDeCompressEx::SetMultiMode(FMultiZipInfo.MultiMode);
    TvmDeCompressEx::SetCheckDiskLabels(FMultiZipInfo.CheckDiskLabels);
}

TvmCompressEx::~TvmCompressEx() = default;

void TvmCompressEx::SetPackLevel(int v)
{
    FPackLevel = v < 0 ? 0 : (v > 9 ? 9 : v);
}

void TvmCompressEx::SetStorePaths(bool v)
{
    if (v == FStorePaths)
        return;
    FStorePaths = v;
    if (!v) {
        FStoreVolumes = false;
        FRelativePaths = false;
    }
}

void TvmCompressEx::SetRelativePaths(bool v)
{
    if (v == FRelativePaths)
        return;
    FRelativePaths = v;
    if (v) {
        FStorePaths = true;
        FRecurse = true;
    }
}

void TvmCompressEx::SetStoreVolumes(bool v)
{
    if (v == FStoreVolumes)
        return;
    FStoreVolumes = v;
    if (v)
        FStorePaths = true;
}

void TvmCompressEx::SetMaskBit(uint32_t bit, bool on)
{
    if (on)
        FAttributeMask |= bit;
    else
        FAttributeMask &= ~bit;
}

void TvmCompressEx::SetZipName(const std::string& value)
{
    if (value == ZipName())
        return;
    TvmDeCompressEx::SetZipName(value);
}

void TvmCompressEx::SetCheckDiskLabels(bool v)
{
    FMultiZipInfo.CheckDiskLabels = v;
    TvmDeCompressEx::SetCheckDiskLabels(v);
}

void TvmCompressEx::SetMultiMode(TMultiMode v)
{
    FMultiZipInfo.MultiMode = v;
    TvmDeCompressEx::SetMultiMode(v);
}

void TvmCompressEx::Assign(const TvmCompressEx& source)
{
    TvmDeCompressEx::Assign(source);
    FPackLevel = source.FPackLevel;
    FRecurse = source.FRecurse;
    FDispose = source.FDispose;
    FStorePaths = source.FStorePaths;
    FRelativePaths = source.FRelativePaths;
    FStoreVolumes = source.FStoreVolumes;
    FZipAction = source.FZipAction;
    FMultiZipInfo.Assign(source.FMultiZipInfo);
    FStore83Names = source.FStore83Names;
    FTempPath = source.FTempPath;
    FSkipIfArchiveBitNotSet = source.FSkipIfArchiveBitNotSet;
    FResetArchiveBitOnZip = source.FResetArchiveBitOnZip;
    FExcludeList = source.FExcludeList;
    FNoCompressList = source.FNoCompressList;
    FAddDirEntriesOnRecurse = source.FAddDirEntriesOnRecurse;
    FUtf8Names = source.FUtf8Names;
    FFollowLinks = source.FFollowLinks;
    OnStartZip = source.OnStartZip;
    OnStartZipInfo = source.OnStartZipInfo;
    OnEndZip = source.OnEndZip;
    OnDisposeFile = source.OnDisposeFile;
    OnDeleteEntry = source.OnDeleteEntry;
    OnNoSuchFile = source.OnNoSuchFile;
    OnZipComplete = source.OnZipComplete;
    OnUpdate = source.OnUpdate;
}

void TvmCompressEx::UseWriterSettings(const TWriterSettings& settings)
{
    SetOEMConvert(oemFlexible);
    FUtf8Names = !settings.WriteOemNames;
    FFollowLinks = settings.FollowLinks;
}

std::string TvmCompressEx::StoredNameOf(const std::string& path)
{
    TStoredNameRule rule;
    rule.StorePaths = FStorePaths;
    rule.RelativePaths = FRelativePaths;
    rule.StoreVolumes = FStoreVolumes;
    rule.RelativePathList = RelativePathList();
    if (!FStore83Names)
        return StoredNameFor(path, rule);
    // The root goes through the same conversion, so that it still is a prefix of the short
    // form of a path below it.
    for (std::string& prefix : rule.RelativePathList)
        prefix = ConvertPathForm(prefix, false);
    return StoredNameFor(ConvertPathForm(path, false), rule);
}

bool TvmCompressEx::StoredNameExists(const std::string& storedName) const
{
    const TSortedZip* dir = Directory();
    if (dir == nullptr)
        return false;
    for (const TZipHeaderInfo* h : *dir)
        if (h->Path() == storedName)
            return true;
    return false;
}

namespace {
// The full path a FilesList item names: a bare name lies in root (or the current folder),
// anything else is taken as the system would take it.
std::string FullPathOf(const std::string& item, const std::string& root)
{
    if (item.find('/') == std::string::npos && !root.empty())
        return NormalizePath(root + item);
    return NormalizePath(item);
}

// Whether a file search with the mask would find path itself: the hidden, system, volume
// and folder bits of its attributes must all be in the mask.
bool FoundWithMask(const std::string& path, uint32_t mask, bool keepLinks, struct stat& st)
{
    const bool link = keepLinks && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (!link && (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
        return false;
    const uint32_t attr = AttributesFromMode(PathLastPart(path), st.st_mode);
    return (attr & (faHidden | faSysFile | faVolumeID | faDirectory) & ~mask) == 0;
}
} // namespace

void TvmCompressEx::ExpandFileList()
{
    FTotalBytes = 0;
    FBytesDone = 0;
    TStrings& files = FilesList();
    const std::string root = RootDir();

    // Freshening looks up stored names; collect them once.
    std::unordered_set<std::string> existing;
    if (FZipAction == zaFreshen && Directory() != nullptr)
        for (const TZipHeaderInfo* h : *Directory())
            existing.insert(h->Path());
    auto notInArchive = [&](const std::string& path) {
        return FZipAction == zaFreshen && existing.count(StoredNameOf(path)) == 0;
    };
    auto skip = [&](TSkipReason reason, const std::string& name) {
        bool retry = false;
        if (OnSkippingFile)
            OnSkippingFile(this, reason, name, -1, retry);
    };

    TStrings specs;
    TStrings kept;
    kept.reserve(files.size());
    for (const std::string& item : files) {
        if (item.empty())
            continue;
        if (item.back() == '/') {
            kept.push_back(NormalizePath(item));
            continue;
        }
        if (HasWildcards(item)) {
            specs.push_back(item);
            continue;
        }
        const std::string full = FullPathOf(item, root);
        struct stat st { };
        if (MatchesPatternList(FExcludeList, full)) {
            skip(srExcludeList, full);
        } else if (!FoundWithMask(full, FAttributeMask, !FFollowLinks, st)) {
            if (OnNoSuchFile)
                OnNoSuchFile(this, full);
        } else if (notInArchive(full)) {
            skip(srNoFileToFreshen, full);
        } else {
            FTotalBytes += st.st_size;
            kept.push_back(full);
        }
    }
    files.swap(kept);

    const std::string archive = ZipName().empty() ? std::string() : NormalizePath(ZipName());
    for (std::string spec : specs) {
        bool recurse = FRecurse;
        if (spec[0] == '|' || spec[0] == '>') {
            recurse = spec[0] == '>';
            spec.erase(0, 1);
        }
        std::string folder = PathFolderPart(spec);
        std::string pattern = PathLastPart(spec);
        if (pattern == "*.*")
            pattern = "*";
        if (folder.empty())
            folder = root.empty() ? CurrentFolder() + "/" : root;
        else if (folder[0] != '/')
            folder = NormalizePath(folder);
        if (folder.back() != '/')
            folder += '/';
        if (!HasWildcards(folder) && !FolderExists(folder)) {
            if (OnNoSuchFile)
                OnNoSuchFile(this, spec);
            continue;
        }
        TDirSearch search(folder, FAttributeMask, recurse, pattern, !FFollowLinks);
        TFindRecord rec;
        for (std::string item = search.NextFile(rec); !item.empty(); item = search.NextFile(rec)) {
            if (OnRecursingFile)
                OnRecursingFile(this, item);
            if (item.back() == '/' && rec.IsLink) {
                // Following links, a link to a folder could lead round in a loop.
                item.pop_back();
                skip(srLinkToFolder, item);
                continue;
            }
            if (item.back() == '/') {
                if (FAddDirEntriesOnRecurse)
                    files.push_back(item);
                continue;
            }
            if (MatchesPatternList(FExcludeList, item)) {
                skip(srExcludeList, item);
                continue;
            }
            CheckCancel();
            if (item == archive)
                continue;
            if (notInArchive(item)) {
                skip(srNoFileToFreshen, item);
                continue;
            }
            files.push_back(item);
            FTotalBytes += rec.Size;
        }
    }
}

int TvmCompressEx::Zip()
{
    const int count = ProcessFiles(pmAdd);
    if (OnZipComplete)
        OnZipComplete(this, count);
    return count;
}

int TvmCompressEx::DeleteEntries()
{
    return ProcessFiles(pmDelete);
}

void TvmCompressEx::SaveModifiedZipFile()
{
    if (!EndCentral().Modified)
        return;
    FilesList().clear();
    ProcessFiles(pmSave);
    EndCentral().Modified = false;
}
