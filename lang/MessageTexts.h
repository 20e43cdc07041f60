// Numbered texts of the current language (messages, message-box captions, progress-window
// texts, column captions, numbered window texts) and the texts of the yes/no questions.
// Every lookup reads the current language file anew, so a language switch shows at once.
#pragma once

#include <string>
#include <string_view>

// Languages/<current language>.lng (it need not exist).
std::string LanguageFile();

// Key n (as decimal text) of a section. The language file decides when it exists; without
// it the built-in texts of the current language are used, then the English ones. The
// default comes back when none of them has a non-empty text.
std::string ReadSectionText(int n, std::string_view section, const std::string& def);
// The same for a key that is not a plain number.
std::string ReadSectionKey(std::string_view key, std::string_view section, const std::string& def);
// A message of the engine or of the system in the current language. Section [EngineMessages]
// has the English texts as its keys: the longest of them that the message begins with (the
// engine's fixed text) and the longest it ends with (a cause such as "No space left on
// device") are replaced by their texts; names and anything else stay as they are. A message
// without such a text comes back unchanged.
std::string TranslateEngineMessage(const std::string& message);
// [Message] "msg" + n.
std::string ReadMessage(int n, const std::string& def = std::string());
// [Messagebox] n.
std::string ReadMessageBoxCaption(int n, const std::string& def);
// Key n of section (normally "ProcessDLG") with the program's own English text for n as
// the default (empty for n outside 0..33).
std::string ReadProcessText(int n, std::string_view section = "ProcessDLG");
std::string DefaultProcessText(int n);

bool IsSimplifiedChinese();
bool IsTraditionalChinese();

// The question of an AskConfirm code (only its low seven bits count), lines joined by "\n";
// empty for an unknown code.
std::string ConfirmQuestionText(int code);
