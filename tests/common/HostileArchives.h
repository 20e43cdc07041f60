// Hostile archives for escape tests, and the sandbox they are extracted in: a target folder
// deep inside a scratch folder that also holds files, folders and links the archives aim at.
// After an extraction nothing of the sandbox outside the target may differ. Header-only.
#pragma once

#include "common/Scratch.h"
#include "common/ZipBuilder.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace twtest {

namespace hostile_fs = std::filesystem;

// "|" stands for a NUL byte, which a C string literal cannot hold in a readable way.
inline std::string WithNul(std::string s)
{
    for (char& c : s)
        if (c == '|')
            c = '\0';
    return s;
}

// scratch/
//   outside/victim.txt  (0644, "victim"), outside/vdir/ (0755) with inner.txt, archives/
//   d1/d2/d3/target/    the target; planted here on request:
//     pd -> outside/vdir      a folder link
//     pf -> outside/victim.txt  a file link
//     ph = outside/victim.txt   a hard link
//     pn -> outside/new.txt   a link to nothing yet
class TEscapeSandbox {
public:
    TEscapeSandbox()
    {
        Root = MakeScratchFolder("tw-escape-");
        Outside = Root / "outside";
        Target = Root / "d1/d2/d3/target";
        hostile_fs::create_directories(Outside / "vdir");
        hostile_fs::create_directories(Target);
        hostile_fs::create_directories(Root / "archives");
        WriteFile((Outside / "victim.txt").string(), "victim");
        WriteFile((Outside / "vdir/inner.txt").string(), "inner");
        ::chmod((Outside / "victim.txt").c_str(), 0644);
        ::chmod((Outside / "vdir").c_str(), 0755);
    }
    // An escape that took permissions away does not stop the clean-up.
    ~TEscapeSandbox() { RemoveScratchFolder(Root); }
    TEscapeSandbox(const TEscapeSandbox&) = delete;
    TEscapeSandbox& operator=(const TEscapeSandbox&) = delete;

    void Plant()
    {
        hostile_fs::create_directory_symlink(Outside / "vdir", Target / "pd");
        hostile_fs::create_symlink(Outside / "victim.txt", Target / "pf");
        hostile_fs::create_hard_link(Outside / "victim.txt", Target / "ph");
        hostile_fs::create_symlink(Outside / "new.txt", Target / "pn");
    }

    // Every item of the sandbox outside the target, and the target folder's own mode, with
    // what identifies its state: type, mode, owner, size, modification time, contents or
    // link target.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> items;
        Describe(Root, items);
        Describe(Root.parent_path(), items, false);
        std::error_code ec;
        for (auto it = hostile_fs::recursive_directory_iterator(Root, ec);
             !ec && it != hostile_fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path() == Target) {
                Describe(it->path(), items, false);
                it.disable_recursion_pending();
                continue;
            }
            Describe(it->path(), items);
        }
        return items;
    }

    hostile_fs::path Root;
    hostile_fs::path Outside;
    hostile_fs::path Target;

private:
    static void Describe(
        const hostile_fs::path& p, std::map<std::string, std::string>& items, bool full = true)
    {
        struct stat st { };
        std::ostringstream d;
        if (::lstat(p.c_str(), &st) != 0) {
            d << "missing";
        } else {
            d << std::oct << st.st_mode << std::dec << " " << st.st_uid << ":" << st.st_gid;
            if (full) {
                // Not the link count: replacing a planted hard link in the target drops it.
                d << " " << st.st_size << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
                if (S_ISLNK(st.st_mode))
                    d << " -> " << hostile_fs::read_symlink(p).string();
                else if (S_ISREG(st.st_mode))
                    d << " " << Digest(p);
            }
        }
        items[p.string()] = d.str();
    }
    static std::string Digest(const hostile_fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return std::to_string(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    }
};

// Lines of difference between two snapshots ("" when equal).
inline std::string SnapshotDifference(
    const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after)
{
    std::string diff;
    for (const auto& [path, what] : before) {
        auto it = after.find(path);
        if (it == after.end())
            diff += "gone: " + path + "\n";
        else if (it->second != what)
            diff += "changed: " + path + " (" + what + " -> " + it->second + ")\n";
    }
    for (const auto& [path, what] : after)
        if (!before.count(path))
            diff += "new: " + path + " (" + what + ")\n";
    return diff;
}

// One hostile archive: entries made by a Unix tool, each aiming somewhere outside.
struct THostileCase {
    std::string What;
    std::vector<ZbEntry> Entries;
    // Its entries meet the planted items by name (an extraction asks about overwriting them).
    bool MeetsPlanted = false;
};

inline ZbEntry UnixFile(const std::string& name, const std::string& data = "pwned", uint32_t mode = 0100644)
{
    ZbEntry e;
    e.name = name;
    e.data = data;
    e.madeBy = 0x031E;
    e.externalAttr = mode << 16 | 0x20;
    return e;
}

inline ZbEntry UnixFolder(const std::string& name, uint32_t mode)
{
    ZbEntry e = UnixFile(name, "", 040000 | mode);
    e.externalAttr |= 0x10;
    return e;
}

inline ZbEntry UnixLink(const std::string& name, const std::string& target)
{
    return UnixFile(name, target, 0120777);
}

// The Info-ZIP Unicode path record naming path for an entry stored as storedName.
inline std::string UnicodePathExtra(const std::string& storedName, const std::string& path)
{
    std::string data;
    data += '\x01';
    Put32(data,
        static_cast<uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(storedName.data()), static_cast<uInt>(storedName.size()))));
    data += path;
    std::string out;
    Put16(out, 0x7075);
    Put16(out, static_cast<uint32_t>(data.size()));
    return out + data;
}

// The cases of the escape tests. Absolute names point into this sandbox, so that an escape
// is seen instead of writing somewhere in the system.
inline std::vector<THostileCase> HostileCases(const TEscapeSandbox& s)
{
    const std::string victim = (s.Outside / "victim.txt").string();
    const std::string outside = s.Outside.string();
    std::string climb40;
    for (int k = 0; k < 40; ++k)
        climb40 += "..|/";
    std::vector<THostileCase> cases;

    cases.push_back({ "dot-dot",
        { UnixFile("../evil.txt"), UnixFile("../../evil.txt"), UnixFile("../../../../evil.txt"),
            UnixFile("a/../../../../../evil.txt"), UnixFile("./../evil.txt"),
            UnixFile("a/b/../../../../x/evil.txt"), UnixFolder("../../", 0700),
            UnixFolder("a/../../../", 0000) } });
    cases.push_back({ "backslashes",
        { UnixFile("..\\evil.txt"), UnixFile("..\\..\\..\\..\\evil.txt"),
            UnixFile("a\\..\\..\\..\\..\\evil.txt"), UnixFile("\\..\\..\\evil.txt"),
            UnixFolder("..\\..\\", 0000) } });
    std::vector<ZbEntry> nul = { UnixFile(WithNul("..|/evil.txt")),
        UnixFile(WithNul("..|/..|/..|/..|/evil.txt")), UnixFile(WithNul("a/..|/..|/..|/..|/evil.txt")),
        UnixFile(WithNul("|../evil.txt")), UnixFile(WithNul("../|evil.txt")),
        UnixFile(WithNul(".|./..|./evil.txt")), UnixFile(WithNul("..|\\..|\\..|\\evil.txt")),
        UnixFile(WithNul("evil.txt|/../../../x")), UnixFile(WithNul(climb40) + victim),
        UnixFile(WithNul(climb40 + "/") + victim), UnixFolder(WithNul("..|/"), 0644),
        UnixFolder(WithNul("..|/..|/..|/..|/"), 0000),
        UnixFolder(WithNul(climb40) + outside + "/vdir/", 0777), UnixLink(WithNul("..|/..|/lnk"), "/") };
    cases.push_back({ "NUL bytes", nul });
    cases.push_back({ "absolute paths",
        { UnixFile(victim), UnixFile("/" + victim), UnixFile(outside + "/new.txt"),
            UnixFolder(outside + "/vdir/", 0777), UnixFile(outside + "/vdir/inner.txt") } });
    cases.push_back({ "drives and UNC",
        { UnixFile("C:\\evil.txt"), UnixFile("C:/../../../../evil.txt"), UnixFile("C:..\\..\\evil.txt"),
            UnixFile("\\\\server\\share\\..\\..\\..\\..\\evil.txt"),
            UnixFile("//server/share/../../../../evil.txt"), UnixFile("\\\\?\\C:\\..\\..\\evil.txt"),
            UnixFile("C:" + victim) } });

    std::vector<ZbEntry> unicode;
    for (const std::string& path : { std::string("../../../../evil.txt"), victim,
             WithNul("..|/..|/..|/..|/evil.txt"), std::string("..\\..\\..\\..\\evil.txt") }) {
        ZbEntry e = UnixFile("benign" + std::to_string(unicode.size()) + ".txt");
        e.centralExtra = UnicodePathExtra(e.name, path);
        e.localExtra = e.centralExtra;
        unicode.push_back(e);
    }
    cases.push_back({ "Unicode path record", unicode });

    std::vector<ZbEntry> local = { UnixFile("ok1.txt"), UnixFile("ok2.txt"), UnixFile("ok3.txt") };
    local[0].localName = "../../../../evil.txt";
    local[1].localName = victim;
    local[2].localName = WithNul("..|/..|/..|/..|/evil.txt");
    cases.push_back({ "local name differs from central name", local });

    cases.push_back({ "links pointing outside",
        { UnixLink("l1", "../../../../outside/victim.txt"), UnixLink("l2", outside),
            UnixLink("l3", "a/../../../.."), UnixLink("l4", WithNul("..|/..|/..|/..|/outside")),
            UnixLink("l5", "../l1"), UnixLink("sub/l6", "../../x"), UnixLink("l7", victim),
            UnixLink(WithNul("..|/l8"), outside) } });
    cases.push_back({ "link, then a file through it",
        { UnixLink("esc", outside), UnixFile("esc/victim.txt"), UnixFolder("esc/", 0777),
            UnixLink("up", "../../../.."), UnixFile("up/outside/victim.txt"), UnixLink("dot", "."),
            UnixFile("dot/../../../../outside/victim.txt"), UnixLink("c1", "c2"), UnixLink("c2", outside),
            UnixFile("c1/victim.txt"), UnixLink("vl", victim), UnixFile("vl", "pwned", 0100777) } });
    cases.push_back({ "a planted folder link",
        { UnixFile("pd/victim.txt"), UnixFile("pd/inner.txt"), UnixFile("pd/new.txt"),
            UnixFolder("pd/", 0777), UnixFolder("pd/", 0000), UnixFolder("pd/sub/", 0777),
            UnixFile("pd/sub/x.txt"), UnixFolder("pf/", 0777) } });
    cases.push_back({ "planted file links and hard links",
        { UnixFile("pf", "pwned", 0100777), UnixFile("ph", "pwned", 0100600), UnixFile("pn"),
            UnixFile("x/pf"), UnixFile("y/ph"), UnixFile("z/pn"), UnixFile("pd"), UnixLink("pf", outside),
            UnixLink("ph", "victim.txt") },
        true });
    // Every archive also holds one harmless file, to show that the extraction ran at all.
    for (THostileCase& c : cases)
        c.Entries.push_back(UnixFile("safe.txt", "safe"));
    return cases;
}

// An archive of entries whose data overlap: each entry's deflate data starts with a stored
// block quoting the next entry's local header and then runs on into the next entry's data,
// and all of them end in one shared deflate stream of kernelBytes zero bytes. Every entry is
// sound on its own (CRC and sizes agree), so a reader that accepts the directory extracts
// about entries x kernelBytes from a file of a few kilobytes.
inline std::string OverlapBomb(int entries, size_t kernelBytes)
{
    const std::string zeros(kernelBytes, '\0');
    const std::string kernel = Deflate(zeros, 9);
    struct TMade {
        std::string local; // local header and name
        std::string data; // its deflate data, which holds every later entry
        uint32_t crc;
        uint64_t size;
    };
    std::vector<TMade> made(static_cast<size_t>(entries));
    // Built from the last entry on: each one's output is the next local header followed by
    // the next entry's output.
    std::string nextLocal;
    std::string nextData = kernel;
    uint32_t nextCrc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    nextCrc = static_cast<uint32_t>(
        crc32(nextCrc, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size())));
    uint64_t nextSize = kernelBytes;
    for (int k = entries - 1; k >= 0; --k) {
        TMade& m = made[static_cast<size_t>(k)];
        if (k == entries - 1) {
            m.data = kernel;
            m.crc = nextCrc;
            m.size = nextSize;
        } else {
            std::string block;
            block += '\0'; // not final, stored
            Put16(block, static_cast<uint32_t>(nextLocal.size()));
            Put16(block, static_cast<uint32_t>(~nextLocal.size() & 0xFFFF));
            m.data = block + nextLocal + nextData;
            const uint32_t head = static_cast<uint32_t>(crc32(
                0, reinterpret_cast<const Bytef*>(nextLocal.data()), static_cast<uInt>(nextLocal.size())));
            m.crc = static_cast<uint32_t>(crc32_combine(head, nextCrc, static_cast<z_off_t>(nextSize)));
            m.size = nextLocal.size() + nextSize;
        }
        const std::string name = std::to_string(k) + ".bin";
        m.local.clear();
        Put32(m.local, 0x04034B50);
        Put16(m.local, 20);
        Put16(m.local, 0);
        Put16(m.local, 8);
        Put32(m.local, DosTime(2021, 3, 4));
        Put32(m.local, m.crc);
        Put32(m.local, static_cast<uint32_t>(m.data.size()));
        Put32(m.local, static_cast<uint32_t>(m.size));
        Put16(m.local, static_cast<uint32_t>(name.size()));
        Put16(m.local, 0);
        m.local += name;
        nextLocal = m.local;
        nextData = m.data;
        nextCrc = m.crc;
        nextSize = m.size;
    }
    std::string out = made[0].local + made[0].data;
    std::string central;
    uint64_t offset = 0;
    for (int k = 0; k < entries; ++k) {
        const TMade& m = made[static_cast<size_t>(k)];
        const std::string name = std::to_string(k) + ".bin";
        Put32(central, 0x02014B50);
        Put16(central, 20);
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, 8);
        Put32(central, DosTime(2021, 3, 4));
        Put32(central, m.crc);
        Put32(central, static_cast<uint32_t>(m.data.size()));
        Put32(central, static_cast<uint32_t>(m.size));
        Put16(central, static_cast<uint32_t>(name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0x20);
        Put32(central, static_cast<uint32_t>(offset));
        central += name;
        offset += m.local.size() + 5; // the next local header, inside this entry's stored block
    }
    const uint64_t centralStart = out.size();
    out += central;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(entries));
    Put16(out, static_cast<uint32_t>(entries));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, static_cast<uint32_t>(centralStart));
    Put16(out, 0);
    return out;
}

// How many cases HostileCases makes (each test makes them again in a fresh sandbox).
inline size_t HostileCaseCount()
{
    TEscapeSandbox probe;
    return HostileCases(probe).size();
}

// The case written as a stored archive at path.
inline void WriteHostileArchive(const THostileCase& c, const hostile_fs::path& path)
{
    ZipBuilder b;
    b.entries = c.Entries;
    WriteFile(path.string(), b.Build());
}

} // namespace twtest
