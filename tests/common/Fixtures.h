// Where the fixture archives are, and their manifest entries by file name. The repository's
// set is tests/fixtures/zip; third-party archives exist only in the shared set beside the
// checkout (tests that need them skip when it is missing).
#pragma once

#include "common/Manifest.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace twtest {

inline std::filesystem::path FixtureFolder()
{
    return std::filesystem::path(TW_FIXTURES) / "zip";
}

// The shared set sits beside the main checkout; a worktree elsewhere can point at it with
// the environment variable of the same name.
inline std::filesystem::path SharedFixtureFolder()
{
    std::filesystem::path p(TW_SHARED_FIXTURES);
    if (std::filesystem::exists(p))
        return p;
    if (const char* env = std::getenv("TW_SHARED_FIXTURES"))
        return env;
    return p;
}

// A fixture of the repository's set by its path below tests/fixtures/zip.
inline std::filesystem::path FixturePath(const std::string& rel)
{
    return FixtureFolder() / rel;
}

// The same as a string, for the programs' own string-typed names.
inline std::string Fixture(const std::string& rel)
{
    return FixturePath(rel).string();
}

inline std::filesystem::path ArchivePath(const ManifestArchive& a)
{
    return a.thirdParty ? SharedFixtureFolder() / a.file : FixturePath(a.file);
}

// The manifest of the repository's set, read once.
inline const std::vector<ManifestArchive>& Manifest()
{
    static const std::vector<ManifestArchive> m = LoadManifest(FixtureFolder());
    return m;
}

inline const ManifestArchive& FindArchive(const std::string& file)
{
    for (const auto& a : Manifest())
        if (a.file == file)
            return a;
    throw std::runtime_error("not in manifest: " + file);
}

} // namespace twtest
