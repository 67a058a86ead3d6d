// The pieces every file structure database codes the same way: index table segments with a stable
// instance UID, 512-byte partition packs, filled header metadata, random index packs, and the
// slot sizes of fixed-size pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <klvmxf/KLVFiller.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/MXFPartitionValue.h>
#include <klvmxf/MXFUID.h>
#include <Reader/FileStructureDatabase.h>

namespace OSKOCORE {
namespace NS_ClipReader {
namespace LayoutCoding {

// KLV alignment grid of every structure that is not essence; also the size of a partition pack
// with its fill and of a system item.
constexpr long long kKAG = 512;

// The segment coded with instanceUID as its InstanceUID, its lengths in 4-byte BER form, then a
// fill item that aligns it to (fillType ALIGN) or pads it to exactly (PAD) the given size. Fill
// keys carry fillerVersion (1: the plain key). A segment longer than a PAD size fails
// OSKO_ERROR_INTERNAL.
std::vector<unsigned char> codeIndexTableSegment(const MXFIndexTableSegment& segment, const MXFUID& instanceUID,
                                                 KLVFiller::FillType fillType, unsigned long long size,
                                                 unsigned char fillerVersion);

// The pack and a fill item up to 512 bytes. More than 24 essence containers, which would not fit,
// fail OSKO_ERROR_INTERNAL.
std::shared_ptr<std::vector<unsigned char>> codePartitionPack(const KLVKey& key, const MXFPartitionValue& value,
                                                              unsigned char fillerVersion);

// labels, then ANC_PACKET_FRAME_WRAP when withAncillaryData, then MULTIPLE_ESSENCE when that makes
// two or more.
std::vector<KLVKey> essenceContainerList(std::vector<KLVKey> labels, bool withAncillaryData);

// The header metadata with its fill: size on the grid, else the next multiple of 512 that leaves
// room for a fill item ("incorrect header metadata filler calculation" should that not hold).
long long filledHeaderMetadataSize(long long size);

// Logs the size, then the bytes and a fill item with fillerVersion up to filledSize, which the
// caller has checked to be achievable.
std::vector<unsigned char> fillHeaderMetadata(const std::vector<unsigned char>& bytes, long long filledSize,
                                              unsigned char fillerVersion);

// The one index table segment of a layout of constant edit units: InstanceUID getIndexInstanceUID(0),
// the edit rate, editUnitByteCount, IndexSID 1, BodySID 2, no entries; delta entries in slice 0 for
// the system item, the picture, each sound element and, with ancillary data, the ANC element.
MXFIndexTableSegment constantEditUnitSegment(const MetadataPreprocessor& mp, std::uint32_t editUnitSize,
                                             std::uint32_t pictureSlotSize, std::uint32_t soundElements,
                                             std::uint32_t soundElementSize, bool withAncillaryData);

// The pack of the given (BodySID, byte offset) entries: 24 + 12 x entries bytes.
std::vector<unsigned char> codeRandomIndexPack(const std::vector<std::pair<std::uint32_t, long long>>& entries);

// A picture element slot of dataSize picture bytes: key, 4-byte length, the data and room for a
// fill item, up to a multiple of grid. Beyond 32 bits: OSKO_ERROR_DATA.
std::uint32_t pictureSlotSize(std::uint32_t dataSize, long long grid);

// The bytes of the units inside editUnitRange: from the start of the first to the end of the last;
// length 0 at the first's start when none is inside.
OSKOExtent::Extent<long long> extentOfEditUnits(const FileStructureDatabase& database,
                                                const OSKOExtent::Extent<unsigned int>& units,
                                                const OSKOExtent::Extent<unsigned int>& editUnitRange);

// value outside unsigned 32 bits: OSKO_ERROR_DATA "name = value".
void checkFitsIn32Bits(long long value, const char* name);

} // namespace LayoutCoding
} // namespace NS_ClipReader
} // namespace OSKOCORE
