// The progress window of the extraction runner as the runner sees it (TFormDecompressing
// implements it): the shared runner view plus the overwrite and password prompts, the
// extract option dialogs and the text viewer.
#pragma once

#include "batch/RunnerView.h"

#include <cstdint>
#include <ctime>
#include <string>

class TDecompressSettings;

// What the overwrite prompt (TFormOverwrite) shows. Dates are local calendar times to be
// written in the short date-time format; sizes go through FormatGroupedSize.
struct TOverwritePrompt {
    std::string ExistingFile; // full output path: stFname and its hint
    time_t ExistingTime = 0; // LbOriTime
    int64_t ExistingSize = 0; // LbOriSize
    time_t EntryTime = 0; // LbZipTime
    int64_t EntrySize = 0; // LbZipSize
    std::string EntryName; // stored folder plus name of the entry
};

// Answers of the overwrite prompt; they are OverwriteAction values.
enum TOverwriteAnswer : uint8_t {
    oaYes = 0, // overwrite this file
    oaRename = 1, // rename this file (the default button)
    oaNo = 2, // skip this file; also closing the prompt without a button
    oaAlwaysAsk = 3, // not an answer: the setting that shows the prompt
    oaYesToAll = 4,
    oaRenameToAll = 5,
    oaNoToAll = 6,
};

// Choice of the password prompt's "If password above wrong then:" group.
enum TPasswordFailChoice : uint8_t { pfAlwaysAsk = 0, pfAlwaysSkip = 1 };

class IExtractView : public IRunnerView {
public:
    // The overwrite prompt; returns 0..6 (TOverwriteAnswer), 2 when closed without a button.
    virtual uint8_t AskOverwrite(const TOverwritePrompt& prompt) = 0;

    // The password prompt (TFormPassword) after a system beep, for entryName, its box
    // preset with password. True when confirmed with OK; password then holds the text
    // typed (untrimmed) and failChoice the choice of the "If password above wrong then:"
    // group. False when cancelled or closed.
    virtual bool AskPassword(
        const std::string& entryName, std::string& password, TPasswordFailChoice& failChoice)
        = 0;

    // The single-archive extract dialog (TSingleExtractToDlg, ShowSingleExtractDialog) and
    // the batch extract dialog (TBatchExtractToDlg, ShowBatchExtractDialog). True when
    // confirmed; settings is filled only then.
    virtual bool ShowSingleExtractDialog(
        TDecompressSettings& settings, bool commandLine, const std::string& folder, bool allowSelected)
        = 0;
    virtual bool ShowBatchExtractDialog(TDecompressSettings& settings, bool commandLine) = 0;

    // Shows a file in the built-in text viewer. False when there is none (the runner then
    // reports nothing more).
    virtual bool OpenInTextViewer(const std::string& path) { return false; }
};
