// The options of an extraction run (shell command, batch wizard or main window).
#pragma once

#include "batch/UConvertorOption.h"

class TDecompressSettings : public TConvertorSettings {
public:
    TDecompressSettings(const std::string& iniFileName, const std::string& sectionName);

    void LoadFromIni() override;
    // Writes every field but Password: a password never goes to a settings file in clear.
    void SaveToIni() override;
    void SetDefaults() override;

    // 0 never ask for a password (a wrong or missing one skips the entry); else ask.
    uint8_t PasswordOption() const { return FPasswordOption; }
    void SetPasswordOption(uint8_t v) { FPasswordOption = v; }
    bool ExtractAllInnerArchive() const { return FExtractAllInnerArchive; }
    void SetExtractAllInnerArchive(bool v) { FExtractAllInnerArchive = v; }
    bool RecreateDirsWhenExtract() const { return FRecreateDirsWhenExtract; }
    void SetRecreateDirsWhenExtract(bool v) { FRecreateDirsWhenExtract = v; }
    const std::string& ExtractFileTypeList() const { return FExtractFileTypeList; }
    void SetExtractFileTypeList(const std::string& v) { FExtractFileTypeList = v; }
    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& v) { FPassword = v; }

private:
    uint8_t FPasswordOption;
    bool FExtractAllInnerArchive;
    bool FRecreateDirsWhenExtract;
    std::string FExtractFileTypeList;
    std::string FPassword;
};
