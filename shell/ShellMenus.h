// The file managers' Tarnwell menus: which shell commands they offer, for which selections,
// with which texts (the [ShellCMD] and [ShellHint] sections of the current language), and the
// files that put them into Dolphin, Nemo, Nautilus and Thunar.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// What a command is offered for.
enum class TMenuScope {
    Archives, // ZIP archives
    ArchivesAndFolders, // ZIP archives, and folders whose archives it looks for
    Anything, // any files and folders
};

// What a "%s" in the command's text stands for.
enum class TNameFill {
    None,
    ArchiveOfItems, // the archive the items go into: "<first item>.zip", or "<folder>.zip" for several
    FolderOfArchive, // the folder named after the archive
};

struct TShellMenuCommand {
    int TextIndex; // key of [ShellCMD] and [ShellHint]
    std::string_view Switch; // the command switch; empty: open the archive in the window
    TMenuScope Scope;
    TNameFill Fill;
};

// In menu order. [ShellCMD] 16 to 18 are the "extract all" commands of codes 17 to 19.
inline constexpr std::array<TShellMenuCommand, 19> ShellMenuCommands { {
    { 19, "", TMenuScope::Archives, TNameFill::None },
    { 12, "extractplus", TMenuScope::Archives, TNameFill::None },
    { 13, "extracthere", TMenuScope::Archives, TNameFill::None },
    { 14, "extractsamefolder", TMenuScope::Archives, TNameFill::None },
    { 15, "extracttofilefolder", TMenuScope::Archives, TNameFill::FolderOfArchive },
    { 16, "extractallhere", TMenuScope::ArchivesAndFolders, TNameFill::None },
    { 17, "extractallsamefolder", TMenuScope::ArchivesAndFolders, TNameFill::None },
    { 18, "extractallfilefolder", TMenuScope::ArchivesAndFolders, TNameFill::None },
    { 1, "addto", TMenuScope::Anything, TNameFill::None },
    { 2, "addtofile", TMenuScope::Anything, TNameFill::ArchiveOfItems },
    { 3, "addtohistory", TMenuScope::Anything, TNameFill::ArchiveOfItems },
    { 4, "email", TMenuScope::Anything, TNameFill::None },
    { 5, "emailplus", TMenuScope::Anything, TNameFill::ArchiveOfItems },
    { 6, "dirtozipplus", TMenuScope::Anything, TNameFill::None },
    { 7, "dirtozipbatch", TMenuScope::Anything, TNameFill::None },
    { 8, "dirtozip", TMenuScope::Anything, TNameFill::None },
    { 9, "filetozipplus", TMenuScope::Anything, TNameFill::None },
    { 10, "filetozipbatch", TMenuScope::Anything, TNameFill::None },
    { 11, "filetozip", TMenuScope::Anything, TNameFill::None },
} };

// The MIME types of ZIP archives that shared-mime-info knows (application/zip and its aliases).
inline constexpr std::array<std::string_view, 3> ZipMimeTypes { "application/zip",
    "application/x-zip-compressed", "application/x-zip" };

// The line every file the register writes carries; a file without it is never touched.
inline constexpr std::string_view MenuFileMarker = "# Written by tarnwell-shell-register.";

// A menu text without its accelerator: "(&A)" and "（&A）" go, "&&" becomes "&", a lone
// "&" goes.
std::string WithoutAccelerator(std::string_view text);

// The texts of the current language (English where it has none).
struct TMenuTexts {
    std::string Submenu; // [ShellCMD] 0
    std::string Text; // [ShellCMD] n without accelerator, "%s" kept
    std::string Generic; // [ShellCMDGeneric] n: the text where "%s" cannot be filled
    std::string Hint; // [ShellHint] n
};
TMenuTexts MenuTexts(const TShellMenuCommand& command);

// The arguments after the program: { "-<switch>", "-files", fieldCode }, or { fieldCode } for
// the open command.
std::vector<std::string> MenuArguments(const TShellMenuCommand& command, const std::string& fieldCode);

// One file the register writes.
struct TMenuFile {
    std::string Path;
    std::string Text;
    unsigned Mode = 0644;
};

// One Thunar custom action (an <action> element of uca.xml).
struct TThunarAction {
    std::string UniqueId; // "tarnwell-<switch>"
    std::string Name;
    std::string Submenu;
    std::string Description;
    std::string Icon;
    std::string Command; // run by Thunar through sh -c, %F expanded to quoted paths
    std::string Patterns;
    bool Directories = false;
    bool Files = false; // the audio, image, other, text and video file kinds
};

// Everything the register writes for program with icon (a theme name or an absolute path),
// in the folders of the current XDG environment.
struct TShellMenus {
    std::vector<TMenuFile> Files; // Dolphin, Nemo and Nautilus
    std::vector<TThunarAction> ThunarActions;
    std::string NautilusFolder; // the scripts submenu folder the Nautilus files lie in
};
TShellMenus BuildShellMenus(const std::string& program, const std::string& icon);

// The folders and the file of each file manager.
std::string DolphinMenuFolder(); // $XDG_DATA_HOME/kio/servicemenus/
std::string NemoActionFolder(); // $XDG_DATA_HOME/nemo/actions/
std::string NautilusScriptFolder(); // $XDG_DATA_HOME/nautilus/scripts/
std::string ThunarActionFile(); // $XDG_CONFIG_HOME/Thunar/uca.xml
