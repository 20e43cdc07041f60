// Measures the three deflate libraries on the benchmark corpus (bench/compare.sh makes it):
// zlib, libdeflate and ISA-L, for deflate at each level, for deflate split into chunks (each
// chunk primed with the previous 32 KiB where the library allows it), and for inflate with
// the CRC-32 of the output. Prints one Markdown table per question, CPU time of one thread.
//
// Usage: bench_deflate CORPUS-TREE [MiB-of-the-big-file]
//   CORPUS-TREE  the "tree" folder of bench/compare.sh's corpus
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;
// Deflate's window size: the most a dictionary can prime a chunk with, and the output step of the
// streaming inflaters in InflateTable.
constexpr size_t kWindow = 32768;

// Uses the calling thread's CPU time, so every figure measures one thread's work and not time
// spent waiting.
double CpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TBytes ReadFile(const std::string& path, size_t limit = SIZE_MAX)
{
    std::ifstream f(path, std::ios::binary);
    TBytes data;
    // The buffer holds min(limit, file size) bytes, taken from the file system before the read;
    // main passes a limit only for the big file.
    data.resize(std::min<size_t>(limit, std::filesystem::file_size(path)));
    f.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return data;
}

// One compressed piece: raw deflate bytes of one buffer (no final block when last is false).
using TCompressor = std::function<size_t(
    const uint8_t* dict, size_t dictLen, const uint8_t* in, size_t n, bool last, TBytes& out)>;

// Produces raw deflate, because negative window bits mean no zlib header or trailer. A dictionary
// is set before any input, so the first matches can reach back into the previous chunk's bytes.
size_t ZlibCompress(
    int level, const uint8_t* dict, size_t dictLen, const uint8_t* in, size_t n, bool last, TBytes& out)
{
    z_stream z {};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (dictLen > 0)
        deflateSetDictionary(&z, dict, static_cast<uInt>(dictLen));
    out.resize(deflateBound(&z, n) + 16);
    z.next_in = const_cast<uint8_t*>(in);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // Without last, Z_SYNC_FLUSH ends the output on a byte boundary with no final block, so the
    // next chunk's stream can follow it directly; with last, Z_FINISH writes the final block.
    deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // The bytes written are the buffer size minus what deflate left unused.
    const size_t size = out.size() - z.avail_out;
    deflateEnd(&z);
    return size;
}

// The dictionary and last are ignored, so every call yields a complete stream of its own; this is
// why its codecs are marked unprimed. One compressor per level 1..12 is allocated on first use and
// kept for later calls, so only the first timing of a level includes the allocation.
size_t LibdeflateCompress(int level, const uint8_t*, size_t, const uint8_t* in, size_t n, bool, TBytes& out)
{
    static libdeflate_compressor* c[13] = {};
    if (!c[level])
        c[level] = libdeflate_alloc_compressor(level);
    out.resize(libdeflate_deflate_compress_bound(c[level], n));
    return libdeflate_deflate_compress(c[level], in, n, out.data(), out.size());
}

size_t IsalCompress(
    int level, const uint8_t* dict, size_t dictLen, const uint8_t* in, size_t n, bool last, TBytes& out)
{
    static const size_t bufSizes[4]
        = { 0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT };
    // One level buffer, sized for level 3, serves every level; bufSizes tells the library how much
    // of it the chosen level uses.
    static std::vector<uint8_t> levelBuf(ISAL_DEF_LVL3_DEFAULT);
    isal_zstream s;
    isal_deflate_init(&s);
    s.level = static_cast<uint32_t>(level);
    s.level_buf = levelBuf.data();
    s.level_buf_size = static_cast<uint32_t>(bufSizes[level]);
    if (dictLen > 0)
        isal_deflate_set_dict(&s, const_cast<uint8_t*>(dict), static_cast<uint32_t>(dictLen));
    // The output room is the input plus an eighth plus 1024 bytes.
    out.resize(n + n / 8 + 1024);
    s.next_in = const_cast<uint8_t*>(in);
    s.avail_in = static_cast<uint32_t>(n);
    s.next_out = out.data();
    s.avail_out = static_cast<uint32_t>(out.size());
    // A last chunk sets end_of_stream so the final block is written; every other chunk
    // sync-flushes to a byte boundary without one.
    s.end_of_stream = last ? 1 : 0;
    s.flush = last ? NO_FLUSH : SYNC_FLUSH;
    isal_deflate(&s);
    // total_out counts everything this freshly initialised stream wrote in its single call.
    return s.total_out;
}

struct TCodec {
    std::string name;
    TCompressor compress;
    bool dictionary; // primes chunks with the previous 32 KiB
};

// Builds 24 codecs in a fixed order: zlib 1..9, libdeflate 1..12, then ISA-L 1..3. main relies on
// this order, which puts zlib 6 at index 5. Each lambda captures its own level.
std::vector<TCodec> Codecs()
{
    std::vector<TCodec> all;
    for (int l = 1; l <= 9; ++l)
        all.push_back({ "zlib " + std::to_string(l),
            [l](auto d, auto dl, auto in, auto n, bool last, TBytes& out) {
                return ZlibCompress(l, d, dl, in, n, last, out);
            },
            true });
    for (int l = 1; l <= 12; ++l)
        all.push_back({ "libdeflate " + std::to_string(l),
            [l](auto d, auto dl, auto in, auto n, bool last, TBytes& out) {
                return LibdeflateCompress(l, d, dl, in, n, last, out);
            },
            false });
    for (int l : { 1, 2, 3 })
        all.push_back({ "ISA-L " + std::to_string(l),
            [l](auto d, auto dl, auto in, auto n, bool last, TBytes& out) {
                return IsalCompress(l, d, dl, in, n, last, out);
            },
            true });
    return all;
}

struct TSample {
    std::string name;
    std::vector<TBytes> pieces; // one stream each (small files), or one buffer
};

// Size and CPU seconds of compressing every piece, each split into chunk-byte chunks
// (0: one stream per piece).
std::pair<size_t, double> Compress(const TCodec& c, const TSample& s, size_t chunk)
{
    TBytes out;
    size_t total = 0;
    const double t0 = CpuSeconds();
    for (const TBytes& p : s.pieces) {
        // A chunk of 0 makes the whole piece one step; the max with 1 keeps the step nonzero for
        // an empty piece.
        const size_t step = chunk ? chunk : std::max<size_t>(p.size(), 1);
        // The off == 0 term gives an empty piece exactly one call, with n = 0 and last set, so it
        // still yields a stream.
        for (size_t off = 0; off < p.size() || off == 0; off += step) {
            const size_t n = std::min(step, p.size() - off);
            // Example: a 300 KiB piece in 128 KiB chunks gives offsets 0, 128 and 256 KiB and
            // lengths of 128, 128 and 44 KiB. Primed codecs get dictionaries of 0, 32 and 32 KiB,
            // and last is true only for the third chunk.
            const size_t dictLen = c.dictionary ? std::min(off, kWindow) : 0;
            total
                += c.compress(p.data() + off - dictLen, dictLen, p.data() + off, n, off + n >= p.size(), out);
            if (p.empty())
                break;
        }
    }
    return { total, CpuSeconds() - t0 };
}

// Counts a sample's input bytes, the numerator of every MB/s figure.
size_t Bytes(const TSample& s)
{
    size_t n = 0;
    for (const TBytes& p : s.pieces)
        n += p.size();
    return n;
}

// Inflate with the CRC of the output, each library its own way, on the zlib level-6 streams.
void InflateTable(const std::vector<TSample>& samples)
{
    std::printf("\n### Inflate with CRC-32 (zlib level-6 streams), MB/s of output, one thread\n\n");
    std::printf(
        "| sample | zlib 32 KiB steps + crc32 | libdeflate whole + crc32 | ISA-L 32 KiB steps + crc32 |\n");
    std::printf("|---|---:|---:|---:|\n");
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (const TSample& s : samples) {
        std::vector<TBytes> streams;
        for (const TBytes& p : s.pieces) {
            TBytes out;
            // Each piece becomes one zlib level-6 raw stream, made before any timing starts; out
            // is then cut to the bytes written.
            out.resize(ZlibCompress(6, nullptr, 0, p.data(), p.size(), true, out));
            streams.push_back(std::move(out));
        }
        // Throughput is in MB of decompressed output, which equals the sample's original bytes.
        const double mb = static_cast<double>(Bytes(s)) / 1e6;
        // sink folds every CRC together so the work is used; the comparison at the end of the loop
        // only prints a blank line if sink happens to match.
        uint32_t sink = 0;
        TBytes buf(kWindow);
        // zlib, streaming
        double t0 = CpuSeconds();
        for (const TBytes& st : streams) {
            z_stream z {};
            inflateInit2(&z, -MAX_WBITS);
            z.next_in = const_cast<uint8_t*>(st.data());
            z.avail_in = static_cast<uInt>(st.size());
            uLong crc = crc32(0, nullptr, 0);
            int rc;
            // Inflates 32 KiB at a time and takes the CRC of each step's output, until inflate
            // returns anything but Z_OK, such as Z_STREAM_END at the stream's end.
            do {
                z.next_out = buf.data();
                z.avail_out = kWindow;
                rc = inflate(&z, Z_NO_FLUSH);
                crc = crc32_z(crc, buf.data(), kWindow - z.avail_out);
            } while (rc == Z_OK);
            sink ^= static_cast<uint32_t>(crc);
            inflateEnd(&z);
        }
        const double zt = CpuSeconds() - t0;
        // libdeflate, whole buffer
        t0 = CpuSeconds();
        for (size_t k = 0; k < streams.size(); ++k) {
            // libdeflate decompresses in a single call into a buffer sized from the known original
            // length.
            TBytes out(s.pieces[k].size());
            size_t got = 0;
            libdeflate_deflate_decompress(
                d, streams[k].data(), streams[k].size(), out.data(), out.size(), &got);
            sink ^= libdeflate_crc32(0, out.data(), got);
        }
        const double lt = CpuSeconds() - t0;
        // ISA-L, streaming
        t0 = CpuSeconds();
        for (const TBytes& st : streams) {
            inflate_state is;
            isal_inflate_init(&is);
            is.next_in = const_cast<uint8_t*>(st.data());
            is.avail_in = static_cast<uint32_t>(st.size());
            uint32_t crc = 0;
            // Uses the same 32 KiB steps; the loop stops on any status but ISAL_DECOMP_OK, or once
            // the final block is finished.
            for (;;) {
                is.next_out = buf.data();
                is.avail_out = kWindow;
                const int rc = isal_inflate(&is);
                crc = crc32_gzip_refl(crc, buf.data(), kWindow - is.avail_out);
                if (rc != ISAL_DECOMP_OK || is.block_state == ISAL_BLOCK_FINISH)
                    break;
            }
            sink ^= crc;
        }
        const double it = CpuSeconds() - t0;
        std::printf("| %s | %.0f | %.0f | %.0f |\n", s.name.c_str(), mb / zt, mb / lt, mb / it);
        if (sink == 0x12345678)
            std::printf("\n");
    }
    libdeflate_free_decompressor(d);
}

void CrcTable(const TSample& s)
{
    std::printf("\n### CRC-32 alone, MB/s\n\n| engine table (zlib crc32_z) | libdeflate_crc32 | ISA-L "
                "crc32_gzip_refl |\n|---:|---:|---:|\n");
    // Runs each CRC function once over the first piece of the given sample, which is prose in
    // main.
    const TBytes& p = s.pieces.front();
    const double mb = static_cast<double>(p.size()) / 1e6;
    uint32_t sink = 0;
    double t0 = CpuSeconds();
    sink ^= static_cast<uint32_t>(crc32_z(0, p.data(), p.size()));
    const double a = CpuSeconds() - t0;
    t0 = CpuSeconds();
    sink ^= libdeflate_crc32(0, p.data(), p.size());
    const double b = CpuSeconds() - t0;
    t0 = CpuSeconds();
    sink ^= crc32_gzip_refl(0, p.data(), p.size());
    const double c = CpuSeconds() - t0;
    std::printf("| %.0f | %.0f | %.0f |\n", mb / a, mb / b, mb / c);
    if (sink == 1)
        std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_deflate CORPUS-TREE [MiB-of-the-big-file]\n");
        return 2;
    }
    const std::string tree = argv[1];
    // Sets how many MiB of the big file to read: 128 unless given, shifted into bytes when the
    // sample is loaded.
    const size_t bigMiB = argc > 2 ? std::stoul(argv[2]) : 128;

    std::vector<TSample> samples;
    samples.push_back({ "prose", { ReadFile(tree + "/text/prose.txt") } });
    samples.push_back({ "records", { ReadFile(tree + "/bin/records.bin") } });
    samples.push_back({ "random", { ReadFile(tree + "/bin/random.bin") } });
    samples.push_back({ "big (mixed 1 MiB blocks)", { ReadFile(tree + "/big/big.bin", bigMiB << 20) } });
    TSample small { "small files", {} };
    // Reads every regular file under small as its own piece, so each one becomes its own stream.
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree + "/small"))
        if (e.is_regular_file())
            small.pieces.push_back(ReadFile(e.path().string()));
    samples.push_back(std::move(small));

    const std::vector<TCodec> codecs = Codecs();
    // Matches the order built by Codecs.
    const size_t zlib6Index = 5;
    std::printf("### Deflate, one stream per file: size relative to zlib 6, MB/s of input, one thread\n\n");
    std::printf("| codec |");
    for (const TSample& s : samples)
        std::printf(" %s size | MB/s |", s.name.c_str());
    std::printf(" mixed tree bytes | MB/s |\n|---|");
    // The <= adds the extra pair of columns for the mixed tree.
    for (size_t i = 0; i <= samples.size(); ++i)
        std::printf("---:|---:|");
    std::printf("\n");
    std::vector<size_t> zlib6(samples.size());
    // The zlib 6 size of each sample is the denominator of that column's ratios.
    for (size_t i = 0; i < samples.size(); ++i)
        zlib6[i] = Compress(codecs[zlib6Index], samples[i], 0).first;
    for (const TCodec& c : codecs) {
        std::printf("| %s |", c.name.c_str());
        size_t mixedSize = 0;
        size_t mixedBytes = 0;
        double mixedSecs = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const auto [size, secs] = Compress(c, samples[i], 0);
            std::printf(" %.4f | %.0f |", static_cast<double>(size) / static_cast<double>(zlib6[i]),
                static_cast<double>(Bytes(samples[i])) / 1e6 / secs);
            // A prefix test: samples whose names start with "big" stay out of the mixed totals.
            if (samples[i].name.rfind("big", 0) != 0) {
                mixedSize += size;
                mixedBytes += Bytes(samples[i]);
                mixedSecs += secs;
            }
        }
        std::printf(" %zu | %.0f |\n", mixedSize, static_cast<double>(mixedBytes) / 1e6 / mixedSecs);
        // Flushing each row shows progress during a long run.
        std::fflush(stdout);
    }

    std::printf("\n### Deflate in chunks: size relative to one stream of the same codec\n\n");
    const std::vector<size_t> chunks = { 128u << 10, 256u << 10, 512u << 10, 1u << 20, 4u << 20 };
    std::printf("| codec | sample | one stream MB/s |");
    for (size_t ch : chunks)
        std::printf(" %zu KiB |", ch >> 10);
    std::printf("\n|---|---|---:|");
    for (size_t i = 0; i < chunks.size(); ++i)
        std::printf("---:|");
    std::printf("\n");
    for (const TCodec& c : codecs) {
        // The chunk table covers only zlib 6, every libdeflate level and ISA-L 1.
        if (c.name != "zlib 6" && c.name.rfind("libdeflate", 0) != 0 && c.name != "ISA-L 1")
            continue;
        // Uses samples 0 and 3, prose and the big file.
        for (size_t i : { size_t { 0 }, size_t { 3 } }) {
            const TSample& s = samples[i];
            // The same codec's one-stream size is the denominator for each chunked size.
            const auto [whole, secs] = Compress(c, s, 0);
            std::printf("| %s%s | %s | %.0f |", c.name.c_str(), c.dictionary ? " (primed)" : " (unprimed)",
                s.name.c_str(), static_cast<double>(Bytes(s)) / 1e6 / secs);
            for (size_t ch : chunks)
                std::printf(
                    " %.4f |", static_cast<double>(Compress(c, s, ch).first) / static_cast<double>(whole));
            std::printf("\n");
            std::fflush(stdout);
        }
    }

    InflateTable(samples);
    CrcTable(samples[0]);
    return 0;
}
