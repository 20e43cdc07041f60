// Raw deflate streams (no zlib or gzip wrapper) made and checked with zlib, for tests that
// compare the engine's own deflate and inflate paths against the reference library.
#pragma once

#include "common/RawDeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using twtest::RawDeflated;

// The data of one complete raw deflate stream expected to hold `expected` bytes; fails the
// test when the stream does not end or has bytes after its end.
inline std::vector<uint8_t> RawInflated(const std::vector<uint8_t>& stream, size_t expected)
{
    std::vector<uint8_t> out(expected + 1);
    z_stream z {};
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = const_cast<uint8_t*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}
