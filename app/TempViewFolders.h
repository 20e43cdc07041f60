// The temporary folders that viewed entries are extracted into, and their removal when the
// archive window goes.
#pragma once

#include <string>

// Makes the next free folder "TW" + four upper-case hexadecimal digits, counting from
// TW0010, inside the process's private temporary folder (PrivateTempFolder, mode 0700), and
// returns it with a trailing "/". A name already taken by anything (folder, file or link) is
// passed over; nothing is followed. Empty when no folder could be made.
std::string NextTempViewFolder();

// Deletes every path of TempPathList in order (a folder with its contents, a file by itself;
// links are removed, never followed; failures ignored), empties the list and removes the
// private temporary folder.
void DeleteTempPaths();
