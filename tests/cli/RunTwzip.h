// Runs the built twzip with arguments and a controlled environment, and hands back its exit
// code, standard output and standard error. Header-only, for the CLI tests.
#pragma once

#include "common/Manifest.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace twtest {

struct TwzipResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::vector<std::string> OutLines() const
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < out.size()) {
            size_t nl = out.find('\n', start);
            if (nl == std::string::npos)
                nl = out.size();
            lines.push_back(out.substr(start, nl - start));
            start = nl + 1;
        }
        return lines;
    }
};

// In a forked child: replaces the process with program and args; exit code 127 when that fails.
[[noreturn]] inline void ExecProgram(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = { program };
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
}

// The OEM code page is pinned to 437 (C locale, no settings file) so that names without the
// UTF-8 flag decode the same everywhere. extraEnv adds "NAME=value" entries, which win over
// these.
inline TwzipResult RunTwzip(const std::vector<std::string>& args, const std::string& cwd = {},
    const std::vector<std::string>& extraEnv = {})
{
    namespace fs = std::filesystem;
    static int serial = 0;
    fs::path base
        = fs::temp_directory_path() / ("tw-cli-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    fs::create_directories(base / "config");
    std::string outFile = (base / "out").string(), errFile = (base / "err").string();

    // extraEnv comes first: the first of two equal names is the one a program sees.
    std::vector<std::string> env = extraEnv;
    for (const std::string& e : { std::string("LC_ALL=C"), "XDG_CONFIG_HOME=" + (base / "config").string(),
             "HOME=" + base.string(), "TMPDIR=" + fs::temp_directory_path().string() })
        env.push_back(e);
    if (const char* path = getenv("PATH"))
        env.push_back(std::string("PATH=") + path);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv = { TWZIP_PATH };
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argvp;
    for (auto& a : argv)
        argvp.push_back(a.data());
    argvp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    TwzipResult r;
    pid_t pid;
    if (posix_spawn(&pid, argvp[0], &fa, nullptr, argvp.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = ReadWholeFile(outFile);
    r.err = ReadWholeFile(errFile);
    fs::remove_all(base);
    return r;
}

} // namespace twtest
