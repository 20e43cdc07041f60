// Set-up of the tests that drive the archive window's commands: a scratch folder with an open
// archive, events pumped as the program pumps them (the engine's work then runs on a job
// thread), message boxes answered as told, the modal dialogs acted on while they run, and
// independent readers of what the commands wrote.
#pragma once

#include "test_main_window_support.h"

#include "app/EntryListModel.h"
#include "app/vmCustomOpenDialog.h"
#include "common/ExternalTools.h"
#include "common/ModalDialogs.h"
#include "common/ZipBuilder.h"
#include "platform/core/MessageHooks.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QThread>

#include <algorithm>
#include <memory>

class TArchiveCommandsTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        FOldCurrent = QDir::currentPath();
        SetMessageBoxHandler([this](const TMessageBoxRequest& request) {
            Messages.push_back(request.Text.toStdString());
            return Answer;
        });
        // As in the program: the engine's work runs on a job thread while this one pumps.
        SetPumpMessagesHook([] {
            if (QThread::currentThread() != qApp->thread())
                return false;
            QCoreApplication::processEvents();
            return true;
        });
        Window = std::make_unique<TForm1>();
    }
    void TearDown() override
    {
        Window.reset();
        SetPumpMessagesHook({});
        QDir::setCurrent(FOldCurrent);
        TMainWindowTest::TearDown();
    }

    std::string P(const std::string& name) const { return Folder / name; }
    // Writes a file of the scratch folder, making its folders.
    void MakeFile(const std::string& name, const std::string& text) const
    {
        std::filesystem::create_directories(std::filesystem::path(P(name)).parent_path());
        WriteTextFile(P(name), text);
    }

    // Copies a fixture into the scratch folder (as a.zip unless named) and opens it.
    std::string OpenFixture(const std::string& fixture, const std::string& as = "a.zip")
    {
        std::filesystem::copy_file(
            Fixture(fixture), P(as), std::filesystem::copy_options::overwrite_existing);
        OpenArchive(P(as));
        return P(as);
    }
    // Writes an archive of stored entries (name, text) and opens it.
    std::string OpenBuilt(const std::vector<std::pair<std::string, std::string>>& entries,
        const std::string& as = "a.zip", const std::string& comment = std::string())
    {
        twtest::ZipBuilder builder;
        builder.archiveComment = comment;
        for (const auto& [name, text] : entries)
            builder.entries.push_back(twtest::Entry(name, text));
        WriteTextFile(P(as), builder.Build());
        OpenArchive(P(as));
        return P(as);
    }
    void OpenArchive(const std::string& path)
    {
        CurStatus.ArchiveName = path;
        Window->ReloadArchive();
    }

    // The listed entries by stored name, sorted.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (const TShellItem& item : Window->EntryModel()->Entries())
            names.push_back(EntryNameOf(item));
        std::sort(names.begin(), names.end());
        return names;
    }
    // Selects the rows of these stored names (and no other).
    void Select(const std::vector<std::string>& names)
    {
        QTableView* view = Window->ListView();
        view->clearSelection();
        const auto& entries = Window->EntryModel()->Entries();
        for (size_t r = 0; r < entries.size(); ++r)
            if (std::find(names.begin(), names.end(), EntryNameOf(entries[r])) != names.end())
                view->selectionModel()->select(view->model()->index(static_cast<int>(r), 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Names in an archive as Python's zipfile reads them, sorted (empty without python3).
    static std::vector<std::string> ZipNames(const std::string& archive)
    {
        std::string out;
        twtest::Shell("python3 -c 'import zipfile,sys; print(\"\\n\".join(sorted(zipfile.ZipFile(sys.argv[1])"
                      ".namelist())))' "
                + twtest::Quote(archive),
            &out);
        std::vector<std::string> names;
        size_t start = 0;
        while (start < out.size()) {
            const size_t end = out.find('\n', start);
            const std::string line
                = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty())
                names.push_back(line);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return names;
    }

    // Files below folder (relative paths, sorted).
    static std::vector<std::string> FilesIn(const std::string& folder)
    {
        std::vector<std::string> files;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             it != std::filesystem::recursive_directory_iterator(); ++it)
            if (it->is_regular_file())
                files.push_back(std::filesystem::relative(it->path(), folder).string());
        std::sort(files.begin(), files.end());
        return files;
    }

    // Types text into the file-name box of a running file dialog.
    static void TypeFileName(TvmCustomOpenDialog* dialog, const QString& text)
    {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(text);
    }

    TScratchFolder Folder;
    TModalWatchdog Watchdog;
    std::unique_ptr<TForm1> Window;
    int Answer = IDOK;
    QString FOldCurrent;
};
