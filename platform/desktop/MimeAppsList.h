// The user's mimeapps.list: which desktop entry opens a MIME type by default.
#pragma once

#include <string>
#include <vector>

// XdgConfigHome() + "mimeapps.list".
std::string MimeAppsListFile();

// The desktop ids of the [Default Applications] line of mimeType, in order of preference;
// empty when the file or the line is missing.
std::vector<std::string> DefaultApplicationsFor(const std::string& mimeType);

// Puts desktopId first on the [Default Applications] line of each MIME type (the entries it
// had stay behind it as fall-backs) and takes it off their [Removed Associations] lines,
// which would otherwise hide it. The rest of the file stays as it was. False when the file
// cannot be read or written; an unreadable file is left alone.
bool SetDefaultApplication(const std::vector<std::string>& mimeTypes, const std::string& desktopId);
