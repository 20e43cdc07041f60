/*
 * Tests the message box helpers through a handler that records each request instead of showing a
 * box, so captions, texts and flags can be checked without a user. Captions and texts follow the
 * stored default language, either built in or from a Languages file, and a key the file lacks gets
 * the English text. The last test builds real QMessageBox objects from requests and checks their
 * icon, buttons, title and text.
 */
#include "LangTestSupport.h"
#include "QtTestApp.h"

#include "lang/widgets/MessageBoxes.h"

#include <QMessageBox>
#include <vector>

namespace {

class MessageBoxTest : public LangTest {
protected:
    void SetUp() override
    {
        LangTest::SetUp();
        // Every box goes to this handler, which keeps a copy of the request and answers with
        // FAnswer; a test may change that answer between calls.
        SetMessageBoxHandler([this](const TMessageBoxRequest& r) {
            FShown.push_back(r);
            return FAnswer;
        });
    }
    void TearDown() override
    {
        // Clearing the handler keeps later tests from calling a lambda that captured this fixture.
        SetMessageBoxHandler(nullptr);
        LangTest::TearDown();
    }
    std::vector<TMessageBoxRequest> FShown;
    // IDYES makes AskConfirm return true until a test sets IDNO.
    int FAnswer = IDYES;
};

TEST_F(MessageBoxTest, CaptionsComeFromTheLanguageEvenWithoutFiles)
{
    WriteDefaultLanguage("English");
    EXPECT_TRUE(AskConfirm(0x84));
    ASSERT_EQ(FShown.size(), 1u);
    EXPECT_EQ(FShown[0].Caption, "Confirm");
    EXPECT_EQ(FShown[0].Text, "Program is running,\nDo you really want to cancel now?");
    EXPECT_EQ(FShown[0].Flags, int(MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND));

    // Changing the stored language between calls changes the next caption; the built-in Simplified
    // Chinese needs no file.
    WriteDefaultLanguage("Simplified Chinese");
    FAnswer = IDNO;
    EXPECT_FALSE(AskConfirm(3));
    EXPECT_EQ(FShown[1].Caption, "确认");
    EXPECT_EQ(FShown[1].Text, "您真的要退出吗？");

    AddLanguageFile("Deutsch", "[Messagebox]\n1=Bestätigen\n");
    WriteDefaultLanguage("Deutsch");
    // With true as the second argument the box also offers Cancel, as the type-mask check shows.
    AskYesNo("Frage", true);
    EXPECT_EQ(FShown[2].Caption, "Bestätigen");
    EXPECT_EQ(FShown[2].Flags & MB_TYPEMASK, MB_YESNOCANCEL);
    ShowInformation("Info");
    EXPECT_EQ(FShown[3].Caption, "Information"); // key missing in the file
}

TEST_F(MessageBoxTest, ErrorsLookAlikeWithOrWithoutTheStopFlag)
{
    ShowError("broken", true);
    ShowError("broken", false);
    ASSERT_EQ(FShown.size(), 2u);
    // The stop flag changes neither the icon nor the buttons.
    EXPECT_EQ(FShown[0].Flags, FShown[1].Flags);
    EXPECT_EQ(FShown[0].Flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(FShown[0].Caption, "Error");
    // An explicit icon wins over the kind's.
    ShowMessageBox("x", mkWarning, MB_ICONINFORMATION | MB_OKCANCEL);
    EXPECT_EQ(FShown[2].Flags & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(FShown[2].Caption, "Warning");
}

TEST_F(MessageBoxTest, BoxesGetIconsAndButtonsFromTheFlags)
{
    TMessageBoxRequest request = MessageBoxRequest("text", mkConfirm, MB_YESNOCANCEL);
    auto box = CreateMessageBox(request, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box->windowTitle(), "Confirm");
    EXPECT_EQ(box->text(), "text");
    box = CreateMessageBox(MessageBoxRequest("x", mkInformation, 0), nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

} // namespace
