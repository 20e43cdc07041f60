// Byte streams: the abstract stream the engine reads and writes through, a stream over
// a POSIX file descriptor, a file stream that opens by name, and a memory stream.
// Errors are reported by EStreamError and its kin; Read and Write return short counts
// at end of data or when the device refuses more (the caller decides what that means).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

enum TSeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// File open modes, with the values the engine passes around.
constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;

class EStreamError : public std::runtime_error {
public:
    explicit EStreamError(const std::string& msg, int err = 0)
        : std::runtime_error(msg)
        , ErrorCode(err)
    {
    }
    int ErrorCode; // errno of the failing call, 0 when none
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};

class TStream {
public:
    virtual ~TStream() = default;
    // Returns the bytes delivered / taken; fewer than asked at end of data or on failure.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Returns the new position. Throws EStreamError on an impossible seek.
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    virtual int64_t Size();
    virtual void SetSize(int64_t newSize);

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
    // Read/write exactly count bytes or throw EReadError "Stream read error" /
    // EWriteError "Stream write error".
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source at its position (count 0: the whole source from its
    // start). Returns the bytes copied; throws like ReadBuffer/WriteBuffer.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// Reads until count bytes arrived or the stream delivers nothing more; returns the bytes
// read. For records that may be cut short, where ReadBuffer would throw.
int64_t ReadUpTo(TStream& stream, void* buffer, int64_t count);

// A stream over an open file descriptor that it does not own.
class THandleStream : public TStream {
public:
    explicit THandleStream(int fd)
        : FHandle(fd)
    {
    }
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    void SetSize(int64_t newSize) override;
    int Handle() const { return FHandle; }
    int LastError() const { return FLastError; } // errno of the last failed read or write

protected:
    int FHandle;
    int FLastError = 0;
};

// Opens a file by name with one of the fm* modes (fmCreate truncates or creates with
// mode 0666 less umask). Throws EFCreateError / EFOpenError naming the file.
class TFileStream : public THandleStream {
public:
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> data)
        : FData(std::move(data))
    {
    }
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t newSize) override;
    void Clear()
    {
        FData.clear();
        FPos = 0;
    }
    uint8_t* Memory() { return FData.data(); }
    std::vector<uint8_t>& Data() { return FData; }

private:
    std::vector<uint8_t> FData;
    int64_t FPos = 0;
};
