// Spanned multi-volume writing: each volume fills the free space of its disk, the disks are
// named through OnGetNextDisk, and the directory is also saved to the ".zfc" file. Small
// tmpfs file systems in a private mount namespace stand in for removable disks.
#include "engine/vmCompressEx.h"
#include "writer_test_util.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>

#include <random>

using namespace twtest;

namespace {

constexpr int kDisks = 4;
// Not 128 KiB: Info-ZIP's join mis-copies an entry across parts of that size (also its own).
constexpr int kDiskSize = 100 * 1024;

bool WriteProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

std::string Extract(const std::string& zip, const std::string& name)
{
    std::string out;
    Shell("unzip -p " + Quote(zip) + " " + Quote(name), &out);
    return out;
}

class SpanVolumes : public ScratchDir {
protected:
    std::string Disk(int n, const std::string& name = "span.zip") const
    {
        return P("disk" + std::to_string(n) + "/" + name);
    }

    // Runs body in a child process whose folders disk1..disk4 are small file systems; what the
    // body copies out of them stays visible here. Returns the body's result, 77 when mount
    // namespaces are not available.
    int WithSmallDisks(const std::function<int()>& body)
    {
        for (int n = 1; n <= kDisks; ++n)
            fs::create_directories(P("disk" + std::to_string(n)));
        const pid_t pid = fork();
        if (pid < 0)
            return 77;
        if (pid == 0) {
            const uid_t uid = geteuid();
            const gid_t gid = getegid();
            if (::unshare(CLONE_NEWNS | (uid == 0 ? 0 : CLONE_NEWUSER)) != 0)
                _exit(77);
            if (uid != 0
                && !(WriteProcFile("/proc/self/setgroups", "deny")
                    && WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
                    && WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")))
                _exit(77);
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                _exit(77);
            const std::string opts = "size=" + std::to_string(kDiskSize);
            for (int n = 1; n <= kDisks; ++n)
                if (::mount("tmpfs", P("disk" + std::to_string(n)).c_str(), "tmpfs", 0, opts.c_str()) != 0)
                    _exit(77);
            int rc;
            try {
                rc = body();
            } catch (const std::exception& e) {
                WriteFile(P("out/error.txt"), e.what());
                rc = 3;
            }
            _exit(rc);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    }

    // Copies every disk's files to out/diskN.
    void CopyDisksOut()
    {
        for (int n = 1; n <= kDisks; ++n) {
            const std::string from = P("disk" + std::to_string(n));
            const std::string to = P("out/disk" + std::to_string(n));
            fs::create_directories(to);
            for (const auto& e : fs::directory_iterator(from))
                fs::copy(e.path(), to + "/" + e.path().filename().string());
        }
    }

    void MakeSources()
    {
        std::mt19937 rng(5);
        std::string noise(250000, 0);
        for (char& c : noise)
            c = static_cast<char>(rng());
        std::string text;
        for (int i = 0; i < 3000; ++i)
            text += "row " + std::to_string(i) + "\n";
        WriteFile(P("src/noise.bin"), noise);
        WriteFile(P("src/text.txt"), text);
        WriteFile(P("src/tiny"), "t");
    }

    void Setup(TvmCompressEx& z, std::string& log)
    {
        z.SetZipName(Disk(1));
        z.SetRootDir(P("src"));
        z.SetRelativePaths(true);
        TMultiZipInfo mz;
        mz.MultiMode = mmSpan;
        mz.SaveZipInfoOnFirstDisk = true;
        z.SetMultiZipInfo(mz);
        z.FilesList() = { P("src/noise.bin"), P("src/text.txt"), P("src/tiny") };
        z.OnGetNextDisk = [this, &log](TvmDeCompressEx*, int n, std::string& name) {
            log += "ask" + std::to_string(n) + " ";
            name = n <= kDisks ? Disk(n) : std::string();
        };
        z.OnPrepareNextDisk = [&log](TvmCompressEx*, int n) { log += "prepare" + std::to_string(n) + " "; };
        z.OnStartSpanCopy = [&log](TvmCompressEx*, const std::string& f, int64_t) {
            log += "copy:" + f.substr(f.rfind('/') + 1) + " ";
        };
    }
};

TEST_F(SpanVolumes, DisksFillUpJoinAndReadBackThroughTheConfigFile)
{
    MakeSources();
    // An old file of the volume's name on a disk gives way to the new volume.
    const int rc = WithSmallDisks([&] {
        WriteFile(Disk(2), "an old archive on the second disk");
        std::string log;
        TvmCompressEx z;
        Setup(z, log);
        if (z.Zip() != 3)
            return 4;
        CopyDisksOut();
        WriteFile(P("out/log.txt"), log);
        return 0;
    });
    if (rc == 77)
        GTEST_SKIP() << "no private mount namespace for small file systems";
    ASSERT_EQ(rc, 0) << ReadWholeFile(P("out/error.txt"));

    // Three disks were asked for and prepared in turn; each entry's data was copied over.
    EXPECT_EQ(ReadWholeFile(P("out/log.txt")),
        "ask1 prepare1 copy:noise.bin ask2 prepare2 ask3 prepare3 copy:text.txt copy:tiny ");
    const std::string v1 = P("out/disk1/span.zip"), v2 = P("out/disk2/span.zip"),
                      v3 = P("out/disk3/span.zip");
    ASSERT_TRUE(fs::exists(v3));
    EXPECT_FALSE(fs::exists(P("out/disk4/span.zip")));
    for (const std::string& v : { v1, v2, v3 })
        EXPECT_LE(fs::file_size(v), static_cast<uintmax_t>(kDiskSize)) << v;
    EXPECT_EQ(ReadWholeFile(v1).substr(0, 4), std::string("PK\x07\x08", 4));

    // The configuration file beside the first volume holds the directory from its first
    // byte, then the end record that names the last disk.
    const std::string zfc = ReadWholeFile(P("out/disk1/span.zfc"));
    ASSERT_GT(zfc.size(), 22u);
    EXPECT_EQ(zfc.substr(0, 4), std::string("PK\x01\x02", 4));
    const size_t end = zfc.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(static_cast<uint8_t>(zfc[end + 4]), 2); // this disk: the third
    EXPECT_EQ(zfc.substr(end), ReadWholeFile(v3).substr(fs::file_size(v3) - (zfc.size() - end)));

    // A reader given the first disk finds the directory in the configuration file and asks
    // for the other disks as it needs them.
    TvmDeCompressEx r;
    r.SetMultiMode(mmSpan);
    r.OnGetNextDisk = [&](TvmDeCompressEx*, int n, std::string& name) {
        name = P("out/disk" + std::to_string(n) + "/span.zip");
    };
    r.SetZipName(v1);
    r.ReadArchive();
    ASSERT_EQ(r.EntryCount(), 3);
    r.SetDestDir(P("x"));
    r.FilesList() = { "*" };
    EXPECT_EQ(r.ExtractEntries(), 3);
    for (const char* f : { "noise.bin", "text.txt", "tiny" })
        EXPECT_TRUE(ReadWholeFile(P(std::string("x/") + f)) == ReadWholeFile(P(std::string("src/") + f)))
            << f;

    // As numbered parts, Info-ZIP joins them into an archive that unzip accepts.
    if (!HaveTool("zip"))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    fs::create_directories(P("join"));
    fs::copy_file(v1, P("join/span.z01"));
    fs::copy_file(v2, P("join/span.z02"));
    fs::copy_file(v3, P("join/span.zip"));
    std::string out;
    ASSERT_EQ(Shell("cd " + Quote(P("join")) + " && zip -s 0 --out joined.zip span.zip", &out), 0) << out;
    EXPECT_EQ(Shell("unzip -tq " + Quote(P("join/joined.zip")), &out), 0) << out;
    EXPECT_TRUE(Extract(P("join/joined.zip"), "noise.bin") == ReadWholeFile(P("src/noise.bin")));
}

// A set that cannot be finished leaves nothing on its disks: cancelled at the second disk,
// or with every volume named alike (as a spanned set without a disk handler is), where a
// second volume that fits into the room kept free on the first disk must not replace the
// first one.
TEST_F(SpanVolumes, UnfinishedSetsLeaveNothingBehind)
{
    MakeSources();
    std::mt19937 rng(6);
    std::string noise(70000, 0);
    for (char& c : noise)
        c = static_cast<char>(rng());
    WriteFile(P("src/part.bin"), noise);
    struct Case {
        const char* what;
        std::function<void(TvmCompressEx&)> configure;
        std::function<bool(const std::exception&)> expected;
    };
    const Case cases[] = {
        { "cancel at the second disk",
            [this](TvmCompressEx& z) {
                z.OnGetNextDisk
                    = [this](TvmDeCompressEx*, int n, std::string& name) { name = n == 1 ? Disk(1) : ""; };
            },
            [](const std::exception& e) { return dynamic_cast<const EUserCanceled*>(&e) != nullptr; } },
        { "second volume under the first one's name",
            [this](TvmCompressEx& z) {
                TMultiZipInfo mz = z.MultiZipInfo();
                mz.SaveOnFirstDisk = 30000;
                z.SetMultiZipInfo(mz);
                z.FilesList() = { P("src/part.bin") };
                z.OnGetNextDisk = [this](TvmDeCompressEx*, int, std::string& name) { name = Disk(1); };
            },
            [](const std::exception& e) { return dynamic_cast<const EFCreateError*>(&e) != nullptr; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(P("out"));
        const int rc = WithSmallDisks([&] {
            std::string log;
            TvmCompressEx z;
            Setup(z, log);
            c.configure(z);
            try {
                z.Zip();
                return 4;
            } catch (const std::exception& e) {
                if (!c.expected(e))
                    throw;
            }
            CopyDisksOut();
            return 0;
        });
        if (rc == 77)
            GTEST_SKIP() << "no private mount namespace for small file systems";
        ASSERT_EQ(rc, 0) << ReadWholeFile(P("out/error.txt"));
        EXPECT_TRUE(fs::is_empty(P("out/disk1")));
    }
}

} // namespace
