#include "batch/CommandLine.h"
#include "platform/core/Registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct ParseCase {
    const char* what;
    std::vector<std::string> args;
    bool command;
    uint8_t code;
    int32_t firstFile;
    int32_t number;
};

const ParseCase kParseCases[] = {
    { "no parameters", { "tw" }, false, 0, 0, 0 },
    { "lone archive name", { "tw", "/x/a.ZIP" }, false, 0, 0, 0 },
    { "capitals", { "tw", "-ADDTO", "-files", "/a" }, true, 1, 3, 0 },
    { "mixed case", { "tw", "-ExtractHere", "-files", "/a", "/b" }, true, 13, 3, 0 },
    { "number then command", { "tw", "-num", "42", "-extracthere", "-files", "/a" }, true, 13, 5, 42 },
    { "largest number", { "tw", "-num", "2147483647", "-addto", "-files", "/a" }, true, 1, 5, 2147483647 },
    { "number with a letter", { "tw", "-num", "4a", "-addto", "-files", "/a" }, false, 0, 0, 0 },
    { "number empty", { "tw", "-addto", "-num", "", "-files", "/a" }, false, 1, 0, 0 },
    { "number missing", { "tw", "-addto", "-num" }, false, 1, 0, 0 },
    { "number signed", { "tw", "-num", "-5", "-addto", "-files", "/a" }, false, 0, 0, 0 },
    { "number too large", { "tw", "-num", "2147483648", "-addto", "-files", "/a" }, false, 0, 0, 0 },
    { "number far too large", { "tw", "-num", "99999999999999999999", "-addto", "-files", "/a" }, false, 0, 0,
        0 },
    { "stray parameter after command", { "tw", "-addto", "x", "-files", "/a" }, false, 1, 3, 0 },
    // The last parameter before -files decides.
    { "stray parameter before command", { "tw", "x", "-addto", "-files", "/a" }, true, 1, 4, 0 },
    { "unknown switch after command", { "tw", "-addto", "-bogus", "-files", "/a" }, false, 1, 4, 0 },
    { "lone dash", { "tw", "-addto", "-", "-files", "/a" }, false, 1, 4, 0 },
    { "empty parameter", { "tw", "-addto", "", "-files", "/a" }, false, 1, 4, 0 },
    { "no file-list switch", { "tw", "-extracthere", "/a.zip" }, false, 13, 0, 0 },
    { "no file-list switch, number only", { "tw", "-num", "3" }, false, 0, 0, 3 },
    { "file-list switch followed by nothing", { "tw", "-extracthere", "-files" }, true, 13, 3, 0 },
    { "items that look like switches", { "tw", "-extracthere", "-files", "-addto", "" }, true, 13, 3, 0 },
    { "last command switch wins", { "tw", "-addto", "-filetozip", "-files", "/a" }, true, 11, 4, 0 },
    { "file-list switch is exact", { "tw", "-addto", "-FILES", "/a" }, false, 1, 0, 0 },
    { "file-list switch alone", { "tw", "-files", "/a" }, true, 0, 2, 0 },
    { "config with items", { "tw", "-config", "-files", "/a", "/b" }, true, 20, 3, 0 },
};

} // namespace

TEST(CommandLine, ParseTable)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseCommandLine(c.args), c.command);
        if (c.command) {
            EXPECT_EQ(CmdCode, c.code);
            EXPECT_EQ(FirstFileIndex, c.firstFile);
        }
        EXPECT_EQ(CmdNumber, c.number);
    }
}

TEST(CommandLine, EveryTableRowSelectsItsCode)
{
    std::set<uint8_t> codes;
    for (const TZipCmdEntry& row : ShellCommandTable) {
        std::string sw = "-" + std::string(row.SwitchText);
        SCOPED_TRACE(sw);
        ASSERT_TRUE(ParseCommandLine({ "/usr/bin/tarnwell", sw, "-files", "/p/a.zip", "/p/b" }));
        EXPECT_EQ(CmdCode, row.Code);
        EXPECT_EQ(FirstFileIndex, 3);
        EXPECT_EQ(CommandLineItems({ "/usr/bin/tarnwell", sw, "-files", "/p/a.zip", "/p/b" }),
            (std::vector<std::string> { "/p/a.zip", "/p/b" }));
        EXPECT_NE(row.SwitchText, NumberSwitch);
        EXPECT_NE(row.SwitchText, FileListSwitch);
        codes.insert(row.Code);
    }
    EXPECT_EQ(codes.size(), ShellCommandTable.size());
    EXPECT_EQ(codes.count(16), 0u) << "code 16 must stay unreachable";
    EXPECT_EQ(CommandPresets(16, 2, false).Runner, TCmdRunner::None);
}

TEST(CommandLine, StoredArgumentsAndItems)
{
    const char* argv[] = { "/usr/bin/tarnwell", "-extractplus", "-files", "/a b/c.zip" };
    StoreProgramArguments(4, argv);
    ASSERT_TRUE(ParseCommandLine());
    EXPECT_EQ(CmdCode, 12);
    EXPECT_EQ(CommandLineItems(), std::vector<std::string> { "/a b/c.zip" });
    ASSERT_TRUE(ParseCommandLine({ "tw", "-addto", "-files" }));
    EXPECT_TRUE(CommandLineItems({ "tw", "-addto", "-files" }).empty());
}

TEST(CommandLine, ZipArgumentAtStart)
{
    EXPECT_TRUE(StartsWithZipArgument({ "tw", "/x/Archive.ZiP" }));
    EXPECT_TRUE(StartsWithZipArgument({ "tw", ".zip" }));
    EXPECT_FALSE(StartsWithZipArgument({ "tw", "/x/archive.zipx" }));
    EXPECT_FALSE(StartsWithZipArgument({ "tw", "zip" }));
    EXPECT_FALSE(StartsWithZipArgument({ "tw" }));
}

namespace {

struct PresetRow {
    uint8_t code;
    TCmdRunner runner;
    bool dialog;
    std::optional<uint8_t> target, source, mod;
    bool sub;
    std::optional<bool> dirByName;
    bool tempTarget;
};

constexpr auto C = TCmdRunner::Compress;
constexpr auto X = TCmdRunner::Extract;
const auto none = std::nullopt;

const PresetRow kPresetRows[] = {
    { 1, C, true, none, 2, 0, false, none, false },
    { 2, C, false, 2, 0, 0, false, none, false },
    { 3, C, false, 2, 2, 0, false, none, false },
    { 4, C, false, 3, 2, 0, false, none, true },
    { 5, C, false, 3, 2, 0, false, none, true },
    { 6, C, true, none, 2, 2, false, none, false },
    { 7, C, false, 0, 2, 2, true, none, false },
    { 8, C, false, 0, 2, 2, false, none, false },
    { 9, C, true, none, 0, 1, false, none, false },
    { 10, C, false, 0, 2, 1, true, none, false },
    { 11, C, false, 0, 2, 1, false, none, false },
    { 12, X, true, none, 2, none, false, none, false },
    { 13, X, false, 2, 2, none, false, false, false },
    { 14, X, false, 0, 2, none, false, false, false },
    { 15, X, false, 0, 2, none, false, true, false },
    { 17, X, false, 2, 2, none, true, false, false },
    { 18, X, false, 0, 2, none, true, false, false },
    { 19, X, false, 0, 2, none, true, true, false },
};

} // namespace

TEST(CommandLine, PresetsForEveryCode)
{
    for (const PresetRow& r : kPresetRows) {
        SCOPED_TRACE(int(r.code));
        TCmdPresets p = CommandPresets(r.code, 2, false);
        EXPECT_EQ(p.Runner, r.runner);
        EXPECT_EQ(p.SectionName, r.runner == C ? "DllZipOptions" : "DllUnZipOptions");
        EXPECT_EQ(p.ShowDialogFirst, r.dialog);
        EXPECT_EQ(p.TargetOption, r.target);
        EXPECT_EQ(p.SourceListOption, r.source);
        EXPECT_EQ(p.ProcessMod, r.mod);
        EXPECT_EQ(p.IncludeAllSubFolders, r.sub);
        EXPECT_EQ(p.MakeDirByFileName, r.dirByName);
        EXPECT_EQ(p.TargetPath.has_value(), r.tempTarget);
        if (r.tempTarget) {
            EXPECT_EQ(p.TargetPath->front(), '/');
            EXPECT_EQ(p.TargetPath->back(), '/');
        }

        // No items behaves like several: the override needs exactly one.
        EXPECT_EQ(CommandPresets(r.code, 0, true).SourceListOption, r.source);

        TCmdPresets file = CommandPresets(r.code, 1, false);
        EXPECT_EQ(file.SourceListOption, 3);
        EXPECT_EQ(file.TargetOption, r.target);

        TCmdPresets folder = CommandPresets(r.code, 1, true);
        EXPECT_EQ(folder.SourceListOption, 4);
        EXPECT_EQ(folder.TargetOption, r.runner == C ? std::optional<uint8_t>(4) : r.target);
    }
    for (uint8_t code : { 0, 16, 20, 21, 22, 255 }) {
        TCmdPresets p = CommandPresets(code, 1, true);
        EXPECT_EQ(p.Runner, TCmdRunner::None);
        EXPECT_FALSE(p.SourceListOption.has_value());
        EXPECT_TRUE(p.SectionName.empty());
    }
}

TEST(CommandLine, PresetsLookAtTheSingleItem)
{
    fs::path dir = fs::temp_directory_path() / ("tw-cmdline-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "a.zip") << "x";

    EXPECT_EQ(CommandPresets(8, { dir.string() }).SourceListOption, 4);
    EXPECT_EQ(CommandPresets(8, { dir.string() }).TargetOption, 4);
    EXPECT_EQ(CommandPresets(13, { (dir / "a.zip").string() }).SourceListOption, 3);
    EXPECT_EQ(CommandPresets(13, { (dir / "missing").string() }).SourceListOption, 3);
    EXPECT_EQ(CommandPresets(13, { dir.string(), dir.string() }).SourceListOption, 2);
    fs::remove_all(dir);
}

namespace {

fs::path WriteScript(const fs::path& path, const std::string& body, bool executable = true)
{
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(CommandLine, ShellRegisterHelper)
{
    fs::path dir = fs::temp_directory_path() / ("tw-register-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path out = dir / "out.txt";

    // Runs in its own folder with the program path as one argument, never through a shell.
    std::string program = "/opt/my tools/tarnwell; touch " + (dir / "pwned").string();
    WriteScript(
        dir / "ok", "pwd > \"$(dirname \"$0\")/out.txt\"; printf '%s\\n' \"$#\" \"$1\" >> out.txt; exit 3\n");
    EXPECT_EQ(RunShellRegisterHelper((dir / "ok").string(), program, 5000), 3);
    EXPECT_EQ(ReadAll(out), fs::canonical(dir).string() + "\n1\n" + program + "\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));

    EXPECT_EQ(RunShellRegisterHelper((dir / "missing").string(), program, 5000), -1);
    WriteScript(dir / "plain", "exit 0\n", false);
    EXPECT_EQ(RunShellRegisterHelper((dir / "plain").string(), program, 5000), -1);
    EXPECT_EQ(RunShellRegisterHelper(dir.string(), program, 5000), -1);

    WriteScript(dir / "hang", "exec sleep 30\n");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(RunShellRegisterHelper((dir / "hang").string(), program, 200), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));

    // No helper beside the test program: nothing happens, nothing is reported.
    RegisterShellExtension();
    fs::remove_all(dir);
}

TEST(CommandLine, RunningProgramPathIsCanonical)
{
    std::string p = RunningProgramPath();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p, fs::canonical(p).string());
    EXPECT_TRUE(fs::is_regular_file(p));
}

TEST(CommandLine, RecordProgramPathWritesTheKeyDefault)
{
    fs::path cfg = fs::temp_directory_path() / ("tw-recordpath-" + std::to_string(::getpid()));
    fs::remove_all(cfg);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);

    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("Software\\VLM\\Tarnwell", true));
        ASSERT_TRUE(reg.WriteString("", "/old/place/tarnwell"));
    }
    RecordProgramPath();
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\vlm\\tarnwell"));
    EXPECT_EQ(reg.ReadString(""), RunningProgramPath());
    EXPECT_EQ(reg.GetValueNames().size(), 1u);
    EXPECT_EQ(fs::path(reg.FileName()).parent_path(), cfg / "VLM" / "tarnwell");

    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(cfg);
}
