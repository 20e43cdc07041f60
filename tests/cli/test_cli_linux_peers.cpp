// Archives made by twzip add come out of the Linux tools (Info-ZIP unzip, 7-Zip, bsdtar,
// Python's zipfile) with their names, bytes, permissions and links, each peer as far as it
// restores them; twzip extract gives back the exact modification times.
#include "RunTwzip.h"
#include "common/ExternalTools.h"
#include "common/Scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace twtest;

namespace {

// UTF-8 byte sequences; kLatin has a CP437 form and kCjk has none, which OemNamesOnRequest relies
// on.
const std::string kLatin = "Z\xC3\xBCrich caf\xC3\xA9.txt"; // Zürich café
const std::string kCjk = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"; // 日本語
const std::string kEmoji = "\xF0\x9F\x8E\x89 party.txt"; // 🎉
// All stamps below are kTime plus even offsets, so every time is odd and cannot survive a
// two-second DOS date-time.
constexpr time_t kTime = 1700000001; // odd: a DOS date-time cannot hold it

std::string Slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void Spit(const fs::path& p, const std::string& data)
{
    std::ofstream(p, std::ios::binary) << data;
}

// Sets access and modification time to t; AT_SYMLINK_NOFOLLOW stamps a link itself, not its
// target.
void Stamp(const fs::path& p, time_t t)
{
    // Two entries: access time first, modification time second.
    const struct timespec times[2] = { { t, 0 }, { t, 0 } };
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// What a peer restores.
struct Peer {
    // name labels the output folder; tool is the program HaveTool must find.
    std::string name;
    std::string tool;
    bool modes; // permission bits of files and folders
    bool links; // links as links (else a file holding the target)
    // Which encryption the peer can read; combinations it cannot read are skipped.
    bool zipCrypto;
    bool aes;
    // The command extracting archive into folder out.
    std::string (*command)(const std::string& archive, const std::string& out, const std::string& password);
};

// The bools follow the field order: modes, links, zipCrypto, aes.
const Peer kPeers[] = {
    { "unzip", "unzip", true, true, true, false, // Info-ZIP unzip 6 knows no AES
        [](const std::string& a, const std::string& o, const std::string& pw) {
            // -P is added only when a password is given; every argument goes through Quote for the
            // shell.
            return "unzip -q -o " + (pw.empty() ? "" : "-P " + Quote(pw) + " ") + Quote(a) + " -d "
                + Quote(o);
        } },
    { "7zz", "7zz", true, true, true, true,
        [](const std::string& a, const std::string& o, const std::string& pw) {
            return "7zz x -y -bd " + (pw.empty() ? "" : "-p" + Quote(pw) + " ") + "-o" + Quote(o) + " "
                + Quote(a);
        } },
    { "bsdtar", "bsdtar", true, true, true, true,
        [](const std::string& a, const std::string& o, const std::string& pw) {
            // bsdtar needs the -C folder to exist, so it is made first.
            return "mkdir -p " + Quote(o) + " && bsdtar "
                + (pw.empty() ? "" : "--passphrase " + Quote(pw) + " ") + "-xf " + Quote(a) + " -C "
                + Quote(o);
        } },
    // Python's zipfile keeps no modes, writes links as files and knows no AES.
    { "python", "python3", false, false, true, false,
        [](const std::string& a, const std::string& o, const std::string& pw) {
            // An empty password argument encodes to empty bytes, and "or None" turns that into no
            // password.
            return "python3 -c 'import sys,zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2], "
                   "pwd=sys.argv[3].encode() or None)' "
                + Quote(a) + " " + Quote(o) + " " + Quote(pw);
        } },
};

class LinuxPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Builds the source tree: executable, owner-only file, a closed folder, three non-ASCII
        // names and two relative links.
        dir = twtest::MakeScratchFolder("tw-peers");
        const fs::path src = dir / "src";
        fs::create_directories(src / "private");
        Spit(src / "run.sh", "#!/bin/sh\necho hello\n");
        Spit(src / "secret", "for the owner only\n");
        Spit(src / "private" / "note.txt", "in a closed folder\n");
        for (const std::string& n : { kLatin, kCjk, kEmoji })
            Spit(src / n, "named " + n + "\n");
        // Link targets are relative to the link's folder, so they stay valid wherever src is
        // extracted.
        fs::create_symlink("run.sh", src / "link");
        fs::create_symlink("private", src / "to-folder");
        ::chmod((src / "run.sh").c_str(), 0755);
        ::chmod((src / "secret").c_str(), 0600);
        ::chmod((src / "private" / "note.txt").c_str(), 0644);
        for (const std::string& n : { kLatin, kCjk, kEmoji })
            ::chmod((src / n).c_str(), 0644);
        int i = 0;
        // Times run kTime, +2, +4 and so on: the five named items take offsets 0 to 8, the three
        // non-ASCII files 10 to 14.
        for (const char* n : { "run.sh", "secret", "private/note.txt", "link", "to-folder" })
            Stamp(src / n, kTime + 2 * i++);
        for (const std::string& n : { kLatin, kCjk, kEmoji })
            Stamp(src / n, kTime + 2 * i++);
        ::chmod((src / "private").c_str(), 0700);
        // The folders are stamped last, after everything inside them is created, since creating
        // entries would change their times again.
        Stamp(src / "private", kTime + 100);
        Stamp(src, kTime + 102);
    }
    void TearDown() override { twtest::RemoveScratchFolder(dir); }

    // The tree below root as its peers should give it back: files with bytes and modes.
    void ExpectTree(const fs::path& root, const Peer* peer, const std::string& label)
    {
        // Labels failures with the extractor and archive kind.
        SCOPED_TRACE(label);
        // Archives hold paths starting with "src/", so the copy lands in root/src.
        const fs::path src = dir / "src", out = root / "src";
        for (const std::string& n : { std::string("run.sh"), std::string("secret"),
                 std::string("private/note.txt"), kLatin, kCjk, kEmoji }) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(fs::is_regular_file(out / n));
            EXPECT_EQ(Slurp(out / n), Slurp(src / n));
            // A null peer stands for twzip, which must restore everything checked here.
            if (!peer || peer->modes) {
                EXPECT_EQ(fs::status(out / n).permissions(), fs::status(src / n).permissions());
            }
        }
        if (!peer || peer->modes) {
            // private was set to 0700, which is exactly owner_all.
            EXPECT_EQ(fs::status(out / "private").permissions(), fs::perms::owner_all);
        }
        for (const auto& [link, target] :
            std::map<std::string, std::string> { { "link", "run.sh" }, { "to-folder", "private" } }) {
            SCOPED_TRACE(link);
            // Peers without link support must leave a regular file whose bytes are the target
            // text.
            if (!peer || peer->links) {
                ASSERT_TRUE(fs::is_symlink(out / link));
                EXPECT_EQ(fs::read_symlink(out / link), target);
            } else {
                // symlink_status does not follow a link, so a link here fails the check.
                ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(out / link)));
                EXPECT_EQ(Slurp(out / link), target);
            }
        }
    }

    fs::path dir;
};

TEST_F(LinuxPeers, PeersAndTwzipGiveBackTheTree)
{
    struct Kind {
        std::string name;
        std::vector<std::string> options;
        std::string password;
        bool aes;
    };
    // -0 stores, -6 deflates, -p sets a ZipCrypto password and --aes 256 switches it to AES.
    const Kind kinds[] = {
        { "stored", { "-0" }, "", false },
        { "deflated", { "-6" }, "", false },
        { "zipcrypto", { "-6", "-p", "Secret-1" }, "Secret-1", false },
        { "aes", { "-6", "--aes", "256", "-p", "Secret-1" }, "Secret-1", true },
    };
    for (const Kind& kind : kinds) {
        const std::string archive = (dir / (kind.name + ".zip")).string();
        std::vector<std::string> args = { "add", "-r" };
        args.insert(args.end(), kind.options.begin(), kind.options.end());
        args.insert(args.end(), { archive, "src" });
        // Running in dir makes the stored names "src/...".
        const TwzipResult add = RunTwzip(args, dir.string());
        ASSERT_EQ(add.exitCode, 0) << add.err;

        // twzip itself: also the times, to the second.
        const fs::path own = dir / ("twzip-" + kind.name);
        std::vector<std::string> extract = { "extract", "-d", own.string() };
        if (!kind.password.empty())
            extract.insert(extract.end(), { "-p", kind.password });
        extract.push_back(archive);
        const TwzipResult x = RunTwzip(extract);
        ASSERT_EQ(x.exitCode, 0) << x.err;
        ExpectTree(own, nullptr, "twzip " + kind.name);
        // "" stands for src itself; lstat compares each link's own time. Since every stamp is odd,
        // matching seconds show that twzip does not restore times from the DOS date-time alone.
        for (const char* n : { "", "private", "run.sh", "secret", "private/note.txt", "link", "to-folder" }) {
            struct stat a {
            }, b {};
            ASSERT_EQ(::lstat((own / "src" / n).c_str(), &a), 0) << n;
            ASSERT_EQ(::lstat((dir / "src" / n).c_str(), &b), 0) << n;
            EXPECT_EQ(a.st_mtime, b.st_mtime) << kind.name << " " << n;
        }

        for (const Peer& peer : kPeers) {
            // Skipped when the tool is absent or cannot decrypt this kind.
            if (!HaveTool(peer.tool) || (kind.aes && !peer.aes)
                || (!kind.password.empty() && !peer.zipCrypto))
                continue;
            const fs::path out = dir / (peer.name + "-" + kind.name);
            std::string log;
            // A UTF-8 locale lets the peers write the non-ASCII names as UTF-8 bytes.
            ASSERT_EQ(Shell("LC_ALL=C.UTF-8 " + peer.command(archive, out.string(), kind.password), &log), 0)
                << peer.name << " " << kind.name << "\n"
                << log;
            ExpectTree(out, &peer, peer.name + " " + kind.name);
        }
    }
}

TEST_F(LinuxPeers, ListShowsTheStoredAttributes)
{
    const std::string archive = (dir / "a.zip").string();
    ASSERT_EQ(RunTwzip({ "add", "-r", archive, "src" }, dir.string()).exitCode, 0);
    const TwzipResult list = RunTwzip({ "list", "--json", archive });
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // The high 16 bits hold the Unix mode and the low byte DOS attributes (0x20 archive, 0x10
    // folder); for run.sh, 0100755 is 0x81ED, giving 0x81ED0020 = 2179792928.
    const std::map<std::string, uint32_t> expected = {
        { "src/run.sh", (0100755u << 16) | 0x20 },
        { "src/private/", (040700u << 16) | 0x10 },
        { "src/link", 0120777u << 16 },
    };
    for (const auto& [name, attributes] : expected) {
        // Finds the JSON line for this name; the comma after the number keeps a longer number from
        // matching.
        const std::string key = "\"name\":\"" + name + "\"";
        bool found = false;
        for (const std::string& line : list.OutLines())
            if (line.find(key) != std::string::npos) {
                found = true;
                EXPECT_NE(line.find("\"attributes\":" + std::to_string(attributes) + ","), std::string::npos)
                    << line;
            }
        EXPECT_TRUE(found) << name;
    }
}

TEST_F(LinuxPeers, OemNamesOnRequest)
{
    if (!HaveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const fs::path config = dir / "config";
    // The settings file turns on WriteOemNames.
    fs::create_directories(config / "VLM" / "tarnwell");
    Spit(config / "VLM" / "tarnwell" / "tarnwell.ini", "[Default]\nWriteOemNames=1\n");
    const std::string archive = (dir / "oem.zip").string();
    // extraEnv comes first, so this XDG_CONFIG_HOME wins over the one RunTwzip sets.
    const TwzipResult add
        = RunTwzip({ "add", "-r", archive, "src" }, dir.string(), { "XDG_CONFIG_HOME=" + config.string() });
    ASSERT_EQ(add.exitCode, 0) << add.err;
    // zipfile reads a name without flag bit 11 as CP437, the OEM code page twzip runs under.
    std::string out;
    // Prints bit 11 of the flags (the UTF-8 name flag), the system that made the entry and the
    // decoded name.
    ASSERT_EQ(Shell("python3 -c 'import sys,zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
                    "print(i.flag_bits >> 11 & 1, i.create_system, i.filename)' "
                      + Quote(archive),
                  &out),
        0)
        << out;
    // 3 is the Unix system value; the Latin name has a CP437 form and is stored without the flag,
    // the CJK name keeps it, and plain ASCII needs no flag.
    EXPECT_NE(out.find("0 3 src/" + kLatin + "\n"), std::string::npos) << out; // OEM
    EXPECT_NE(out.find("1 3 src/" + kCjk + "\n"), std::string::npos) << out; // no OEM form
    EXPECT_NE(out.find("0 3 src/run.sh\n"), std::string::npos) << out;
}

TEST_F(LinuxPeers, FollowLinksStoresTargetsAndPassesFolderLinks)
{
    const std::string archive = (dir / "f.zip").string();
    const TwzipResult add = RunTwzip({ "add", "-r", "--follow-links", archive, "src" }, dir.string());
    // Exit 1 reports the passed-over folder link while the rest is still added.
    EXPECT_EQ(add.exitCode, 1); // the folder link is passed over, and said so
    EXPECT_NE(add.err.find("to-folder"), std::string::npos) << add.err;
    const fs::path out = dir / "out";
    ASSERT_EQ(RunTwzip({ "extract", "-d", out.string(), archive }).exitCode, 0);
    EXPECT_FALSE(fs::is_symlink(out / "src" / "link"));
    // The file link is stored as the target's bytes and permissions.
    EXPECT_EQ(Slurp(out / "src" / "link"), Slurp(dir / "src" / "run.sh"));
    EXPECT_EQ(
        fs::status(out / "src" / "link").permissions(), fs::status(dir / "src" / "run.sh").permissions());
    // symlink_status does not follow links, so this checks that nothing at all was made for the
    // folder link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / "src" / "to-folder")));
}

} // namespace
