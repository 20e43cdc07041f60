// Raw deflate streams (no zlib or gzip wrapper) made with zlib: the data of deflated entries
// in hand-built archives, and the reference the engine's own deflate is compared with.
// Header-only.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twtest {

// size bytes at data as one raw deflate stream at the given zlib level (0 to 9) and strategy.
inline std::vector<uint8_t> RawDeflated(
    const void* data, size_t size, int level, int strategy = Z_DEFAULT_STRATEGY)
{
    z_stream z {};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, strategy);
    // The bound lets one call with Z_FINISH end the stream.
    std::vector<uint8_t> out(deflateBound(&z, size));
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// plain as one raw deflate stream, as bytes in a string; level 6 is zlib's default.
inline std::string Deflate(std::string_view plain, int level = 6)
{
    const std::vector<uint8_t> packed = RawDeflated(plain.data(), plain.size(), level);
    return std::string(packed.begin(), packed.end());
}

} // namespace twtest
