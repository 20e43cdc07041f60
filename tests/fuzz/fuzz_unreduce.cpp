// Fuzz target: methods 2-5 streams; the low two bits of byte 0 pick the factor (1..4).
#include "legacy_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    legacyfuzz::TFuzzInput f;
    if (!legacyfuzz::Split(data, size, f))
        return 0;
    TMemoryDecodeInput in(f.Stream, f.StreamSize, f.Chunk);
    legacyfuzz::TContractOutput out(f.Declared);
    legacyfuzz::CheckResult(Unreduce(in, out, f.Declared, (f.Choice & 3) + 1), out, f.Declared);
    return 0;
}
