// The two ends of an entry's extraction: the input stage that reads the entry's compressed
// bytes from the archive (across parts, with cancel checks and decryption) and the output
// stage that takes decoded blocks (size limit, CRC-32, progress, writing). Unstore and
// inflate run over them; the legacy decoders plug in through the same TDecodeInput and
// TDecodeOutput.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/vmDecodeStages.h"
#include "platform/core/Streams.h"

class TZipCrypt;
class AesEntryContext;

// Blocks in which compressed data is read and decoded data is handed on.
constexpr size_t ExtractBlockSize = 0x8000;

// How the compressed bytes of an entry are turned back into plain bytes as they are read.
struct TExtractDecryptor {
    enum TKind { None, ZipCrypto, Aes, Custom };
    TKind Kind = None;
    TZipCrypt* ZipCrypt = nullptr;
    AesEntryContext* AesContext = nullptr;
    // Used for Custom: decrypts a block in place (a caller's own cipher).
    std::function<void(uint8_t* buf, size_t len)> Decrypt;

    void Apply(uint8_t* buf, size_t len) const;
};

// Reads from the archive stream. CurrentStream gives the stream now open (it changes when
// a part is switched); NextPart, when set, closes the current part, opens the next one and
// returns it (it throws when the user gives none). BlockPoint is called before every block
// (message pumping, cancel and pause); it may throw.
struct TArchiveReader {
    std::function<TStream*()> CurrentStream;
    std::function<TStream*()> NextPart;
    std::function<void()> BlockPoint;

    // Reads exactly n bytes, continuing on the next part of a multi-part archive. A single
    // part that ends first raises EFatalUnzipError "Premature end of file reached".
    void ReadExact(uint8_t* buf, size_t n);
    // Moves forward by n bytes, continuing on the next parts when one ends first.
    void Skip(uint64_t n);
};

// The input stage: hands out the entry's remaining compressed bytes, at most
// ExtractBlockSize at a time, decrypted.
class TExtractInput : public TDecodeInput {
public:
    TExtractInput(TArchiveReader& reader, uint64_t remaining, const TExtractDecryptor& decryptor)
        : FReader(reader)
        , FRemaining(remaining)
        , FDecryptor(decryptor)
    {
    }
    size_t Fill(uint8_t* buf, size_t max) override;
    uint64_t Remaining() const { return FRemaining; }

private:
    TArchiveReader& FReader;
    uint64_t FRemaining;
    const TExtractDecryptor& FDecryptor;
};

// Where decoded bytes go: a file descriptor, a memory block, or nowhere (testing).
class TExtractSink {
public:
    virtual ~TExtractSink() = default;
    // Takes all n bytes or throws ECantWriteUCF "Cant write uncompressed file".
    virtual void Write(const uint8_t* data, size_t n) = 0;
};

// Writes to a file descriptor it does not own, gathering blocks so that the file system
// sees large writes.
class TFileSink : public TExtractSink {
public:
    explicit TFileSink(int fd);
    TFileSink(const TFileSink&) = delete;
    TFileSink& operator=(const TFileSink&) = delete;
    void Write(const uint8_t* data, size_t n) override;
    // Writes out what is gathered; throws like Write.
    void Flush();

private:
    void WriteOut(const uint8_t* data, size_t n);
    int FFd;
    std::unique_ptr<uint8_t[]> FBuf;
    size_t FUsed = 0;
};

// Keeps what it is given, up to a limit (beyond it: ECantWriteUCF).
class TMemorySink : public TExtractSink {
public:
    explicit TMemorySink(size_t limit)
        : FLimit(limit)
    {
    }
    void Write(const uint8_t* data, size_t n) override;
    const std::string& Data() const { return FData; }

private:
    size_t FLimit;
    std::string FData;
};

class TNullSink : public TExtractSink {
public:
    void Write(const uint8_t*, size_t) override { }
};

// The output stage: refuses bytes past the declared size (EBiggerThanUncompressed "File is
// larger than uncompressed size!"), writes, steps the CRC, and reports the bytes of each
// block through Progress.
class TExtractOutput : public TDecodeOutput {
public:
    TExtractOutput(TExtractSink& sink, uint64_t declaredSize)
        : FSink(sink)
        , FDeclared(declaredSize)
    {
    }
    void Put(const uint8_t* data, size_t n) override;
    // A block already written elsewhere (by a worker, into the file this output stands
    // for): refused past the declared size and reported like Put, but neither written nor
    // added to the CRC, which SetCrc then gives.
    void PutWritten(size_t n);
    void SetCrc(uint32_t crc) { FCrc = ~crc; }

    // The finished CRC-32 of everything put so far.
    uint32_t Crc() const { return ~FCrc; }
    uint64_t Written() const { return FWritten; }
    uint64_t DeclaredSize() const { return FDeclared; }

    std::function<void(uint64_t written, size_t blockBytes)> Progress;

private:
    TExtractSink& FSink;
    uint64_t FDeclared;
    uint64_t FWritten = 0;
    uint32_t FCrc = 0xFFFFFFFFu;
};

enum class TDecodeResult {
    Done, // the method's data ended normally
    DataError, // the data was damaged or ended early: the CRC check decides
};

// Method 0: passes the input through.
TDecodeResult Unstore(TDecodeInput& in, TDecodeOutput& out);
