// The program's file association: whether it is the desktop's default opener of its archive
// extensions, and making it so (desktop entry and mimeapps.list, see FileAssociation.h).
#pragma once

#include <string>
#include <vector>

class TRegFileType {
public:
    TRegFileType() = default;

    bool ActivateOnStartup() const { return FActivateOnStartup; }
    void SetActivateOnStartup(bool value) { FActivateOnStartup = value; }
    // ".exe" entries (in any case) are dropped on assignment.
    const std::vector<std::string>& ArcExtensions() const { return FArcExtensions; }
    void SetArcExtensions(const std::vector<std::string>& extensions);
    // Each reads back as its default when set empty.
    std::string ExtDescription() const;
    void SetExtDescription(const std::string& value) { FExtDescription = value; }
    std::string FileDescription() const;
    void SetFileDescription(const std::string& value) { FFileDescription = value; }
    std::string ParamString() const;
    void SetParamString(const std::string& value) { FParamString = value; }
    // Kept for the form's sake: desktop entries name the application icon instead.
    int IconIndex() const { return FIconIndex; }
    void SetIconIndex(int value) { FIconIndex = value; }
    std::string MenuName() const { return FMenuName; }
    void SetMenuName(const std::string& value) { FMenuName = value; }

    // The canonical absolute path of the running program, unless set otherwise (tests).
    std::string ProgramPath() const;
    void SetProgramPath(const std::string& path) { FProgramPath = path; }
    // ExtDescription with "[Appname]" standing for the program's file name up to its first ".".
    std::string TypeName() const;
    // FileDescription with "[Appname file]" standing for TypeName() + " file".
    std::string TypeDescription() const;

    // True when every extension opens with this program by default (an extension that cannot
    // be checked counts as not registered, whatever the others say).
    bool IsRegistered() const;
    // Registers the program as the default opener of every extension; one that fails is
    // skipped. True when all succeeded. The desktop entry is the installed one (names with
    // their translations, icon, every ZIP MIME type), named MenuName when that is set, and
    // runs this program file with ParamString, "%1" standing for the file.
    bool Register();
    // The form calls this once its properties are set: registers when ActivateOnStartup.
    void Loaded();

private:
    std::vector<std::string> ExtensionsToRegister() const;
    std::vector<std::string> ExecArguments() const;

    bool FActivateOnStartup = true;
    std::vector<std::string> FArcExtensions;
    std::string FExtDescription = "[Appname]";
    std::string FFileDescription = "[Appname file]";
    std::string FParamString = "%1";
    int FIconIndex = 0;
    std::string FMenuName;
    std::string FProgramPath;
};
