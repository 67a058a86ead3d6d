// The unallocated-space manager of the annulus file layer.
#include "AnnulusFileIO/USBManager.h"

#include <limits>

#include "CommonLog.h"

namespace AnnulusFileIO {

namespace {

constexpr long long kMarginAnnuli = 15;
constexpr long long kZorvAnnulusBlocks = 0x4000;
constexpr long long kAnnulusBlocks = 0x21A0;
constexpr std::uint64_t kBlockBytes = 2048;

// The annulus of the base format of operating point 3 (MPEG2HD50CBR_1920_1080_422P@HL at 59.94p,
// eight channels of 24 bits), in sectors before recording-unit alignment: real-time metadata
// 3072 x 120 / 2048 = 180, audio 8 x 24 x 12000 / 2048 = 1125, video
// (120 x 2067 + 50000000 / 4) / 2048 = 6224, and the 32 sectors of the sub stream.
constexpr long long kOperatingPoint3AnnulusSectors = 180 + 1125 + 6224 + 32;

} // namespace

std::shared_ptr<USBManager> USBManager::factory(std::shared_ptr<RVFSVolume> volume, Mode mode)
{
    auto manager = std::make_shared<USBManagerRE>(mode);
    manager->setVolume(std::move(volume));
    return manager;
}

void USBManager::getDefaultParam(USBParam& param, Mode mode, ClipTableInfo::CLIP_TYPE clipType, bool isWritingZorv)
{
    param.annulusCount = kMarginAnnuli;
    const bool zorv = clipType == 1 || (clipType == 0 && isWritingZorv);
    param.maxAnnulusSize = zorv ? kZorvAnnulusBlocks : kAnnulusBlocks;
    KQE_LOG_DEBUG(zorv ? L"clip_type=%d, isWritingZorv=%hs, maxAnnulusSize=%lld (Zorv)"
                       : L"clip_type=%d, isWritingZorv=%hs, maxAnnulusSize=%lld (not Zorv)",
                  clipType, isWritingZorv ? "true" : "false", param.maxAnnulusSize);
    if (mode == MODE_USERDATA) {
        param.discMargin = 0;
        return;
    }
    param.discMargin = kMarginAnnuli * kOperatingPoint3AnnulusSectors;
    KQE_LOG_DEBUG(L"discMargin=%lld, maxAnnulusSize*15=%lld", param.discMargin, param.maxAnnulusSize * kMarginAnnuli);
}

USBManager::USBManager(MediaType mediaType, Mode mode) : m_mediaType(mediaType), m_mode(mode) {}

USBManager::~USBManager() = default;

KQE_RESULT USBManager::readUSB(const USBParam& param, std::string /*root*/, std::string /*lastClipId*/)
{
    m_discMargin = param.discMargin;
    m_maxAnnulusSize = param.maxAnnulusSize;
    m_annulusCount = param.annulusCount;
    return 0;
}

KQE_RESULT USBManager::reReadUSB()
{
    return 0;
}

bool USBManager::chkCurrentBlockEmpty()
{
    return false;
}

bool USBManager::chkCurrentBlockEmpty(long long /*size*/)
{
    return false;
}

bool USBManager::isWriteRotation(const UsbBlockArea& /*area*/)
{
    return false;
}

void USBManager::updatePrevAnnulusWriteEndPosition() {}

USBManagerRE::USBManagerRE(Mode mode) : USBManager(MEDIA_RE, mode) {}

long long USBManagerRE::getRemainingSize()
{
    return std::numeric_limits<long long>::max();
}

const USBManagerRE::BlockInfo* USBManagerRE::getCurrentBlock() const
{
    return m_currentBlockIndex < m_blockInfoList.size() ? &m_blockInfoList[m_currentBlockIndex] : nullptr;
}

bool USBManagerRE::chkCurrentBlockEmpty()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const BlockInfo* current = getCurrentBlock();
    if (current == nullptr) {
        KQE_LOG_INFO(L"getCurrentBlock NULL");
        return true;
    }
    if (static_cast<long long>(current->getFreeBlocks()) >= m_maxAnnulusSize)
        return false;
    KQE_LOG_INFO(L" pCur->getFreeBlocks() %u m_maxAnnulusSize %u", current->getFreeBlocks(),
                 static_cast<unsigned>(m_maxAnnulusSize));
    return true;
}

bool USBManagerRE::chkCurrentBlockEmpty(long long size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const BlockInfo* current = getCurrentBlock();
    if (current == nullptr) {
        KQE_LOG_INFO(L"getCurrentBlock NULL");
        return true;
    }
    if (static_cast<long long>(current->getFreeBlocks()) >= size)
        return false;
    KQE_LOG_INFO(L" pCur->getFreeBlocks() %u size %lld", current->getFreeBlocks(), size);
    return true;
}

bool USBManagerRE::nextCurrentBlock()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_currentBlockIndex + 1 >= m_blockInfoList.size())
        return false;
    ++m_currentBlockIndex;
    return true;
}

bool USBManagerRE::reservFreeBlock(std::uint32_t /*blocks*/, UsbBlockArea& /*area*/)
{
    return true;
}

bool USBManagerRE::isWriteRotation(const UsbBlockArea& area)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto before = [this](const UsbBlockArea& a) {
        return a.m_zoneId < m_startPosition.m_zoneId ||
               (a.m_zoneId == m_startPosition.m_zoneId && a.m_startBlock < m_startPosition.m_startBlock);
    };
    const bool rotation = before(area) && (!m_lastWriteArea || !before(*m_lastWriteArea));
    m_lastWriteArea = area;
    return rotation;
}

std::uint32_t USBManagerRE::getCurruentFreeBlock()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const BlockInfo* current = getCurrentBlock();
    return current ? current->getFreeBlocks() : 0;
}

std::uint64_t USBManagerRE::getCurruentFreeBlockBytes()
{
    return getCurruentFreeBlock() * kBlockBytes;
}

bool USBManagerRE::isLeftOfMinimumFreeSpace(const std::size_t& required, std::size_t& insufficient)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const BlockInfo* current = getCurrentBlock();
    const std::size_t free = current ? current->getFreeBlocks() : 0;
    const bool another = m_currentBlockIndex + 1 < m_blockInfoList.size();
    if (free >= required || another)
        return true;
    insufficient = required - free;
    KQE_LOG_INFO(L"to writing annulus, there is not enough free space. insufficientBlocks=%u",
                 static_cast<unsigned>(insufficient));
    return false;
}

void USBManagerRE::updatePrevAnnulusWriteEndPosition()
{
    if (!m_lastWriteArea)
        return;
    m_prevAnnulusWriteEnd = *m_lastWriteArea;
    KQE_LOG_DEBUG(L"prev : zoneId=%d startBlock=0x%X", m_prevAnnulusWriteEnd.m_zoneId,
                  m_prevAnnulusWriteEnd.m_startBlock);
}

void USBManagerRE::clearBlockInfoList()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_blockInfoList.clear();
    m_currentBlockIndex = 0;
}

void USBManagerRE::addAreaToBlockList(const UsbBlockArea& area)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (area.m_startBlock % 32 != 0)
        KQE_LOG_INFO(L"## addAreaToBlockList() : Align error! (zone=%d, startBlock=0x%X, numBlocks=0x%X)", area.m_zoneId,
                     area.m_startBlock, area.m_numBlocks);
    BlockInfo block;
    block.m_deviceFreeBlockArea = area;
    m_blockInfoList.push_back(block);
}

} // namespace AnnulusFileIO
