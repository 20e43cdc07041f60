// The progress window of the compression runner as the runner sees it (TFormCompressing
// implements it): the shared runner view plus the Add-to-archive dialog and the mail hand-off.
#pragma once

#include "batch/RunnerView.h"

#include <cstdint>
#include <string>

class TCompressSettings;

class ICompressView : public IRunnerView {
public:
    // The Add-to-archive dialog (TAddToArchiveDlg) of shell commands 1, 6 and 9, preset for
    // code and showing proposedName. True when confirmed with Start; settings is filled
    // (SetZipOptions) only then.
    virtual bool ShowAddToArchiveDialog(
        TCompressSettings& settings, uint8_t code, const std::string& proposedName)
        = 0;

    // Hands the archive to the user's mail program as the attachment of a new message, its
    // file name as the body text (platform/desktop HandArchiveToMail). The archive must be
    // gone from archivePath afterwards (moved to the mail folder, or deleted on failure).
    // True when the mail program accepted it; the runner does not look at the answer.
    virtual bool HandArchiveToMail(const std::string& archivePath) = 0;
};
