// Whole-file reading and writing for tests (bytes as they are, no newline translation).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace twtest {

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The file's bytes as unsigned bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& p)
{
    const std::string bytes = ReadWholeFile(p);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Replaces the file's contents with bytes (creating it and the folders it needs).
inline void WriteFile(const std::filesystem::path& p, const std::string& bytes)
{
    std::error_code ec;
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace twtest
