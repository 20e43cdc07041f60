// Shared pieces of the runner tests: a scratch folder that is also the settings, data and
// temporary folder of the process, recording views, and small archive helpers.
#pragma once

#include "batch/CompressRunnerView.h"
#include "batch/ExtractRunnerView.h"
#include "batch/UCompressOption.h"
#include "batch/UDecompressOption.h"
#include "common/Scratch.h"
#include "common/ZipBuilder.h"
#include "engine/vmCompressEx.h"
#include "engine/vmDeCompressEx.h"
#include "platform/core/AppFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace rt {

namespace fs = std::filesystem;

// A fresh folder holding "cfg" (XDG_CONFIG_HOME), "data" (the program's data folder),
// "tmp" (TMPDIR) and "work" (the files a test packs and extracts).
class TScratch {
public:
    TScratch()
    {
        Root = twtest::MakeScratchFolder("tw-runner-");
        for (const char* sub : { "cfg", "data", "tmp", "work" })
            fs::create_directories(Root / sub);
        Keep("XDG_CONFIG_HOME", (Root / "cfg").string());
        Keep("TMPDIR", (Root / "tmp").string());
        SetDataFolderForTesting((Root / "data").string());
    }
    ~TScratch()
    {
        SetDataFolderForTesting("");
        for (auto& [name, value] : FSaved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        twtest::RemoveScratchFolder(Root);
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;

    std::string Work(const std::string& rel = "") const { return (Root / "work" / rel).string(); }
    std::string Tmp() const { return (Root / "tmp").string() + "/"; }
    std::string Cfg() const { return (Root / "cfg").string(); }

    fs::path Root;

private:
    void Keep(const std::string& name, const std::string& value)
    {
        const char* old = ::getenv(name.c_str());
        FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

inline void WriteText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Every regular file below folder, relative to it, sorted.
inline std::vector<std::string> FilesBelow(const std::string& folder, const std::string& ext = "")
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && (ext.empty() || it->path().extension() == ext))
            out.push_back(fs::relative(it->path(), folder).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What an archive holds, read back with the engine's reader.
struct TArchiveView {
    std::vector<std::string> Names; // stored folder plus name, sorted
    std::map<std::string, bool> Encrypted;
    std::string Comment;
};

inline TArchiveView ReadZip(const std::string& path)
{
    TArchiveView v;
    TvmDeCompressEx reader;
    reader.SetZipName(path);
    reader.ReadArchive();
    for (int i = 0; i < reader.EntryCount(); ++i) {
        const std::string name = reader.EntryDirectory(i) + reader.EntryName(i);
        v.Names.push_back(name);
        v.Encrypted[name] = reader.EntryIsEncrypted(i);
    }
    std::sort(v.Names.begin(), v.Names.end());
    v.Comment = reader.ArchiveComment();
    return v;
}

inline std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// A stored archive with exactly these names and texts.
inline void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    twtest::ZipBuilder b;
    for (const auto& [name, data] : entries) {
        twtest::ZbEntry e;
        e.name = name;
        e.data = data;
        b.entries.push_back(e);
    }
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << b.Build();
}

// An archive of the files below stage (stored relative to it), encrypted with password.
inline void MakeEncryptedZip(const std::string& path, const std::string& stage, const std::string& password)
{
    fs::create_directories(fs::path(path).parent_path());
    TvmCompressEx w;
    w.SetZipName(path);
    w.SetPassword(password);
    w.SetRecurse(true);
    w.SetRelativePaths(true);
    w.SetRootDir(stage);
    w.FilesList().push_back(stage + "/*.*");
    w.Zip();
}

// The passwords a report lists, in row order, with their archive names.
inline std::vector<std::pair<std::string, std::string>> ReportRows(const std::string& file)
{
    const std::string html = ReadText(file);
    std::vector<std::pair<std::string, std::string>> rows;
    // A plain literal: Qt's moc, which reads this header in the window tests, misreads raw ones.
    const std::regex row("<a href=\"[^\"]*\" target=_blank>([^<]*)</a>[\\s\\S]*?"
                         "<!--TWpassword Start-->([^<]*)<!--TWpassword End-->");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), row); it != std::sregex_iterator(); ++it)
        rows.emplace_back((*it)[1], (*it)[2]);
    return rows;
}

// Extracts every entry of archive into dest and returns the text of one of them.
inline std::string ExtractedText(const std::string& archive, const std::string& password,
    const std::string& entry, const std::string& dest)
{
    TvmDeCompressEx reader;
    reader.SetZipName(archive);
    reader.ReadArchive();
    reader.SetPassword(password);
    reader.SetDoAll(true);
    reader.SetDestDir(dest);
    reader.ExtractEntries();
    return ReadText(dest + "/" + entry);
}

// Texts and answers of a runner window, recorded; View is the runner's view interface.
template <class View> class TRecordingView : public View {
public:
    std::vector<std::string> ProcessingTexts, FileTexts, TargetTexts, Infos, Errors, Opened;
    std::vector<bool> ShownStates;
    bool Cancel = false;
    bool ShellOpenWorks = true;
    // Called on every new current file; a test may press Cancel from here.
    std::function<void(const std::string&)> OnFile;

    void ShowRunnerWindow(bool show) override { ShownStates.push_back(show); }
    void SetProcessingText(const std::string& t) override { ProcessingTexts.push_back(t); }
    void SetToText(const std::string&) override { }
    void SetFileText(const std::string& p) override
    {
        FileTexts.push_back(p);
        if (OnFile)
            OnFile(p);
    }
    void SetTargetText(const std::string& p) override { TargetTexts.push_back(p); }
    bool CancelPressed() const override { return Cancel; }
    void SetCancelPressed(bool v) override { Cancel = v; }
    void ShowInformation(const std::string& t) override { Infos.push_back(t); }
    void ShowError(const std::string& t) override { Errors.push_back(t); }
    bool OpenWithShell(const std::string& path, std::string& error) override
    {
        Opened.push_back(path);
        if (!ShellOpenWorks)
            error = "No application";
        return ShellOpenWorks;
    }
};

class TRecordingCompressView : public TRecordingView<ICompressView> {
public:
    std::vector<std::string> Mailed;
    std::vector<std::string> DialogProposals;
    std::function<bool(TCompressSettings&, uint8_t)> AddToArchive; // empty: cancelled

    bool ShowAddToArchiveDialog(TCompressSettings& s, uint8_t code, const std::string& proposed) override
    {
        DialogProposals.push_back(proposed);
        return AddToArchive && AddToArchive(s, code);
    }
    bool HandArchiveToMail(const std::string& archivePath) override
    {
        Mailed.push_back(archivePath);
        MailedEntries = ReadZip(archivePath).Names;
        if (MailFails)
            return false;
        // Like the desktop hand-off: the archive leaves its place.
        fs::remove(archivePath);
        return true;
    }
    std::vector<std::string> MailedEntries;
    bool MailFails = false; // no mail program: the archive is left where it was
};

class TRecordingExtractView : public TRecordingView<IExtractView> {
public:
    // Answers given in turn; when they run out, "No".
    std::vector<uint8_t> OverwriteAnswers;
    std::vector<TOverwritePrompt> OverwritePrompts;
    struct TPasswordAnswer {
        bool Confirmed;
        std::string Password;
        TPasswordFailChoice Choice = pfAlwaysAsk;
    };
    std::vector<TPasswordAnswer> PasswordAnswers;
    std::vector<std::string> PasswordPrompts;
    std::function<bool(TDecompressSettings&)> ExtractDialog; // empty: cancelled
    std::vector<std::string> DialogKinds; // "single <folder>" or "batch"

    uint8_t AskOverwrite(const TOverwritePrompt& prompt) override
    {
        OverwritePrompts.push_back(prompt);
        if (OverwriteAnswers.empty())
            return oaNo;
        const uint8_t a = OverwriteAnswers.front();
        OverwriteAnswers.erase(OverwriteAnswers.begin());
        return a;
    }
    bool AskPassword(const std::string& entry, std::string& password, TPasswordFailChoice& choice) override
    {
        PasswordPrompts.push_back(entry);
        if (PasswordAnswers.empty())
            return false;
        const TPasswordAnswer a = PasswordAnswers.front();
        PasswordAnswers.erase(PasswordAnswers.begin());
        password = a.Password;
        choice = a.Choice;
        return a.Confirmed;
    }
    bool ShowSingleExtractDialog(TDecompressSettings& s, bool, const std::string& folder, bool) override
    {
        DialogKinds.push_back("single " + folder);
        return ExtractDialog && ExtractDialog(s);
    }
    bool ShowBatchExtractDialog(TDecompressSettings& s, bool) override
    {
        DialogKinds.push_back("batch");
        return ExtractDialog && ExtractDialog(s);
    }
};

} // namespace rt
