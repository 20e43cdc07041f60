/*
 * Prefers helpcn.chm for a Chinese interface when it exists; otherwise, for simplified Chinese for
 * example, it returns the data folder plus manual/zh_CN/index.html.
 */
#include "app/HelpFiles.h"

#include "lang/MessageTexts.h"
#include "platform/core/AppFolders.h"
#include "platform/core/FileKinds.h"

std::string HelpFileToOpen()
{
    const std::string data = DataFolder();
    const bool simplified = IsSimplifiedChinese();
    const bool traditional = IsTraditionalChinese();
    if ((simplified || traditional) && IsExistingRegularFile(data + "helpcn.chm"))
        return data + "helpcn.chm";
    const char* language = simplified ? "zh_CN" : traditional ? "zh_TW" : "en";
    return data + "manual/" + language + "/index.html";
}
