// The rules of the archive window's dialogs: when Delete and Extract may start, when "Add
// with wildcards" may be pressed, and what the Add dialog puts into the option record.
#include "archive_commands_support.h"

#include "app/AddFilesDLG.h"
#include "app/DeleteComfirmDlg.h"
#include "batch/UCompressOption.h"
#include "batch/windows/SingleExtractToDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

// Each row builds a fresh dialog, so a click or typed pattern from one row cannot carry into the
// next. The closing block then checks how the pattern box text is split into patterns.
TEST_F(TArchiveCommandsTest, DeleteDialogStartsUnlessThePatternIsBlank)
{
    // Selection, Radio and Typed are the setup steps; Ok and Choice are what the OK button and
    // FilesChoice must report once they are done.
    struct Case {
        bool Selection;
        const char* Radio; // clicked; null: the initial choice
        QString Typed; // typed into the pattern box (chooses "Files:")
        bool Ok;
        TDeleteComfirmDlg::TFilesChoice Choice;
    };
    // In row two there is no selection and no click, so the choice is fcPatterns with an empty box
    // and OK stays off. In row four, "   " counts as blank, so OK is off even with a selection. In
    // row five, typing alone moves the choice from fcSelected to fcPatterns.
    const Case cases[] = {
        { true, nullptr, {}, true, TDeleteComfirmDlg::fcSelected },
        { false, nullptr, {}, false, TDeleteComfirmDlg::fcPatterns },
        { false, "RDdeleteAll", {}, true, TDeleteComfirmDlg::fcAll },
        { true, "RDdeleteFileTypes", QStringLiteral("   "), false, TDeleteComfirmDlg::fcPatterns },
        { true, nullptr, QStringLiteral("*.jpg"), true, TDeleteComfirmDlg::fcPatterns },
    };
    for (const Case& c : cases) {
        // Prints the selection flag, the radio name or "-", and the quoted text, so a failing row
        // can be told apart.
        SCOPED_TRACE(testing::Message()
            << c.Selection << " " << (c.Radio ? c.Radio : "-") << " '" << c.Typed.toStdString() << "'");
        TDeleteComfirmDlg dialog;
        dialog.SetSelectionAvailable(c.Selection);
        // Checked before any click: SetSelectionAvailable enables the Selected radio only when a
        // selection exists.
        EXPECT_EQ(Child<QRadioButton>(&dialog, "RDdeleteSelected")->isEnabled(), c.Selection);
        if (c.Radio)
            Child<QRadioButton>(&dialog, c.Radio)->click();
        if (!c.Typed.isEmpty()) {
            auto* edit = Child<QLineEdit>(&dialog, "EddeleteFileTypes");
            edit->setText(c.Typed);
            // In Qt, setText does not emit textEdited, so the signal is emitted by hand to run the
            // dialog's reaction to typing.
            emit edit->textEdited(c.Typed);
        }
        EXPECT_EQ(Child<QPushButton>(&dialog, "OKBtn")->isEnabled(), c.Ok);
        EXPECT_EQ(dialog.FilesChoice(), c.Choice);
    }
    TDeleteComfirmDlg dialog;
    // No textEdited is sent here, so only the splitting is tested: "*.jpg; *.gif;;" becomes two
    // patterns, trimmed, with the empty pieces dropped.
    Child<QLineEdit>(&dialog, "EddeleteFileTypes")->setText(QStringLiteral("*.jpg; *.gif;;"));
    EXPECT_EQ(dialog.Patterns(), QStringList({ "*.jpg", "*.gif" }));
    EXPECT_EQ(dialog.windowTitle(), "Delete files:");
}

TEST_F(TArchiveCommandsTest, ExtractDialogOfTheWindowHidesTheArchiveBoxesAndNeedsAFullPath)
{
    struct Case {
        QString Path;
        const char* Radio;
        QString Pattern;
        bool Ok;
    };
    // A relative or whitespace-only target path turns OK off. "File types" also needs a non-empty
    // pattern, while "All" and "Selected" need only the path.
    const Case cases[] = {
        { QString::fromStdString(Folder.Path()), "RDextractAll", {}, true },
        { QStringLiteral("relative/folder"), "RDextractAll", {}, false },
        { QStringLiteral("  "), "RDextractAll", {}, false },
        { QString::fromStdString(Folder.Path()), "RDextractFileTypes", {}, false },
        { QString::fromStdString(Folder.Path()), "RDextractFileTypes", QStringLiteral("*.txt"), true },
        { QString::fromStdString(Folder.Path()), "RDextractSelected", {}, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path.toStdString() + " " + c.Radio);
        TSingleExtractToDlg dialog;
        // The height is read before SetSingleArchiveForm so the later check can show the form
        // shrank when Panel1 was hidden.
        const int fullHeight = dialog.height();
        dialog.SetSingleArchiveForm();
        // Passing true makes "Selected files" available, so the RDextractSelected row can click
        // it.
        dialog.SetFilesChoice(TSingleExtractToDlg::fcSelected, true);
        EXPECT_TRUE(Child<QWidget>(&dialog, "Panel1")->isHidden());
        EXPECT_FALSE(Child<QCheckBox>(&dialog, "chkMakeFolderWhenUnz")->isChecked());
        EXPECT_FALSE(Child<QCheckBox>(&dialog, "chkunzDelSRC")->isChecked());
        EXPECT_LT(dialog.height(), fullHeight);
        dialog.SetTargetPath(c.Path);
        Child<QRadioButton>(&dialog, c.Radio)->click();
        Child<QLineEdit>(&dialog, "EdextractFileTypes")->setText(c.Pattern);
        // Called after the path, radio and pattern are all set, so the OK state reflects all three
        // together.
        dialog.UpdateStatus();
        EXPECT_EQ(Child<QPushButton>(&dialog, "OKBtn")->isEnabled(), c.Ok);
    }
    // Without a selection "Selected files" cannot be chosen.
    TSingleExtractToDlg dialog;
    // With no selection the dialog falls back to fcAll.
    dialog.SetFilesChoice(TSingleExtractToDlg::fcSelected, false);
    EXPECT_FALSE(Child<QRadioButton>(&dialog, "RDextractSelected")->isEnabled());
    EXPECT_EQ(dialog.FilesChoice(), TSingleExtractToDlg::fcAll);
}

// The chooser is driven while it is modal. The BtnAddAll state is recorded after each typed name,
// then the chooser is rejected, so Execute returns false.
TEST_F(TArchiveCommandsTest, AddWithWildcardsNeedsAStarOrAQuestionMark)
{
    MakeFile("src/a.txt", "a");
    // The current folder is src, which holds the a.txt made above.
    QDir::setCurrent(QString::fromStdString(P("src")));
    TCompressSettings settings(std::string(), "TempZipOptions");
    TAddFilesDLG dialog;
    dialog.SetOptions(&settings);
    std::vector<std::pair<QString, bool>> seen;
    // Results go into seen and are compared only after Execute returns.
    WhenModal<TvmCustomOpenDialog>([&](TvmCustomOpenDialog* files) {
        auto* button = files->findChild<QPushButton*>(QStringLiteral("BtnAddAll"));
        seen.emplace_back(files->GetSpec(), button->isEnabled()); // the initial "*.*"
        for (const QString& typed : { QStringLiteral("a.txt"), QStringLiteral("a?.txt"), QString(),
                 QStringLiteral("*.doc"), QStringLiteral("notes") }) {
            TypeFileName(files, typed);
            seen.emplace_back(typed, button->isEnabled());
        }
        files->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    // The button is on only when the spec holds "*" or "?". "*.doc" enables it although nothing in
    // src matches; "a.txt", "notes" and the empty spec do not.
    const std::vector<std::pair<QString, bool>> expected = { { "*.*", true }, { "a.txt", false },
        { "a?.txt", true }, { "", false }, { "*.doc", true }, { "notes", false } };
    EXPECT_EQ(seen, expected);
}

TEST_F(TArchiveCommandsTest, AddDialogFillsTheRecordFromItsChoices)
{
    MakeFile("src/a.txt", "a");
    MakeFile("src/b.txt", "b");
    // Action is the ComboBoxAction index. ZipAction, DeleteSource and SourceList are the record
    // values expected after Execute.
    struct Case {
        int Action;
        QString Typed; // files, or a pattern given with "Add with wildcards"
        bool Wildcard;
        bool SubFolders;
        uint8_t ZipAction;
        bool DeleteSource;
        uint8_t SourceList;
    };
    // Action 0 with one name gives ZipAction 1 and SourceList 3. Two quoted names give 2 and 0.
    // Action 2 keeps ZipAction 1 but sets DeleteSource. Action 3 with a wildcard gives ZipAction
    // 0. A wildcard with subfolders gives SourceList 2.
    const Case cases[] = {
        { 0, QStringLiteral("a.txt"), false, false, 1, false, 3 },
        { 1, QStringLiteral("\"a.txt\" \"b.txt\""), false, false, 2, false, 0 },
        { 2, QStringLiteral("a.txt"), false, false, 1, true, 3 }, // Move: the action stays
        { 3, QStringLiteral("*.txt"), true, false, 0, false, 0 },
        { 0, QStringLiteral("*.txt"), true, true, 1, false, 2 },
    };
    QDir::setCurrent(QString::fromStdString(P("src")));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Action << " " << c.Typed.toStdString());
        TCompressSettings settings(std::string(), "TempZipOptions");
        // A fresh record already holds 1, so rows expecting ZipAction 1 only show that the dialog
        // did not change it.
        ASSERT_EQ(settings.ZipAction(), 1);
        TAddFilesDLG dialog;
        dialog.SetOptions(&settings);
        dialog.SetArchiveName(P("a.zip"));
        WhenModal<TvmCustomOpenDialog>([&](TvmCustomOpenDialog* files) {
            files->findChild<QComboBox*>(QStringLiteral("ComboBoxAction"))->setCurrentIndex(c.Action);
            // Compression 3, path index 1 and Store83 are the same in every row and come back as
            // CompressRate 3, PathStore 1 and Store83 true.
            files->findChild<QComboBox*>(QStringLiteral("ComboBoxCompression"))->setCurrentIndex(3);
            files->findChild<QComboBox*>(QStringLiteral("ComboFilePath"))->setCurrentIndex(1);
            files->findChild<QCheckBox*>(QStringLiteral("ChkAllSubFolders"))->setChecked(c.SubFolders);
            files->findChild<QCheckBox*>(QStringLiteral("Chkstore83"))->setChecked(true);
            TypeFileName(files, c.Typed);
            // Wildcard rows finish through BtnAddAll and the others through accept; both must make
            // Execute return true.
            if (c.Wildcard)
                files->findChild<QPushButton*>(QStringLiteral("BtnAddAll"))->click();
            else
                files->accept();
        });
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.Wildcard(), c.Wildcard);
        EXPECT_EQ(settings.ZipAction(), c.ZipAction);
        EXPECT_EQ(settings.DeleteSourceFileWhenDone(), c.DeleteSource);
        EXPECT_EQ(settings.SourceListOption(), c.SourceList);
        EXPECT_EQ(settings.IncludeAllSubFolders(), c.SubFolders);
        EXPECT_EQ(settings.CompressRate(), 3);
        EXPECT_EQ(settings.PathStore(), 1);
        EXPECT_TRUE(settings.Store83());
        EXPECT_EQ(settings.FirstItem(), P("src") + "/*.*");
        EXPECT_EQ(settings.ProcessFileTypeList(), c.Wildcard ? "*.txt" : "");
        EXPECT_EQ(settings.FullTargetZipName(), P("a.zip"));
        // One entry for a wildcard pattern, two for the two quoted names, otherwise one.
        EXPECT_EQ(dialog.FileList().size(), c.Wildcard ? 1 : (c.Typed.contains('"') ? 2 : 1));
    }
}
