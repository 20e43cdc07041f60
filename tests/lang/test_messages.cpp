#include "LangTestSupport.h"

#include "lang/MessageTexts.h"

namespace {

TEST_F(LangTest, WithoutLanguagesFolderNumberedTextsComeFromTheBuiltInLanguage)
{
    WriteDefaultLanguage("English");
    EXPECT_EQ(ReadMessage(6), "Do you really want to exit ?");
    EXPECT_EQ(ReadMessage(15), "Cannot create %s . "); // trailing blank kept
    EXPECT_EQ(ReadMessage(55), "If you downloaded it from the internet, try to download this file again.");
    EXPECT_EQ(ReadMessage(67, "none"), "none"); // empty in the file
    EXPECT_EQ(ReadMessageBoxCaption(1, "x"), "Confirm");
    EXPECT_EQ(ReadProcessText(4), "Processing ... please wait ...");
    EXPECT_EQ(ReadProcessText(27), "Size:   ");
    EXPECT_EQ(ReadSectionText(3, "ColumnCaption", "x"), "Modified");
    EXPECT_EQ(ReadSectionText(0, "AddFilesDLG", "x"), "Add Files ...");

    WriteDefaultLanguage("Simplified Chinese");
    EXPECT_EQ(ReadMessage(6), "您真的要退出吗？");
    EXPECT_EQ(ReadMessageBoxCaption(1, "x"), "确认");
    EXPECT_TRUE(IsSimplifiedChinese());
    WriteDefaultLanguage("traditional chinese");
    EXPECT_EQ(ReadProcessText(22), "覆寫檔案：");
    EXPECT_TRUE(IsTraditionalChinese());
    EXPECT_FALSE(IsSimplifiedChinese());

    // A language without file and without built-in texts gets the English ones.
    WriteDefaultLanguage("Klingon");
    EXPECT_EQ(ReadMessage(6), "Do you really want to exit ?");
    EXPECT_EQ(LanguageFile(), Scratch() + "/data/Languages/Klingon.lng");
}

TEST_F(LangTest, AnExistingLanguageFileDecidesAndIsReadAnew)
{
    std::string path = AddLanguageFile("Deutsch",
        "[Message]\nmsg6=Wirklich beenden?\nmsg7=\"  Abstand  \"\n"
        "[Messagebox]\n1=Bestätigen\n");
    WriteDefaultLanguage("Deutsch");
    EXPECT_EQ(ReadMessage(6), "Wirklich beenden?");
    EXPECT_EQ(ReadMessage(7), "  Abstand  ");
    EXPECT_EQ(ReadMessage(8, "def"), "def"); // missing in the file: the caller's default
    EXPECT_EQ(ReadMessageBoxCaption(1, "Confirm"), "Bestätigen");
    EXPECT_EQ(ReadProcessText(5), "&Cancel"); // the program's own default

    WriteTextFile(path, "[Message]\nmsg6=Programm wirklich beenden?\n");
    EXPECT_EQ(ReadMessage(6), "Programm wirklich beenden?");
    WriteDefaultLanguage("English");
    EXPECT_EQ(ReadMessage(6), "Do you really want to exit ?");
}

TEST_F(LangTest, ConfirmQuestionsJoinTheirMessages)
{
    WriteDefaultLanguage("English");
    EXPECT_EQ(ConfirmQuestionText(4), "Program is running,\nDo you really want to cancel now?");
    EXPECT_EQ(ConfirmQuestionText(0x84), ConfirmQuestionText(4)); // only the low seven bits count
    EXPECT_EQ(ConfirmQuestionText(7),
        "File read error. It may be an invalid or incomplete archive.\nDo you want to try opening the file?");
    EXPECT_EQ(ConfirmQuestionText(6), "This will restore the default options,\nContinue?");
    EXPECT_EQ(ConfirmQuestionText(0), "Do you really want to delete the source files when done?");
    EXPECT_EQ(ConfirmQuestionText(5), "");
}

} // namespace

TEST_F(LangTest, EngineMessagesReadInTheLanguageWithTheirNamesKept)
{
    struct Case {
        const char* Language;
        std::string Message;
        std::string Shown;
    };
    const Case cases[] = {
        { "Simplified Chinese", "Not a valid zip file!", "不是有效的 ZIP 文件！" },
        // The longest text decides: the overlap message is more than "Not a valid zip file!".
        { "Simplified Chinese", "Not a valid zip file! Its entries overlap (possible zip bomb).",
            "不是有效的 ZIP 文件！其中的条目互相重叠（可能是 ZIP 炸弹）。" },
        // The fixed text and the system's cause, the name between them as it is.
        { "Traditional Chinese", "Cant write uncompressed file \"/x/a.jpg\": No space left on device",
            "無法寫入解壓縮後的檔案 \"/x/a.jpg\": 裝置上沒有空間" },
        { "Simplified Chinese", "Cannot open file \"/x/b.zip\". Permission denied",
            "无法打开文件 \"/x/b.zip\". 权限不够" },
        // Not in the section: as it came.
        { "Simplified Chinese", "Something new \"/x\"", "Something new \"/x\"" },
        { "English", "Cant write uncompressed file \"/x/a.jpg\": No space left on device",
            "Cant write uncompressed file \"/x/a.jpg\": No space left on device" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        WriteDefaultLanguage(c.Language);
        EXPECT_EQ(TranslateEngineMessage(c.Message), c.Shown);
    }

    // A language file of its own decides, as for every other text.
    AddLanguageFile("Deutsch", "[EngineMessages]\nNot a valid zip file!=Keine gültige ZIP-Datei!\n");
    WriteDefaultLanguage("Deutsch");
    EXPECT_EQ(TranslateEngineMessage("Not a valid zip file!"), "Keine gültige ZIP-Datei!");
    EXPECT_EQ(TranslateEngineMessage("Premature end of file reached"), "Premature end of file reached");
    WriteDefaultLanguage("English");
}
