// Help > Contents: the manual of the interface language (or a Chinese help file brought
// along), and the manuals themselves: every topic the program has, every picture and link there.
#include "app/HelpFiles.h"
#include "lang/LanguageFiles.h"
#include "platform/PlatformTestSupport.h"
#include "platform/core/AppFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

// The manuals sit two folders above the fixtures folder, under resources/manual, one subfolder per
// language code.
const fs::path kManuals = fs::path(TW_FIXTURES).parent_path().parent_path() / "resources" / "manual";
const char* const kLanguages[] = { "en", "zh_CN", "zh_TW" };

} // namespace

// Help opens the manual folder of the interface language, and English for any language without
// one, such as German. helpcn.chm is chosen only for the two Chinese languages, and only when the
// file is in the data folder.
TEST(Help, TheManualOfTheInterfaceLanguageOrTheChineseHelpFile)
{
    TScratchFolder data;
    SetDataFolderForTesting(data.Path());
    struct TCase {
        const char* Language;
        bool Chm; // helpcn.chm lies in the data folder
        std::string File;
    };
    const TCase cases[] = {
        { "English", false, data / "manual/en/index.html" },
        { "English", true, data / "manual/en/index.html" },
        { "Simplified Chinese", false, data / "manual/zh_CN/index.html" },
        { "Simplified Chinese", true, data / "helpcn.chm" },
        { "Traditional Chinese", false, data / "manual/zh_TW/index.html" },
        { "Traditional Chinese", true, data / "helpcn.chm" },
        { "German", false, data / "manual/en/index.html" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Language) + (c.Chm ? " with helpcn.chm" : ""));
        WriteDefaultLanguage(c.Language);
        // The file is removed before each case so a previous case's helpcn.chm cannot carry over.
        fs::remove(data / "helpcn.chm");
        if (c.Chm)
            WriteTextFile(data / "helpcn.chm", "ITSF");
        EXPECT_EQ(HelpFileToOpen(), c.File);
    }
    // The default language and data folder are reset so later tests do not inherit this test's
    // setup.
    WriteDefaultLanguage("English");
    SetDataFolderForTesting("");
}

TEST(Help, EveryManualCoversEveryTopicAndItsLinksAndPicturesExist)
{
    const char* const topics[] = { "opening", "creating", "adding", "extracting", "deleting", "viewing",
        "comments", "passwords", "batch", "file-managers", "settings", "twzip" };
    // The pattern takes href and src targets that contain no colon, so links with a scheme are
    // skipped. A "#fragment" is left out of the captured path, and pure "#" anchors do not match.
    const std::regex link(R"re((?:href|src)="([^"#:]+)(?:#[^"]*)?")re");
    for (const char* language : kLanguages) {
        const fs::path page = kManuals / language / "index.html";
        SCOPED_TRACE(page.string());
        ASSERT_TRUE(fs::exists(page));
        const std::string html = ReadTextFile(page);
        for (const char* topic : topics)
            EXPECT_NE(html.find("id=\"" + std::string(topic) + "\""), std::string::npos) << topic;
        int pictures = 0;
        for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it) {
            const std::string target = (*it)[1].str();
            EXPECT_TRUE(fs::exists(page.parent_path() / target)) << target;
            // A matched ".png" adds 1 through the bool's conversion. Every target that exists
            // counts toward the link check.
            pictures += target.ends_with(".png");
        }
        EXPECT_GE(pictures, 3) << "screenshots of the real windows";
    }
}
