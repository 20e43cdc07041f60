// twzip list: the JSON Lines keys and values against the fixture manifest, the table with its
// total line, refused and recovered archives, usage errors and help.
#include "cli/RunTwzip.h"
#include "common/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;
using twtest::Json;
using twtest::RunTwzip;

namespace {

std::string Hex8(uint32_t v)
{
    char b[9];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

std::string MTime(uint32_t dos)
{
    char b[32];
    std::snprintf(b, sizeof b, "%04u-%02u-%02uT%02u:%02u:%02u", 1980 + (dos >> 25), (dos >> 21) & 15,
        (dos >> 16) & 31, (dos >> 11) & 31, (dos >> 5) & 63, (dos & 31) * 2);
    return b;
}

const std::set<std::string> kKeys
    = { "name", "dir", "size", "packed", "crc", "method", "encryption", "mtime", "attributes", "comment" };

void ExpectLine(const Json& j, const twtest::ManifestEntry& e, bool fromLocalHeaders)
{
    SCOPED_TRACE(e.name);
    auto keys = j.keys();
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), kKeys);
    std::string name = e.name;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    EXPECT_EQ(j["name"].str(), name);
    EXPECT_EQ(j["dir"].asBool(), e.isDir);
    EXPECT_EQ(j["size"].asUInt(), e.size);
    EXPECT_EQ(j["packed"].asUInt(), e.compressedSize);
    EXPECT_EQ(j["crc"].str(), Hex8(e.crc32));
    EXPECT_EQ(j["method"].asInt(), e.method);
    EXPECT_EQ(j["encryption"].str(), e.encrypted);
    EXPECT_EQ(j["mtime"].str(), MTime(e.dosDateTime));
    if (!fromLocalHeaders) {
        EXPECT_EQ(j["attributes"].asUInt(), e.externalAttr);
    }
    EXPECT_EQ(j["comment"].str(), e.comment);
}

} // namespace

TEST(TwzipList, JsonLinesMatchTheManifest)
{
    int archives = 0;
    for (const auto& a : twtest::Manifest()) {
        if (a.expectOpen != "ok" || !fs::exists(twtest::ArchivePath(a)))
            continue;
        SCOPED_TRACE(a.file);
        auto r = RunTwzip({ "list", "--json", twtest::ArchivePath(a).string() });
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto lines = r.OutLines();
        ASSERT_EQ(lines.size(), a.entryCount);
        const bool shifted = a.raw["layout"]["prefix_bytes"].asUInt() != 0;
        size_t head = a.entriesOmitted ? (a.entries.size() + 1) / 2 : a.entries.size();
        for (size_t i = 0; i < a.entries.size(); ++i) {
            size_t line = i < head ? i : i + a.entriesOmitted;
            ExpectLine(Json::Parse(lines[line]), a.entries[i], shifted);
        }
        ++archives;
    }
    EXPECT_GE(archives, 25);
}

TEST(TwzipList, TableWithTotalLine)
{
    auto r = RunTwzip({ "list", twtest::FixturePath("01-infozip/methods.zip").string() });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto lines = r.OutLines();
    ASSERT_EQ(lines.size(), 1u + 8u + 2u);
    EXPECT_NE(lines[0].find("Name"), std::string::npos);
    EXPECT_NE(lines[1].find("stored.txt"), std::string::npos);
    EXPECT_NE(lines[1].find("2021-03-04 05:07:10"), std::string::npos);
    EXPECT_NE(lines[1].find("8dc91638"), std::string::npos);
    EXPECT_NE(lines[3].find("docs/"), std::string::npos);
    EXPECT_NE(lines[10].find("224500"), std::string::npos);
    EXPECT_NE(lines[10].find("83338"), std::string::npos);
    EXPECT_NE(lines[10].find("8 entries"), std::string::npos);

    auto empty = RunTwzip({ "list", twtest::FixturePath("01-infozip/empty.zip").string() });
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_NE(empty.out.find("0 entries"), std::string::npos);
}

// Without an end record an archive is refused; --recover scans it and says so.
TEST(TwzipList, DamagedArchivesAreRefusedOrRecovered)
{
    const std::string base = twtest::FixturePath("09-malformed/").string();
    for (const char* name : { "no-eocd.zip", "truncated-cd.zip", "does-not-exist.zip" }) {
        SCOPED_TRACE(name);
        auto r = RunTwzip({ "list", "--json", base + name });
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("twzip: " + base + name + ": ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
    auto r = RunTwzip({ "list", "--recover", "--json", base + "no-eocd.zip" });
    EXPECT_EQ(r.exitCode, 0);
    auto lines = r.OutLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Json::Parse(lines[0])["name"].str(), "alpha.txt");
    EXPECT_EQ(Json::Parse(lines[2])["crc"].str(), "ca2685a2");
    EXPECT_NE(r.err.find("recovered"), std::string::npos);
    // An intact archive read with --recover needs no scan and says nothing.
    auto intact = RunTwzip({ "list", "--recover", twtest::FixturePath("01-infozip/methods.zip").string() });
    EXPECT_EQ(intact.exitCode, 0);
    EXPECT_EQ(intact.err, "");
}

TEST(TwzipList, UsageErrorsAndHelp)
{
    const std::vector<std::vector<std::string>> bad = { {}, { "frobnicate" }, { "list" },
        { "list", "a.zip", "b.zip" }, { "list", "--verbose", "a.zip" } };
    for (const auto& args : bad) {
        auto r = RunTwzip(args);
        EXPECT_EQ(r.exitCode, 3) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(r.err.rfind("twzip: ", 0), 0u);
        EXPECT_EQ(r.out, "");
    }
    auto help = RunTwzip({ "--help" });
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : { "list", "--json", "--recover", "Exit codes" })
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    auto listHelp = RunTwzip({ "list", "--help" });
    EXPECT_EQ(listHelp.exitCode, 0);
    EXPECT_NE(listHelp.out.find("--recover"), std::string::npos);
}
