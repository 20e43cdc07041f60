#include "engine/vmBufferStream.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int DefaultBufferSize = 8192;

// A file opened for reading through one buffered stream and nothing else: it keeps its own
// position, so the buffer's look at it before every seek costs no system call (an archive's
// entries are sought several times each), and takes its size from one fstat instead of
// three seeks.
class TReadOnlyFileStream : public TFileStream {
public:
    using TFileStream::TFileStream;
    int64_t Read(void* buffer, int64_t count) override
    {
        const int64_t n = TFileStream::Read(buffer, count);
        FPos += n;
        return n;
    }
    int64_t Seek(int64_t offset, int origin) override
    {
        if (offset == 0 && origin == soCurrent)
            return FPos;
        FPos = TFileStream::Seek(offset, origin);
        return FPos;
    }
    int64_t Size() override
    {
        struct stat st;
        if (::fstat(Handle(), &st) == 0 && S_ISREG(st.st_mode))
            return st.st_size;
        return TFileStream::Size();
    }

private:
    int64_t FPos = 0; // a file is opened at its start
};

std::unique_ptr<TFileStream> OpenFileStream(const std::string& fileName, uint16_t mode)
{
    if (mode != fmCreate && (mode & 3) == fmOpenRead)
        return std::make_unique<TReadOnlyFileStream>(fileName, mode);
    return std::make_unique<TFileStream>(fileName, mode);
}
} // namespace

TS_BufferStream::TS_BufferStream(TStream* stream, int bufferSize)
    : FStream(stream)
    , FBufSize(bufferSize > 0 ? bufferSize : DefaultBufferSize)
    , FBuffer(new uint8_t[static_cast<size_t>(FBufSize)])
{
}

TS_BufferStream::~TS_BufferStream()
{
    FinishStream();
}

void TS_BufferStream::FinishStream() noexcept
{
    if (!FStream)
        return;
    try {
        if (FState == bsWriting)
            FlushBuffer();
    } catch (...) {
        // A destructor cannot report it; callers that care call Flush() beforehand.
    }
    if (FFlushOnDestroy && FWritten) {
        if (auto* h = dynamic_cast<THandleStream*>(FStream))
            ::fsync(h->Handle());
    }
    FStream = nullptr;
}

void TS_BufferStream::ForgetBuffer()
{
    FBufPos = 0;
    FBufEnd = 0;
    FSeekFloor = 0;
    FState = bsIdle;
}

int64_t TS_BufferStream::LogicalPosition()
{
    int64_t wrapped = FStream->Seek(0, soCurrent);
    switch (FState) {
    case bsReading:
        return wrapped - (FBufEnd - FBufPos);
    case bsWriting:
        return wrapped + FBufPos;
    default:
        return wrapped;
    }
}

int64_t TS_BufferStream::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // Small reads served from the buffer stay this cheap.
    if (count <= FBufEnd - FBufPos) {
        std::memcpy(out, FBuffer.get() + FBufPos, static_cast<size_t>(count));
        FBufPos += static_cast<int>(count);
        return count;
    }
    if (FState == bsWriting && !FlushBuffer())
        throw EWriteError("Stream write error");

    int64_t done = 0;
    while (done < count) {
        int avail = FBufEnd - FBufPos;
        if (avail > 0) {
            int n = static_cast<int>(std::min<int64_t>(avail, count - done));
            std::memcpy(out + done, FBuffer.get() + FBufPos, static_cast<size_t>(n));
            FBufPos += n;
            done += n;
            continue;
        }
        int64_t rest = count - done;
        if (rest >= FBufSize && CanTransferDirectly()) {
            int64_t n = FStream->Read(out + done, rest);
            if (n > 0) {
                done += n;
                // The buffer now stands for the bytes just delivered (without holding them),
                // so PutBackByte still has room and the wrapped stream is at its end.
                FBufEnd = FBufPos = FSeekFloor = static_cast<int>(std::min<int64_t>(n, FBufSize));
                FState = bsReading;
            }
            break; // a wrapped stream reads short only at its end
        }
        if (!FillBuffer() || FBufEnd == FBufPos)
            break;
    }
    return done;
}

int64_t TS_BufferStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    if (FState == bsReading) {
        int back = FBufEnd - FBufPos;
        if (back > 0)
            FStream->Seek(-back, soCurrent);
        ForgetBuffer();
    }
    FWritten = true;
    if (count < FBufSize - FBufPos) {
        std::memcpy(FBuffer.get() + FBufPos, in, static_cast<size_t>(count));
        FBufPos += static_cast<int>(count);
        FState = bsWriting;
        return count;
    }

    int64_t done = 0;
    while (done < count) {
        int64_t rest = count - done;
        if (FBufPos == 0 && rest >= FBufSize && CanTransferDirectly())
            return done + std::max<int64_t>(0, FStream->Write(in + done, rest));
        int n = static_cast<int>(std::min<int64_t>(rest, FBufSize - FBufPos));
        std::memcpy(FBuffer.get() + FBufPos, in + done, static_cast<size_t>(n));
        FBufPos += n;
        done += n;
        FState = bsWriting;
        if (FBufPos == FBufSize) {
            int pending = FBufPos;
            if (!FlushBuffer()) {
                // Only bytes known to have reached the wrapped stream count as taken, so a
                // lost buffer never looks like a complete write.
                return done - std::min<int64_t>(done, pending);
            }
        }
    }
    return done;
}

int64_t TS_BufferStream::Seek(int64_t offset, int origin)
{
    if (origin != soBeginning && origin != soCurrent && origin != soEnd)
        throw EStreamError("Invalid seek origin (" + std::to_string(origin) + ")");
    int64_t wrapped = FStream->Seek(0, soCurrent);
    int64_t logical = wrapped;
    if (FState == bsReading)
        logical -= FBufEnd - FBufPos;
    else if (FState == bsWriting)
        logical += FBufPos;

    int64_t base = 0;
    if (origin == soCurrent) {
        base = logical;
    } else if (origin == soEnd) {
        base = FStream->Size();
        if (FState == bsWriting)
            base = std::max(base, wrapped + FBufPos);
    }
    int64_t target = 0;
    // Offsets may come straight from an archive: an overflowing sum is a bad seek.
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        throw EStreamError("Seek error");
    if (target == logical)
        return logical;

    if (FState == bsReading) {
        int64_t bufStart = wrapped - FBufEnd;
        if (target >= bufStart + FSeekFloor && target <= wrapped) {
            FBufPos = static_cast<int>(target - bufStart);
            return target;
        }
    } else if (FState == bsWriting && !FlushBuffer()) {
        throw EStreamError("Seek error");
    }
    FStream->Seek(target, soBeginning);
    ForgetBuffer();
    return target;
}

int64_t TS_BufferStream::Size()
{
    int64_t size = FStream->Size();
    if (FState == bsWriting)
        size = std::max(size, FStream->Seek(0, soCurrent) + FBufPos);
    return size;
}

void TS_BufferStream::SetSize(int64_t newSize)
{
    int64_t pos = LogicalPosition();
    if (FState == bsWriting && !FlushBuffer())
        throw EWriteError("Stream write error");
    FStream->SetSize(newSize);
    FStream->Seek(std::min(pos, newSize), soBeginning);
    ForgetBuffer();
}

bool TS_BufferStream::FillBuffer()
{
    int64_t n = FStream->Read(FBuffer.get(), FBufSize);
    if (n > 0) {
        FBufPos = 0;
        FBufEnd = static_cast<int>(n);
        FSeekFloor = 0;
        FState = bsReading;
    }
    // When nothing came the old (used up) buffer stays, so a byte read last can still be
    // put back at the end of the data.
    DoAfterFill();
    return n > 0;
}

bool TS_BufferStream::FlushBuffer()
{
    if (FState != bsWriting)
        return true;
    int pending = FBufPos;
    int64_t n = pending > 0 ? FStream->Write(FBuffer.get(), pending) : 0;
    ForgetBuffer();
    DoAfterFlush();
    return n == pending;
}

void TS_BufferStream::PutBackByte(uint8_t b)
{
    if (FState != bsReading || FBufPos == 0)
        throw EStreamError("Putback overflow");
    --FBufPos;
    FBuffer[static_cast<size_t>(FBufPos)] = b;
    FSeekFloor = std::max(FSeekFloor, FBufPos + 1);
}

bool TS_BufferStream::Flush()
{
    return FState != bsWriting || FlushBuffer();
}

void TS_BufferStream::DoAfterFill()
{
    if (OnAfterFill)
        OnAfterFill(*this);
}

void TS_BufferStream::DoAfterFlush()
{
    if (OnAfterFlush)
        OnAfterFlush(*this);
}

TLFNFileStream::TLFNFileStream(const std::string& fileName, int bufferSize, bool flushOnClose, uint16_t mode)
    : TLFNFileStream(OpenFileStream(fileName, mode), bufferSize, flushOnClose, mode)
{
}

TLFNFileStream::TLFNFileStream(
    std::unique_ptr<TFileStream> file, int bufferSize, bool flushOnClose, uint16_t mode)
    : TS_BufferStream(file.get(), bufferSize)
    , FFile(std::move(file))
{
    SetFlushOnDestroy(flushOnClose && (mode & 3) != 0);
}

TLFNFileStream::~TLFNFileStream()
{
    // The buffered bytes must reach the file before it is closed.
    FinishStream();
}
