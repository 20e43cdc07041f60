// The archive window: listing an archive, sorting, type-ahead, status panels, caption, damaged
// archives, the load of an archive, and the settings it keeps between runs.
#include "test_main_window_support.h"

#include "app/EntryListModel.h"
#include "app/vmMRUFileList.h"
#include "batch/windows/frmCompressing.h"
#include "batch/windows/frmDecompressing.h"
#include "common/HostileArchives.h"
#include "common/Scratch.h"
#include "lang/LanguageFiles.h"
#include "platform/core/IniFile.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>

#include <fstream>

namespace {

int RowOf(const TEntryListModel* model, const QString& name)
{
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->CellText(r, 0) == name)
            return r;
    return -1;
}

QStringList Column(const TEntryListModel* model, int column)
{
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r)
        texts.append(model->CellText(r, column));
    return texts;
}

} // namespace

TEST_F(TMainWindowTest, ListsFileEntriesWithTheirCellTexts)
{
    TForm1 window;
    CurStatus.ArchiveName = Fixture("01-infozip/methods.zip");
    window.ReloadArchive();
    const TEntryListModel* model = window.EntryModel();
    // The folder entry docs/ is not listed; names sort ascending at first.
    EXPECT_EQ(Column(model, 0),
        QStringList({ "empty.dat", "level1.txt", "level6.txt", "level9.txt", "random.bin", "readme.md",
            "stored.txt" }));
    EXPECT_EQ(CurStatus.FileCount, 7);
    EXPECT_EQ(CurStatus.TotalSize, 224500);

    struct Row {
        const char* Name;
        const char* Path;
        const char* Unpacked;
        const char* Packed;
        const char* Ratio;
        const char* Crc;
    };
    for (const Row& want : { Row { "level1.txt", "", "70000", "24730", " 65%", "CBBB6623" },
             Row { "readme.md", "docs/", "1500", "737", " 51%", "56F1BB45" },
             Row { "empty.dat", "", "0", "0", "100%", "0000" },
             Row { "random.bin", "", "10000", "10000", "  0%", "520C6557" } }) {
        SCOPED_TRACE(want.Name);
        int r = RowOf(model, want.Name);
        ASSERT_GE(r, 0);
        EXPECT_EQ(model->CellText(r, 1), want.Path);
        EXPECT_EQ(model->CellText(r, 4), want.Unpacked);
        EXPECT_EQ(model->CellText(r, 5), want.Packed);
        EXPECT_EQ(model->CellText(r, 6), want.Ratio);
        EXPECT_EQ(model->CellText(r, 7), "-----"); // made on Unix: no DOS attribute bits
        EXPECT_EQ(model->CellText(r, 8), want.Crc);
        EXPECT_EQ(model->CellText(r, 9), "No");
        EXPECT_FALSE(model->CellText(r, 2).isEmpty());
        EXPECT_FALSE(model->CellText(r, 3).isEmpty());
    }
    EXPECT_EQ(model->CellText(99, 0), QString()); // beyond the end: an empty row
}

TEST_F(TMainWindowTest, EncryptedEntriesCarryTheMark)
{
    TForm1 window;
    CurStatus.ArchiveName = Fixture("02-zipcrypto/infozip-pw.zip");
    window.ReloadArchive();
    const TEntryListModel* model = window.EntryModel();
    int r = RowOf(model, "plain-stored.txt  *");
    ASSERT_GE(r, 0);
    EXPECT_EQ(model->CellText(r, 9), "Yes");
    EXPECT_EQ(model->CellText(r, 6), "  0%"); // the encryption header made it grow
}

TEST_F(TMainWindowTest, HeaderClicksSortAscendingThenDescending)
{
    TForm1 window;
    CurStatus.ArchiveName = Fixture("01-infozip/methods.zip");
    window.ReloadArchive();
    QHeaderView* header = window.ListView()->horizontalHeader();

    emit header->sectionClicked(4);
    EXPECT_EQ(Column(window.EntryModel(), 4),
        QStringList({ "0", "1500", "3000", "10000", "20000", "70000", "120000" }));
    EXPECT_EQ(header->sortIndicatorSection(), 4);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    emit header->sectionClicked(4);
    EXPECT_EQ(Column(window.EntryModel(), 4),
        QStringList({ "120000", "70000", "20000", "10000", "3000", "1500", "0" }));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    emit header->sectionClicked(1); // another column starts ascending again
    EXPECT_EQ(Column(window.EntryModel(), 1).last(), "docs/");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(TMainWindowTest, TypingTheFirstLettersSelectsTheLastEntry)
{
    TForm1 window;
    CurStatus.ArchiveName = Fixture("01-infozip/methods.zip");
    window.ReloadArchive();
    QTableView* view = window.ListView();
    view->setCurrentIndex(view->model()->index(0, 0));
    view->keyboardSearch(QStringLiteral("STo"));
    EXPECT_EQ(view->currentIndex().row(), window.EntryModel()->rowCount() - 1);
    EXPECT_EQ(window.EntryModel()->CellText(view->currentIndex().row(), 0), "stored.txt");
}

TEST_F(TMainWindowTest, StatusPanelsShowCountsAndSizes)
{
    TForm1 window;
    EXPECT_EQ(window.StatusPanel(0)->text(), "Selected 0 file(s), 0 bytes");
    EXPECT_EQ(window.StatusPanel(1)->text(), "Total 0 file(s), 0 bytes");
    CurStatus.ArchiveName = Fixture("01-infozip/methods.zip");
    window.ReloadArchive();
    EXPECT_EQ(window.StatusPanel(1)->text(), "Total 7 file(s), 219 KB");
    window.ListView()->selectAll();
    EXPECT_EQ(window.StatusPanel(0)->text(), "Selected 7 file(s), 219 KB");
    QTableView* view = window.ListView();
    view->selectionModel()->select(view->model()->index(RowOf(window.EntryModel(), "readme.md"), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(window.StatusPanel(0)->text(), "Selected 1 file(s), 1 KB");
    EXPECT_EQ(window.SelectedSize(), 1500);
}

TEST_F(TMainWindowTest, SizesOfFourGibibytesStayPositive)
{
    TForm1 window;
    CurStatus.ArchiveName = Fixture("04-zip64/big-entry.zip");
    window.ReloadArchive();
    const TEntryListModel* model = window.EntryModel();
    int r = RowOf(model, "huge.img");
    ASSERT_GE(r, 0);
    EXPECT_EQ(model->CellText(r, 4), "4295021617");
    EXPECT_EQ(model->CellText(r, 6), "100%");
    EXPECT_EQ(CurStatus.TotalSize, 4295024617LL);
    EXPECT_EQ(window.StatusPanel(1)->text(), "Total 2 file(s), 4,194,359 KB");
}

TEST_F(TMainWindowTest, CaptionWithAndWithoutAnArchive)
{
    TForm1 window;
    EXPECT_EQ(window.windowTitle(), "Tarnwell:  ");
    CurStatus.ArchiveName = Fixture("01-infozip/methods.zip");
    window.ReloadArchive();
    EXPECT_EQ(window.windowTitle(), "Tarnwell: - methods.zip");
    window.CloseArchive();
    EXPECT_EQ(window.windowTitle(), "Tarnwell:  ");
    EXPECT_EQ(window.EntryModel()->rowCount(), 0);
    EXPECT_TRUE(CurStatus.ArchiveName.empty());
}

TEST_F(TMainWindowTest, UnreadableFileIsToldOnceByNameAndCauseAndTheShownArchiveStays)
{
    twtest::TScratchFolder scratch;
    auto make = [&](const std::string& name, const std::string& bytes) {
        const std::string path = (scratch / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    // An end record whose directory is garbage, with no local header to rebuild it from.
    std::string noHeaders(64, 'x');
    noHeaders += std::string("PK\x05\x06", 4) + std::string(4, '\0') + std::string("\x02\0\x02\0", 4)
        + std::string("\x40\0\0\0", 4) + std::string(4, '\0') + std::string(2, '\0');
    const std::string hint
        = "\nRecovery can still read the entries it holds: twzip test --recover, twzip extract --recover.";
    struct Case {
        const char* Name;
        std::string Path;
        std::string Expected; // %s: the path
    };
    const Case cases[] = {
        { "text", make("notes.zip", "just some text\n"), "Cannot open \"%s\": it is not a ZIP file." },
        { "picture", make("photo.zip", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, '\x7f')),
            "Cannot open \"%s\": it is not a ZIP file." },
        { "truncated", Fixture("09-malformed/no-eocd.zip"),
            "Cannot open \"%s\": the archive is truncated (its end, with the list of entries, is missing)."
                + hint },
        { "damaged directory", make("dir.zip", noHeaders),
            "Cannot open \"%s\": its list of entries (the central directory) is damaged." },
        { "overlapping entries", make("bomb.zip", twtest::OverlapBomb(3, 4096)),
            "Cannot open \"%s\": its list of entries (the central directory) is damaged.\n"
            "Not a valid zip file! Its entries overlap (possible zip bomb)."
                + hint },
    };
    TForm1 window;
    TFormDecompressing decompressing;
    TFormCompressing compressing;
    window.SetRunnerWindows(&decompressing, &compressing);
    const std::string good = Fixture("01-infozip/methods.zip");
    CurStatus.ArchiveName = good;
    window.ReloadArchive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        // As Open does: the chosen file replaces the archive only once it has been read.
        window.SelectArchiveHook = [&] { return c.Path; };
        window.OpenArchiveByDialog();
        ASSERT_EQ(Messages.size(), 1u) << "one message, not two";
        std::string expected = c.Expected;
        expected.replace(expected.find("%s"), 2, c.Path);
        EXPECT_EQ(Messages[0], expected);
        EXPECT_FALSE(decompressing.CancelPressed());
        EXPECT_EQ(window.EntryModel()->rowCount(), 7);
        EXPECT_EQ(window.windowTitle(), "Tarnwell: - methods.zip");
        EXPECT_EQ(CurStatus.ArchiveName, good) << "the commands keep working on the archive shown";
        EXPECT_TRUE(window.findChild<QAction*>(QStringLiteral("mnuExtract1"))->isEnabled());
    }

    // In the Chinese interfaces the whole message is Chinese, the name as it is.
    WriteDefaultLanguage("Simplified Chinese");
    Messages.clear();
    CurStatus.ArchiveName = cases[0].Path;
    window.ReloadArchive();
    WriteDefaultLanguage("English");
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "无法打开“" + cases[0].Path + "”：它不是 ZIP 文件。");
}

TEST_F(TMainWindowTest, LoadKeepsTheWindowResponsiveWithProgressInTheStatusBar)
{
    TForm1 window;
    window.show();
    int turns = 0;
    int progressMaximum = -1;
    int progressValue = -1;
    bool panelsHidden = false;
    bool closedDuringLoad = false;
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] {
        if (!window.Loading())
            return;
        ++turns;
        if (auto* bar = window.findChild<QProgressBar*>(QStringLiteral("LoadProgress"))) {
            progressMaximum = bar->maximum();
            progressValue = std::max(progressValue, bar->value());
        }
        panelsHidden = window.StatusPanel(0)->isHidden() && window.StatusPanel(1)->isHidden();
        // Input during the load: a header click and a close wait until the list is filled.
        emit window.ListView()->horizontalHeader()->sectionClicked(4);
        if (!closedDuringLoad) {
            closedDuringLoad = true;
            window.close();
        }
    });
    pump.start(0);
    CurStatus.ArchiveName = Fixture("01-infozip/methods.zip");
    window.ReloadArchive();
    pump.stop();

    // Input gets through every few milliseconds of the load, and at its first entry.
    EXPECT_GE(turns, 1);
    EXPECT_EQ(progressMaximum, 9); // the eight entries and one
    // The bar is moved before input gets through, so a turn sees where the load is.
    EXPECT_GE(progressValue, 0);
    EXPECT_LE(progressValue, 6);
    EXPECT_TRUE(panelsHidden);
    EXPECT_EQ(window.findChild<QProgressBar*>(QStringLiteral("LoadProgress")), nullptr);
    EXPECT_FALSE(window.StatusPanel(1)->isHidden());
    EXPECT_EQ(window.StatusPanel(1)->text(), "Total 7 file(s), 219 KB");
    EXPECT_EQ(window.EntryModel()->rowCount(), 7);
    EXPECT_EQ(SortColumn, 0);
    EXPECT_TRUE(window.isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible()); // closed right after the load
}

TEST_F(TMainWindowTest, MissingArchiveShowsMsg16AndCloses)
{
    TForm1 window;
    CurStatus.ArchiveName = "/nonexistent/gone.zip";
    window.ReloadArchive();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Cannot find /nonexistent/gone.zip - This file may have been deleted or moved.");
    EXPECT_TRUE(CurStatus.ArchiveName.empty());
}

TEST_F(TMainWindowTest, DeletedRecentArchiveIsReportedAndRemoved)
{
    TForm1 window;
    TScratchFolder folder;
    const std::string gone = folder / "gone.zip";
    std::filesystem::copy_file(Fixture("01-infozip/methods.zip"), gone);
    CurStatus.ArchiveName = gone;
    window.ReloadArchive();
    ASSERT_EQ(window.MRUFileList()->Items().value(0), QString::fromStdString(gone));
    std::filesystem::remove(gone);

    window.vmMRUFileList1MRUItemClick(QString::fromStdString(gone));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Cannot find " + gone + " - This file may have been deleted or moved.");
    EXPECT_FALSE(window.MRUFileList()->Items().contains(QString::fromStdString(gone)));
}

TEST_F(TMainWindowTest, ColumnWidthsAndPlacementPersist)
{
    WriteSettingBool(std::string(), "Default", "ColumnsChecked3", false);
    {
        TForm1 window;
        QHeaderView* header = window.ListView()->horizontalHeader();
        EXPECT_TRUE(header->isSectionHidden(3));
        EXPECT_EQ(header->sectionSize(1), 150);
        header->resizeSection(4, 111);
        header->resizeSection(9, 66);
        window.resize(700, 500);
        window.move(40, 30);
    }
    const TIniFile ini(SettingsFile());
    EXPECT_EQ(ini.ReadInteger("Default", "ColumnWidth4", 0), 111);
    EXPECT_EQ(ini.ReadInteger("Default", "ColumnWidth9", 0), 66);
    EXPECT_FALSE(ini.ValueExists("Default", "ColumnWidth3")); // hidden columns keep their width
    EXPECT_FALSE(ini.ValueExists("Default", "ColumnWidth0"));
    EXPECT_EQ(ini.ReadInteger("Form1", "Width", 0), 700);
    EXPECT_EQ(ini.ReadInteger("Form1", "Height", 0), 500);
    EXPECT_TRUE(ini.ValueExists("Form1", "Top"));

    TForm1 again;
    EXPECT_EQ(again.ListView()->horizontalHeader()->sectionSize(4), 111);
    EXPECT_EQ(again.ListView()->horizontalHeader()->sectionSize(9), 66);
    EXPECT_EQ(again.width(), 700);
    EXPECT_EQ(again.height(), 500);
    EXPECT_EQ(again.pos().x(), ini.ReadInteger("Form1", "Left", -1));
    EXPECT_EQ(again.pos().y(), ini.ReadInteger("Form1", "Top", -1));
}

TEST_F(TMainWindowTest, PromptAssociateDecidesWhetherToAsk)
{
    struct Case {
        int Stored;
        bool Yes;
        bool Never;
        int Asked;
        int StoredAfter;
        bool RegisteredAfter;
    };
    const std::string mimeapps = std::string(std::getenv("XDG_CONFIG_HOME")) + "/mimeapps.list";
    for (const Case& c : { Case { 2, true, false, 0, 2, false }, Case { 1, false, false, 0, 1, true },
             Case { 0, false, false, 1, 0, false }, Case { 0, false, true, 1, 2, false },
             Case { 0, true, true, 1, 1, true }, Case { 0, true, false, 1, 0, true } }) {
        SCOPED_TRACE(testing::Message() << "stored " << c.Stored << " yes " << c.Yes << " never " << c.Never);
        std::filesystem::remove(mimeapps);
        AssociationAsked = 0;
        AnswerYes = c.Yes;
        AnswerNever = c.Never;
        WriteSettingInteger(std::string(), "Default", "PromptAssociate", c.Stored);
        TForm1 window;
        ASSERT_FALSE(window.RegFileType1().IsRegistered());
        window.CheckAssociation();
        EXPECT_EQ(AssociationAsked, c.Asked);
        EXPECT_EQ(ReadSettingInteger(std::string(), "Default", "PromptAssociate", -1), c.StoredAfter);
        EXPECT_EQ(window.RegFileType1().IsRegistered(), c.RegisteredAfter);
    }
    std::filesystem::remove(mimeapps);
}
