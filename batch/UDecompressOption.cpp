#include "batch/UDecompressOption.h"

TDecompressSettings::TDecompressSettings(const std::string& iniFileName, const std::string& sectionName)
    : TConvertorSettings(iniFileName, sectionName)
{
    Reset();
}

void TDecompressSettings::SetDefaults()
{
    TConvertorSettings::SetDefaults();
    FPasswordOption = 2;
    FExtractAllInnerArchive = false;
    FRecreateDirsWhenExtract = true;
    FExtractFileTypeList.clear();
    FPassword.clear();
}

void TDecompressSettings::LoadFromIni()
{
    TConvertorSettings::LoadFromIni();
    FPasswordOption = static_cast<uint8_t>(ReadInt("PasswordOption", 0));
    FExtractAllInnerArchive = ReadBool("ExtractAllInnerArchive", false);
    FRecreateDirsWhenExtract = ReadBool("RecreateDirsWhenExtract", true);
    FExtractFileTypeList = ReadStr("ExtractFileTypeList", std::string());
    FPassword = ReadStr("Password", std::string());
}

void TDecompressSettings::SaveToIni()
{
    TConvertorSettings::SaveToIni();
    WriteInt("PasswordOption", FPasswordOption);
    WriteBool("ExtractAllInnerArchive", FExtractAllInnerArchive);
    WriteBool("RecreateDirsWhenExtract", FRecreateDirsWhenExtract);
    WriteStr("ExtractFileTypeList", FExtractFileTypeList);
    // Password is deliberately not written.
}
