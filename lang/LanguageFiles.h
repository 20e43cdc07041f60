// Language files: the keys of window texts, the remembered current language, the built-in
// languages, and loading a language (a file in Languages/ or a built-in one) into a store.
#pragma once

#include "lang/QuickIni.h"

#include <string>
#include <string_view>
#include <vector>

// Every window key is md5(property path + this suffix); the built-in files are generated
// with it (tools/gen-lang-sections.py holds the same text).
extern const char kTranslationKeySuffix[];
// 32 lower-case hexadecimal digits; an empty path gives an empty key.
std::string TranslationKey(std::string_view path);

// Windows language identifiers stand for the user's locale: 2052 zh_CN, 4100 zh_SG,
// 1028 zh_TW, 3076 zh_HK, 5124 zh_MO, and so on; 1033 when nothing better is known.
int LanguageIdForLocale(std::string_view localeName);
// From LC_ALL, then LC_MESSAGES, then LANG.
int SystemDefaultLanguageId();
// "simplified chinese", "traditional chinese" or "english" for a language identifier.
std::string LanguageNameForId(int languageId);

// The current language's name, kept in the registry-like store under
// \Software\VelmoraSoft\tarnwell\Default, value "languagedefault"; when it is missing, chosen
// from the system language. Writing a blank name does nothing.
std::string ReadDefaultLanguage();
void WriteDefaultLanguage(const std::string& name);

// The data folder's Languages/ with a trailing "/".
std::string LanguagesFolder();
// True when name can be the file name of a language in Languages/ (not blank, no "/").
bool IsPlainLanguageName(std::string_view name);
// The *.lng files there (regular files only), full paths in sorted order.
std::vector<std::string> ListLanguageFiles();
// The file name without folder and extension ("German" for .../German.lng).
std::string LanguageNameOfFile(const std::string& path);

// Language files are UTF-8 when they are valid UTF-8; otherwise they are in the Windows
// code page of their language (GB18030, Big5, CP1252 for the rest; a Chinese locale picks
// its own for languages that are not Chinese). Returns UTF-8.
std::string DecodeLanguageText(std::string_view bytes, std::string_view languageName);
// Loads and decodes a language file into store. False (store untouched) when the file is
// missing or cannot be read.
bool LoadLanguageFile(const std::string& path, TQuickIni& store);

// The built-in file of a resource name ("english", "gb2312", "big5"); empty when unknown.
std::string_view BuiltinLanguageData(std::string_view resourceName);
// Loads the built-in language that fits name (ignoring case: "Simplified Chinese",
// "Traditional Chinese", anything else English) and returns its proper name.
std::string LoadBuiltinLanguage(std::string_view name, TQuickIni& store);
// The property paths a window translates ("Label1.Caption", ...) in their list order;
// empty for a window without a list.
std::vector<std::string> BuiltinPropertyList(std::string_view formName);

// Character set of a language: 134 (GB2312), 136 (Big5) or 1 (default).
int LanguageCharset(std::string_view languageName);

struct TLanguageFont {
    std::string Name; // empty: keep the window's font
    int Size = 8; // 9 for the Chinese languages when the file gives none
    bool SizeGiven = false;
};
TLanguageFont ReadLanguageFont(const TQuickIni& store, std::string_view languageName);
// "&Language", or "&Language (<LanguageSelector>)" when [Common] gives a selector word.
std::string LanguageSubmenuCaption(const TQuickIni& store);

// The current language as a window's translator holds it.
struct TCurrentLanguage {
    std::string Name;
    TQuickIni Store;
    TLanguageFont Font;
    std::string SubmenuCaption;
};
// Reads the remembered name, loads <name>.lng from Languages/ or else the built-in
// language, remembers the name actually used (unless designing) and works out font and
// submenu caption.
void LoadCurrentLanguage(TCurrentLanguage& lang, bool designing = false);
// Loads a language file chosen from the menu: store, name, font and caption.
bool LoadLanguageFromFile(TCurrentLanguage& lang, const std::string& path);
