// Scratch folders and environment overrides for the platform tests, so that no test
// touches the real home folder or leaks a setting into the next one.
#pragma once

#include "common/Files.h"
#include "common/Scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

// The shared scratch folder with paths as strings, as the platform functions take them.
class TScratchFolder {
public:
    TScratchFolder()
        : FPath(twtest::MakeScratchFolder("twtest").string())
    {
    }
    ~TScratchFolder() { twtest::RemoveScratchFolder(FPath); }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

class TScopedEnv {
public:
    TScopedEnv(const char* name, const char* value)
        : FName(name)
    {
        if (const char* old = std::getenv(name))
            FOld = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~TScopedEnv()
    {
        if (FOld)
            ::setenv(FName.c_str(), FOld->c_str(), 1);
        else
            ::unsetenv(FName.c_str());
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    std::string FName;
    std::optional<std::string> FOld;
};

inline void WriteTextFile(const std::string& path, const std::string& text)
{
    twtest::WriteFile(path, text);
}

inline std::string ReadTextFile(const std::string& path)
{
    return twtest::ReadWholeFile(path);
}
