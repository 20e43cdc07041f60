// The View command's work apart from the window: one entry extracted into a fresh temporary
// folder and handed to the desktop's associated program or to the text viewer.
#pragma once

#include "batch/ExtractRunner.h"

#include <string>

class TEntryWriteBack;

// Makes the next temporary view folder (recorded in TempPathList for the end of the run),
// extracts entryName of archive into it with a fresh "TempUnZipOptions" record through
// runner.ExtractEntryForView, and, when the desktop's program took the copy, lets writeBack
// (when given) watch it for saves. Returns where the entry went; when it did not come out
// the folder is gone.
TViewOutcome ViewArchiveEntry(TExtractRunner& runner, const std::string& archive,
    const std::string& entryName, bool openWithShell, bool openInViewer, TEntryWriteBack* writeBack);
