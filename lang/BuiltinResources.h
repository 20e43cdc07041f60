// The language files and window property lists compiled into the program (generated from
// resources/Languages and resources/lang-lists at build time).
#pragma once

#include <cstddef>

struct TBuiltinBlob {
    const char* Name; // "english", "gb2312", "big5"; or the window name of a property list
    const unsigned char* Data;
    size_t Size;
};

// Both tables end with an entry whose Name is null.
const TBuiltinBlob* BuiltinLanguageBlobs();
const TBuiltinBlob* BuiltinPropertyListBlobs();
