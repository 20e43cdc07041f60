// Encrypted entries: the password check before any output, the bad-password loop, wrong
// passwords that slip through the one-byte check, AES verifier and authentication code.
#include "test_extract_support.h"

#include "engine/vmDeCompressEx.h"

#include <gtest/gtest.h>

using namespace extracttest;

namespace {

struct TPasswordCase {
    const char* file;
};

class TraditionalPassword : public ::testing::TestWithParam<const char*> { };

} // namespace

// A wrong password with no handler: every entry is refused before anything is written.
TEST_P(TraditionalPassword, WrongPasswordIsRefusedBeforeAnyOutput)
{
    const auto& a = FindArchive(GetParam());
    TScratch scratch;
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetZipName(ArchivePath(a).string());
    z.SetDestDir((scratch / "out").string());
    z.SetDoAll(true);
    z.SetPassword(a.wrongPassword);
    EXPECT_EQ(z.ExtractEntries(), 0);
    ASSERT_EQ(log.skipped.size(), a.entries.size());
    for (size_t k = 0; k < a.entries.size(); ++k) {
        EXPECT_EQ(log.skipped[k].reason, srBadPassword);
        EXPECT_EQ(log.skipped[k].name, a.entries[k].name); // the stored path
    }
    EXPECT_TRUE(log.filePercent.empty());
    EXPECT_TRUE(fs::is_empty(scratch / "out"));
}

// The handler is asked until it answers the right password, which then stays.
TEST_P(TraditionalPassword, HandlerSuppliesTheRightPassword)
{
    const auto& a = FindArchive(GetParam());
    TScratch scratch;
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    int asked = 0;
    z.OnBadPassword = [&](TvmDeCompressEx*, int, std::string& pw) {
        ++asked;
        EXPECT_EQ(pw, asked == 1 ? a.wrongPassword : "second wrong");
        pw = asked == 1 ? "second wrong" : a.password;
    };
    z.SetZipName(ArchivePath(a).string());
    z.SetDestDir((scratch / "out").string());
    z.SetDoAll(true);
    z.SetPassword(a.wrongPassword);
    EXPECT_EQ(z.ExtractEntries(), static_cast<int>(a.entries.size()));
    EXPECT_EQ(asked, 2); // the second entry uses the password that worked
    EXPECT_EQ(z.Password(), a.password);
    for (const auto& e : a.entries)
        EXPECT_EQ(FileSha256(scratch / "out" / e.name), e.expectSha256) << e.name;
}

// About one wrong password in 256 passes the one-byte check; the CRC then catches it, the
// output is deleted and the handler is asked once more, from the start of the entry.
TEST_P(TraditionalPassword, WrongPasswordPassingTheCheckByteIsCaughtByTheCrc)
{
    const auto& a = FindArchive(GetParam());
    for (const auto& e : a.entries) {
        SCOPED_TRACE(e.name);
        TScratch scratch;
        TvmDeCompressEx z;
        TEventLog log;
        Record(z, log);
        // Data comes out only once a password has passed the check: a question asked then
        // comes from the CRC check.
        int candidate = 0;
        int askedAfterCheck = 0;
        z.OnBadPassword = [&](TvmDeCompressEx*, int, std::string& pw) {
            if (!log.filePercent.empty()) {
                ++askedAfterCheck;
                return; // give up: same password
            }
            pw = "candidate-" + std::to_string(++candidate);
        };
        z.SetZipName(ArchivePath(a).string());
        z.SetDestDir((scratch / "out").string());
        z.FilesList().push_back(e.name);
        z.SetPassword("candidate-0");
        EXPECT_EQ(z.ExtractEntries(), 0);
        EXPECT_EQ(askedAfterCheck, 1) << "no candidate passed the check byte";
        EXPECT_LT(candidate, 5000);
        EXPECT_TRUE(log.SkippedWith(srBadPassword));
        EXPECT_TRUE(log.badCrc.empty());
        EXPECT_FALSE(fs::exists(scratch / "out" / e.name));
    }
}

// A CRC failure answered with the right password extracts the same entry again.
TEST(TraditionalPasswordRetry, CrcFailureRetriesTheEntryWithTheNewPassword)
{
    const auto& a = FindArchive("02-zipcrypto/7zip-zipcrypto.zip");
    TScratch scratch;
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    const fs::path out = scratch / "out" / a.entries[0].name;
    int candidate = 0;
    size_t startsAtCrcFailure = 0;
    z.OnBadPassword = [&](TvmDeCompressEx*, int, std::string& pw) {
        // Data came out: the candidate passed the check byte and failed the CRC. Its output
        // never got a name.
        if (!log.filePercent.empty()) {
            EXPECT_FALSE(fs::exists(out));
            startsAtCrcFailure = log.started.size();
            pw = a.password;
        } else {
            pw = "candidate-" + std::to_string(++candidate);
        }
    };
    z.SetZipName(ArchivePath(a).string());
    z.SetDestDir((scratch / "out").string());
    z.FilesList().push_back(a.entries[0].name);
    z.SetPassword("candidate-0");
    EXPECT_EQ(z.ExtractEntries(), 1);
    ASSERT_GT(startsAtCrcFailure, 0u);
    EXPECT_EQ(log.started.size(), startsAtCrcFailure + 1); // the retry starts the entry over
    EXPECT_EQ(FileSha256(scratch / "out" / a.entries[0].name), a.entries[0].expectSha256);
    EXPECT_TRUE(log.skipped.empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TraditionalPassword,
    ::testing::Values(
        "02-zipcrypto/infozip-pw.zip", "02-zipcrypto/7zip-zipcrypto.zip", "02-zipcrypto/infozip-stream.zip"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        std::string n = info.param;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

class AesPassword : public ::testing::TestWithParam<const char*> { };

// The AES verifier refuses a wrong password before any data is decrypted.
TEST_P(AesPassword, WrongPasswordIsRefusedByTheVerifier)
{
    const auto& a = FindArchive(GetParam());
    TScratch scratch;
    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    int asked = 0;
    z.OnBadPassword = [&](TvmDeCompressEx*, int, std::string&) { ++asked; };
    z.SetZipName(ArchivePath(a).string());
    z.SetDestDir((scratch / "out").string());
    z.SetDoAll(true);
    z.SetPassword(a.wrongPassword);
    EXPECT_EQ(z.ExtractEntries(), 0);
    EXPECT_EQ(asked, static_cast<int>(a.entries.size()));
    EXPECT_EQ(log.skipped.size(), a.entries.size());
    EXPECT_TRUE(log.filePercent.empty());
    EXPECT_TRUE(fs::is_empty(scratch / "out"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AesPassword,
    ::testing::Values("03-aes/7zip-aes128.zip", "03-aes/7zip-aes192.zip", "03-aes/7zip-aes256.zip",
        "03-aes/bsdtar-aes.zip"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        std::string n = info.param;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

// One flipped byte of encrypted data: the authentication code no longer matches, and the
// output is removed. The stored entry carries no CRC (AE-2), so only the code can tell.
TEST(AesAuthentication, FlippedByteFailsAndLeavesNoFile)
{
    TScratch scratch;
    const auto& a = FindArchive("03-aes/7zip-aes256.zip");
    for (const auto& e : a.entries) {
        SCOPED_TRACE(e.name);
        const fs::path copy = CopyFixture(scratch, a.file, "flipped.zip");
        // Past salt (16) and verifier (2), inside the data.
        const uint64_t at = DataOffset(copy, e.localHeaderOffset) + 18 + 100;
        std::string bytes = ReadWholeFile(copy);
        PatchBytes(copy, at, { static_cast<uint8_t>(bytes[at] ^ 0x01) });

        TvmDeCompressEx z;
        TEventLog log;
        Record(z, log);
        int asked = 0;
        z.OnBadPassword = [&](TvmDeCompressEx*, int, std::string&) { ++asked; };
        z.SetZipName(copy.string());
        z.SetDestDir((scratch / "out").string());
        z.FilesList().push_back(e.name);
        z.SetPassword(a.password);
        EXPECT_EQ(z.ExtractEntries(), 0);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(log.SkippedWith(srBadPassword));
        EXPECT_FALSE(fs::exists(scratch / "out" / e.name));
    }
}

// Passwords of any length work, AES and traditional alike.
TEST(AesLongPassword, PasswordLongerThan128Bytes)
{
    TScratch scratch;
    const std::string pw(300, 'p');
    ZipBuilder b;
    b.entries.push_back(PackedEntry("aes.txt", SampleText(5000), 8, pw, 3));
    b.entries.push_back(PackedEntry("zc.txt", SampleText(3000, 2), 0, pw));
    WriteFile(scratch / "long.zip", b.Build());

    TvmDeCompressEx z;
    TEventLog log;
    Record(z, log);
    z.SetZipName((scratch / "long.zip").string());
    z.SetDestDir((scratch / "out").string());
    z.SetDoAll(true);
    z.SetPassword(pw);
    EXPECT_EQ(z.ExtractEntries(), 2);
    EXPECT_EQ(ReadWholeFile(scratch / "out/aes.txt"), SampleText(5000));
    EXPECT_EQ(ReadWholeFile(scratch / "out/zc.txt"), SampleText(3000, 2));
}
