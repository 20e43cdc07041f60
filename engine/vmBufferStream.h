// The engine's buffered stream over any TStream, and the buffered file stream every
// archive and extracted file is read and written through.
#pragma once

#include "platform/core/Streams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Buffers reads and writes of a wrapped stream it does not own. The buffer always belongs to
// the wrapped stream's position: while reading, the wrapped stream stands at the end of the
// buffered bytes; while writing, at their start. Not thread-safe.
//
// Errors: seek failures raise EStreamError ("Seek error", "Invalid seek origin (%s)"),
// PutBackByte past the buffer start raises EStreamError "Putback overflow"; Read and Write
// return short counts like any TStream. Data still buffered at destruction is flushed and a
// failure there cannot be reported: call Flush() first where that matters.
class TS_BufferStream : public TStream {
public:
    enum TBufferState { bsIdle, bsReading, bsWriting };

    TS_BufferStream(TStream* stream, int bufferSize);
    ~TS_BufferStream() override;
    TS_BufferStream(const TS_BufferStream&) = delete;
    TS_BufferStream& operator=(const TS_BufferStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    // The logical end: the wrapped size, or further when unflushed bytes reach past it.
    int64_t Size() override;
    // Flushes, then resizes the wrapped stream; the position is kept, but not past the end.
    void SetSize(int64_t newSize) override;

    // Reads up to a buffer's worth from the wrapped stream; true when anything came.
    virtual bool FillBuffer();
    // Writes the buffered bytes to the wrapped stream; true when all were written. The
    // buffer is empty afterwards either way.
    virtual bool FlushBuffer();
    // Makes the next Read deliver b first. Throws EStreamError "Putback overflow" when the
    // buffer has no room before the current position (nothing read through the buffer yet).
    virtual void PutBackByte(uint8_t b);

    // Writes out pending bytes; false when the wrapped stream took fewer.
    bool Flush();

    TStream* Stream() const { return FStream; }
    int BufferSize() const { return FBufSize; }
    TBufferState State() const { return FState; }
    bool Written() const { return FWritten; }
    bool FlushOnDestroy() const { return FFlushOnDestroy; }
    void SetFlushOnDestroy(bool v) { FFlushOnDestroy = v; }

    // Raised after the buffer was filled from / flushed to the wrapped stream.
    std::function<void(TS_BufferStream&)> OnAfterFill;
    std::function<void(TS_BufferStream&)> OnAfterFlush;

protected:
    virtual void DoAfterFill();
    virtual void DoAfterFlush();

    // Flushes pending writes, forces them to disk when asked and lets go of the wrapped
    // stream. Never throws. A derived class that owns the wrapped stream calls this in its
    // destructor before freeing it.
    void FinishStream() noexcept;

    // Large reads and writes go straight between the caller's memory and the wrapped
    // stream when the buffer is empty. A derived class that must see every byte in the
    // buffer (to transform it in FillBuffer or FlushBuffer) turns this off.
    bool FDirectTransfers = true;

    uint8_t* BufferData() { return FBuffer.get(); }
    int BufferPos() const { return FBufPos; }
    int BufferEnd() const { return FBufEnd; }

private:
    int64_t LogicalPosition();
    void ForgetBuffer();
    bool CanTransferDirectly() const { return FDirectTransfers && !OnAfterFill && !OnAfterFlush; }

    TStream* FStream;
    int FBufSize;
    std::unique_ptr<uint8_t[]> FBuffer;
    int FBufPos = 0; // next byte to read / next free byte when writing
    int FBufEnd = 0; // end of valid data when reading
    // Buffer bytes from here to FBufEnd mirror the wrapped stream, so a seek landing among
    // them needs no refill. Bytes below it were bypassed or replaced by PutBackByte.
    int FSeekFloor = 0;
    TBufferState FState = bsIdle;
    bool FFlushOnDestroy = false;
    bool FWritten = false;
};

// A buffered stream over a file it opens by name and owns. Modes are the fm* values of
// platform/core/Streams.h; opening failures raise EFOpenError / EFCreateError.
class TLFNFileStream : public TS_BufferStream {
public:
    // flushOnClose asks for fsync at destruction; it applies only when the mode can write.
    TLFNFileStream(const std::string& fileName, int bufferSize, bool flushOnClose, uint16_t mode);
    ~TLFNFileStream() override;

    // The open descriptor, for date and attribute queries.
    int Handle() const { return FFile->Handle(); }
    const std::string& FileName() const { return FFile->FileName(); }

private:
    TLFNFileStream(std::unique_ptr<TFileStream> file, int bufferSize, bool flushOnClose, uint16_t mode);
    std::unique_ptr<TFileStream> FFile;
};
