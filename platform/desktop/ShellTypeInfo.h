// Type names and small icons of file names, as the desktop shows them, looked up by the
// name alone (the file need not exist) and cached per extension.
#pragma once

#include <QIcon>

#include <cstddef>
#include <string>

// The type name of a file name: the comment of the MIME type that its extension gives. When
// no type claims the extension, or its comment is empty, the upper-cased extension without
// its dot followed by " File" ("x.abc" gives "ABC File"); a name without extension gives
// "File". Only the part after the last "/" counts.
std::string ShellTypeName(const std::string& fileName);

// Index of the small icon of a file name in the process-wide icon list that ShellSmallIcon
// reads; 0 (the generic file icon) when no type claims the extension. Indexes stay valid
// for the whole run. Both lookups may run on any thread.
int ShellSmallIconIndex(const std::string& fileName);

// The icon at index (an index out of range gives index 0), from the icon theme: the MIME
// type's icon, else its generic icon, else the style's file icon. GUI thread only.
QIcon ShellSmallIcon(int index);

// How many lookups reached the MIME database since the start (each new extension costs
// one; everything else is answered from the cache).
size_t ShellTypeLookupCount();
