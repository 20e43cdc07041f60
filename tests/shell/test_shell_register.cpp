// tarnwell-shell-register in a scratch home: the four file managers' files, their command
// lines taken apart as each file manager does and read back by the program's own parser,
// a second run that changes nothing, --remove that takes away exactly what was written, the
// user's other Thunar actions kept byte for byte, and the menus in the language Tarnwell is set to.
#include "batch/CommandLine.h"
#include "common/DesktopValidate.h"
#include "lang/LanguageFiles.h"
#include "platform/PlatformTestSupport.h"
#include "platform/core/DesktopEntry.h"
#include "platform/core/XdgKeyFile.h"
#include "shell/ShellMenus.h"
#include "shell/ShellRegister.h"
#include "shell/ThunarActions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// A file's bytes, permission bits and modification time.
struct TFileState {
    // Only regular files get their text and modification time; other entries keep "" and 0.
    std::string Text;
    // The full st_mode from lstat, so a change of file type shows as well as a change of
    // permission bits.
    unsigned Mode = 0;
    long long MTimeNs = 0;
    // Comparing all three fields means a rewrite with identical bytes still shows up through the
    // time.
    bool operator==(const TFileState&) const = default;
};
using TTree = std::map<std::string, TFileState>;

// Maps every path under root to its state. A missing root gives an empty map, so a folder that was
// removed compares equal to one that was never made.
TTree Snapshot(const std::string& root)
{
    TTree tree;
    if (!fs::exists(root))
        return tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st { };
        ::lstat(entry.path().c_str(), &st);
        TFileState state;
        state.Mode = st.st_mode;
        if (S_ISREG(st.st_mode)) {
            state.Text = ReadTextFile(entry.path());
            // Seconds and nanoseconds are combined, so a rewrite within the same second still
            // differs.
            state.MTimeNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        }
        tree[entry.path().string()] = state;
    }
    return tree;
}

// sh's quoting of one word, as Thunar quotes each path it puts in for %F.
std::string ShellWord(const std::string& text)
{
    // Each embedded quote closes the quoting, adds an escaped quote and reopens it: x'y becomes
    // 'x'\''y'.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Because the recorder ends every argument with NUL, the final NUL ends the loop without an empty
// extra item: "a\0b\0" gives {"a","b"}, and "" gives none.
std::vector<std::string> SplitNul(const std::string& text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nul = text.find('\0', pos);
        if (nul == std::string::npos)
            nul = text.size();
        out.push_back(text.substr(pos, nul - pos));
        pos = nul + 1;
    }
    return out;
}

// The child changes into folder and then runs argv[0] as a path, with no PATH search; it exits 126
// if chdir fails and 127 if execv fails. The parent returns the exit status, or -1 if the child
// was killed by a signal.
int RunShell(const std::vector<std::string>& argv, const std::string& folder)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const TShellMenuCommand* CommandOf(std::string_view id)
{
    // The command with an empty switch is the plain open, and its action id is "open".
    for (const TShellMenuCommand& command : ShellMenuCommands)
        if (command.Switch == id || (command.Switch.empty() && id == "open"))
            return &command;
    return nullptr;
}

class ShellRegister : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The XDG folders under FHome are created ahead of time.
        fs::create_directories(FData);
        fs::create_directories(FConfig);
        // A program file whose path needs every kind of quoting; it records its arguments.
        fs::create_directories(fs::path(FProgram).parent_path());
        // The script writes each argument followed by NUL into the file named by TW_RECORD.
        WriteTextFile(FProgram, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$TW_RECORD\"\n");
        // Only the owner's bits, execute included, so the script can be started directly.
        fs::permissions(FProgram, fs::perms::owner_all);
        fs::create_directories(FItems);
    }

    // The arguments the program got when the file manager started a menu entry.
    std::vector<std::string> Recorded() { return SplitNul(ReadTextFile(FRecord)); }

    // The command each file manager's entry for id starts, taken apart as that file manager does.
    std::vector<std::string> DolphinArguments(const std::string& file, const std::string& id)
    {
        // The Exec value is first unescaped as a desktop string and then split as an Exec line; a
        // missing key gives an empty vector.
        TXdgKeyFile entry(ReadTextFile(file));
        auto exec = entry.Value("Desktop Action " + id, "Exec");
        return exec ? SplitExecLine(UnescapeDesktopString(*exec)) : std::vector<std::string>();
    }

    // Members are initialised in declaration order: FHome first, then the paths built from it,
    // then the TScopedEnv members that take their c_str. Destruction runs in reverse, so the
    // variables are restored before the folder goes.
    TScratchFolder FHome;
    std::string FData = FHome / "data";
    std::string FConfig = FHome / "config";
    // Single and double quotes, '%', "$HOME" and spaces force every quoting layer to do its work.
    std::string FProgram = FHome / "Tar'n \"well\" 50% $HOME/tarnwell";
    std::string FRecord = FHome / "record";
    std::string FItems = FHome / "my files";
    TScopedEnv FEnvData { "XDG_DATA_HOME", FData.c_str() };
    TScopedEnv FEnvConfig { "XDG_CONFIG_HOME", FConfig.c_str() };
    TScopedEnv FEnvRecord { "TW_RECORD", FRecord.c_str() };
};

} // namespace

TEST(ShellMenus, MenuTextsLoseTheirAccelerators)
{
    // The "&X" accelerator is dropped together with its parentheses, half-width or full-width;
    // "&&" becomes one '&'; an unclosed "(&A" keeps its parenthesis; a lone '&' leaves nothing.
    const std::pair<const char*, const char*> cases[] = {
        { "&Add to ...", "Add to ..." },
        { "E&xtract to ...", "Extract to ..." },
        { "添加到(&A)...", "添加到..." },
        { "解压到（&X）...", "解压到..." },
        { "Tom && Jerry", "Tom & Jerry" },
        { "Extract to \"%s\"", "Extract to \"%s\"" },
        { "(&A", "(A" },
        { "&", "" },
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(WithoutAccelerator(text), plain) << text;
}

TEST(ShellMenus, EveryCommandOfTheProgramIsOfferedOnce)
{
    // Each command switch that runs something, as the program reads it back.
    std::set<uint8_t> offered;
    for (const TShellMenuCommand& command : ShellMenuCommands) {
        if (command.Switch.empty())
            continue;
        // Parsing sets CmdCode, and a failed insert into the set means two switches mapped to the
        // same command.
        ASSERT_TRUE(ParseCommandLine({ "tarnwell", "-" + std::string(command.Switch), "-files", "/a.zip" }))
            << command.Switch;
        EXPECT_TRUE(offered.insert(CmdCode).second) << command.Switch;
        // [ShellCMD] 1 to 15 are the commands of their own code, 16 to 18 those of 17 to 19.
        EXPECT_EQ(CmdCode, command.TextIndex <= 15 ? command.TextIndex : command.TextIndex + 1)
            << command.Switch;
    }
    std::set<uint8_t> running;
    // The codes whose presets have a runner must equal the offered ones: every runnable command
    // has a menu entry, and no offered one fails to run.
    for (const TZipCmdEntry& row : ShellCommandTable)
        if (CommandPresets(row.Code, 0, false).Runner != TCmdRunner::None)
            running.insert(row.Code);
    EXPECT_EQ(offered, running);
}

TEST_F(ShellRegister, WritesTheMenusOfTheFourFileManagers)
{
    // An empty vector means no problem was reported.
    ASSERT_EQ(RegisterShellMenus(FProgram), std::vector<std::string>());
    // A name with a space, one that looks like the "-files" switch, and one with quotes and '$':
    // each must arrive as exactly one unchanged argument.
    const std::string items[] = { FItems + "/a b.zip", FItems + "/-files", FItems + "/x'y\"$z.zip" };

    // Dolphin: three executable service menus that pass desktop-file-validate.
    for (const char* name :
        { "tarnwell-archive.desktop", "tarnwell-extract-all.desktop", "tarnwell-pack.desktop" }) {
        const std::string file = DolphinMenuFolder() + name;
        SCOPED_TRACE(file);
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
        EXPECT_EQ(DesktopFileComplaints(file), "");
        TXdgKeyFile entry(ReadTextFile(file));
        const std::string actions = entry.Value("Desktop Entry", "Actions").value_or("");
        size_t pos = 0;
        // Walks the ';'-terminated action ids listed in Actions.
        for (size_t semi; (semi = actions.find(';', pos)) != std::string::npos; pos = semi + 1) {
            const std::string id = actions.substr(pos, semi - pos);
            const TShellMenuCommand* command = CommandOf(id);
            ASSERT_NE(command, nullptr) << id;
            const std::vector<std::string> args = DolphinArguments(file, id);
            ASSERT_FALSE(args.empty()) << id;
            EXPECT_EQ(args[0], FProgram);
            // Open takes one file ("%f"), every other command the whole selection ("%F").
            EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()),
                MenuArguments(*command, command->Switch.empty() ? "%f" : "%F"));
        }
    }
    EXPECT_NE(ReadTextFile(DolphinMenuFolder() + "tarnwell-archive.desktop")
                  .find("MimeType=application/zip;application/x-zip-compressed;application/x-zip;\n"),
        std::string::npos);
    EXPECT_NE(ReadTextFile(DolphinMenuFolder() + "tarnwell-extract-all.desktop").find("inode/directory;"),
        std::string::npos);
    EXPECT_NE(ReadTextFile(DolphinMenuFolder() + "tarnwell-pack.desktop")
                  .find("MimeType=application/octet-stream;inode/directory;\n"),
        std::string::npos);

    // Nemo: an action per command and selection; "%s" filled with Nemo's name tokens.
    const std::string nemo = ReadTextFile(NemoActionFolder() + "tarnwell-extracthere.nemo_action");
    EXPECT_NE(nemo.find("Name=Extract to here\n"), std::string::npos) << nemo;
    EXPECT_NE(nemo.find("Mimetypes=application/zip;"), std::string::npos) << nemo;
    TXdgKeyFile nemoEntry(nemo);
    // After unescaping and splitting, the Nemo Exec ends with "%F" left as a single word for Nemo
    // to fill.
    const std::vector<std::string> nemoArgs
        = SplitExecLine(UnescapeDesktopString(nemoEntry.Value("Nemo Action", "Exec").value_or("")));
    EXPECT_EQ(nemoArgs, (std::vector<std::string> { FProgram, "-extracthere", "-files", "%F" }));
    // Nemo's name tokens such as %e and %p stay literal in Name for Nemo to replace.
    EXPECT_NE(ReadTextFile(NemoActionFolder() + "tarnwell-addtofile-file.nemo_action")
                  .find("Name=Add to \"%e.zip\"\n"),
        std::string::npos);
    EXPECT_NE(ReadTextFile(NemoActionFolder() + "tarnwell-addtofile-several.nemo_action")
                  .find("Name=Add to \"%p.zip\"\nComment=Add the selected items to an archive in the folder "
                        "of the first item\n"),
        std::string::npos);
    EXPECT_NE(ReadTextFile(NemoActionFolder() + "tarnwell-extracttofilefolder-several.nemo_action")
                  .find("Name=Extract to folders named after the archives\n"),
        std::string::npos);

    // Nautilus: scripts in the "Tarnwell" submenu; started as Nautilus starts them (in the
    // folder shown, the items relative to it) they pass full paths, each its own argument.
    const std::string script = NautilusScriptFolder() + "Tarnwell/Extract to here";
    ASSERT_TRUE(fs::exists(script));
    // Started in FItems with relative names, the script must pass absolute paths, and the item
    // named "-files" arrives as a path, not as a switch.
    EXPECT_EQ(RunShell({ script, "a b.zip", "-files", "x'y\"$z.zip" }, FItems), 0);
    EXPECT_EQ(
        Recorded(), (std::vector<std::string> { "-extracthere", "-files", items[0], items[1], items[2] }));
    // An absolute path given from "/" is passed through unchanged.
    EXPECT_EQ(
        RunShell({ NautilusScriptFolder() + "Tarnwell/Open with Tarnwell", FItems + "/a b.zip" }, "/"), 0);
    EXPECT_EQ(Recorded(), (std::vector<std::string> { items[0] }));

    // Thunar: actions in uca.xml; its command run as Thunar runs it (sh -c with %F replaced by
    // the quoted paths) passes the items unchanged.
    const std::string uca = ReadTextFile(ThunarActionFile());
    const std::string open = "<unique-id>tarnwell-filetozip</unique-id>\n\t<command>";
    const size_t at = uca.find(open);
    ASSERT_NE(at, std::string::npos) << uca;
    // Cuts out the text between the command tags of this action.
    std::string command = uca.substr(at + open.size(), uca.find("</command>", at) - at - open.size());
    // "&amp;" is decoded last, so an encoded "&amp;quot;" yields "&quot;" rather than a second
    // decoding.
    for (auto [entity, c] : { std::pair { "&#39;", "'" }, { "&quot;", "\"" }, { "&lt;", "<" },
             { "&gt;", ">" }, { "&amp;", "&" } })
        for (size_t p; (p = command.find(entity)) != std::string::npos;)
            command.replace(p, std::string(entity).size(), c);
    std::string paths;
    for (const std::string& item : items)
        paths += " " + ShellWord(item);
    // %F is replaced by the quoted paths joined with spaces (substr(1) drops the leading space);
    // then "%%" goes back to "%", since the program path's "50%" was doubled.
    command.replace(command.find("%F"), 2, paths.substr(1));
    for (size_t p; (p = command.find("%%")) != std::string::npos;)
        command.replace(p, 2, "%");
    EXPECT_EQ(RunShell({ "/bin/sh", "-c", command }, "/"), 0) << command;
    EXPECT_EQ(
        Recorded(), (std::vector<std::string> { "-filetozip", "-files", items[0], items[1], items[2] }));
    EXPECT_NE(uca.find("<submenu>Tarnwell</submenu>"), std::string::npos);
    // The pattern list carries three letter cases, because these patterns are matched with case.
    EXPECT_NE(uca.find("<patterns>*.zip;*.ZIP;*.Zip</patterns>"), std::string::npos);
}

TEST_F(ShellRegister, SecondRunChangesNothingAndRemoveTakesAwayExactlyWhatWasWritten)
{
    // The user's own things: Thunar actions (one of them right before the closing tag, without
    // Thunar's layout), a service menu and a Nautilus script of someone else.
    const std::string userUca
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n"
          "\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
          "\t<unique-id>1700000000000000-1</unique-id>\n"
          "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
          "\t<patterns>*</patterns>\n\t<directories/>\n</action>\n"
          "  <action><name>Mine &amp; yours</name><unique-id>tarnwell</unique-id>"
          "<command>true %F</command></action>\n</actions>\n";
    fs::create_directories(FConfig + "/Thunar");
    WriteTextFile(ThunarActionFile(), userUca);
    fs::create_directories(DolphinMenuFolder());
    WriteTextFile(DolphinMenuFolder() + "other.desktop", "[Desktop Entry]\nType=Service\n");
    fs::create_directories(NautilusScriptFolder() + "Tarnwell");
    WriteTextFile(NautilusScriptFolder() + "Tarnwell/my own script", "#!/bin/sh\necho hi\n");
    // Taken after the user's own files are in place, so the removal below can be compared against
    // it.
    const TTree before = Snapshot(FData);

    ASSERT_EQ(RegisterShellMenus(FProgram), std::vector<std::string>());
    const TTree first = Snapshot(FData);
    const std::string uca = ReadTextFile(ThunarActionFile());
    // The user's actions are the file's first bytes, unchanged; Tarnwell's follow.
    const size_t close = userUca.rfind("</actions>");
    EXPECT_EQ(uca.substr(0, close), userUca.substr(0, close));
    EXPECT_NE(uca.find("<unique-id>tarnwell-extracthere</unique-id>"), std::string::npos);

    ASSERT_EQ(RegisterShellMenus(FProgram), std::vector<std::string>());
    // Includes modification times, so unchanged files must not even be rewritten.
    EXPECT_EQ(Snapshot(FData), first) << "a second run rewrote something";
    EXPECT_EQ(ReadTextFile(ThunarActionFile()), uca);

    ASSERT_EQ(RemoveShellMenus(), std::vector<std::string>());
    // Removal restores the data tree exactly, mtimes included, and uca.xml returns to the user's
    // text.
    EXPECT_EQ(Snapshot(FData), before);
    EXPECT_EQ(ReadTextFile(ThunarActionFile()), userUca);
    EXPECT_FALSE(fs::exists(ShellMenuManifestFile()));
}

TEST_F(ShellRegister, RemoveLeavesNoTraceInAnEmptyHome)
{
    ASSERT_EQ(RegisterShellMenus(FProgram), std::vector<std::string>());
    ASSERT_EQ(RemoveShellMenus(), std::vector<std::string>());
    // After removal nothing is left in the data folder, and the Thunar folder the register created
    // is removed with it.
    EXPECT_EQ(Snapshot(FData), TTree());
    EXPECT_FALSE(fs::exists(FConfig + "/Thunar")) << "the register made it, and it is empty again";
}

TEST_F(ShellRegister, MenusSpeakTheLanguageTarnwellIsSetTo)
{
    // Menu names then come from that language's texts, with accelerators stripped.
    WriteDefaultLanguage("Simplified Chinese");
    ASSERT_EQ(RegisterShellMenus(FProgram), std::vector<std::string>());
    const std::string dolphin = ReadTextFile(DolphinMenuFolder() + "tarnwell-archive.desktop");
    EXPECT_NE(dolphin.find("Name=解压到当前文件夹\n"), std::string::npos) << dolphin;
    EXPECT_NE(dolphin.find("Name=解压到...\n"), std::string::npos) << "no accelerator: " << dolphin;
    EXPECT_NE(dolphin.find("Name=解压到以压缩包命名的文件夹\n"), std::string::npos) << dolphin;
    const std::string nemo = ReadTextFile(NemoActionFolder() + "tarnwell-addtofile-file.nemo_action");
    EXPECT_NE(nemo.find("Name=添加到“%e.zip”\n"), std::string::npos) << nemo;
    EXPECT_NE(nemo.find("Comment=将选定的项目添加到第一个项目所在文件夹中的压缩包\n"), std::string::npos)
        << nemo;
    EXPECT_TRUE(fs::exists(NautilusScriptFolder() + "Tarnwell/解压到当前文件夹"));
    EXPECT_NE(ReadTextFile(ThunarActionFile()).find("<name>压缩并发送电子邮件</name>"), std::string::npos);

    // Back in English, the Chinese scripts go: no menu is left in two languages.
    WriteDefaultLanguage("English");
    // Registering again in English removes the Chinese-named script and leaves no Chinese text in
    // the Thunar file.
    ASSERT_EQ(RegisterShellMenus(FProgram), std::vector<std::string>());
    EXPECT_FALSE(fs::exists(NautilusScriptFolder() + "Tarnwell/解压到当前文件夹"));
    EXPECT_TRUE(fs::exists(NautilusScriptFolder() + "Tarnwell/Extract to here"));
    EXPECT_EQ(ReadTextFile(ThunarActionFile()).find("压缩"), std::string::npos);
}

TEST_F(ShellRegister, FilesOfOthersAreNeverReplaced)
{
    fs::create_directories(DolphinMenuFolder());
    WriteTextFile(DolphinMenuFolder() + "tarnwell-pack.desktop", "[Desktop Entry]\nName=someone else's\n");
    fs::create_directories(FConfig + "/Thunar");
    WriteTextFile(ThunarActionFile(), "not XML at all");
    const std::vector<std::string> problems = RegisterShellMenus(FProgram);
    // One problem per file that is not Tarnwell's, in this order, and both files keep their bytes.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("tarnwell-pack.desktop: a file of that name exists"), std::string::npos)
        << problems[0];
    EXPECT_NE(problems[1].find("uca.xml: not a Thunar actions file"), std::string::npos) << problems[1];
    EXPECT_EQ(ReadTextFile(DolphinMenuFolder() + "tarnwell-pack.desktop"),
        "[Desktop Entry]\nName=someone else's\n");
    EXPECT_EQ(ReadTextFile(ThunarActionFile()), "not XML at all");
    RemoveShellMenus();
    // Removal also leaves the other file of the same name in place.
    EXPECT_TRUE(fs::exists(DolphinMenuFolder() + "tarnwell-pack.desktop"));
}

TEST_F(ShellRegister, TheProgramChecksItsCommandLine)
{
    // If the helper was not built, the test is skipped instead of failing.
    const std::string helper = std::string(TW_BINARY_DIR) + "/bin/tarnwell-shell-register";
    if (!fs::exists(helper))
        GTEST_SKIP() << "tarnwell-shell-register is not built";
    auto run = [&](const std::string& args) {
        // The result of std::system is decoded like a waitpid status.
        const int status = std::system((ShellWord(helper) + " " + args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("--help"), 0);
    // Exit status 2 for no argument, for a bare name that is not a path, and for a path that does
    // not exist; status 0 for --help, for a real program path and for --remove.
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run("tarnwell"), 2) << "a name to look up is not the program's path";
    EXPECT_EQ(run(ShellWord(FHome / "missing")), 2);
    EXPECT_EQ(run(ShellWord(FProgram)), 0);
    EXPECT_TRUE(fs::exists(DolphinMenuFolder() + "tarnwell-archive.desktop"));
    EXPECT_EQ(run("--remove"), 0);
    EXPECT_FALSE(fs::exists(DolphinMenuFolder() + "tarnwell-archive.desktop"));
}
