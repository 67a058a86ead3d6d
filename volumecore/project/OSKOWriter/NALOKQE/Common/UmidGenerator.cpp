/*
 * Makes UMIDs for clips and extended UMIDs for body frames, working through the HdrFtrGlue
 * functions on plain byte buffers. init comes before creation, since it takes the frame rate from
 * the metadata and passes on the owner's data. correctBodyUMID works in two buffers owned by the
 * generator, which exist only when it was constructed with the metadata argument. Its result
 * refers to one of them, so it is overwritten by the next call and ends with the generator.
 */
#include "NALOKQE/UmidGenerator.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include <HdrFtrMod/HdrFtrGlue.h>

#include "NALOKQE/NALOKQEMasterMetadata.h"

namespace {

constexpr std::size_t kBasicSize = 32;
constexpr std::size_t kExtendedSize = 64;
// The length byte at index 12 counts the bytes after it: 32 - 13 = 19 (0x13) for a basic UMID, 64
// - 13 = 51 (0x33) for an extended one.
constexpr unsigned char kBasicLength = 0x13;
constexpr unsigned char kExtendedLength = 0x33;

UMID* newWorkUmid(std::uint32_t kind, std::size_t size)
{
    UMID* umid = new UMID;
    umid->kind = kind;
    umid->bytes.assign(size, 0);
    umid->init(UMID::MATERIAL_NOT_IDENTIFIED);
    return umid;
}

// Cuts or pads to a basic UMID of 32 bytes; a non-zero length byte becomes the basic one.
void makeBasic(UMID& umid)
{
    umid.bytes.resize(kBasicSize, 0);
    if (umid.bytes[12] != 0)
        umid.bytes[12] = kBasicLength;
    umid.kind = 0;
}

} // namespace

UmidGenerator::UmidGenerator() : m_metadata(nullptr), m_extended(nullptr), m_basic(nullptr), m_fps(META_FPS_UNKNOWN) {}

UmidGenerator::UmidGenerator(MasterMetadata::NALOKQEMasterMetadata* metadata)
    : m_metadata(metadata),
      m_extended(newWorkUmid(1, kExtendedSize)),
      m_basic(newWorkUmid(0, kBasicSize)),
      m_fps(META_FPS_UNKNOWN)
{
}

UmidGenerator::~UmidGenerator()
{
    delete m_extended;
    delete m_basic;
}

int UmidGenerator::init(UmidOwnShip* owner)
{
    if (m_metadata)
        m_fps = ConvertFunc::Cnv_FpsType_MetaFps(m_metadata->getFps());
    __SetAplMetaInfo(owner);
    return 0;
}

int UmidGenerator::createClipUMID(UMID& umid)
{
    (void)__CreateUmid(m_fps);
    const std::size_t size = umid.kind == 1 ? kExtendedSize : kBasicSize;
    // The buffer only grows: a kind 0 UMID that already has 64 bytes keeps them, and just its
    // first 32 are handed over.
    umid.bytes.resize(std::max(umid.bytes.size(), size), 0);
    __GetClipUmid(umid.bytes.data(), static_cast<unsigned long>(size));
    return 0;
}

UMID& UmidGenerator::correctBodyUMID(UMID& source, unsigned long long& frame)
{
    const int mode = m_metadata ? m_metadata->getUmidMode() : 1;
    _MehfInfo* block = m_metadata ? m_metadata->getMehfInfo() : nullptr;
    if (frame == 0 && mode != 2 && block)
        __getUnitCount(block->umid + 16);
    const UmidMode creation = mode == 2 ? 2 : 1;
    const unsigned count = static_cast<unsigned>(frame);

    // The library reads as many bytes as the length byte claims: hand it a full extended area.
    std::uint8_t local[kExtendedSize] = {};
    std::copy_n(source.bytes.begin(), std::min(source.bytes.size(), kExtendedSize), local);
    const int kind = umidInspectBodyUmid(local);
    // A source recognised as basic or extended is the base of the new UMID and is itself left
    // unchanged.
    if (kind == static_cast<int>(kBasicSize) || kind == static_cast<int>(kExtendedSize)) {
        (void)__umidCreateBodyNew(m_extended->bytes.data(), local, count, m_fps, creation);
        return *m_extended;
    }

    // An unrecognised source is replaced by the metadata's UMID; without a block, m_basic is used
    // as it stands.
    if (block)
        std::copy_n(block->umid, kBasicSize, m_basic->bytes.begin());
    // The caller's source is rewritten too, as a basic UMID of 32 bytes.
    source.bytes = m_basic->bytes;
    makeBasic(source);
    std::fill(std::begin(local), std::end(local), 0);
    std::copy_n(source.bytes.begin(), kBasicSize, local);
    (void)__umidCreateBodyNew(m_extended->bytes.data(), local, count, m_fps, creation);
    // Only bytes 32 to 63 of the created UMID are kept. The first half comes from m_basic, whose
    // length byte must then be raised to the extended one.
    std::copy_n(m_basic->bytes.begin(), kBasicSize, m_extended->bytes.begin());
    m_extended->bytes[12] = kExtendedLength;
    return *m_extended;
}

int UmidGenerator::getTimezone(int& minutes)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC: 19800 gives 330 minutes, and zones to the west give
    // negative values.
    minutes = static_cast<int>(local.tm_gmtoff / 60);
    return 0;
}

UMID UmidGenerator::testUMID(UMID& umid, unsigned long long& kind)
{
    UMID fresh;
    fresh.kind = 0;
    fresh.bytes.assign(kBasicSize, 0);
    fresh.bytes[10] = UMID::MATERIAL_NOT_IDENTIFIED;
    switch (kind) {
    case 1:
        makeBasic(umid);
        break;
    case 3:
    case 5:
        // Whatever is added here, makeBasic brings the size back to 32 and the fill clears every
        // byte, the length byte included.
        umid.bytes.resize(umid.bytes.size() + (kind == 3 ? 2 : 1), 0);
        makeBasic(umid);
        std::fill(umid.bytes.begin(), umid.bytes.end(), 0);
        break;
    default:
        break;
    }
    return fresh;
}

UMID UmidGenerator::testUMID2(UMID& umid, unsigned long long& kind) { return testUMID(umid, kind); }
