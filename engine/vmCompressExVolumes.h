// Where the writer's bytes go: one archive file (replaced when complete), or a set of
// volumes (numbered part files, or spanned disks named through events) that headers never
// straddle and entry data flows across.
#pragma once

#include "engine/vmCompressExOutput.h"
#include "platform/core/Streams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TArchiveSink {
public:
    virtual ~TArchiveSink() = default;
    // The stream of the current volume; its position is the offset within that volume.
    virtual TStream& Stream() = 0;
    // Zero-based number of the current volume.
    virtual uint32_t Disk() const = 0;
    // Makes sure the next n bytes fit on the current volume, opening the next one if not.
    virtual void EnsureRoom(uint64_t n) = 0;
    // Copies n bytes of source onto the volumes, crossing into new ones as they fill.
    // afterBlock gets the bytes of each block copied.
    virtual void WriteSpanning(TStream& source, uint64_t n, const std::function<void(uint64_t)>& afterBlock)
        = 0;
    // Writes n bytes of entry data, crossing into new volumes as they fill.
    virtual void WriteData(const uint8_t* p, uint64_t n) = 0;
    virtual bool Spanning() const = 0;
    // Puts the result in place. Throws ENotEnoughRoom when the data cannot be written.
    virtual void Commit() = 0;
    // Volumes written so far (1 for a single file).
    virtual uint32_t VolumeCount() const = 0;
};

// One archive file through TArchiveOutput.
class TSingleFileSink : public TArchiveSink {
public:
    explicit TSingleFileSink(const std::string& target)
        : FOut(target)
    {
    }
    TStream& Stream() override { return FOut.Stream(); }
    uint32_t Disk() const override { return 0; }
    void EnsureRoom(uint64_t) override { }
    void WriteSpanning(TStream& source, uint64_t n, const std::function<void(uint64_t)>& afterBlock) override;
    void WriteData(const uint8_t* p, uint64_t n) override;
    bool Spanning() const override { return false; }
    void Commit() override { FOut.Commit(); }
    uint32_t VolumeCount() const override { return 1; }

private:
    TArchiveOutput FOut;
};

// Volumes of at most a given size. Each volume is written to a temporary file beside its
// final name; only Commit renames them all into place, and an abandoned set is deleted.
class TVolumeSink : public TArchiveSink {
public:
    struct TCallbacks {
        // The final name of volume n (1-based); last is true when asked again at the end for
        // the volume that turned out to be the last one.
        std::function<std::string(uint32_t n, bool first, bool last)> VolumeName;
        // Room for volume n (1-based) with its final name: the byte count it may hold.
        std::function<uint64_t(uint32_t n, const std::string& name)> VolumeRoom;
        // Before volume n (1-based) is written.
        std::function<void(uint32_t n)> PrepareVolume;
    };

    explicit TVolumeSink(TCallbacks callbacks);
    ~TVolumeSink() override;

    TStream& Stream() override { return *FStream; }
    uint32_t Disk() const override { return FDisk; }
    void EnsureRoom(uint64_t n) override;
    void WriteSpanning(TStream& source, uint64_t n, const std::function<void(uint64_t)>& afterBlock) override;
    void WriteData(const uint8_t* p, uint64_t n) override;
    bool Spanning() const override { return true; }
    void Commit() override;
    uint32_t VolumeCount() const override { return FDisk + 1; }
    // Final names of the volumes after Commit.
    const std::vector<std::string>& VolumeNames() const { return FFinal; }

private:
    void OpenVolume();
    void CloseVolume();
    uint64_t Room();
    // The room of the current volume, or of a new one when it is full.
    uint64_t RoomOrNextVolume();

    TCallbacks FCb;
    uint32_t FDisk = 0;
    bool FOpen = false;
    uint64_t FCapacity = 0;
    int FFd = -1;
    std::unique_ptr<THandleStream> FFile;
    std::unique_ptr<TStream> FStream;
    std::vector<std::string> FTemp; // temporary file of each volume
    std::vector<int> FCleanup; // their handles for removal on an interrupt
    std::vector<std::string> FFinal; // its final name
    bool FCommitted = false;
};
