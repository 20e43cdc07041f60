// The options of a packing run (shell command, batch wizard or main window).
#pragma once

#include "batch/UConvertorOption.h"

class TCompressSettings : public TConvertorSettings {
public:
    TCompressSettings(const std::string& iniFileName, const std::string& sectionName);

    void LoadFromIni() override;
    // Writes every field but Password: a password never goes to a settings file in clear.
    void SaveToIni() override;
    void SetDefaults() override;

    // 0 none, 1 the user's Password on every archive, 4 a new random password per archive.
    uint8_t PasswordOption() const { return FPasswordOption; }
    void SetPasswordOption(uint8_t v) { FPasswordOption = v; }
    // 0 all items into one archive, 1 each file, 2 each folder into its own archive.
    uint8_t ProcessMod() const { return FProcessMod; }
    void SetProcessMod(uint8_t v) { FProcessMod = v; }
    // 0 relative paths, 1 full paths.
    uint8_t PathStore() const { return FPathStore; }
    void SetPathStore(uint8_t v) { FPathStore = v; }
    // 0 update, 1 add and replace, 2 freshen.
    uint8_t ZipAction() const { return FZipAction; }
    void SetZipAction(uint8_t v) { FZipAction = v; }
    // Index of the compression choice; PackLevelOf turns it into a level.
    uint8_t CompressRate() const { return FCompressRate; }
    void SetCompressRate(uint8_t v) { FCompressRate = v; }
    bool Store83() const { return FStore83; }
    void SetStore83(bool v) { FStore83 = v; }
    bool AutoLoadComment() const { return FAutoLoadComment; }
    void SetAutoLoadComment(bool v) { FAutoLoadComment = v; }
    bool IsForcedCreateNewZip() const { return FIsForcedCreateNewZip; }
    void SetIsForcedCreateNewZip(bool v) { FIsForcedCreateNewZip = v; }
    int32_t AttachedFileCount() const { return FAttachedFileCount; }
    void SetAttachedFileCount(int32_t v) { FAttachedFileCount = v; }
    const std::string& FullTargetZipName() const { return FFullTargetZipName; }
    void SetFullTargetZipName(const std::string& v) { FFullTargetZipName = v; }
    const std::string& ProcessFileTypeList() const { return FProcessFileTypeList; }
    void SetProcessFileTypeList(const std::string& v) { FProcessFileTypeList = v; }
    const std::string& ExclusionList() const { return FExclusionList; }
    void SetExclusionList(const std::string& v) { FExclusionList = v; }
    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& v) { FPassword = v; }
    const std::string& CommentFileBaseName() const { return FCommentFileBaseName; }
    void SetCommentFileBaseName(const std::string& v) { FCommentFileBaseName = v; }
    const std::string& CommentFileFullName() const { return FCommentFileFullName; }
    void SetCommentFileFullName(const std::string& v) { FCommentFileFullName = v; }

private:
    uint8_t FPasswordOption;
    uint8_t FProcessMod;
    uint8_t FPathStore;
    uint8_t FZipAction;
    uint8_t FCompressRate;
    bool FStore83;
    bool FAutoLoadComment;
    bool FIsForcedCreateNewZip;
    int32_t FAttachedFileCount;
    std::string FFullTargetZipName;
    std::string FProcessFileTypeList;
    std::string FExclusionList;
    std::string FPassword;
    std::string FCommentFileBaseName;
    std::string FCommentFileFullName;
};

// The pack level of a CompressRate choice: 0 -> 9, 1 -> 6, 2 -> 4, 3 -> 1, 4 -> 0, else 9.
int PackLevelOf(uint8_t compressRate);
// The comment file: "Comment.txt" in the per-user settings folder.
std::string DefaultCommentFileFullName();
