// RTMetaDecoder: the fields of one edit unit's block of a clip's real-time metadata file.
#pragma once

#include <klvmxf/UMID.h>
#include <OSKOCOREAPI/OSKOTimecode.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// Reads a block it does not own, which must outlive the decoder; size is how many bytes of it are
// there. Layout (big-endian): position code in bytes 4-8, LTC in 12-19, extended UMID in 24-87, the
// camera block from 92, the SMPTE 436M ANC data item from 96 (blocks without camera metadata) or
// 512 (with). A getter whose field runs past size throws SDKException OSKO_ERROR_DATA
// "real-time metadata size = size".
class RTMetaDecoder {
public:
    RTMetaDecoder(const unsigned char* block, long long size);
    virtual ~RTMetaDecoder();

    virtual NS_TIMECODE::SMPTE331MTimecode getLtc() const;
    virtual UMID getUmid() const;
    // The camera block's 33 bytes must be in the block.
    virtual const unsigned char* getCamerametaPointer() const;
    // Only the item's start is checked here: the ANC renderer is given getS436MDataItemSize.
    virtual const unsigned char* getS436MDataItemPointer(bool withCameraMetadata) const;
    // Bytes 4-8 as a 40-bit number shifted right by 4.
    virtual unsigned long long getPosCode() const;

    // The bytes of the block from the ANC data item on.
    long long getS436MDataItemSize(bool withCameraMetadata) const;

private:
    const unsigned char* require(long long offset, long long length) const;

    const unsigned char* m_block;
    long long m_size;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
