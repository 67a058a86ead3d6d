// The unallocated-space manager of the annulus file layer: free areas of the volume, read from the
// driver's bitmaps, as a list of blocks that the writers fill one after another; the position right
// after the last recorded clip; the write-protection area kept free on the second layer; and, for
// write-once media, the space left on the track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <NALOKQE/ClipTableInfo.h>

#include "AnnulusFileIO/RVFSVolume.h"

namespace AnnulusFileIO {

class USBManager {
public:
    enum Mode { MODE_CLIP = 0, MODE_USERDATA = 1, MODE_COMPONENT = 2, MODE_RMEDIAFILE = 3 };
    enum MediaType { MEDIA_RE = 0, MEDIA_R = 1 };

    struct USBParam {
        long long maxAnnulusSize = 0;  // blocks
        long long annulusCount = 0;    // annuli kept as margin, always 15
        long long discMargin = 0;      // blocks
    };

    // Results of the free-space read.
    static constexpr KQE_RESULT kSearchFailed = 0x81000006;
    static constexpr KQE_RESULT kLastClipOpenFailed = 0x82000024;
    static constexpr KQE_RESULT kLastClipExtentsFailed = 0x82000025;

    // The recording unit (RUB): 65536 bytes.
    static std::uint64_t getRubBytes();
    // The blocks a clip's headers and footers take besides its annuli: two recording units for each
    // audio file and for the video, real-time metadata and sub-stream files.
    static long long getHeaderFooterBlocks(long long audioChannels);
    // A new rewritable-media manager in mode, over volume.
    static std::shared_ptr<USBManager> factory(std::shared_ptr<RVFSVolume> volume, Mode mode);
    static void getDefaultParam(USBParam& param, Mode mode, ClipTableInfo::CLIP_TYPE clipType, bool isWritingZorv);
    // Forgets where the process placed data on every volume (tests).
    static void resetProcessState();

    // What the process placed last on one volume.
    struct Placement {
        std::optional<UsbBlockArea> lastUserDataComponentWriteArea;
        std::optional<UsbBlockArea> lastClipPosition;
    };

    // The track of a write-once volume as the process last read it from the driver, moved on by the
    // process's reservations since.
    struct Track {
        std::uint32_t trackId = 0;
        std::uint32_t nextWritableBlock = 0;
        std::uint32_t numberOfBlocks = 0;
        bool read = false;            // read from the driver at all
        unsigned long marks = 0;      // the marks of dirty track information before that read
        unsigned long generation = 0; // the forks before the process that read it
    };

    // Where the process last placed data on the manager's volume, kept by the volume's identity while
    // a manager of the process is given that volume: where a write lands on one volume never depends
    // on another, nor on a writer of the process that has ended (another process may have written
    // the volume since). Nothing is kept for a manager without a volume whose root could be read.
    // The last user-data or component write area on the volume becomes area.
    void upadateLastUserDataComponentWriteArea(const UsbBlockArea& area);
    // True while no user-data or component write area is known on the volume.
    bool isMountNoWriteUserDataComponent() const;
    // The position after the last clip of the volume, set by serchStartPosition.
    std::optional<UsbBlockArea> getLastClipPosition() const;

    virtual ~USBManager();
    USBManager(const USBManager&) = delete;
    USBManager& operator=(const USBManager&) = delete;

    // Stores the parameter's margin, annulus size and count; 0.
    virtual KQE_RESULT readUSB(const USBParam& param, std::string root, std::string lastClipId);
    virtual KQE_RESULT reReadUSB();
    // Blocks still free.
    virtual long long getRemainingSize() = 0;
    virtual bool chkCurrentBlockEmpty();
    virtual bool chkCurrentBlockEmpty(long long size);
    virtual bool nextCurrentBlock() = 0;
    virtual bool reservFreeBlock(std::uint32_t blocks, UsbBlockArea& area) = 0;
    virtual bool isWriteRotation(const UsbBlockArea& area);
    virtual std::uint32_t getCurruentFreeBlock() = 0;
    virtual std::uint64_t getCurruentFreeBlockBytes() = 0;
    virtual bool isLeftOfMinimumFreeSpace(const std::size_t& required, std::size_t& insufficient) = 0;
    virtual void updatePrevAnnulusWriteEndPosition();

    // The volume, whose placement the manager holds from now on (and no longer the one before).
    void setVolume(std::shared_ptr<RVFSVolume> volume);
    void setDiscMarginBlocks(long long blocks) { m_discMargin = blocks; }
    long long getDiscMarginBlocks() const { return m_discMargin; }
    long long getMaxAnnulusSize() const { return m_maxAnnulusSize; }
    long long getAnnulusCount() const { return m_annulusCount; }
    Mode getMode() const { return m_mode; }
    MediaType getMediaType() const { return m_mediaType; }

protected:
    USBManager(MediaType mediaType, Mode mode);

    // A copy of what the process placed last on the manager's volume; empty where nothing is kept.
    Placement placement() const;
    // Notes on the manager's volume the areas that are given.
    void notePlacement(const std::optional<UsbBlockArea>& lastWrite, const std::optional<UsbBlockArea>& lastClip);
    // Calls use with the track kept with the manager's volume (the manager's own where none is kept)
    // under the lock of the process's placements: use makes no driver request and waits for nothing.
    void withTrack(const std::function<void(Track&)>& use);

    MediaType m_mediaType;
    std::mutex m_lock;
    std::shared_ptr<RVFSVolume> m_volume;
    long long m_discMargin = 0;
    long long m_maxAnnulusSize = 0;
    long long m_annulusCount = 0;
    Mode m_mode;

private:
    void releasePlacement();
    std::optional<VolumeIdentity> m_placedVolume; // the volume whose placement the manager holds
    unsigned long m_placedGeneration = 0;         // the forks before the process it holds it in
    Track m_ownTrack; // the track of a volume whose placement is not kept
};

// The manager of rewritable media.
class USBManagerRE : public USBManager {
public:
    // A free area and the blocks reserved from its start.
    struct BlockInfo {
        UsbBlockArea m_deviceFreeBlockArea;
        std::uint32_t m_reservBlocks = 0;

        std::uint32_t getFreeBlocks() const { return m_deviceFreeBlockArea.m_numBlocks - m_reservBlocks; }
    };

    explicit USBManagerRE(Mode mode);

    // The largest signed 64-bit value: the free space is never the limit.
    long long getRemainingSize() override;
    bool chkCurrentBlockEmpty() override;
    bool chkCurrentBlockEmpty(long long size) override;
    bool nextCurrentBlock() override;
    // The next blocks of the current free area; false when it has fewer left, or in clip mode when
    // they would reach into the disc margin. Without a block list (nothing read) true, the area left
    // as it was.
    bool reservFreeBlock(std::uint32_t blocks, UsbBlockArea& area) override;
    bool isWriteRotation(const UsbBlockArea& area) override;
    // The free blocks of the current area; in clip mode no more than remain over the disc margin.
    std::uint32_t getCurruentFreeBlock() override;
    std::uint64_t getCurruentFreeBlockBytes() override;
    bool isLeftOfMinimumFreeSpace(const std::size_t& required, std::size_t& insufficient) override;
    void updatePrevAnnulusWriteEndPosition() override;

    // Reads the free areas from the position after the last clip (or after the last user-data or
    // component write) on; 0 or the failure's code.
    KQE_RESULT readUSB(const USBParam& param, std::string root, std::string lastClipId) override;
    // Reads them again from the previous annulus write end.
    KQE_RESULT reReadUSB() override;

    // The block at the current index, or null past the end.
    const BlockInfo* getCurrentBlock() const;
    void clearBlockInfoList();
    void addAreaToBlockList(const UsbBlockArea& area);
    void setStartPosition(const UsbBlockArea& position) { m_startPosition = position; }
    UsbBlockArea getStartPosition() const { return m_startPosition; }
    // The blocks of the block list, in order.
    std::vector<UsbBlockArea> getBlockAreas();
    // The free blocks of the bitmaps the last read took its areas from.
    std::uint64_t getBitmapFreeBlocks() const { return m_bitmapFreeBlocks; }
    // The blocks of the block list not yet reserved, less the disc margin in clip mode; 0 at least.
    long long getFreeBlocksOverMargin();

    // The position after the last clip: after its video file's first extent, or after the
    // second-to-last one when the sub-stream file does not continue it. Also kept for the volume.
    KQE_RESULT serchStartPosition(const std::string& lastClipId, std::uint32_t& start, std::uint32_t& zone);
    // The block list from the free areas, by mode.
    void saveSpaceInfo(const std::vector<UsbBlockArea>& areas);
    void saveSpaceInfoClip(const std::vector<UsbBlockArea>& areas);
    void saveSpaceInfoUserDataComponent(const std::vector<UsbBlockArea>& areas);
    // The second-layer area opposite the first free area after the last clip, when it is on layer 1.
    bool setupWriteProtectionArea(const std::vector<UsbBlockArea>& areas, UsbBlockArea& protection);
    // The zone-2 area opposite a first-layer area.
    static UsbBlockArea calcL1Address(const UsbBlockArea& area);
    void dump();

private:
    KQE_RESULT readFrom(const UsbBlockArea& position);
    void appendBlock(const UsbBlockArea& area);
    long long freeBlocksOverMarginLocked() const;
    std::vector<BlockInfo> m_blockInfoList;
    std::size_t m_currentBlockIndex = 0;
    std::string m_root;
    std::string m_lastClipId;
    UsbBlockArea m_startPosition;
    std::optional<UsbBlockArea> m_lastWriteArea;
    UsbBlockArea m_prevAnnulusWriteEnd;
    std::uint64_t m_bitmapFreeBlocks = 0;
};

// The manager of write-once media: space is what the track has left after its next writable block.
// Its track information is kept with the volume's placement, shared by the process's managers of
// that volume, and read again once marked dirty or in a forked child.
class USBManagerR : public USBManager {
public:
    explicit USBManagerR(Mode mode);

    // Marks the track information of every volume dirty.
    static void trackInfomationDirty();
    // Re-reads the track information when it is marked dirty; false when that fails.
    bool updateVolumeTrackInfomation();
    // Blocks left less the margin (the disc margin, 32 more while the logical volume is closed); 0
    // when fewer are left.
    long long getRemainingSize() override;
    bool nextCurrentBlock() override;
    // The next n blocks of the track: the process's managers of one volume reserve one after another.
    bool reservFreeBlock(std::uint32_t blocks, UsbBlockArea& area) override;
    std::uint32_t getCurruentFreeBlock() override;
    std::uint64_t getCurruentFreeBlockBytes() override;
    bool isLeftOfMinimumFreeSpace(const std::size_t& required, std::size_t& insufficient) override;

private:
    bool withCurrentTrack(const std::function<void(Track&)>& use);
};

} // namespace AnnulusFileIO
