// The engine's fixed English texts: messages of its exceptions and the titles it hands to
// the window hooks. One definition each, so that a text the user or a test sees is the same
// wherever the engine raises it.
#pragma once

namespace EngineText {

// Reading and opening archives.
inline constexpr const char* kNotAZipFile = "Not a valid zip file!";
inline constexpr const char* kIncompleteZip = "Incomplete Zip File";
inline constexpr const char* kOverlappingEntries
    = "Not a valid zip file! Its entries overlap (possible zip bomb).";

// Extraction.
inline constexpr const char* kPrematureEnd = "Premature end of file reached";
inline constexpr const char* kCantWrite = "Cant write uncompressed file";
inline constexpr const char* kTooLarge = "File is larger than uncompressed size!";

// Writing archives.
inline constexpr const char* kNoRoom = "Not enough space to write archive";
inline constexpr const char* kShortRead
    = "Amount read of uncompressed file is less than originally reported file size";

// Cancelled by the user or by a hook's answer.
inline constexpr const char* kUserAborted = "User Aborted Operation";
inline constexpr const char* kZipCanceled = "User canceled Zip operation";
inline constexpr const char* kZipNameCanceled = "User canceled setting zip file name.";
inline constexpr const char* kNewDiskCanceled = "User canceled loading new disk.";
inline constexpr const char* kDestDirCanceled = "User canceled Set Desination Directory";

// Titles handed to the window hooks.
inline constexpr const char* kOpenDialogTitle = "Open a Zip File";
inline constexpr const char* kOpenDialogFilter
    = "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files (*.*)|*.*";

} // namespace EngineText
