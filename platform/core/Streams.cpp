/*
 * Implements the stream classes: the base class builds Size, the exact-count ReadBuffer and
 * WriteBuffer, and CopyFrom on the virtual Read, Write and Seek that each subclass provides.
 * THandleStream moves bytes with the looping ReadFull and WriteFull and keeps the last errno.
 * TFileStream adds opening and closing by name, and TMemoryStream keeps its bytes in a vector with
 * an offset as position.
 */
#include "platform/core/Streams.h"

#include "platform/core/SysIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int64_t TStream::Size()
{
    // The size is found by seeking to the end and then back to the saved position, so the position
    // is unchanged on return.
    int64_t pos = Seek(0, soCurrent);
    int64_t end = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return end;
}

void TStream::SetSize(int64_t)
{
    throw EStreamError("Stream does not support resizing");
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    // A zero count never calls Read, so it succeeds even at end of data.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // Count 0 means the whole source. The source is rewound first, so bytes before its old
    // position are copied too.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // The buffer holds at most 64 KiB: a 100000-byte copy moves 65536 bytes and then 34464 bytes.
    // A short chunk throws through ReadBuffer or WriteBuffer.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 65536)));
    int64_t done = 0;
    while (done < count) {
        int64_t n = std::min<int64_t>(count - done, static_cast<int64_t>(buf.size()));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        done += n;
    }
    return done;
}

int64_t ReadUpTo(TStream& stream, void* buffer, int64_t count)
{
    auto* p = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t n = stream.Read(p + done, count - done);
        // A read of nothing (end of data) or a failure ends the loop, and the bytes gathered so
        // far are returned.
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Read(void* buffer, int64_t count)
{
    int error = 0;
    const size_t done = count > 0 ? ReadFull(FHandle, buffer, static_cast<size_t>(count), error) : 0;
    // A successful call leaves the older error in place, so LastError reports the last failure,
    // not the last call.
    FLastError = error != 0 ? error : FLastError;
    return static_cast<int64_t>(done);
}

int64_t THandleStream::Write(const void* buffer, int64_t count)
{
    int error = 0;
    const size_t done = count > 0 ? WriteFull(FHandle, buffer, static_cast<size_t>(count), error) : 0;
    FLastError = error != 0 ? error : FLastError;
    return static_cast<int64_t>(done);
}

int64_t THandleStream::Seek(int64_t offset, int origin)
{
    // Any origin other than soBeginning and soCurrent seeks from the end.
    int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    if (r < 0)
        throw EStreamError("Seek error", errno);
    return r;
}

void THandleStream::SetSize(int64_t newSize)
{
    if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
        throw EStreamError(std::string("Cannot set file size: ") + std::strerror(errno), errno);
}

TFileStream::TFileStream(const std::string& fileName, uint16_t mode)
    : THandleStream(-1)
    , FFileName(fileName)
{
    // fmCreate is tested first, because its value would otherwise match the access bits below.
    if (mode == fmCreate) {
        FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0) {
            int e = errno;
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(e), e);
        }
        return;
    }
    int flags = O_CLOEXEC;
    // Only the two low bits pick the access mode, so share flags such as fmShareDenyWrite do not
    // change the open call. The value 3 opens read-only.
    switch (mode & 3) {
    case fmOpenWrite:
        flags |= O_WRONLY;
        break;
    case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    FHandle = ::open(fileName.c_str(), flags);
    if (FHandle < 0) {
        int e = errno;
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(e), e);
    }
}

TFileStream::~TFileStream()
{
    // The descriptor is owned by this class, unlike in THandleStream, and is closed here.
    if (FHandle >= 0)
        ::close(FHandle);
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // A position at or past the end yields 0 bytes.
    if (count <= 0 || FPos >= Size())
        return 0;
    int64_t n = std::min<int64_t>(count, Size() - FPos);
    std::memcpy(buffer, FData.data() + FPos, static_cast<size_t>(n));
    FPos += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // Writing past the end grows the vector, and bytes skipped by an earlier seek become zero:
    // with size 4 and position 10, writing two bytes gives size 12, with bytes 4 to 9 zero.
    if (FPos + count > Size())
        FData.resize(static_cast<size_t>(FPos + count));
    std::memcpy(FData.data() + FPos, buffer, static_cast<size_t>(count));
    FPos += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, int origin)
{
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : Size();
    int64_t target = base + offset;
    // Seeking past the end is allowed; only negative positions throw.
    if (target < 0)
        throw EStreamError("Seek error");
    FPos = target;
    return FPos;
}

void TMemoryStream::SetSize(int64_t newSize)
{
    FData.resize(static_cast<size_t>(newSize));
    // Shrinking below the position moves the position to the new end.
    if (FPos > newSize)
        FPos = newSize;
}
