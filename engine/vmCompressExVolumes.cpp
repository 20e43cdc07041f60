/*
 * Sends archive bytes either to one output stream or across numbered volume files, each limited by
 * a callback. The constructor opens part one and writes the spanning signature. WriteData,
 * WriteSpanning and EnsureRoom move on to a new part when the current one is full. Each part is
 * written, buffered, to a temporary file that is registered for removal on interrupt, and Commit
 * renames every part into place. A sink destroyed before Commit deletes its temporary parts
 * instead.
 */
#include "engine/vmCompressExVolumes.h"

#include "platform/core/PendingFile.h"

#include "engine/vmBufferStream.h"
#include "engine/vmByteOrder.h"
#include "engine/vmCompressExRules.h"
#include "engine/vmEngineTexts.h"
#include "engine/vmZipDefines.h"
#include "engine/vmZipExceptions.h"
#include "platform/core/PathNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {
constexpr size_t kCopyBlock = 1 << 20;
constexpr int kVolumeBuffer = 64 * 1024;

// Copies n bytes in blocks of at most 1 MiB and passes each block's size to afterBlock, so 2.5 MiB
// runs as 1, 1 and 0.5 MiB. A short read throws a read error, and a short write is taken as a full
// disk.
void CopyBlocks(TStream& source, TStream& target, uint64_t n, const std::function<void(uint64_t)>& afterBlock)
{
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(n, kCopyBlock)));
    while (n > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(n, buf.size()));
        const int64_t got = source.Read(buf.data(), static_cast<int64_t>(want));
        if (got != static_cast<int64_t>(want))
            throw EReadError("Stream read error");
        if (target.Write(buf.data(), got) != got)
            throw ENotEnoughRoom(EngineText::kNoRoom);
        n -= want;
        if (afterBlock)
            afterBlock(want);
    }
}

void WriteAll(TStream& target, const uint8_t* p, uint64_t n)
{
    if (n != 0 && target.Write(p, static_cast<int64_t>(n)) != static_cast<int64_t>(n))
        throw ENotEnoughRoom(EngineText::kNoRoom);
}
} // namespace

void TSingleFileSink::WriteSpanning(
    TStream& source, uint64_t n, const std::function<void(uint64_t)>& afterBlock)
{
    CopyBlocks(source, FOut.Stream(), n, afterBlock);
}

void TSingleFileSink::WriteData(const uint8_t* p, uint64_t n)
{
    WriteAll(FOut.Stream(), p, n);
}

TVolumeSink::TVolumeSink(TCallbacks callbacks)
    : FCb(std::move(callbacks))
{
    OpenVolume();
    // A multi-part archive announces itself in its first four bytes.
    uint8_t b[4];
    PutLe32(b, ZipSpanSignature);
    if (FStream->Write(b, 4) != 4)
        throw ENotEnoughRoom(EngineText::kNoRoom);
}

TVolumeSink::~TVolumeSink()
{
    if (FCommitted)
        return;
    // The buffer stream holds a raw pointer to the handle stream, so it is destroyed first, and
    // the descriptor is closed last.
    FStream.reset();
    FFile.reset();
    if (FFd >= 0)
        ::close(FFd);
    for (const std::string& t : FTemp)
        ::unlink(t.c_str());
    for (int handle : FCleanup)
        UnregisterInterruptCleanup(handle);
}

void TVolumeSink::OpenVolume()
{
    // Parts are numbered from 1. FFinal, FTemp and FCleanup grow together here, so index i
    // describes part i+1.
    const uint32_t n = static_cast<uint32_t>(FFinal.size()) + 1;
    const std::string name = FCb.VolumeName(n, n == 1, false);
    // A second volume under an earlier one's name would replace it on a disk that cannot be
    // swapped: refuse it rather than report an archive that lost a part.
    const std::string key = NormalizePath(name);
    for (size_t i = 0; i < FFinal.size(); ++i)
        if (NormalizePath(FFinal[i]) == key)
            throw EFCreateError("Cannot create file \"" + name + "\". It holds part " + std::to_string(i + 1)
                    + " of this archive",
                EEXIST);
    if (FCb.PrepareVolume)
        FCb.PrepareVolume(n);
    FCapacity = FCb.VolumeRoom(n, name);
    std::string temp;
    // The temporary file sits in the target's folder ("./" for a bare name), which keeps the
    // rename in Commit within one file system.
    FFd = CreateTempFileIn(PathFolderPart(name, "./"), temp);
    if (FFd < 0)
        throw EFCreateError("Cannot create file \"" + name + "\". " + std::strerror(errno), errno);
    FTemp.push_back(temp);
    FCleanup.push_back(RegisterInterruptCleanup(AT_FDCWD, temp));
    FFinal.push_back(name);
    FFile = std::make_unique<THandleStream>(FFd);
    FStream = std::make_unique<TS_BufferStream>(FFile.get(), kVolumeBuffer);
    FDisk = n - 1;
    FOpen = true;
}

void TVolumeSink::CloseVolume()
{
    // The cast holds because OpenVolume only installs a TS_BufferStream. Flushing and syncing
    // complete a part on disk before the next part is asked for.
    auto* buffered = static_cast<TS_BufferStream*>(FStream.get());
    if (!buffered->Flush() || ::fsync(FFd) != 0)
        throw ENotEnoughRoom(EngineText::kNoRoom);
    FStream.reset();
    FFile.reset();
    const int rc = ::close(FFd);
    // FFd is cleared before the close result is checked, so the destructor cannot close it a
    // second time.
    FFd = -1;
    FOpen = false;
    if (rc != 0)
        throw ENotEnoughRoom(EngineText::kNoRoom);
}

uint64_t TVolumeSink::Room()
{
    const uint64_t pos = static_cast<uint64_t>(FStream->Position());
    return pos >= FCapacity ? 0 : FCapacity - pos;
}

// Example: capacity 100 at position 90, asked for 20 bytes, moves to a new part. A fresh part
// takes the bytes even if they exceed its capacity, so a record larger than a volume cannot loop
// forever.
void TVolumeSink::EnsureRoom(uint64_t n)
{
    // A volume that already holds data gives way; an empty one must take the bytes anyway.
    if (Room() >= n || FStream->Position() == 0)
        return;
    CloseVolume();
    OpenVolume();
}

uint64_t TVolumeSink::RoomOrNextVolume()
{
    uint64_t room = Room();
    if (room == 0) {
        CloseVolume();
        OpenVolume();
        room = Room();
        // A fresh part with no room would make the write loops spin, so it counts as a full disk.
        if (room == 0)
            throw ENotEnoughRoom(EngineText::kNoRoom);
    }
    return room;
}

void TVolumeSink::WriteSpanning(TStream& source, uint64_t n, const std::function<void(uint64_t)>& afterBlock)
{
    while (n > 0) {
        // Example: 25 bytes with 10 left go 10 here and 15 into the next part.
        const uint64_t part = std::min(RoomOrNextVolume(), n);
        CopyBlocks(source, *FStream, part, afterBlock);
        n -= part;
    }
}

void TVolumeSink::WriteData(const uint8_t* p, uint64_t n)
{
    while (n > 0) {
        const uint64_t part = std::min(RoomOrNextVolume(), n);
        WriteAll(*FStream, p, part);
        p += part;
        n -= part;
    }
}

void TVolumeSink::Commit()
{
    if (FOpen) {
        // One volume only: the marker says the set ended on its first part.
        if (FFinal.size() == 1) {
            // The start signature is overwritten with the one-disk marker, and the position is
            // restored so that the flush in CloseVolume writes at the end.
            const int64_t end = FStream->Position();
            uint8_t b[4];
            PutLe32(b, ZipSpanOneDiskSignature);
            FStream->Seek(0, soBeginning);
            if (FStream->Write(b, 4) != 4)
                throw ENotEnoughRoom(EngineText::kNoRoom);
            FStream->Seek(end, soBeginning);
        }
        CloseVolume();
    }
    // Only the last part's name is asked for again, with the third argument true.
    FFinal.back() = FCb.VolumeName(static_cast<uint32_t>(FFinal.size()), FFinal.size() == 1, true);
    // umask can only be read by setting it, so it is set and at once restored; the parts then get
    // the mode that a plain create would give.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    for (size_t i = 0; i < FTemp.size(); ++i) {
        ::chmod(FTemp[i].c_str(), 0666 & ~mask);
        if (::rename(FTemp[i].c_str(), FFinal[i].c_str()) != 0)
            throw EFCreateError("Cannot write archive \"" + FFinal[i] + "\": " + std::strerror(errno), errno);
        // Emptying a renamed entry means that, if a later rename throws, the destructor's unlink
        // leaves parts already in place alone.
        FTemp[i].clear();
    }
    FTemp.clear();
    for (int handle : FCleanup)
        UnregisterInterruptCleanup(handle);
    FCleanup.clear();
    FCommitted = true;
}
