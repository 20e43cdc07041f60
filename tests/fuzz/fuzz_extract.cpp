// Fuzz target: an arbitrary file extracted as an archive, with an escape oracle. Every entry
// is extracted into a fresh target folder deep inside a sandbox that also holds a file, a
// folder, and, planted in the target beforehand, a link to that file, a hard link to it and
// a link to that folder. Anything outside the target that changed (contents, mode, times,
// links, new or missing items) is a finding, and so is anything but the engine's own
// exceptions, the stream errors of missing parts and zlib failures.
#include "engine/vmDeCompressEx.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::string gSandbox;

void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_extract: %s\n", what.c_str());
    std::abort();
}

void WriteAll(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        Fail("cannot write " + path);
    if (size && std::fwrite(data, 1, size, f) != size)
        Fail("cannot write " + path);
    std::fclose(f);
}

// The names in folder path ("." and ".." left out).
std::vector<std::string> Children(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Removes a tree the extraction made, whatever modes it left on folders.
void RemoveTree(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        for (const std::string& n : Children(path))
            RemoveTree(path + "/" + n);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

std::string Describe(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    std::string d = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " "
        + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        d += " -> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (S_ISREG(st.st_mode)) {
        std::string data(static_cast<size_t>(st.st_size), '\0');
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f) {
            data.resize(std::fread(data.data(), 1, data.size(), f));
            std::fclose(f);
        }
        d += " "
            + std::to_string(
                crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    }
    return d;
}

// Everything in the sandbox but the target's contents (the target's own mode included).
void Snapshot(const std::string& path, const std::string& target, std::map<std::string, std::string>& out)
{
    struct stat st;
    if (path == target) {
        out[path] = ::lstat(path.c_str(), &st) == 0 ? std::to_string(st.st_mode) : "missing";
        return;
    }
    out[path] = Describe(path);
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    for (const std::string& n : Children(path))
        Snapshot(path + "/" + n, target, out);
}

// sandbox/outside/victim, sandbox/outside/dir/inner, sandbox/archive.zip,
// sandbox/a/b/target with pl -> victim, ph = victim (hard link), pd -> outside/dir.
void MakeSandbox()
{
    std::string base = ::access("/dev/shm", W_OK) == 0
        ? "/dev/shm"
        : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string tmpl = base + "/tw-fuzz-extract-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        Fail("mkdtemp");
    gSandbox = tmpl;
    std::atexit([] { RemoveTree(gSandbox); });
    for (const char* d : { "/outside", "/outside/dir", "/a", "/a/b" })
        ::mkdir((gSandbox + d).c_str(), 0755);
    const uint8_t victim[] = "victim";
    WriteAll(gSandbox + "/outside/victim", victim, sizeof victim - 1);
    WriteAll(gSandbox + "/outside/dir/inner", victim, sizeof victim - 1);
}

void PlantTarget(const std::string& target)
{
    ::mkdir(target.c_str(), 0755);
    if (::symlink((gSandbox + "/outside/victim").c_str(), (target + "/pl").c_str()) != 0
        || ::link((gSandbox + "/outside/victim").c_str(), (target + "/ph").c_str()) != 0
        || ::symlink((gSandbox + "/outside/dir").c_str(), (target + "/pd").c_str()) != 0)
        Fail("cannot plant the target");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (gSandbox.empty())
        MakeSandbox();
    const std::string archive = gSandbox + "/archive.zip";
    const std::string target = gSandbox + "/a/b/target";
    WriteAll(archive, data, size);
    // The last byte picks the way of extracting, so that the fuzzer explores them all.
    const uint8_t mode = size ? data[size - 1] : 0;
    RemoveTree(target);
    PlantTarget(target);
    std::map<std::string, std::string> before;
    Snapshot(gSandbox, target, before);
    {
        TvmDeCompressEx z;
        z.SetDoProcessMessages(false);
        z.SetIncompleteZipMode(mode & 1 ? izAssumeBad : izAssumeNotAZip);
        z.SetOverwriteMode(mode & 2 ? Always : Never);
        z.SetRecreateDirs(!(mode & 4));
        z.SetPassword("password");
        z.SetDoAll(true);
        z.OnHandleMessage = [](TvmDeCompressEx*, int, const std::string&, const std::string&, unsigned,
                                int& ret) { ret = 1; };
        try {
            z.SetZipName(archive);
            z.SetDestDir(target);
            z.ExtractEntries();
        } catch (const EKestrelException&) {
        } catch (const EStreamError&) {
            // A multi-part end record asks for parts that are not there.
        } catch (const EZCompressionError&) {
        }
    }
    std::map<std::string, std::string> after;
    Snapshot(gSandbox, target, after);
    if (after != before) {
        for (const auto& [path, what] : after) {
            auto it = before.find(path);
            if (it == before.end() || it->second != what)
                Fail("changed outside the target: " + path + " (" + (it == before.end() ? "new" : it->second)
                    + " -> " + what + ")");
        }
        for (const auto& [path, what] : before)
            if (!after.count(path))
                Fail("gone outside the target: " + path);
    }
    RemoveTree(target);
    return 0;
}
