// Fuzz target: method 1 streams (header layout in legacy_fuzz_support.h; byte 0 only picks the
// chunk size).
#include "legacy_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    legacyfuzz::TFuzzInput f;
    if (!legacyfuzz::Split(data, size, f))
        return 0;
    TMemoryDecodeInput in(f.Stream, f.StreamSize, f.Chunk);
    legacyfuzz::TContractOutput out(f.Declared);
    legacyfuzz::CheckResult(Unshrink(in, out, f.Declared), out, f.Declared);
    return 0;
}
