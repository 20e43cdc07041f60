#include "shell/ShellRegister.h"

#include "platform/core/AppFolders.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/DesktopEntry.h"
#include "platform/core/FileKinds.h"
#include "shell/ShellMenus.h"
#include "shell/ThunarActions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kIdPrefix = "tarnwell-";
constexpr std::string_view kFileLine = "file ";
constexpr std::string_view kFolderLine = "folder ";
constexpr std::string_view kThunarMadeLine = "thunar-file-made";

// What the register made: its files, the folders it created, whether it created uca.xml.
struct TManifest {
    std::set<std::string> Files;
    std::set<std::string> Folders;
    bool ThunarFileMade = false;

    bool operator==(const TManifest&) const = default;
};

TManifest ReadManifest()
{
    TManifest manifest;
    std::string text;
    if (!ReadWholeFile(ShellMenuManifestFile(), text))
        return manifest;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        const std::string_view line = std::string_view(text).substr(pos, eol - pos);
        if (line.starts_with(kFileLine))
            manifest.Files.emplace(line.substr(kFileLine.size()));
        else if (line.starts_with(kFolderLine))
            manifest.Folders.emplace(line.substr(kFolderLine.size()));
        else if (line == kThunarMadeLine)
            manifest.ThunarFileMade = true;
        pos = eol + 1;
    }
    return manifest;
}

std::string ManifestText(const TManifest& manifest)
{
    std::string text = "# The file managers' Tarnwell menus, as tarnwell-shell-register wrote them.\n";
    for (const std::string& file : manifest.Files)
        text += std::string(kFileLine) + file + "\n";
    for (const std::string& folder : manifest.Folders)
        text += std::string(kFolderLine) + folder + "\n";
    if (manifest.ThunarFileMade)
        text += std::string(kThunarMadeLine) + "\n";
    return text;
}

bool Exists(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Problem(const std::string& path, const std::string& what)
{
    return path + ": " + what;
}

std::string ErrnoText()
{
    return std::strerror(errno);
}

// True when path is a file the register wrote (its marker line is among the first two).
bool IsOwnFile(const std::string& path)
{
    std::string text;
    if (!IsExistingRegularFile(path) || !ReadWholeFile(path, text))
        return false;
    size_t pos = 0;
    for (int line = 0; line < 2 && pos < text.size(); ++line) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        if (std::string_view(text).substr(pos, eol - pos) == MenuFileMarker)
            return true;
        pos = eol + 1;
    }
    return false;
}

// Creates folder and its missing parents, remembering each one it made.
bool MakeFolders(const std::string& folder, TManifest& manifest)
{
    std::vector<std::string> missing;
    for (std::string f = IncludeTrailingSlash(folder); !f.empty() && f != "/" && !Exists(f); f = ParentOf(f))
        missing.push_back(f);
    if (!ForceDirectories(folder, 0755))
        return false;
    manifest.Folders.insert(missing.begin(), missing.end());
    return true;
}

// Writes the file unless it already holds text with mode.
void PutFile(const TMenuFile& file, TManifest& manifest, std::vector<std::string>& problems)
{
    if (Exists(file.Path) && !IsOwnFile(file.Path)) {
        problems.push_back(
            Problem(file.Path, "a file of that name exists and was not written by Tarnwell; left alone"));
        return;
    }
    std::string old;
    struct stat st { };
    const bool same = ReadWholeFile(file.Path, old) && old == file.Text && ::stat(file.Path.c_str(), &st) == 0
        && (st.st_mode & 07777) == file.Mode;
    if (!same) {
        if (!MakeFolders(ParentOf(file.Path), manifest)) {
            problems.push_back(Problem(ParentOf(file.Path), "cannot create the folder: " + ErrnoText()));
            return;
        }
        if (!AtomicWriteFile(file.Path, file.Text) || ::chmod(file.Path.c_str(), file.Mode) != 0) {
            problems.push_back(Problem(file.Path, "cannot write: " + ErrnoText()));
            return;
        }
    }
    manifest.Files.insert(file.Path);
}

void RemoveOwnFile(const std::string& path, std::vector<std::string>& problems)
{
    if (IsOwnFile(path) && ::unlink(path.c_str()) != 0)
        problems.push_back(Problem(path, "cannot remove: " + ErrnoText()));
}

// Folders the register made and that are empty now go, the deepest first.
void RemoveEmptyFolders(TManifest& manifest, const std::set<std::string>& keep)
{
    std::vector<std::string> folders(manifest.Folders.begin(), manifest.Folders.end());
    std::sort(folders.begin(), folders.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& folder : folders) {
        if (keep.count(folder))
            continue;
        if (::rmdir(folder.c_str()) == 0 || errno == ENOENT)
            manifest.Folders.erase(folder);
    }
}

// The files of earlier runs in the file managers' folders: "tarnwell-*" in Dolphin's and
// Nemo's, anything in a submenu folder of Nautilus's scripts; IsOwnFile decides.
std::set<std::string> FilesWrittenBefore(const TManifest& manifest)
{
    std::set<std::string> files = manifest.Files;
    auto scan = [&files](const std::string& folder, bool ownPrefixOnly, bool subfolders, auto& self) -> void {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + name;
            struct stat st { };
            if (::lstat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode) && subfolders)
                self(path + "/", false, false, self);
            else if (S_ISREG(st.st_mode) && (!ownPrefixOnly || name.starts_with(kIdPrefix)))
                files.insert(path);
        }
        ::closedir(dir);
    };
    scan(DolphinMenuFolder(), true, false, scan);
    scan(NemoActionFolder(), true, false, scan);
    scan(NautilusScriptFolder(), true, true, scan);
    return files;
}

// Tarnwell's actions in uca.xml replaced by actions (none: taken out).
void PutThunarActions(
    const std::vector<TThunarAction>& actions, TManifest& manifest, std::vector<std::string>& problems)
{
    const std::string path = ThunarActionFile();
    std::string text;
    const bool exists = Exists(path);
    if (exists && !ReadWholeFile(path, text)) {
        problems.push_back(Problem(path, "cannot read: " + ErrnoText()));
        return;
    }
    if (!exists && actions.empty())
        return;
    const std::optional<std::string> merged = MergeThunarActions(text, actions, kIdPrefix);
    if (!merged) {
        problems.push_back(Problem(path, "not a Thunar actions file Tarnwell can edit; left alone"));
        return;
    }
    if (actions.empty() && manifest.ThunarFileMade && *merged == EmptyThunarActionFile()) {
        if (::unlink(path.c_str()) != 0)
            problems.push_back(Problem(path, "cannot remove: " + ErrnoText()));
        else
            manifest.ThunarFileMade = false;
        return;
    }
    if (exists && *merged == text)
        return;
    if (!MakeFolders(ParentOf(path), manifest) || !AtomicWriteFile(path, *merged)) {
        problems.push_back(Problem(path, "cannot write: " + ErrnoText()));
        return;
    }
    if (!exists)
        manifest.ThunarFileMade = true;
}

void SaveManifest(const TManifest& before, const TManifest& after, std::vector<std::string>& problems)
{
    if (after == before && Exists(ShellMenuManifestFile()))
        return;
    const bool empty = after.Files.empty() && after.Folders.empty() && !after.ThunarFileMade;
    if (empty) {
        if (::unlink(ShellMenuManifestFile().c_str()) != 0 && errno != ENOENT)
            problems.push_back(Problem(ShellMenuManifestFile(), "cannot remove: " + ErrnoText()));
    } else if (!AtomicWriteFile(ShellMenuManifestFile(), ManifestText(after))) {
        problems.push_back(Problem(ShellMenuManifestFile(), "cannot write: " + ErrnoText()));
    }
}

} // namespace

std::string ShellMenuManifestFile()
{
    return ConfigFolder() + "shell-menus.list";
}

std::vector<std::string> RegisterShellMenus(const std::string& program)
{
    std::vector<std::string> problems;
    const TManifest before = ReadManifest();
    TManifest manifest;
    manifest.Folders = before.Folders;
    manifest.ThunarFileMade = before.ThunarFileMade;

    const TShellMenus menus = BuildShellMenus(program, DesktopIconValue(ApplicationIconName));
    std::set<std::string> wanted;
    std::set<std::string> neededFolders;
    for (const TMenuFile& file : menus.Files) {
        wanted.insert(file.Path);
        for (std::string f = ParentOf(file.Path); !f.empty() && f != "/"; f = ParentOf(f))
            neededFolders.insert(f);
        PutFile(file, manifest, problems);
    }
    // What an earlier run wrote and this one does not (another language's script names).
    for (const std::string& path : FilesWrittenBefore(before))
        if (!wanted.count(path))
            RemoveOwnFile(path, problems);
    PutThunarActions(menus.ThunarActions, manifest, problems);
    neededFolders.insert(ParentOf(ThunarActionFile()));
    RemoveEmptyFolders(manifest, neededFolders);
    SaveManifest(before, manifest, problems);
    return problems;
}

std::vector<std::string> RemoveShellMenus()
{
    std::vector<std::string> problems;
    const TManifest before = ReadManifest();
    TManifest manifest = before;
    for (const std::string& path : FilesWrittenBefore(before))
        RemoveOwnFile(path, problems);
    manifest.Files.clear();
    PutThunarActions({}, manifest, problems);
    RemoveEmptyFolders(manifest, {});
    SaveManifest(before, manifest, problems);
    return problems;
}
