/*
 * Adds the packing options on top of TConvertorSettings. LoadFromIni, SaveToIni and SetDefaults
 * each run the base version first for the shared fields, then handle their own fields in the same
 * file and section. PackLevelOf turns a CompressRate index into a pack level, and
 * DefaultCommentFileFullName gives the per-user comment file used as a default.
 */
#include "batch/UCompressOption.h"

#include "platform/core/AppFolders.h"

std::string DefaultCommentFileFullName()
{
    // Written by the Add-to dialog and read for every later archive: per user, so that one
    // user's comment never reaches another user's archives.
    return ConfigFolder() + "Comment.txt";
}

int PackLevelOf(uint8_t compressRate)
{
    // For example, rate 1 gives levels[1] = 6, and rate 200 gives 9. An unsigned index needs only
    // the upper check.
    static const int levels[] = { 9, 6, 4, 1, 0 };
    return compressRate < 5 ? levels[compressRate] : 9;
}

TCompressSettings::TCompressSettings(const std::string& iniFileName, const std::string& sectionName)
    : TConvertorSettings(iniFileName, sectionName)
{
    // The base constructor could only reach the base defaults. Here the virtual SetDefaults
    // reaches this class, so the packing fields get their values as well.
    Reset();
}

void TCompressSettings::SetDefaults()
{
    TConvertorSettings::SetDefaults();
    FPasswordOption = 0;
    FProcessMod = 0;
    FPathStore = 0;
    FZipAction = 1;
    FCompressRate = 0;
    FStore83 = false;
    FAutoLoadComment = true;
    FIsForcedCreateNewZip = false;
    FAttachedFileCount = 0;
    FFullTargetZipName.clear();
    FProcessFileTypeList.clear();
    FExclusionList.clear();
    FPassword.clear();
    // The base name and the full path are separate fields. Only the full path points into the
    // per-user folder.
    FCommentFileBaseName = "Comment.txt";
    FCommentFileFullName = DefaultCommentFileFullName();
}

void TCompressSettings::LoadFromIni()
{
    TConvertorSettings::LoadFromIni();
    // The cast keeps the low 8 bits, so a stored 257 reads back as 1.
    FPasswordOption = static_cast<uint8_t>(ReadInt("PasswordOption", 0));
    FProcessMod = static_cast<uint8_t>(ReadInt("ProcessMod", 0));
    FCompressRate = static_cast<uint8_t>(ReadInt("CompressRate", 0));
    FPathStore = static_cast<uint8_t>(ReadInt("PathStore", 0));
    FZipAction = static_cast<uint8_t>(ReadInt("ZipAction", 1));
    FStore83 = ReadBool("Store83", false);
    FAutoLoadComment = ReadBool("AutoLoadComment", true);
    FIsForcedCreateNewZip = ReadBool("IsForcedCreateNewZip", true);
    FAttachedFileCount = ReadInt("AttachedFileCount", 0);
    FFullTargetZipName = ReadStr("FullTargetZipName", std::string());
    FProcessFileTypeList = ReadStr("ProcessFileTypeList", std::string());
    FExclusionList = ReadStr("ExclusionList", std::string());
    FPassword = ReadStr("Password", std::string());
    FCommentFileBaseName = ReadStr("CommentFileBaseName", "Comment.txt");
    // When the key is missing, the per-user path is computed at load time.
    FCommentFileFullName = ReadStr("CommentFileFullName", DefaultCommentFileFullName());
}

void TCompressSettings::SaveToIni()
{
    TConvertorSettings::SaveToIni();
    // Keys must match the names used in LoadFromIni. Renaming only one side loses the value on the
    // next load.
    WriteInt("PasswordOption", FPasswordOption);
    WriteInt("ProcessMod", FProcessMod);
    WriteInt("CompressRate", FCompressRate);
    WriteInt("PathStore", FPathStore);
    WriteInt("ZipAction", FZipAction);
    WriteBool("Store83", FStore83);
    WriteBool("AutoLoadComment", FAutoLoadComment);
    WriteBool("IsForcedCreateNewZip", FIsForcedCreateNewZip);
    WriteInt("AttachedFileCount", FAttachedFileCount);
    WriteStr("FullTargetZipName", FFullTargetZipName);
    WriteStr("ProcessFileTypeList", FProcessFileTypeList);
    WriteStr("ExclusionList", FExclusionList);
    // Password is deliberately not written.
    WriteStr("CommentFileBaseName", FCommentFileBaseName);
    WriteStr("CommentFileFullName", FCommentFileFullName);
}
