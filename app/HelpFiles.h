// Help > Contents: which file the desktop is asked to open for the interface language.
#pragma once

#include <string>

// helpcn.chm in the data folder for a Chinese interface when that file exists (a copy that
// brings one along); otherwise the HTML manual in the interface language:
// <data folder>/manual/<en|zh_CN|zh_TW>/index.html.
std::string HelpFileToOpen();
