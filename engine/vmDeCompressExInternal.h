// The reader's internals for the engine's own units and their tests: switching parts,
// reading a directory through a given stream and routing engine messages. Nothing outside
// engine/ includes this header.
#pragma once

#include "engine/vmDeCompressEx.h"

#include <string>

struct TDeCompressExInternal {
    static TStream* OpenDisk(TvmDeCompressEx& z, int n) { return z.OpenDisk(n); }
    static void AskForDisk(TvmDeCompressEx& z, int n, std::string& name) { z.AskForDisk(n, name); }
    static void ReadDirectoryFrom(TvmDeCompressEx& z, TStream* stream) { z.ReadDirectoryFrom(stream); }
    static int ShowEngineMessage(
        TvmDeCompressEx& z, int id, const std::string& text, unsigned flags, const std::string& caption)
    {
        return z.ShowEngineMessage(id, text, flags, caption);
    }
};
