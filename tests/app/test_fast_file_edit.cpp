// FastFileEdit and its line store: running offsets, index errors, the gutter, tabs and
// mouse positions, read-only behaviour, editing with Undo, selection by keys and mouse,
// drag-moving, and scrolling a long file with the thumb.
#include "app/FastFileEdit.h"

#include "platform/PlatformTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Collects each line's StartPos in order, for whole-list comparison against the expected offsets.
std::vector<int64_t> Starts(const TLines& lines)
{
    std::vector<int64_t> starts;
    for (int i = 0; i < lines.Count(); ++i)
        starts.push_back(lines.GetLineObj(i).StartPos);
    return starts;
}

QStringList Texts(const TLines& lines)
{
    QStringList texts;
    for (int i = 0; i < lines.Count(); ++i)
        texts.append(lines.Strings(i));
    return texts;
}

// Returns the message of an ELinesError thrown by the action, or "no error"; any other exception
// is not caught here and fails the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ELinesError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

// Each StartPos is the previous StartPos plus the previous length plus 2 for CR LF. For example
// "abc" then "de" gives 0 and 3+2=5; inserting "x" at 1 puts it at 5 and moves "de" to 5+1+2=8.
TEST(TLines, StartPosRunsOnThroughEveryChange)
{
    TLines lines;
    struct TStep {
        const char* What;
        std::function<void()> Do;
        QStringList Texts;
        std::vector<int64_t> Starts;
    };
    const TStep steps[] = {
        { "add", [&] { lines.Add("abc"); }, { "abc" }, { 0 } },
        { "add", [&] { lines.Add("de"); }, { "abc", "de" }, { 0, 5 } },
        { "insert", [&] { lines.Insert(1, "x"); }, { "abc", "x", "de" }, { 0, 5, 8 } },
        { "change shorter", [&] { lines.SetString(0, "a"); }, { "a", "x", "de" }, { 0, 3, 6 } },
        { "change longer", [&] { lines.SetString(1, "xyz1"); }, { "a", "xyz1", "de" }, { 0, 3, 9 } },
        { "delete", [&] { lines.Delete(1); }, { "a", "de" }, { 0, 3 } },
        { "insert several",
            [&] {
                lines.InsertLines(0, { "12", "", "345" });
            },
            { "12", "", "345", "a", "de" }, { 0, 4, 6, 11, 14 } },
        { "delete several", [&] { lines.DeleteRange(1, 3); }, { "12", "de" }, { 0, 4 } },
        { "insert at the end", [&] { lines.Insert(2, "f"); }, { "12", "de", "f" }, { 0, 4, 8 } },
    };
    // The steps run in order on one TLines, so each step's expected offsets depend on all the
    // steps before it.
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        step.Do();
        EXPECT_EQ(Texts(lines), step.Texts);
        EXPECT_EQ(Starts(lines), step.Starts);
    }
    // For "12", "de", "f": 2+2 plus 2+2 plus 1 gives 9, so the last line's break is not counted.
    EXPECT_EQ(lines.TextLength(), 9);
    // Binary search: each offset of a line, the line break after it included, finds it.
    const int expected[] = { 0, 0, 0, 0, 1, 1, 1, 1, 2, 2 };
    for (int offset = 0; offset <= 9; ++offset)
        EXPECT_EQ(lines.LineAtOffset(offset), expected[offset]) << offset;
}

// Both a too-high and a negative index raise the same message. Strings() reports it under
// GetLineObj's name. The two object methods always throw and add no line, so Count stays 1.
TEST(TLines, IndexErrorsAndObjectMethodsFail)
{
    TLines lines;
    lines.Add("one");
    const std::string bounds = "TLines.GetLineObj() - index out of bounds.";
    EXPECT_EQ(ErrorOf([&] { lines.GetLineObj(1); }), bounds);
    EXPECT_EQ(ErrorOf([&] { lines.GetLineObj(-1); }), bounds);
    EXPECT_EQ(ErrorOf([&] { lines.Strings(5); }), bounds);
    EXPECT_EQ(ErrorOf([&] { lines.AddObject("x", nullptr); }), "TLines.AddObject - invalid method");
    EXPECT_EQ(ErrorOf([&] { lines.InsertObject(0, "x", nullptr); }), "TLines.InsertObject - invalid method");
    EXPECT_EQ(lines.Count(), 1);
}

// CR LF, CR and LF each end a line. A trailing break adds no empty line, a lone "\n" gives one
// empty line, and no bytes give no lines. Invalid UTF-8 comes out as QString::fromUtf8 decodes it.
TEST(TLines, TextSplitsAtEveryKindOfLineBreakAndCountsCharacters)
{
    struct TCase {
        std::string Bytes;
        QStringList Lines;
    };
    const TCase cases[] = {
        { "a\r\nb\rc\nd", { "a", "b", "c", "d" } },
        { "a\n", { "a" } },
        { "a\r\n\r\nb", { "a", "", "b" } },
        { "\n", { "" } },
        { "", {} },
        { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
            { QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80") } },
        { "bad\xFF", { QString::fromUtf8("bad\xEF\xBF\xBD") } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Bytes);
        TLines lines;
        lines.SetTextBytes(c.Bytes);
        ASSERT_EQ(Texts(lines), c.Lines);
        for (int i = 0; i < lines.Count(); ++i) {
            // LineLength is compared with QString::size(), so it counts UTF-16 units, not bytes.
            EXPECT_EQ(lines.GetLineObj(i).LineLength, c.Lines[i].size());
            EXPECT_FALSE(lines.GetLineObj(i).Changed);
        }
    }
    TLines lines;
    lines.SetText("x\r\ny");
    // Text() ends every line, the last included, with CR LF.
    EXPECT_EQ(lines.Text(), "x\r\ny\r\n");
}

// The copy takes Tag and BackColor but not Changed, while the source keeps its own Changed flag.
TEST(TLines, AssignCopiesColoursAndTagsAndClearsChanged)
{
    TLines source;
    source.SetText("a\nb");
    source.SetString(1, "changed");
    source.GetLineObj(0).Tag = 7;
    source.GetLineObj(1).BackColor = 0xFF112233;
    TLines copy;
    copy.Assign(source);
    EXPECT_EQ(Texts(copy), QStringList({ "a", "changed" }));
    EXPECT_EQ(copy.GetLineObj(0).Tag, 7);
    EXPECT_EQ(copy.GetLineObj(1).BackColor, 0xFF112233u);
    EXPECT_FALSE(copy.GetLineObj(1).Changed);
    EXPECT_TRUE(source.GetLineObj(1).Changed);
}

// A file that is not valid UTF-8 is read in the language code page. A UTF-8 BOM is dropped. A
// missing file returns false and leaves the list empty.
TEST(TLines, LegacyTextFilesAreReadInTheLanguageCodePage)
{
    TScratchFolder dir;
    WriteTextFile(dir / "latin.txt", "caf\xE9\r\nna\xEFve");
    WriteTextFile(dir / "bom.txt", "\xEF\xBB\xBFhello");
    TLines lines;
    ASSERT_TRUE(lines.LoadFromFile(dir / "latin.txt"));
    EXPECT_EQ(
        Texts(lines), QStringList({ QString::fromUtf8("caf\xC3\xA9"), QString::fromUtf8("na\xC3\xAFve") }));
    ASSERT_TRUE(lines.LoadFromFile(dir / "bom.txt"));
    EXPECT_EQ(Texts(lines), QStringList({ "hello" }));
    EXPECT_FALSE(lines.LoadFromFile(dir / "missing.txt"));
    EXPECT_EQ(lines.Count(), 0);
}

// A file read in steps of any size gives the lines of the whole file: a CR LF or a
// multi-byte character cut by a step, a legacy byte found late, a binary file's dots.
TEST(TLines, LoadingInStepsGivesTheLinesOfTheWholeFile)
{
    // Each file is loaded with step sizes 1, 2, 3, 5 and SIZE_MAX, which reads the rest in one
    // step. Every size must give the same lines and the same StartPos rule.
    TScratchFolder dir;
    struct TCase {
        const char* What;
        std::string Bytes;
        bool Binary;
        QStringList Lines;
    };
    const TCase cases[] = {
        { "utf-8", "\xEF\xBB\xBFone\r\ntw\xC3\xA9\rthree\n\nfour", false,
            { "one", QString::fromUtf8("tw\xC3\xA9"), "three", "", "four" } },
        { "legacy byte late", "first line\nsecond\r\ncaf\xE9", false,
            { "first line", "second", QString::fromUtf8("caf\xC3\xA9") } },
        { "binary", std::string("a\x00\r\nb\xFF\n", 7), true, { "a.", "b." } },
    };
    for (const TCase& c : cases) {
        WriteTextFile(dir / "f", c.Bytes);
        for (size_t step : { size_t(1), size_t(2), size_t(3), size_t(5), SIZE_MAX }) {
            SCOPED_TRACE(std::string(c.What) + ", step " + std::to_string(step));
            TLines lines;
            ASSERT_TRUE(lines.BeginLoad(dir / "f", c.Binary));
            int steps = 0;
            // LoadStep returns true while more remains, so the loop ends when loading is finished,
            // which Loading() then confirms.
            while (lines.LoadStep(step))
                ++steps;
            EXPECT_FALSE(lines.Loading());
            EXPECT_EQ(Texts(lines), c.Lines);
            for (int i = 1; i < lines.Count(); ++i)
                EXPECT_EQ(lines.GetLineObj(i).StartPos,
                    lines.GetLineObj(i - 1).StartPos + lines.GetLineObj(i - 1).LineLength + 2);
        }
    }
    TLines lines;
    // A missing file makes BeginLoad fail, and a LoadStep after that does nothing and returns
    // false.
    EXPECT_FALSE(lines.BeginLoad(dir / "missing"));
    EXPECT_FALSE(lines.LoadStep(100));
}

class FastFileEditTest : public ::testing::Test {
protected:
    // The editor is shown and exposed so that mouse clicks, key presses and grabs reach a real
    // viewport. A failed ASSERT here stops the test before it starts.
    void SetUp() override
    {
        Edit.resize(480, 320);
        Edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Edit));
    }
    void SetText(const QString& text)
    {
        Edit.Lines().SetText(text);
        Edit.SetCaret(0, 0);
    }
    QStringList Lines() const { return Texts(Edit.Lines()); }
    // The viewport point inside screen cell `cell` of a line (slightly right of its left edge).
    QPoint Cell(int line, int cell) const
    {
        const QPoint origin = Edit.PointOf(line, 0);
        // With a CharWidth of 8, cell 2 lies at origin.x + 17.
        return QPoint(origin.x() + cell * Edit.CharWidth() + 1, origin.y() + Edit.LineHeight() / 2);
    }

    FastFileEdit Edit;
};

// The gutter holds one cell more than the digits of the line count: 9 lines need 2 cells, 10 and
// 99 need 3, and 100 needs 4. An empty list falls back to ClearedGutterWidth. With auto numbering
// off, the width set by hand stays even when lines are added.
TEST_F(FastFileEditTest, GutterFitsTheLineNumbers)
{
    const int cw = Edit.CharWidth();
    EXPECT_EQ(Edit.GutterWidth(), FastFileEdit::ClearedGutterWidth);
    struct TCase {
        int Lines;
        int Digits;
    };
    for (const TCase& c : { TCase { 9, 2 }, TCase { 10, 3 }, TCase { 99, 3 }, TCase { 100, 4 } }) {
        QStringList text;
        for (int i = 0; i < c.Lines; ++i)
            text.append(QString::number(i));
        Edit.Lines().SetText(text.join('\n'));
        // The width is checked after each SetText with no explicit refresh, so setting the lines
        // must update the gutter on its own.
        EXPECT_EQ(Edit.GutterWidth(), c.Digits * cw) << c.Lines << " lines";
    }
    Edit.Lines().Clear();
    EXPECT_EQ(Edit.GutterWidth(), FastFileEdit::ClearedGutterWidth);
    Edit.SetAutoLineNum(false);
    Edit.SetGutterWidth(0);
    Edit.Lines().SetText("a\nb");
    EXPECT_EQ(Edit.GutterWidth(), 0);
}

TEST_F(FastFileEditTest, TabsTakeFourColumnsAndAClickFindsTheNearestBoundary)
{
    // "a" takes cell 0, the tab takes cells 1 to 4 and "b" takes cell 5, so column 2 starts at
    // screen column 5 and column 3 at 6.
    SetText("a\tb");
    EXPECT_EQ(Edit.ScreenColumn(0, 1), 1);
    EXPECT_EQ(Edit.ScreenColumn(0, 2), 5);
    EXPECT_EQ(Edit.ScreenColumn(0, 3), 6);
    // Cells 1-4 show the tab's four spaces: the first half puts the caret after "a", the
    // second before "b".
    struct TClick {
        int Cell;
        int Column;
    };
    // Cell 30 lies far past the text and puts the caret at the line's end, column 3.
    for (const TClick& c : { TClick { 0, 0 }, TClick { 1, 1 }, TClick { 2, 1 }, TClick { 4, 2 },
             TClick { 5, 2 }, TClick { 6, 3 }, TClick { 30, 3 } }) {
        QTest::mouseClick(Edit.viewport(), Qt::LeftButton, {}, Cell(0, c.Cell));
        EXPECT_EQ(Edit.CaretCol(), c.Column) << "cell " << c.Cell;
        EXPECT_FALSE(Edit.HasSelection());
    }
    // Below the last line: the end of the last line. In the gutter: nothing.
    SetText("one\ntwo");
    // height - 30 lies below both lines, so the caret goes to the end of "two".
    QTest::mouseClick(Edit.viewport(), Qt::LeftButton, {}, QPoint(Cell(0, 1).x(), Edit.height() - 30));
    EXPECT_EQ(Edit.CaretLine(), 1);
    EXPECT_EQ(Edit.CaretCol(), 3);
    QTest::mouseClick(Edit.viewport(), Qt::LeftButton, {}, QPoint(1, Cell(0, 0).y()));
    EXPECT_EQ(Edit.CaretLine(), 1);
}

TEST_F(FastFileEditTest, ReadOnlyCutOnlyCopiesAndTypingChangesNothing)
{
    Edit.SetReadOnly(true);
    SetText("hello world\nsecond");
    // This selects "hello", the first five characters, as the clipboard check after Ctrl+X shows.
    Edit.SetSelection(0, 5);
    QGuiApplication::clipboard()->clear();
    // In read-only mode Ctrl+X copies the selection but keeps the text.
    QTest::keyClick(&Edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello");
    QTest::keyClicks(&Edit, "abc");
    for (Qt::Key key : { Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Tab })
        QTest::keyClick(&Edit, key);
    QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&Edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Lines(), QStringList({ "hello world", "second" }));
    // No edit was recorded, so there is nothing for Undo to take back.
    EXPECT_EQ(Edit.HistoryCount(), 0);
    // Selecting and copying still work: the whole text with CR LF between its lines.
    QTest::keyClick(&Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&Edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hello world\r\nsecond");
}

TEST_F(FastFileEditTest, EditingKeysMarkLinesChangedAndUndoTakesThemBack)
{
    SetText("ab\ncd");
    QTest::keyClick(&Edit, Qt::Key_Right);
    QTest::keyClicks(&Edit, "X");
    EXPECT_EQ(Lines(), QStringList({ "aXb", "cd" }));
    EXPECT_TRUE(Edit.Lines().GetLineObj(0).Changed);
    EXPECT_FALSE(Edit.Lines().GetLineObj(1).Changed);
    QTest::keyClick(&Edit, Qt::Key_Return);
    EXPECT_EQ(Lines(), QStringList({ "aX", "b", "cd" }));
    EXPECT_EQ(Edit.CaretLine(), 1);
    QTest::keyClick(&Edit, Qt::Key_Backspace); // joins the lines again
    EXPECT_EQ(Lines(), QStringList({ "aXb", "cd" }));
    // End places the caret at column 3 of "aXb", so Delete pulls "cd" onto it and the later paste
    // goes in at that point.
    QTest::keyClick(&Edit, Qt::Key_End);
    QTest::keyClick(&Edit, Qt::Key_Delete); // joins the next line
    EXPECT_EQ(Lines(), QStringList({ "aXbcd" }));
    EXPECT_EQ(Edit.Lines().GetLineObj(0).StartPos, 0);

    // Pasting splits at CR, LF and CR LF.
    QGuiApplication::clipboard()->setText("1\r2\n3\r\n4");
    QTest::keyClick(&Edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Lines(), QStringList({ "aXb1", "2", "3", "4cd" }));
    // The offsets follow the StartPos rule: "aXb1" has 4 characters, giving 4+2=6, then 6+1+2=9
    // and 9+1+2=12.
    EXPECT_EQ(Starts(Edit.Lines()), std::vector<int64_t>({ 0, 6, 9, 12 }));

    // Undo walks back through every edit to the text as loaded.
    while (Edit.CanUndo())
        QTest::keyClick(&Edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Lines(), QStringList({ "ab", "cd" }));
    EXPECT_EQ(Edit.CaretLine(), 0);
    // After the last undo the caret is back at column 1, where the first edit took place.
    EXPECT_EQ(Edit.CaretCol(), 1);
}

TEST_F(FastFileEditTest, HistoryKeepsTheLastHundredEdits)
{
    SetText("");
    // Each key adds one character and one history entry, 150 in all.
    for (int i = 0; i < 150; ++i)
        QTest::keyClick(&Edit, static_cast<char>('a' + i % 26));
    EXPECT_EQ(Edit.HistoryCount(), FastFileEdit::HistoryLimit);
    while (Edit.CanUndo())
        Edit.Undo();
    // Only the last HistoryLimit entries can be undone, so 150 - 100 leaves 50 characters that
    // stay.
    EXPECT_EQ(Edit.Lines().Strings(0).size(), 50);
}

TEST_F(FastFileEditTest, KeysMoveAndSelectWithTheirNotifications)
{
    SetText("alpha beta\tgamma\nsecond line\nthird");
    int selections = 0;
    int carets = 0;
    // The counters show how many notifications the key moves send.
    Edit.OnSelectionChange = [&](FastFileEdit*) { ++selections; };
    Edit.OnCaretPtChange = [&](FastFileEdit*) { ++carets; };

    QTest::keyClick(&Edit, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(Edit.CaretCol(), 6); // start of "beta"
    // Ctrl+Shift+Right selects up to the start of the next word, taking the tab along.
    QTest::keyClick(&Edit, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Edit.SelText(), "beta\t");
    EXPECT_EQ(selections, 1);
    QTest::keyClick(&Edit, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Edit.SelText(), "beta\tgamma\r\nsecond line"); // column 14 on screen: the end of line 1
    QTest::keyClick(&Edit, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_FALSE(Edit.HasSelection());
    EXPECT_EQ(Edit.CaretLine(), 1);
    EXPECT_EQ(Edit.CaretCol(), 7); // start of "line"
    QTest::keyClick(&Edit, Qt::Key_Home);
    QTest::keyClick(&Edit, Qt::Key_Left); // to the end of the line above
    EXPECT_EQ(Edit.CaretLine(), 0);
    EXPECT_EQ(Edit.CaretCol(), 16);
    QTest::keyClick(&Edit, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Edit.SelText(), "\r\nsecond line\r\nthird");
    QTest::keyClick(&Edit, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Edit.SelCaret(), 0);
    // Only some of the moves above count as selection changes: the total is 3, while every move
    // counts toward carets.
    EXPECT_EQ(selections, 3);
    EXPECT_GE(carets, 6);
    // Alt combinations belong to the window's menus.
    QTest::keyClick(&Edit, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(Edit.SelCaret(), 0);
}

TEST_F(FastFileEditTest, DoubleClickSelectsAWordAndDraggingMovesIt)
{
    SetText("foo bar_baz\nend");
    // Cell 5 lies inside "bar_baz", and the word ends at the underscore.
    QTest::mouseDClick(Edit.viewport(), Qt::LeftButton, {}, Cell(0, 5));
    EXPECT_EQ(Edit.SelText(), "bar"); // letters and digits only
    // Pressing inside the selection and releasing after "end" moves it there.
    QTest::mousePress(Edit.viewport(), Qt::LeftButton, {}, Cell(0, 5));
    QTest::mouseRelease(Edit.viewport(), Qt::LeftButton, {}, Cell(1, 3));
    EXPECT_EQ(Lines(), QStringList({ "foo _baz", "endbar" }));
    EXPECT_EQ(Edit.SelText(), "bar");
    // Released inside the selection: nothing.
    QTest::mousePress(Edit.viewport(), Qt::LeftButton, {}, Cell(1, 4));
    QTest::mouseRelease(Edit.viewport(), Qt::LeftButton, {}, Cell(1, 4));
    EXPECT_EQ(Lines(), QStringList({ "foo _baz", "endbar" }));
    // Read-only: a drag moves nothing.
    Edit.SetReadOnly(true);
    QTest::mousePress(Edit.viewport(), Qt::LeftButton, {}, Cell(1, 4));
    QTest::mouseRelease(Edit.viewport(), Qt::LeftButton, {}, Cell(0, 0));
    EXPECT_EQ(Lines(), QStringList({ "foo _baz", "endbar" }));
    // A drag from outside a selection selects.
    QTest::mousePress(Edit.viewport(), Qt::LeftButton, {}, Cell(0, 0));
    QTest::mouseMove(Edit.viewport(), Cell(0, 3));
    QTest::mouseRelease(Edit.viewport(), Qt::LeftButton, {}, Cell(0, 3));
    EXPECT_EQ(Edit.SelText(), "foo");
}

TEST_F(FastFileEditTest, LongFileScrollsToItsLastLineWithTheThumb)
{
    QString text;
    // The trailing "\n" adds no line, so the list holds 40000 lines and the last index is 39999.
    for (int i = 1; i <= 40000; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    Edit.Lines().SetText(text);
    QScrollBar* bar = Edit.verticalScrollBar();
    // The position is set while the slider is held down, as a thumb drag does. The scroll bar's
    // maximum then becomes the top line.
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum());
    bar->setSliderDown(false);
    const int last = Edit.Lines().Count() - 1;
    EXPECT_EQ(last, 39999);
    EXPECT_EQ(Edit.TopLine(), bar->maximum());
    EXPECT_LE(Edit.TopLine(), last);
    EXPECT_GE(Edit.TopLine() + Edit.VisibleLines(), last);
    // The bottom of the last line is inside the viewport, so the thumb's end shows the whole last
    // line.
    EXPECT_LT(Edit.PointOf(last, 0).y() + Edit.LineHeight(), Edit.viewport()->height());
    // And back to the top.
    bar->setSliderPosition(0);
    EXPECT_EQ(Edit.TopLine(), 0);
    // The caret keeps itself in view.
    QTest::keyClick(&Edit, Qt::Key_End, Qt::ControlModifier);
    EXPECT_GE(Edit.TopLine() + Edit.VisibleLines(), last);
}

TEST_F(FastFileEditTest, TheGutterShowsWhetherTheControlHasTheFocus)
{
    SetText("a\nb");
    Edit.clearFocus();
    const QImage unfocused = Edit.viewport()->grab().toImage();
    // The pixel at 2,2 is in the gutter. Its colour differs between the unfocused and focused
    // states.
    EXPECT_EQ(unfocused.pixel(2, 2), 0xFFD0D0D0u);
    Edit.activateWindow();
    Edit.setFocus();
    // The focused colour is checked only when the window really becomes active and takes focus,
    // which a test display may refuse.
    if (QTest::qWaitForWindowActive(&Edit) && Edit.hasFocus()) {
        const QImage focused = Edit.viewport()->grab().toImage();
        EXPECT_EQ(focused.pixel(2, 2), 0xFFEEEEAAu);
    }
}
