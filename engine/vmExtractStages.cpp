/*
 * Implements the stages around a decoder. Bytes flow from TArchiveReader through
 * TExtractInput::Fill, which runs the block point, caps the block, reads across parts and decrypts
 * in place. The decoder then hands each block to TExtractOutput::Put, which checks the declared
 * size, writes to the sink, steps the CRC and reports progress. TFileSink holds up to 256 KiB
 * before writing, and bytes it still holds reach the file only through Flush, so its owner calls
 * Flush after the last Put.
 */
#include "engine/vmExtractStages.h"

#include <cstring>
#include <memory>

#include "engine/vmEngineTexts.h"
#include "engine/vmZipAES.h"
#include "engine/vmZipCrypt.h"
#include "engine/vmZipExceptions.h"
#include "platform/core/SysIo.h"

namespace {

// Decoded blocks are gathered up to this size before they go to the file: a few large
// writes cost the kernel less than many 32 KiB ones, and memory stays flat.
constexpr size_t kFileSinkGather = 256 * 1024;

} // namespace

void TExtractDecryptor::Apply(uint8_t* buf, size_t len) const
{
    // None leaves the block untouched; ZipCrypto and Aes dereference their pointer, which must be
    // set for those kinds.
    switch (Kind) {
    case None:
        break;
    case ZipCrypto:
        ZipCrypt->DecryptBuffer(buf, len);
        break;
    case Aes:
        AesDecrypt(buf, len, *AesContext);
        break;
    case Custom:
        Decrypt(buf, len);
        break;
    }
}

void TArchiveReader::ReadExact(uint8_t* buf, size_t n)
{
    size_t done = 0;
    while (true) {
        TStream* s = CurrentStream();
        // ReadUpTo gives less than asked when the current part ends. The stream is fetched again
        // each round because NextPart changes it. Example: n=100 with 60 bytes left in the part
        // reads 60, switches parts, then reads 40.
        done += static_cast<size_t>(ReadUpTo(*s, buf + done, static_cast<int64_t>(n - done)));
        if (done == n)
            return;
        if (!NextPart)
            throw EFatalUnzipError(EngineText::kPrematureEnd);
        NextPart();
    }
}

void TArchiveReader::Skip(uint64_t n)
{
    while (true) {
        TStream* s = CurrentStream();
        const int64_t pos = s->Position();
        const int64_t size = s->Size();
        // Clamped to 0 when the position already stands past the size.
        const uint64_t left = size > pos ? static_cast<uint64_t>(size - pos) : 0;
        if (n <= left || !NextPart) {
            // A single part is allowed to stand past its end here: the next read then
            // reports the premature end.
            s->Seek(static_cast<int64_t>(n), soCurrent);
            return;
        }
        // Example: skipping 500 with 200 left in this part leaves 300 to skip on the next part.
        n -= left;
        NextPart();
    }
}

size_t TExtractInput::Fill(uint8_t* buf, size_t max)
{
    // Once the entry's compressed bytes are used up Fill returns 0, which ends Unstore's loop.
    if (FRemaining == 0 || max == 0)
        return 0;
    // Called before the read, so cancel and pause act between blocks; anything it throws leaves
    // through the decoder.
    if (FReader.BlockPoint)
        FReader.BlockPoint();
    size_t n = max < ExtractBlockSize ? max : ExtractBlockSize;
    // Example: 40000 bytes remaining with max 65536 gives 32768, then 7232, then 0; Fill never
    // reads past the entry.
    if (n > FRemaining)
        n = static_cast<size_t>(FRemaining);
    FRemaining -= n;
    FReader.ReadExact(buf, n);
    // Decrypting block by block in read order keeps a stream cipher's state in step with the
    // archive.
    FDecryptor.Apply(buf, n);
    return n;
}

TFileSink::TFileSink(int fd)
    : FFd(fd)
    , FBuf(std::make_unique_for_overwrite<uint8_t[]>(kFileSinkGather))
{
}

void TFileSink::WriteOut(const uint8_t* data, size_t n)
{
    int error = 0;
    if (WriteFull(FFd, data, n, error) != n)
        throw ECantWriteUCF(EngineText::kCantWrite);
}

void TFileSink::Write(const uint8_t* data, size_t n)
{
    // Gathered bytes go out first so order is kept. A block of 256 KiB or more is then written
    // directly without copying; a smaller one starts a new gather. Example: 240 KiB held plus a 32
    // KiB block writes the 240 KiB and keeps the 32 KiB.
    if (FUsed + n > kFileSinkGather) {
        Flush();
        if (n >= kFileSinkGather) {
            WriteOut(data, n);
            return;
        }
    }
    std::memcpy(FBuf.get() + FUsed, data, n);
    FUsed += n;
}

void TFileSink::Flush()
{
    const size_t n = FUsed;
    // Cleared before writing, so after a throw the same bytes are not written again by a later
    // Flush.
    FUsed = 0;
    WriteOut(FBuf.get(), n);
}

void TMemorySink::Write(const uint8_t* data, size_t n)
{
    // Comparing against the room left cannot overflow, and the data never grows past the limit.
    // Example: limit 100, holding 90, n=20 gives 20 > 10, so it throws with nothing appended.
    if (n > FLimit - FData.size())
        throw ECantWriteUCF(EngineText::kCantWrite);
    FData.append(reinterpret_cast<const char*>(data), n);
}

void TExtractOutput::Put(const uint8_t* data, size_t n)
{
    // FWritten never exceeds FDeclared, so the subtraction cannot wrap; a block crossing the
    // declared size is refused whole before any byte is written. Progress then sees the total
    // including this block.
    if (n > FDeclared - FWritten)
        throw EBiggerThanUncompressed(EngineText::kTooLarge);
    FSink.Write(data, n);
    FCrc = UpdateCrc(FCrc, data, n);
    FWritten += n;
    if (Progress)
        Progress(FWritten, n);
}

void TExtractOutput::PutWritten(size_t n)
{
    if (n > FDeclared - FWritten)
        throw EBiggerThanUncompressed(EngineText::kTooLarge);
    // No sink write and no CRC step here: the CRC arrives through SetCrc.
    FWritten += n;
    if (Progress)
        Progress(FWritten, n);
}

TDecodeResult Unstore(TDecodeInput& in, TDecodeOutput& out)
{
    std::unique_ptr<uint8_t[]> buf(new uint8_t[ExtractBlockSize]);
    // Stored data goes out exactly as Fill returns it; Unstore always reports Done, leaving size
    // and CRC to the caller's checks.
    while (size_t n = in.Fill(buf.get(), ExtractBlockSize))
        out.Put(buf.get(), n);
    return TDecodeResult::Done;
}
