// Thunar's custom actions file (uca.xml): Tarnwell's actions put in and taken out again
// without touching anything else in the file.
#pragma once

#include "shell/ShellMenus.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A new, empty actions file.
std::string EmptyThunarActionFile();

// One <action> element as Thunar writes it (one tab-indented line per field), ending in "\n".
std::string ThunarActionXml(const TThunarAction& action);

// text with every action whose <unique-id> begins with idPrefix taken out and actions put in
// before the closing </actions>; every other byte stays as it was. An empty text stands for
// EmptyThunarActionFile(). Nothing (nullopt) when text is no actions file this can edit.
std::optional<std::string> MergeThunarActions(
    std::string_view text, const std::vector<TThunarAction>& actions, std::string_view idPrefix);
