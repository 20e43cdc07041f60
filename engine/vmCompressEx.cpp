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

// The work of ExpandFileList: the plain lines of FilesList checked one by one, then every
// wildcard line searched for. The steps, in the order they run:
class TFileListExpansion {
public:
    explicit TFileListExpansion(TvmCompressEx& c)
        : C(c)
        , FRoot(c.RootDir())
    {
    }
    void Run();

private:
    void CollectStoredNames();
    void KeepListedFiles();
    void AddMatches(std::string spec);
    std::string SearchFolderOf(const std::string& spec) const;
    void TakeFound(std::string item, const TFindRecord& rec);

    bool NotInArchive(const std::string& path) const;
    void Skip(TSkipReason reason, const std::string& name);

    TvmCompressEx& C;
    const std::string FRoot;
    std::string FArchive; // the archive itself, never added to itself
    std::unordered_set<std::string> FExisting; // stored names, when freshening
    TvmCompressEx::TStrings FSpecs; // the wildcard lines
};

void TvmCompressEx::ExpandFileList()
{
    FTotalBytes = 0;
    FBytesDone = 0;
    TFileListExpansion(*this).Run();
}

void TFileListExpansion::Run()
{
    CollectStoredNames();
    KeepListedFiles();
    FArchive = C.ZipName().empty() ? std::string() : NormalizePath(C.ZipName());
    for (const std::string& spec : FSpecs)
        AddMatches(spec);
}

// Freshening looks up stored names; collect them once.
void TFileListExpansion::CollectStoredNames()
{
    if (C.FZipAction == zaFreshen && C.Directory() != nullptr)
        for (const TZipHeaderInfo* h : *C.Directory())
            FExisting.insert(h->Path());
}

// Folders and existing files stay in FilesList with their full paths; wildcard lines move
// to FSpecs; the rest is reported and dropped.
void TFileListExpansion::KeepListedFiles()
{
    TvmCompressEx::TStrings& files = C.FilesList();
    TvmCompressEx::TStrings kept;
    kept.reserve(files.size());
    for (const std::string& item : files) {
        if (item.empty())
            continue;
        if (item.back() == '/') {
            kept.push_back(NormalizePath(item));
            continue;
        }
        if (HasWildcards(item)) {
            FSpecs.push_back(item);
            continue;
        }
        const std::string full = FullPathOf(item, FRoot);
        struct stat st { };
        if (MatchesPatternList(C.FExcludeList, full)) {
            Skip(srExcludeList, full);
        } else if (!FoundWithMask(full, C.FAttributeMask, !C.FFollowLinks, st)) {
            if (C.OnNoSuchFile)
                C.OnNoSuchFile(&C, full);
        } else if (NotInArchive(full)) {
            Skip(srNoFileToFreshen, full);
        } else {
            C.FTotalBytes += st.st_size;
            kept.push_back(full);
        }
    }
    files.swap(kept);
}

// One wildcard line: "|" before it searches its folder only, ">" its subfolders too.
void TFileListExpansion::AddMatches(std::string spec)
{
    bool recurse = C.FRecurse;
    if (spec[0] == '|' || spec[0] == '>') {
        recurse = spec[0] == '>';
        spec.erase(0, 1);
    }
    const std::string folder = SearchFolderOf(spec);
    if (!HasWildcards(folder) && !FolderExists(folder)) {
        if (C.OnNoSuchFile)
            C.OnNoSuchFile(&C, spec);
        return;
    }
    std::string pattern = PathLastPart(spec);
    if (pattern == "*.*")
        pattern = "*";
    TDirSearch search(folder, C.FAttributeMask, recurse, pattern, !C.FFollowLinks);
    TFindRecord rec;
    for (std::string item = search.NextFile(rec); !item.empty(); item = search.NextFile(rec))
        TakeFound(item, rec);
}

// The folder a wildcard line searches, with a trailing "/": its own folder part, else the
// root folder, else the current one.
std::string TFileListExpansion::SearchFolderOf(const std::string& spec) const
{
    std::string folder = PathFolderPart(spec);
    if (folder.empty())
        folder = FRoot.empty() ? CurrentFolder() + "/" : FRoot;
    else if (folder[0] != '/')
        folder = NormalizePath(folder);
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

// A file or folder the search found goes on FilesList unless a rule passes over it.
void TFileListExpansion::TakeFound(std::string item, const TFindRecord& rec)
{
    if (C.OnRecursingFile)
        C.OnRecursingFile(&C, item);
    if (item.back() == '/' && rec.IsLink) {
        // Following links, a link to a folder could lead round in a loop.
        item.pop_back();
        Skip(srLinkToFolder, item);
        return;
    }
    if (item.back() == '/') {
        if (C.FAddDirEntriesOnRecurse)
            C.FilesList().push_back(item);
        return;
    }
    if (MatchesPatternList(C.FExcludeList, item)) {
        Skip(srExcludeList, item);
        return;
    }
    C.CheckCancel();
    if (item == FArchive)
        return;
    if (NotInArchive(item)) {
        Skip(srNoFileToFreshen, item);
        return;
    }
    C.FilesList().push_back(item);
    C.FTotalBytes += rec.Size;
}

bool TFileListExpansion::NotInArchive(const std::string& path) const
{
    return C.FZipAction == zaFreshen && FExisting.count(C.StoredNameOf(path)) == 0;
}

void TFileListExpansion::Skip(TSkipReason reason, const std::string& name)
{
    bool retry = false;
    if (C.OnSkippingFile)
        C.OnSkippingFile(&C, reason, name, -1, retry);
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
