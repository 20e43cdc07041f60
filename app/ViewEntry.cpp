#include "app/ViewEntry.h"

#include "app/CurStatus.h"
#include "app/EntryWriteBack.h"
#include "app/TempViewFolders.h"
#include "batch/UDecompressOption.h"
#include "lang/SettingsLocation.h"
#include "lang/widgets/MessageBoxes.h"
#include "platform/core/PathNames.h"
#include "platform/core/TempFiles.h"

TViewOutcome ViewArchiveEntry(TExtractRunner& runner, const std::string& archive,
    const std::string& entryName, bool openWithShell, bool openInViewer, TEntryWriteBack* writeBack)
{
    const std::string folder = NextTempViewFolder();
    if (folder.empty()) {
        ShowError("Cannot create a temporary folder in " + PrivateTempFolder());
        return voNotExtracted;
    }
    if (TempPathList)
        TempPathList->push_back(folder);
    TDecompressSettings settings(SettingsFile(), "TempUnZipOptions");
    settings.SetFirstItem(entryName);
    settings.SetTargetPath(folder);
    const TViewOutcome outcome
        = runner.ExtractEntryForView(&settings, archive, openInViewer, openWithShell, folder, entryName);
    if (outcome == voNotExtracted) {
        // Whatever a failed extraction left there goes too.
        DeleteFolderTree(folder);
    } else if (outcome == voShell && writeBack) {
        TViewedEntry viewed;
        viewed.Archive = archive;
        viewed.EntryName = entryName;
        viewed.File = folder + PathLastPart(entryName);
        viewed.Password = runner.LastPassword();
        writeBack->Track(viewed);
    }
    return outcome;
}
