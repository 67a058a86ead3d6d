// The unallocated-space manager of the annulus file layer: free areas of the volume as a list of
// blocks that the writers fill one after another. This build holds the rewritable-media manager with
// its parameters and block list; reading the free space comes with the volume work.
#pragma once

#include <cstddef>
#include <cstdint>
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

    // A new rewritable-media manager in mode, over volume.
    static std::shared_ptr<USBManager> factory(std::shared_ptr<RVFSVolume> volume, Mode mode);
    static void getDefaultParam(USBParam& param, Mode mode, ClipTableInfo::CLIP_TYPE clipType, bool isWritingZorv);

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

    void setVolume(std::shared_ptr<RVFSVolume> volume) { m_volume = std::move(volume); }
    void setDiscMarginBlocks(long long blocks) { m_discMargin = blocks; }
    long long getDiscMarginBlocks() const { return m_discMargin; }
    long long getMaxAnnulusSize() const { return m_maxAnnulusSize; }
    long long getAnnulusCount() const { return m_annulusCount; }
    Mode getMode() const { return m_mode; }
    MediaType getMediaType() const { return m_mediaType; }

protected:
    USBManager(MediaType mediaType, Mode mode);

    MediaType m_mediaType;
    std::mutex m_lock;
    std::shared_ptr<RVFSVolume> m_volume;
    long long m_discMargin = 0;
    long long m_maxAnnulusSize = 0;
    long long m_annulusCount = 0;
    Mode m_mode;
};

// The manager of rewritable media.
class USBManagerRE : public USBManager {
public:
    // A free area and the blocks reserved in it (which stay 0).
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
    // Inert: true, the area left as it was.
    bool reservFreeBlock(std::uint32_t blocks, UsbBlockArea& area) override;
    bool isWriteRotation(const UsbBlockArea& area) override;
    std::uint32_t getCurruentFreeBlock() override;
    std::uint64_t getCurruentFreeBlockBytes() override;
    bool isLeftOfMinimumFreeSpace(const std::size_t& required, std::size_t& insufficient) override;
    void updatePrevAnnulusWriteEndPosition() override;

    // The block at the current index, or null past the end.
    const BlockInfo* getCurrentBlock() const;
    void clearBlockInfoList();
    void addAreaToBlockList(const UsbBlockArea& area);
    void setStartPosition(const UsbBlockArea& position) { m_startPosition = position; }

private:
    std::vector<BlockInfo> m_blockInfoList;
    std::size_t m_currentBlockIndex = 0;
    std::string m_root;
    std::string m_lastClipId;
    UsbBlockArea m_startPosition;
    std::optional<UsbBlockArea> m_lastWriteArea;
    UsbBlockArea m_prevAnnulusWriteEnd;
};

} // namespace AnnulusFileIO
