#include "engine/vmDeflate.h"

#include "engine/vmDeflateJoin.h"
#include "engine/vmZipExceptions.h"

#include <isa-l/crc.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

namespace {

constexpr int kMinPackLevel = 1;
constexpr int kMaxPackLevel = 9;

// Per packing level 1..9. Measured on the corpus (mixed tree of text, records, random data
// and 20,000 small files; the 1 GiB file of mixed blocks): each level's libdeflate choice is
// no larger than zlib at that level on either, and at least as fast (level 6: libdeflate 4,
// 0.2 % smaller and three times as fast as zlib 6; level 9: libdeflate 10, 2 % smaller at
// zlib 9's speed). Levels 5-7 of libdeflate are larger than its level 4 on record-like
// data, so they are skipped.
constexpr int kLibdeflateLevel[kMaxPackLevel + 1] = { 0, 2, 2, 3, 3, 4, 4, 8, 8, 10 };

const char* const kError = "error";

// The piece as zlib makes it (sync flush): the fallback should a stream not join.
void ZlibPiece(int packLevel, const uint8_t* in, size_t n, std::vector<uint8_t>& out)
{
    z_stream z {};
    if (deflateInit2(&z, packLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EZCompressionError(kError);
    out.resize(deflateBound(&z, n) + 16);
    z.next_in = const_cast<uint8_t*>(in);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_SYNC_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    if (rc != Z_OK || z.avail_in != 0)
        throw EZCompressionError(kError);
}

} // namespace

int LibdeflateLevelFor(int packLevel)
{
    return kLibdeflateLevel[std::clamp(packLevel, kMinPackLevel, kMaxPackLevel)];
}

TDeflater::TDeflater(int packLevel)
    : FPackLevel(std::clamp(packLevel, kMinPackLevel, kMaxPackLevel))
    , FCompressor(libdeflate_alloc_compressor(LibdeflateLevelFor(packLevel)))
{
    if (!FCompressor)
        throw EZCompressionError(kError);
}

TDeflater::~TDeflater()
{
    libdeflate_free_compressor(FCompressor);
}

void TDeflater::Compress(const uint8_t* in, size_t n, bool last, std::vector<uint8_t>& out)
{
    out.resize(libdeflate_deflate_compress_bound(FCompressor, n));
    const size_t size = libdeflate_deflate_compress(FCompressor, in, n, out.data(), out.size());
    if (size == 0)
        throw EZCompressionError(kError);
    out.resize(size);
    if (!last && !MakeJoinable(out))
        ZlibPiece(FPackLevel, in, n, out);
}

TDeflater& ThreadDeflater(int packLevel)
{
    thread_local std::unique_ptr<TDeflater> deflater;
    if (!deflater || deflater->PackLevel() != std::clamp(packLevel, kMinPackLevel, kMaxPackLevel))
        deflater = std::make_unique<TDeflater>(packLevel);
    return *deflater;
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t n)
{
    return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), n);
}

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB)
{
    return static_cast<uint32_t>(crc32_combine64(crcA, crcB, static_cast<z_off64_t>(lengthB)));
}
