#include "shell/ShellMenus.h"

#include "lang/LanguageFiles.h"
#include "lang/MessageTexts.h"
#include "platform/core/DesktopEntry.h"
#include "platform/core/XdgFolders.h"

#include <set>

namespace {

constexpr std::string_view kFullwidthOpen = "\xEF\xBC\x88"; // （
constexpr std::string_view kFullwidthClose = "\xEF\xBC\x89"; // ）

// The Nemo action files' own rules for Selection and Extensions/Mimetypes.
struct TNemoVariant {
    std::string_view Suffix; // of the file name
    std::string_view Selection; // "s", "m", "notnone"
    std::string_view Extensions; // "" for none
    bool ZipTypes; // Mimetypes= the ZIP types
    std::string_view Fill; // what "%s" becomes; "" for the generic text
};

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

const TQuickIni& BuiltinEnglish()
{
    static const TQuickIni store = [] {
        TQuickIni english;
        LoadBuiltinLanguage("English", english);
        return english;
    }();
    return store;
}

std::string LanguageText(std::string_view section, int n)
{
    const std::string english = BuiltinEnglish().ReadString(section, std::to_string(n), std::string());
    return ReadSectionText(n, section, english);
}

std::string CommandId(const TShellMenuCommand& command)
{
    return command.Switch.empty() ? std::string("open") : std::string(command.Switch);
}

std::string JoinedZipTypes()
{
    std::string out;
    for (std::string_view type : ZipMimeTypes)
        out += std::string(type) + ";";
    return out;
}

// ---- Dolphin: one service menu per scope, its commands as the file's actions -------------

std::string DolphinMenu(TMenuScope scope, const std::string& program, const std::string& icon)
{
    std::string actions;
    std::string groups;
    std::string submenu;
    for (const TShellMenuCommand& command : ShellMenuCommands) {
        if (command.Scope != scope)
            continue;
        const TMenuTexts texts = MenuTexts(command);
        submenu = texts.Submenu;
        const std::string id = CommandId(command);
        actions += id + ";";
        groups += "\n[Desktop Action " + id + "]\n";
        groups += "Name=" + EscapeDesktopString(command.Fill == TNameFill::None ? texts.Text : texts.Generic)
            + "\n";
        groups += "Icon=" + EscapeDesktopString(icon) + "\n";
        groups += "Exec="
            + EscapeDesktopString(
                BuildExecLine(program, MenuArguments(command, command.Switch.empty() ? "%f" : "%F")))
            + "\n";
    }
    // Dolphin counts every file as application/octet-stream; "all/all" would say the same
    // but is no MIME type to the desktop-entry rules.
    std::string types
        = scope == TMenuScope::Anything ? "application/octet-stream;inode/directory;" : JoinedZipTypes();
    if (scope == TMenuScope::ArchivesAndFolders)
        types += "inode/directory;";
    std::string text = std::string(MenuFileMarker) + "\n[Desktop Entry]\nType=Application\n";
    text += "Name=" + EscapeDesktopString(submenu) + "\n";
    text += "Icon=" + EscapeDesktopString(icon) + "\n";
    // Never listed among the applications; the main Exec only satisfies the format.
    text += "Exec=" + EscapeDesktopString(BuildExecLine(program, {})) + "\n";
    text += "NoDisplay=true\n";
    text += "MimeType=" + types + "\n";
    text += "Actions=" + actions + "\n";
    text += "X-KDE-Submenu=" + EscapeDesktopString(submenu) + "\n";
    text += "X-KDE-Priority=TopLevel\n";
    return text + groups;
}

// ---- Nemo: one action file per command and selection -------------------------------------

std::vector<TNemoVariant> NemoVariants(const TShellMenuCommand& command)
{
    switch (command.Fill) {
    case TNameFill::ArchiveOfItems:
        // As the runner names it: a folder by its name, a file without its extension,
        // several items after the folder that holds them.
        return { { "-folder", "s", "dir;", false, "%f.zip" }, { "-file", "s", "nodirs;", false, "%e.zip" },
            { "-several", "m", "any;", false, "%p.zip" } };
    case TNameFill::FolderOfArchive:
        return { { "-one", "s", "", true, "%e" }, { "-several", "m", "", true, "" } };
    case TNameFill::None:
        break;
    }
    switch (command.Scope) {
    case TMenuScope::Archives:
        return { { "", command.Switch.empty() ? "s" : "notnone", "", true, "" } };
    case TMenuScope::ArchivesAndFolders:
        return { { "", "notnone", "dir;", true, "" } };
    case TMenuScope::Anything:
        break;
    }
    return { { "", "notnone", "any;", false, "" } };
}

// Nemo expands "%" tokens in names and comments: a literal "%" is written "%%".
std::string NemoText(const std::string& text, std::string_view fill)
{
    const std::string slot = "\x01";
    std::string out = ReplaceAll(ReplaceAll(text, "%s", slot), "%", "%%");
    return ReplaceAll(out, slot, fill);
}

TMenuFile NemoAction(const TShellMenuCommand& command, const TNemoVariant& variant,
    const std::string& program, const std::string& icon)
{
    const TMenuTexts texts = MenuTexts(command);
    const std::string name = command.Fill == TNameFill::None ? NemoText(texts.Text, "")
        : variant.Fill.empty()                               ? NemoText(texts.Generic, "")
                                                             : NemoText(texts.Text, variant.Fill);
    std::string text = std::string(MenuFileMarker) + "\n[Nemo Action]\n";
    text += "Name=" + EscapeDesktopString(name) + "\n";
    text += "Comment=" + EscapeDesktopString(NemoText(texts.Hint, "")) + "\n";
    // Nemo expands %F into the escaped paths and splits the line like a shell would, without
    // running one; the program's own "%" are doubled by the Exec quoting.
    text += "Exec="
        + EscapeDesktopString(
            BuildExecLine(program, MenuArguments(command, command.Switch.empty() ? "%f" : "%F")))
        + "\n";
    text += "Icon-Name=" + EscapeDesktopString(icon) + "\n";
    text += "Selection=" + std::string(variant.Selection) + "\n";
    if (!variant.Extensions.empty())
        text += "Extensions=" + std::string(variant.Extensions) + "\n";
    if (variant.ZipTypes)
        text += "Mimetypes=" + JoinedZipTypes() + "\n";
    // The action hides itself once the program file is gone.
    text += "Dependencies=" + EscapeDesktopString(program) + ";\n";
    return { NemoActionFolder() + "tarnwell-" + CommandId(command) + std::string(variant.Suffix)
            + ".nemo_action",
        text, 0644 };
}

// ---- Nautilus: one script per command in a submenu folder ---------------------------------

std::string ShellQuoted(const std::string& text)
{
    return "'" + ReplaceAll(text, "'", "'\\''") + "'";
}

// A menu text as a file name: no "/", no leading "." (hidden), never empty.
std::string ScriptFileName(const std::string& text, const std::string& fallback)
{
    std::string name = ReplaceAll(text, "/", "-");
    while (!name.empty() && (name.front() == '.' || name.front() == ' '))
        name.erase(0, 1);
    return name.empty() ? fallback : name;
}

std::string NautilusScript(
    const TShellMenuCommand& command, const std::string& hint, const std::string& program)
{
    std::string text = "#!/bin/sh\n" + std::string(MenuFileMarker) + "\n";
    text += "# " + ReplaceAll(hint, "\n", " ") + "\n";
    // Nautilus passes the selected items as arguments, relative to the folder it starts the
    // script in; the program gets them as full paths, each its own argument.
    text += "cd -P -- . || exit 1\n"
            "here=$PWD\n"
            "n=$#\n"
            "while [ \"$n\" -gt 0 ]; do\n"
            "    case $1 in\n"
            "    /*) set -- \"$@\" \"$1\" ;;\n"
            "    *) set -- \"$@\" \"$here/$1\" ;;\n"
            "    esac\n"
            "    shift\n"
            "    n=$((n - 1))\n"
            "done\n";
    if (command.Switch.empty())
        text += "exec " + ShellQuoted(program) + " \"$@\"\n";
    else
        text += "exec " + ShellQuoted(program) + " -" + std::string(command.Switch) + " -files \"$@\"\n";
    return text;
}

// ---- Thunar: custom actions in uca.xml ------------------------------------------------------

std::string ThunarCommand(const TShellMenuCommand& command, const std::string& program)
{
    // Thunar runs the command through sh -c after its field codes are expanded ("%%" gives
    // "%", %F the shell-quoted paths).
    std::string out = ReplaceAll(ShellQuoted(program), "%", "%%");
    for (const std::string& argument : MenuArguments(command, command.Switch.empty() ? "%f" : "%F"))
        out += " " + argument;
    return out;
}

constexpr std::string_view kZipPatterns = "*.zip;*.ZIP;*.Zip";

} // namespace

std::string WithoutAccelerator(std::string_view text)
{
    std::string s(text);
    // "添加到(&A)..." and "（&A）": the whole bracket goes.
    for (auto [open, close] : { std::pair<std::string_view, std::string_view> { "(", ")" },
             std::pair<std::string_view, std::string_view> { kFullwidthOpen, kFullwidthClose } }) {
        for (size_t at = s.find(std::string(open) + "&"); at != std::string::npos;
             at = s.find(std::string(open) + "&", at)) {
            const size_t letter = at + open.size() + 1;
            if (letter < s.size() && s.compare(letter + 1, close.size(), close) == 0)
                s.erase(at, open.size() + 2 + close.size());
            else
                at = letter;
        }
    }
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}

TMenuTexts MenuTexts(const TShellMenuCommand& command)
{
    TMenuTexts texts;
    texts.Submenu = WithoutAccelerator(LanguageText("ShellCMD", 0));
    texts.Text = WithoutAccelerator(LanguageText("ShellCMD", command.TextIndex));
    texts.Generic = command.Fill == TNameFill::None
        ? texts.Text
        : WithoutAccelerator(LanguageText("ShellCMDGeneric", command.TextIndex));
    texts.Hint = LanguageText("ShellHint", command.TextIndex);
    return texts;
}

std::vector<std::string> MenuArguments(const TShellMenuCommand& command, const std::string& fieldCode)
{
    if (command.Switch.empty())
        return { fieldCode };
    return { "-" + std::string(command.Switch), "-files", fieldCode };
}

std::string DolphinMenuFolder()
{
    return XdgDataHome() + "kio/servicemenus/";
}

std::string NemoActionFolder()
{
    return XdgDataHome() + "nemo/actions/";
}

std::string NautilusScriptFolder()
{
    return XdgDataHome() + "nautilus/scripts/";
}

std::string ThunarActionFile()
{
    return XdgConfigHome() + "Thunar/uca.xml";
}

TShellMenus BuildShellMenus(const std::string& program, const std::string& icon)
{
    TShellMenus menus;
    // Dolphin runs service menus only when they are executable.
    const std::pair<TMenuScope, std::string_view> dolphinFiles[] = { { TMenuScope::Archives, "archive" },
        { TMenuScope::ArchivesAndFolders, "extract-all" }, { TMenuScope::Anything, "pack" } };
    for (const auto& [scope, name] : dolphinFiles)
        menus.Files.push_back({ DolphinMenuFolder() + "tarnwell-" + std::string(name) + ".desktop",
            DolphinMenu(scope, program, icon), 0755 });

    for (const TShellMenuCommand& command : ShellMenuCommands)
        for (const TNemoVariant& variant : NemoVariants(command))
            menus.Files.push_back(NemoAction(command, variant, program, icon));

    const std::string submenu = MenuTexts(ShellMenuCommands.front()).Submenu;
    menus.NautilusFolder = NautilusScriptFolder() + ScriptFileName(submenu, "Tarnwell") + "/";
    std::set<std::string> names;
    for (const TShellMenuCommand& command : ShellMenuCommands) {
        const TMenuTexts texts = MenuTexts(command);
        std::string name = ScriptFileName(texts.Generic, CommandId(command));
        // Two commands with one text in some language must still be two scripts.
        if (!names.insert(name).second)
            names.insert(name += " (" + CommandId(command) + ")");
        menus.Files.push_back(
            { menus.NautilusFolder + name, NautilusScript(command, texts.Hint, program), 0755 });
    }

    for (const TShellMenuCommand& command : ShellMenuCommands) {
        const TMenuTexts texts = MenuTexts(command);
        TThunarAction action;
        action.UniqueId = "tarnwell-" + CommandId(command);
        action.Name = texts.Generic;
        action.Submenu = texts.Submenu;
        action.Description = texts.Hint;
        action.Icon = icon;
        action.Command = ThunarCommand(command, program);
        switch (command.Scope) {
        case TMenuScope::Archives:
            action.Patterns = kZipPatterns;
            action.Files = true;
            menus.ThunarActions.push_back(action);
            break;
        case TMenuScope::ArchivesAndFolders: {
            // Thunar matches the patterns against folders too: archives and folders need an
            // action each.
            TThunarAction folders = action;
            action.Patterns = kZipPatterns;
            action.Files = true;
            menus.ThunarActions.push_back(action);
            folders.UniqueId += "-folders";
            folders.Patterns = "*";
            folders.Directories = true;
            menus.ThunarActions.push_back(folders);
            break;
        }
        case TMenuScope::Anything:
            action.Patterns = "*";
            action.Files = action.Directories = true;
            menus.ThunarActions.push_back(action);
            break;
        }
    }
    return menus;
}
