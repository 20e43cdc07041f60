// What Tarnwell writes is accepted by independent tools: Info-ZIP unzip and zip, 7-Zip and
// Python's zipfile, which also extract every entry byte for byte.
#include "engine/vmCompressEx.h"
#include "writer_test_util.h"

#include <fcntl.h>

#include <random>

using namespace twtest;

namespace {

class WriterInterop : public ScratchDir {
protected:
    // Four files, matching the counts of 4 the tests expect: compressible text, 200000
    // incompressible bytes, an empty file and one with a non-ASCII UTF-8 name in a subfolder.
    void MakeSources()
    {
        std::mt19937 rng(3);
        std::string text, noise(200000, 0);
        for (int i = 0; i < 20000; ++i)
            text += "line " + std::to_string(i) + " of some text\n";
        for (char& c : noise)
            c = static_cast<char>(rng());
        WriteFile(P("src/text.txt"), text);
        WriteFile(P("src/noise.bin"), noise);
        WriteFile(P("src/empty"), "");
        WriteFile(P("src/sub/\xC3\xBC\xE2\x82\xAC-\xE6\x97\xA5.txt"), "utf-8 name"); // ü€-日
    }
    // Python's zipfile: CRCs check, and every file entry equals its source below src/.
    bool PythonAgrees(const std::string& zip, const std::string& password = {})
    {
        // Without python3 the check passes rather than fails.
        if (!HaveTool("python3"))
            return true;
        // The arguments are the archive, the source root and an optional password. zipfile checks
        // each CRC as it reads, and folders are skipped.
        const std::string script = "import zipfile,sys,os\n"
                                   "z=zipfile.ZipFile(sys.argv[1])\n"
                                   "pw=sys.argv[3].encode() if len(sys.argv)>3 else None\n"
                                   "for i in z.infolist():\n"
                                   "  if i.is_dir(): continue\n"
                                   "  d=z.read(i,pwd=pw)\n"
                                   "  s=open(os.path.join(sys.argv[2],i.filename),'rb').read()\n"
                                   "  assert d==s, i.filename\n"
                                   "print('ok')\n";
        WriteFile(P("check.py"), script);
        std::string out;
        // The password is appended only when given, because the script decides by its argument
        // count.
        const int rc = Shell("python3 " + Quote(P("check.py")) + " " + Quote(zip) + " " + Quote(P("src"))
                + (password.empty() ? "" : " " + Quote(password)),
            &out);
        EXPECT_EQ(rc, 0) << out;
        return rc == 0;
    }
    int Zip(const std::string& zip, int level, const std::string& password = {},
        TEncryptStrength strength = esPKStandard)
    {
        TvmCompressEx z;
        z.SetOEMConvert(oemFlexible);
        z.SetZipName(zip);
        z.SetRootDir(P("src"));
        z.SetRelativePaths(true);
        z.SetPackLevel(level);
        z.SetPassword(password);
        z.SetEncryptStrength(strength);
        z.SetArchiveComment("archive comment");
        // The ">" prefix searches subfolders. With the root at src and relative paths, the stored
        // names are relative to src, which is what PythonAgrees joins to its source root.
        z.FilesList() = { ">" + P("src/*") };
        return z.Zip();
    }
};

TEST_F(WriterInterop, EveryLevelIsAcceptedAndExtractsExactly)
{
    MakeSources();
    const std::string seven = SevenZip();
    for (int level = 0; level <= 9; ++level) {
        const std::string zip = P("l" + std::to_string(level) + ".zip");
        ASSERT_EQ(Zip(zip, level), 4);
        std::string out;
        EXPECT_EQ(Shell("unzip -tq " + Quote(zip), &out), 0) << level << out;
        if (!seven.empty()) {
            EXPECT_EQ(Shell(seven + " t " + Quote(zip), &out), 0) << level << out;
        }
        EXPECT_TRUE(PythonAgrees(zip)) << level;
    }
    std::string out;
    // unzip -z prints the archive comment; l6.zip is left over from the loop.
    Shell("unzip -z " + Quote(P("l6.zip")), &out);
    EXPECT_NE(out.find("archive comment"), std::string::npos);
}

TEST_F(WriterInterop, TraditionalEncryption)
{
    MakeSources();
    ASSERT_EQ(Zip(P("enc.zip"), 6, "s3cret"), 4);
    std::string out;
    EXPECT_EQ(Shell("unzip -tq -P s3cret " + Quote(P("enc.zip")), &out), 0) << out;
    EXPECT_NE(Shell("unzip -tq -P wrong " + Quote(P("enc.zip")), &out), 0);
    if (const std::string seven = SevenZip(); !seven.empty()) {
        EXPECT_EQ(Shell(seven + " t -ps3cret " + Quote(P("enc.zip")), &out), 0) << out;
    }
    EXPECT_TRUE(PythonAgrees(P("enc.zip"), "s3cret"));
}

TEST_F(WriterInterop, AesIsAcceptedBy7Zip)
{
    const std::string seven = SevenZip();
    if (seven.empty())
        GTEST_SKIP() << "7-Zip is not installed";
    MakeSources();
    for (TEncryptStrength s : { esAES128, esAES256 }) {
        // The name carries the strength's numeric value, so each strength writes its own archive.
        const std::string zip = P("aes" + std::to_string(int(s)) + ".zip");
        ASSERT_EQ(Zip(zip, 6, "pw", s), 4);
        std::string out;
        EXPECT_EQ(Shell(seven + " t -ppw " + Quote(zip), &out), 0) << out;
        EXPECT_NE(Shell(seven + " t -pnope " + Quote(zip), &out), 0);
        fs::create_directories(P("x"));
        EXPECT_EQ(Shell(seven + " x -y -ppw -o" + Quote(P("x")) + " " + Quote(zip), &out), 0) << out;
        // noise.bin is stored relative to src, so it lands directly in x. Removing x lets the next
        // strength extract into an empty folder.
        EXPECT_TRUE(ReadWholeFile(P("x/noise.bin")) == ReadWholeFile(P("src/noise.bin")));
        fs::remove_all(P("x"));
    }
}

TEST_F(WriterInterop, MoreThan65535EntriesUseZip64)
{
    // 70000 files exceed the 65535 entries that the 16-bit count of the classic end record can
    // hold, so the writer has to use Zip64 records.
    for (int i = 0; i < 70000; ++i) {
        int fd = ::open(P("src/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        // The first open fails while src does not exist; the folder is then made and the open
        // retried.
        if (fd < 0) {
            fs::create_directories(P("src"));
            fd = ::open(P("src/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        }
        ::close(fd);
    }
    TvmCompressEx z;
    z.SetZipName(P("many.zip"));
    z.SetPackLevel(0);
    z.FilesList() = { P("src/*") };
    ASSERT_EQ(z.Zip(), 70000);
    EXPECT_EQ(z.EntryCount(), 70000);
    std::string out;
    // Only the first 2000 characters of unzip's output are shown, to keep a failure message short.
    EXPECT_EQ(Shell("unzip -tq " + Quote(P("many.zip")), &out), 0) << out.substr(0, 2000);
    if (HaveTool("python3")) {
        EXPECT_EQ(
            Shell(
                "python3 -c 'import zipfile,sys; assert len(zipfile.ZipFile(sys.argv[1]).namelist())==70000' "
                    + Quote(P("many.zip")),
                &out),
            0)
            << out;
    }
}

TEST_F(WriterInterop, BlockVolumesReadBackAndJoin)
{
    MakeSources();
    TvmCompressEx z;
    z.SetOEMConvert(oemFlexible);
    z.SetZipName(P("split.zip"));
    z.SetRootDir(P("src"));
    z.SetRelativePaths(true);
    TMultiZipInfo mz;
    mz.MultiMode = mmBlocks;
    // With 70000-byte blocks, the 200000 incompressible bytes alone need more than one volume, so
    // split.z01 exists beside split.zip.
    mz.BlockSize = 70000;
    z.SetMultiZipInfo(mz);
    z.FilesList() = { ">" + P("src/*") };
    ASSERT_EQ(z.Zip(), 4);
    EXPECT_TRUE(fs::exists(P("split.z01")));
    EXPECT_TRUE(fs::exists(P("split.zip")));

    TvmDeCompressEx r;
    r.SetZipName(P("split.zip"));
    r.ReadArchive();
    EXPECT_EQ(r.EntryCount(), 4);

    if (!HaveTool("zip"))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    std::string out;
    // zip -s 0 joins the volumes into one archive. It runs inside the scratch folder because the
    // file names given to it are relative.
    ASSERT_EQ(Shell("cd " + Quote(dir.string()) + " && zip -s 0 --out joined.zip split.zip", &out), 0) << out;
    EXPECT_EQ(Shell("unzip -tq " + Quote(P("joined.zip")), &out), 0) << out;
    EXPECT_TRUE(PythonAgrees(P("joined.zip")));
}

TEST_F(WriterInterop, EntryLargerThan4GiB)
{
    // The test is opt-in, since it writes and reads a file over 4 GiB.
    if (!getenv("TW_SLOW_TESTS"))
        GTEST_SKIP() << "set TW_SLOW_TESTS=1 to run (writes and tests a 4.1 GiB entry)";
    fs::create_directories(P("src"));
    {
        int fd = ::open(P("src/big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        // 4 GiB plus 100 MiB is 4399824896 bytes, beyond the 4294967295 a 32-bit size field holds.
        // Extending by truncation fills the file with zeros, and the write puts "tail" in its last
        // 4 bytes.
        ASSERT_EQ(::ftruncate(fd, (4ll << 30) + (100 << 20)), 0);
        ::pwrite(fd, "tail", 4, (4ll << 30) + (100 << 20) - 4);
        ::close(fd);
    }
    TvmCompressEx z;
    z.SetZipName(P("big.zip"));
    z.SetPackLevel(1);
    z.FilesList() = { P("src/big.bin") };
    ASSERT_EQ(z.Zip(), 1);
    EXPECT_EQ(z.EntryUnpackedSize(0), (4ll << 30) + (100 << 20));
    std::string out;
    EXPECT_EQ(Shell("unzip -tq " + Quote(P("big.zip")), &out), 0) << out;
    if (const std::string seven = SevenZip(); !seven.empty()) {
        EXPECT_EQ(Shell(seven + " t " + Quote(P("big.zip")), &out), 0) << out;
    }
}

} // namespace
