// Fuzz target: method 6 streams. Byte 0: bits 1 and 2 are the general purpose flags (8 KiB
// dictionary, literal tree); bit 0 declares a compressed size above 200000 bytes so that the
// wider distance table is built.
#include "legacy_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    legacyfuzz::TFuzzInput f;
    if (!legacyfuzz::Split(data, size, f))
        return 0;
    TMemoryDecodeInput in(f.Stream, f.StreamSize, f.Chunk);
    legacyfuzz::TContractOutput out(f.Declared);
    uint64_t compressed = (f.Choice & 1) ? 200001 : f.StreamSize;
    uint16_t flags = f.Choice & 6;
    legacyfuzz::CheckResult(Explode(in, out, f.Declared, compressed, flags), out, f.Declared);
    return 0;
}
