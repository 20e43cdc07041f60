// Making the program the desktop's default opener of file extensions (XDG desktop entry
// plus mimeapps.list), and checking whether it still is.
#pragma once

#include "platform/core/DesktopEntry.h"

#include <string>
#include <vector>

// The desktop id under which the program registers itself.
inline constexpr const char* kTarnwellDesktopId = "tarnwell.desktop";

// The desktop entry installed with the program (resources/desktop/tarnwell.desktop, compiled
// in): the base of the entry that registering the association writes.
std::string InstalledDesktopEntryText();

// The MIME type that shared-mime-info gives files with this extension (".zip" or "zip"
// gives "application/zip"); "" when no type claims the extension.
std::string MimeTypeOfExtension(const std::string& extension);

// XdgDataHome() + "applications/": where the program's own desktop entry goes.
std::string UserApplicationsFolder();
// The file that a desktop id resolves to: the first of the applications folders of
// $XDG_DATA_HOME and $XDG_DATA_DIRS that holds it; "" when none does.
std::string FindDesktopEntry(const std::string& desktopId);

// Writes entry as UserApplicationsFolder() + desktopId with the MIME types of extensions
// (those without a type are skipped), makes desktopId their default application and then
// tells the desktop (NotifyAssociationsChanged). True when every extension was registered.
bool RegisterFileAssociation(
    const std::string& desktopId, TDesktopEntry entry, const std::vector<std::string>& extensions);

// True when, for every extension, the first default application of its MIME type is
// desktopId and that entry's Exec program is exactly programPath. An extension without a
// MIME type counts as not registered.
bool IsFileAssociationRegistered(
    const std::string& desktopId, const std::string& programPath, const std::vector<std::string>& extensions);

// Runs update-desktop-database on folder when it is installed, so that menus and file
// managers pick up the change; failures are ignored.
void NotifyAssociationsChanged(const std::string& folder);
