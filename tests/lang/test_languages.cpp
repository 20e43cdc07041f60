/*
 * Tests the language layer: translation keys, the three built-in language texts and their
 * agreement with the property lists in the source tree, and reading the default language from the
 * registry store or the locale. It also covers the fallback to a built-in language when no file
 * matches, loading and code-page decoding of Languages files, and their listing. Most tests use
 * LangTest, so the store, the data folder and LC_ALL are private to each test.
 */
#include "LangTestSupport.h"

#include "lang/TextUtil.h"
#include "platform/core/CodePage.h"
#include "platform/core/Registry.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

TEST(TranslationKey, IsTheMd5OfPathAndSuffix)
{
    // The suffix has 28 characters, a path gives a fixed 32-digit hex key, and an empty path gives
    // an empty key.
    EXPECT_EQ(std::string(kTranslationKeySuffix).size(), 28u);
    EXPECT_EQ(TranslationKey("Form1.Caption"), "5007b3d5a175b1ff06e3abd40834bdca");
    EXPECT_EQ(TranslationKey(""), "");
}

// section -> key -> value, straight from the text (comments and "//" lines skipped).
using TSections = std::map<std::string, std::map<std::string, std::string>>;

// Turns a language text into sections and keys, both lowercased, with values trimmed. Lines before
// the first section are dropped. A repeated key keeps its first value, because emplace does not
// overwrite.
TSections ParseSections(std::string_view text)
{
    TQuickIni ini;
    ini.LoadFromText(text);
    TSections sections;
    std::string current;
    for (const std::string& line : ini.Lines()) {
        if (line.front() == '[' && line.back() == ']') {
            current = LowerAscii(line.substr(1, line.size() - 2));
            // Creates the section even when it holds no keys, so the section counts compare.
            sections[current];
        } else if (!current.empty() && line.find('=') != std::string::npos) {
            std::string key = LowerAscii(Trim(line.substr(0, line.find('='))));
            sections[current].emplace(key, Trim(line.substr(line.find('=') + 1)));
        }
    }
    return sections;
}

TEST(BuiltinLanguages, AllThreeHoldTheSameKeysWithTexts)
{
    // english, gb2312 and big5 name the built-in resources. Each of the other two must have the
    // same sections as English, with the same set of keys in each.
    TSections english = ParseSections(BuiltinLanguageData("english"));
    for (const char* resource : { "gb2312", "big5" }) {
        TSections other = ParseSections(BuiltinLanguageData(resource));
        ASSERT_EQ(english.size(), other.size()) << resource;
        for (const auto& [section, keys] : english) {
            ASSERT_TRUE(other.count(section)) << resource << " lacks [" << section << "]";
            std::set<std::string> a, b;
            for (const auto& kv : keys)
                a.insert(kv.first);
            for (const auto& kv : other[section])
                b.insert(kv.first);
            EXPECT_EQ(a, b) << resource << " [" << section << "]";
            // A text in English has a text in the translation too.
            for (const auto& [key, value] : keys) {
                // Only English values that are not empty need a translation, so the empty
                // msg67..msg99 may stay empty elsewhere.
                if (!value.empty()) {
                    EXPECT_FALSE(other[section][key].empty()) << resource << " [" << section << "] " << key;
                }
            }
        }
    }
    // The numbered sections are complete.
    struct {
        const char* section;
        const char* prefix;
        int count;
    } const numbered[] = { { "message", "msg", 67 }, { "messagebox", "", 15 }, { "columncaption", "", 10 },
        { "processdlg", "", 34 }, { "tipsdlg", "", 7 }, { "shellcmd", "", 23 }, { "shellhint", "", 23 } };
    // Each numbered section needs non-empty texts for the keys prefix0 through prefix count-1; for
    // example, message needs msg0..msg66 and messagebox needs 0..14.
    for (const auto& n : numbered)
        for (int i = 0; i < n.count; ++i)
            EXPECT_FALSE(english[n.section][n.prefix + std::to_string(i)].empty()) << n.section << " " << i;
    EXPECT_EQ(english["message"].size(), 100u); // msg67..msg99 are present and empty
}

TEST(BuiltinLanguages, WindowSectionsMatchThePropertyLists)
{
    // Every "Component.Property=Text" of a list is in the English file under its key.
    TSections english = ParseSections(BuiltinLanguageData("english"));
    std::filesystem::path lists = std::filesystem::path(TW_SOURCE_DIR) / "resources/lang-lists";
    for (const auto& entry : std::filesystem::directory_iterator(lists)) {
        std::string name = entry.path().filename().string();
        // A list file's first dot sits four characters from the end. Form.txt passes, while
        // Form.zh-Hans.txt has an earlier dot and is skipped.
        if (name.size() < 5 || name.find('.') != name.size() - 4)
            continue; // translations: Form.zh-Hans.txt
        std::string form = name.substr(0, name.size() - 4);
        std::ifstream in(entry.path());
        std::string line;
        std::vector<std::string> paths;
        while (std::getline(in, line)) {
            if (Trim(line).empty() || Trim(line)[0] == '#')
                continue;
            std::string key = Trim(line.substr(0, line.find('=')));
            std::string text = Trim(line.substr(line.find('=') + 1));
            // A key with a dot is a component path and is stored under its TranslationKey; other
            // keys are stored as written. Quotes around a stored value are dropped before
            // comparing.
            bool isPath = key.find('.') != std::string::npos;
            if (isPath)
                paths.push_back(key);
            std::string stored = english[LowerAscii(form)][LowerAscii(isPath ? TranslationKey(key) : key)];
            if (stored.size() >= 2 && stored.front() == '"' && stored.back() == '"')
                stored = stored.substr(1, stored.size() - 2);
            EXPECT_EQ(Trim(stored), text) << form << ": " << key << " (run tools/gen-lang-sections.py)";
        }
        // The window's built-in property list must hold exactly the path keys, in file order.
        EXPECT_EQ(BuiltinPropertyList(form), paths) << form;
    }
}

TEST_F(LangTest, DefaultLanguageComesFromTheStoreOrTheLocale)
{
    struct {
        const char* locale;
        const char* name;
    } const cases[] = { { "zh_CN.UTF-8", "simplified chinese" }, { "zh_SG", "simplified chinese" },
        { "zh_TW.Big5", "traditional chinese" }, { "zh_HK", "traditional chinese" },
        { "zh_MO", "traditional chinese" }, { "de_DE.UTF-8", "english" }, { "C", "english" } };
    // With nothing stored, the locale decides: zh_CN and zh_SG give simplified chinese, zh_TW,
    // zh_HK and zh_MO give traditional chinese, and de_DE and C give english.
    for (const auto& c : cases) {
        TScopedEnv locale("LC_ALL", c.locale);
        EXPECT_EQ(ReadDefaultLanguage(), c.name) << c.locale;
    }
    // A blank stored name counts as none, so the fixture's en_US locale gives english.
    WriteDefaultLanguage("   ");
    EXPECT_EQ(ReadDefaultLanguage(), "english");
    WriteDefaultLanguage("Deutsch");
    EXPECT_EQ(ReadDefaultLanguage(), "Deutsch");
    // The name lands in the registry store as languagedefault under the Default key.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\VelmoraSoft\\tarnwell\\Default"));
    EXPECT_EQ(registry.ReadString("languagedefault"), "Deutsch");
}

TEST_F(LangTest, MissingFileFallsBackToTheBuiltInLanguageAndStoresIt)
{
    struct {
        const char* stored;
        const char* loaded;
        const char* msg6;
    } const cases[] = { { "german", "English", "Do you really want to exit ?" },
        { "simplified chinese", "Simplified Chinese", "您真的要退出吗？" },
        { "TRADITIONAL CHINESE", "Traditional Chinese", "您確定要結束嗎？" } };
    // An unknown name gives English, and a built-in name matches ignoring case. The properly cased
    // name replaces the stored one, and English uses font size 8 while the Chinese languages use
    // 9.
    for (const auto& c : cases) {
        WriteDefaultLanguage(c.stored);
        TCurrentLanguage lang;
        LoadCurrentLanguage(lang);
        EXPECT_EQ(lang.Name, c.loaded);
        EXPECT_EQ(ReadDefaultLanguage(), c.loaded);
        EXPECT_EQ(lang.Store.ReadString("Message", "msg6", ""), c.msg6);
        EXPECT_EQ(lang.Font.Size, std::string(c.loaded) == "English" ? 8 : 9);
    }
}

TEST_F(LangTest, LanguageFileInLanguagesFolderIsUsed)
{
    // FontSize is read as hex 0x0A, that is 10, and the size counts as given.
    AddLanguageFile("german",
        "[Common]\nLanguage=Deutsch\nLanguageSelector=Sprache\nFontName=Sans\nFontSize=0x0A\n"
        "[Message]\nmsg6=Wirklich beenden?\n");
    WriteDefaultLanguage("german");
    TCurrentLanguage lang;
    LoadCurrentLanguage(lang);
    EXPECT_EQ(lang.Name, "german");
    EXPECT_EQ(lang.Store.ReadString("Message", "msg6", ""), "Wirklich beenden?");
    EXPECT_EQ(lang.SubmenuCaption, "&Language (Sprache)");
    EXPECT_EQ(lang.Font.Name, "Sans");
    EXPECT_EQ(lang.Font.Size, 10);
    EXPECT_TRUE(lang.Font.SizeGiven);

    // A name that would leave the folder is no file name.
    WriteDefaultLanguage("../german");
    LoadCurrentLanguage(lang);
    // Loading into the same object again resets both the name and the submenu caption.
    EXPECT_EQ(lang.Name, "English");
    EXPECT_EQ(lang.SubmenuCaption, "&Language");
}

TEST_F(LangTest, LanguageFilesInWindowsCodePagesAreDecoded)
{
    std::string gb, big5, latin;
    // Each file is written in a Windows code page and must read back as the same UTF-8 text.
    ASSERT_TRUE(ConvertCodePage("[Common]\nLanguage=简体中文\n", "UTF-8", "GB18030", gb));
    ASSERT_TRUE(ConvertCodePage("[Common]\nLanguage=繁體中文\n", "UTF-8", "BIG5", big5));
    ASSERT_TRUE(ConvertCodePage("[Common]\nLanguage=Français\n", "UTF-8", "CP1252", latin));
    struct {
        std::string file, bytes, expected;
    } const cases[] = { { "Simplified Chinese", gb, "简体中文" }, { "Traditional Chinese", big5, "繁體中文" },
        { "French", latin, "Français" } };
    for (const auto& c : cases) {
        TQuickIni ini;
        ASSERT_TRUE(LoadLanguageFile(AddLanguageFile(c.file, c.bytes), ini));
        EXPECT_EQ(ini.ReadString("Common", "Language", ""), c.expected) << c.file;
    }
}

TEST_F(LangTest, LanguageFilesAreListedSorted)
{
    EXPECT_TRUE(ListLanguageFiles().empty()); // no Languages folder at all
    AddLanguageFile("b", "");
    AddLanguageFile("A", "");
    // A folder named like a language file and a .txt file are both left out; the rest is sorted,
    // with A before b.
    std::filesystem::create_directories(Scratch() + "/data/Languages/dir.lng");
    WriteTextFile(Scratch() + "/data/Languages/notes.txt", "");
    std::vector<std::string> files = ListLanguageFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], Scratch() + "/data/Languages/A.lng");
    // The language name is the file name without its folder and the .lng ending.
    EXPECT_EQ(LanguageNameOfFile(files[1]), "b");
}

} // namespace
