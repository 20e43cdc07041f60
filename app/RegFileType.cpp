/*
 * Works out the program's desktop file association from its settings, with empty settings falling
 * back to defaults, and passes it to FileAssociation to check or register. TypeName and
 * TypeDescription put the program's name in place of the placeholder texts. ExecArguments turns
 * the parameter string into desktop-entry arguments, and Register builds the entry from the
 * installed desktop entry text.
 */
#include "app/RegFileType.h"

#include "platform/core/AppFolders.h"
#include "platform/core/AsciiText.h"
#include "platform/core/DesktopEntry.h"
#include "platform/core/PathNames.h"
#include "platform/desktop/FileAssociation.h"
#include "platform/desktop/ThemeIcons.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

constexpr const char* kAppname = "[Appname]";
constexpr const char* kAppnameFile = "[Appname file]";

bool IsExe(const std::string& ext)
{
    return EqualsIgnoreCase(ext, ".exe");
}

std::string Canonical(const std::string& path)
{
    char buf[PATH_MAX];
    // When realpath fails, for example for a path that does not exist, the path is returned
    // unchanged.
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

} // namespace

void TRegFileType::SetArcExtensions(const std::vector<std::string>& extensions)
{
    FArcExtensions.clear();
    // IsExe ignores case, so ".EXE" is dropped as well.
    for (const std::string& ext : extensions)
        if (!IsExe(ext))
            FArcExtensions.push_back(ext);
}

std::string TRegFileType::ExtDescription() const
{
    return FExtDescription.empty() ? kAppname : FExtDescription;
}

std::string TRegFileType::FileDescription() const
{
    return FFileDescription.empty() ? kAppnameFile : FFileDescription;
}

std::string TRegFileType::ParamString() const
{
    return FParamString.empty() ? "%1" : FParamString;
}

std::string TRegFileType::ProgramPath() const
{
    return FProgramPath.empty() ? Canonical(ExecutablePath()) : FProgramPath;
}

std::string TRegFileType::TypeName() const
{
    std::string desc = ExtDescription();
    if (desc != kAppname)
        return desc;
    std::string name = PathLastPart(ProgramPath());
    // Cuts at the first dot: "app.bin.x" gives "app"; a name without a dot is kept whole.
    return name.substr(0, name.find('.'));
}

std::string TRegFileType::TypeDescription() const
{
    std::string desc = FileDescription();
    // With the default FileDescription and a program named "app", the result is "app file".
    return desc == kAppnameFile ? TypeName() + " file" : desc;
}

std::vector<std::string> TRegFileType::ExtensionsToRegister() const
{
    std::vector<std::string> out;
    for (const std::string& ext : FArcExtensions)
        if (!IsExe(ext))
            out.push_back(ext);
    return out;
}

std::vector<std::string> TRegFileType::ExecArguments() const
{
    // The parameters were one quoted argument with "%1" for the file; a desktop entry wants
    // the file as an argument of its own (%f), with any text around it beside it.
    const std::string param = ParamString();
    size_t at = param.find("%1");
    // Without "%1" the whole string is one argument.
    if (at == std::string::npos)
        return { param };
    std::vector<std::string> args;
    // Example: "-x %1 -y" gives {"-x", "%f", "-y"}, and plain "%1" gives {"%f"}. Only the first
    // "%1" is replaced; blank text on either side adds no argument.
    if (const std::string before { TrimBlanks(param.substr(0, at)) }; !before.empty())
        args.push_back(before);
    args.push_back("%f");
    if (const std::string after { TrimBlanks(param.substr(at + 2)) }; !after.empty())
        args.push_back(after);
    return args;
}

bool TRegFileType::IsRegistered() const
{
    return IsFileAssociationRegistered(kTarnwellDesktopId, ProgramPath(), ExtensionsToRegister());
}

bool TRegFileType::Register()
{
    // The entry the package installs, started from this program file: the same names (with
    // their translations), icon, categories and MIME types.
    TDesktopEntry entry;
    entry.BaseText = InstalledDesktopEntryText();
    entry.Name = MenuName();
    entry.Icon = DesktopIconValue(ApplicationIconName);
    entry.Program = ProgramPath();
    entry.Arguments = ExecArguments();
    return RegisterFileAssociation(kTarnwellDesktopId, entry, ExtensionsToRegister());
}

void TRegFileType::Loaded()
{
    // Registers on every load while ActivateOnStartup is set.
    if (FActivateOnStartup)
        Register();
}
