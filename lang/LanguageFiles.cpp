#include "lang/LanguageFiles.h"

#include "lang/BuiltinResources.h"
#include "lang/TextUtil.h"
#include "platform/core/AppFolders.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/CodePage.h"
#include "platform/core/FileKinds.h"
#include "platform/core/PathNames.h"
#include "platform/core/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <openssl/evp.h>

const char kTranslationKeySuffix[] = "@Tarnwell-lang-key-suffix-01";
static_assert(sizeof(kTranslationKeySuffix) == 29, "the key suffix has 28 characters");

std::string TranslationKey(std::string_view path)
{
    if (path.empty())
        return std::string();
    std::string text(path);
    text += kTranslationKeySuffix;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string key;
    for (unsigned int i = 0; i < length; ++i) {
        key += hex[digest[i] >> 4];
        key += hex[digest[i] & 15];
    }
    return key;
}

// ---- language identifiers -------------------------------------------------------------

int LanguageIdForLocale(std::string_view locale)
{
    // "zh_TW.UTF-8@euro" -> language "zh", territory "TW".
    locale = locale.substr(0, locale.find_first_of(".@"));
    std::string language = LowerAscii(locale.substr(0, locale.find_first_of("_-")));
    std::string territory;
    if (auto sep = locale.find_first_of("_-"); sep != std::string_view::npos)
        territory = LowerAscii(locale.substr(sep + 1));
    if (language == "zh") {
        if (territory == "tw" || territory == "hant")
            return 1028;
        if (territory == "hk")
            return 3076;
        if (territory == "mo")
            return 5124;
        if (territory == "sg")
            return 4100;
        return 2052;
    }
    // Primary language identifiers; sub-language 1 (the main country) for the rest.
    static const struct {
        const char* Code;
        int Primary;
    } primaries[] = { { "ar", 0x01 }, { "bg", 0x02 }, { "ca", 0x03 }, { "cs", 0x05 }, { "da", 0x06 },
        { "de", 0x07 }, { "el", 0x08 }, { "en", 0x09 }, { "es", 0x0a }, { "fi", 0x0b }, { "fr", 0x0c },
        { "he", 0x0d }, { "hu", 0x0e }, { "is", 0x0f }, { "it", 0x10 }, { "ja", 0x11 }, { "ko", 0x12 },
        { "nl", 0x13 }, { "nb", 0x14 }, { "no", 0x14 }, { "pl", 0x15 }, { "pt", 0x16 }, { "ro", 0x18 },
        { "ru", 0x19 }, { "hr", 0x1a }, { "sk", 0x1b }, { "sv", 0x1d }, { "th", 0x1e }, { "tr", 0x1f },
        { "uk", 0x22 }, { "sl", 0x24 }, { "et", 0x25 }, { "lv", 0x26 }, { "lt", 0x27 }, { "vi", 0x2a } };
    for (const auto& p : primaries)
        if (language == p.Code)
            return (1 << 10) | p.Primary;
    return 1033;
}

int SystemDefaultLanguageId()
{
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(name);
        if (value && *value)
            return LanguageIdForLocale(value);
    }
    return 1033;
}

std::string LanguageNameForId(int id)
{
    if (id == 1028 || id == 3076 || id == 5124)
        return "traditional chinese";
    if (id == 2052 || id == 4100)
        return "simplified chinese";
    return "english";
}

// ---- the remembered language ----------------------------------------------------------

static const char kLanguageKey[] = "\\Software\\VelmoraSoft\\tarnwell\\Default";
static const char kLanguageValue[] = "languagedefault";

std::string ReadDefaultLanguage()
{
    TRegistry registry(HKEY_CURRENT_USER);
    std::string name;
    if (registry.OpenKeyReadOnly(kLanguageKey) && registry.TryReadString(kLanguageValue, name))
        return name;
    return LanguageNameForId(SystemDefaultLanguageId());
}

void WriteDefaultLanguage(const std::string& name)
{
    if (TrimView(name).empty())
        return;
    TRegistry registry(HKEY_CURRENT_USER);
    if (registry.OpenKey(kLanguageKey, true))
        registry.WriteString(kLanguageValue, name);
}

// ---- language files -------------------------------------------------------------------

std::string LanguagesFolder()
{
    return DataFolder() + "Languages/";
}

std::vector<std::string> ListLanguageFiles()
{
    std::vector<std::string> files;
    std::string folder = LanguagesFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return files;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() <= 4 || !EqualsIgnoreCase(std::string_view(name).substr(name.size() - 4), ".lng"))
            continue;
        std::string path = folder + name;
        if (IsExistingRegularFile(path))
            files.push_back(path);
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

std::string LanguageNameOfFile(const std::string& path)
{
    std::string name = PathLastPart(path);
    if (auto dot = name.find_last_of('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string DecodeLanguageText(std::string_view bytes, std::string_view languageName)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    const char* charset = "CP1252";
    int charsetId = LanguageCharset(languageName);
    if (charsetId == 1) {
        // A language file made on a Chinese system for another language is in that
        // system's code page.
        std::string fromLocale = LanguageNameForId(SystemDefaultLanguageId());
        charsetId = LanguageCharset(fromLocale);
    }
    if (charsetId == 134)
        charset = "GB18030";
    else if (charsetId == 136)
        charset = "BIG5";
    std::string out;
    ConvertCodePage(bytes, charset, "UTF-8", out); // unconvertible bytes become "_"
    return out;
}

bool LoadLanguageFile(const std::string& path, TQuickIni& store)
{
    std::string bytes;
    if (!IsExistingRegularFile(path) || !ReadWholeFile(path, bytes))
        return false;
    store.LoadFromText(DecodeLanguageText(bytes, LanguageNameOfFile(path)));
    return true;
}

// ---- built-in languages ---------------------------------------------------------------

std::string_view BuiltinLanguageData(std::string_view resourceName)
{
    for (const TBuiltinBlob* blob = BuiltinLanguageBlobs(); blob->Name; ++blob)
        if (resourceName == blob->Name)
            return std::string_view(reinterpret_cast<const char*>(blob->Data), blob->Size);
    return std::string_view();
}

std::string LoadBuiltinLanguage(std::string_view name, TQuickIni& store)
{
    std::string trimmed = Trim(name);
    const char* resource = "english";
    std::string proper = "English";
    if (EqualsIgnoreCase(trimmed, "Simplified Chinese")) {
        resource = "gb2312";
        proper = "Simplified Chinese";
    } else if (EqualsIgnoreCase(trimmed, "Traditional Chinese")) {
        resource = "big5";
        proper = "Traditional Chinese";
    }
    std::string_view data = BuiltinLanguageData(resource);
    if (data.empty())
        store.Clear();
    else
        store.LoadFromText(data);
    return proper;
}

std::vector<std::string> BuiltinPropertyList(std::string_view formName)
{
    std::vector<std::string> paths;
    for (const TBuiltinBlob* blob = BuiltinPropertyListBlobs(); blob->Name; ++blob) {
        if (!EqualsIgnoreCase(formName, blob->Name))
            continue;
        std::string_view text(reinterpret_cast<const char*>(blob->Data), blob->Size);
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            std::string_view line
                = TrimView(text.substr(pos, end == std::string_view::npos ? end : end - pos));
            pos = end == std::string_view::npos ? text.size() : end + 1;
            if (line.empty() || line.front() == '#')
                continue;
            // "Component.Property=English text"; numbered texts ("0=...") are no paths.
            std::string_view path = TrimView(line.substr(0, line.find('=')));
            if (path.find('.') != std::string_view::npos)
                paths.emplace_back(path);
        }
        break;
    }
    return paths;
}

// ---- what goes with a language --------------------------------------------------------

int LanguageCharset(std::string_view languageName)
{
    std::string_view name = TrimView(languageName);
    if (EqualsIgnoreCase(name, "Simplified Chinese"))
        return 134;
    if (EqualsIgnoreCase(name, "Traditional Chinese"))
        return 136;
    return 1;
}

TLanguageFont ReadLanguageFont(const TQuickIni& store, std::string_view languageName)
{
    TLanguageFont font;
    font.Name = store.ReadString("Common", "FontName", std::string());
    int fallback = LanguageCharset(languageName) == 1 ? 8 : 9;
    int given = 0;
    font.SizeGiven = ParseIniInteger(store.ReadString("Common", "FontSize", std::string()), given);
    font.Size = font.SizeGiven ? given : fallback;
    return font;
}

std::string LanguageSubmenuCaption(const TQuickIni& store)
{
    std::string selector = store.ReadString("Common", "LanguageSelector", std::string());
    if (TrimView(selector).empty())
        return "&Language";
    return "&Language (" + selector + ")";
}

bool IsPlainLanguageName(std::string_view name)
{
    // The name becomes a file name inside Languages/: no folders, no way out of it.
    return !TrimView(name).empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

static void FinishLoad(TCurrentLanguage& lang)
{
    lang.Font = ReadLanguageFont(lang.Store, lang.Name);
    lang.SubmenuCaption = LanguageSubmenuCaption(lang.Store);
}

void LoadCurrentLanguage(TCurrentLanguage& lang, bool designing)
{
    std::string name = ReadDefaultLanguage();
    // A file that exists but cannot be read falls back to the built-in language rather
    // than leaving the window without texts.
    if (IsPlainLanguageName(name) && LoadLanguageFile(LanguagesFolder() + name + ".lng", lang.Store))
        lang.Name = name;
    else
        lang.Name = LoadBuiltinLanguage(name, lang.Store);
    if (!designing)
        WriteDefaultLanguage(lang.Name);
    FinishLoad(lang);
}

bool LoadLanguageFromFile(TCurrentLanguage& lang, const std::string& path)
{
    if (!LoadLanguageFile(path, lang.Store))
        return false;
    lang.Name = LanguageNameOfFile(path);
    FinishLoad(lang);
    return true;
}
