// What the archive window has open: the archive shown, its comment and the list counts, shared
// by the window and the commands that act on that archive; and the temporary paths of viewed entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TCurStatusRec {
    std::string ArchiveName; // full path; empty when no archive is open
    std::string Comment; // as read at the last load
    int32_t SelectedCount = 0;
    int32_t FileCount = 0;
    // Archives hold entries of 2 GiB and more; a 32-bit sum would wrap.
    int64_t TotalSize = 0;
};

extern TCurStatusRec CurStatus;

// Temporary files and folders made for viewed entries; the main window creates the list and
// deletes what it names when it is destroyed. Null while no main window exists.
extern std::unique_ptr<std::vector<std::string>> TempPathList;
