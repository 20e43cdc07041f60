// Scratch folders for tests: a fresh folder below the temporary folder, removed afterwards
// with everything in it, also where a test took permissions away.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace twtest {

// Makes "<temporary folder>/<prefix>XXXXXX" and returns it; throws when it cannot, so that no
// test ever works in a folder that does not exist.
inline std::filesystem::path MakeScratchFolder(const std::string& prefix = "tw-test-")
{
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + tmpl);
    return tmpl;
}

// Removes folder and everything below it. Folders a test made read-only or unsearchable get
// their owner's permissions back first (links are not followed); nothing is reported.
inline void RemoveScratchFolder(const std::filesystem::path& folder) noexcept
{
    if (folder.empty())
        return;
    std::error_code ec;
    ::chmod(folder.c_str(), 0700);
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(folder, ec);
}

// A scratch folder for the life of the object.
class TScratchFolder {
public:
    explicit TScratchFolder(const std::string& prefix = "tw-test-")
        : FPath(MakeScratchFolder(prefix))
    {
    }
    ~TScratchFolder() { RemoveScratchFolder(FPath); }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path operator/(const std::string& rel) const { return FPath / rel; }

private:
    std::filesystem::path FPath;
};

} // namespace twtest
