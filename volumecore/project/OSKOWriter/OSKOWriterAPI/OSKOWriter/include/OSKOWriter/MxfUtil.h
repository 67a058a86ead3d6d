// MxfUtil: stateless tests on MXF bytes (partition, fill and element keys, KAG sizes, header
// sizes) shared by the writers' parsers. Keys are the 16 bytes of a universal label.
#pragma once

#include <cstddef>
#include <cstdint>

#include "NALOKQE/EnumTypes.h"
#include "mehf/mehf_api.h"

namespace OSKOWriter {
namespace MxfUtil {

bool isFooterKey(const std::uint8_t* key);
bool isBodyKey(const std::uint8_t* key);
bool isFillerKey(const std::uint8_t* key);
bool isANCKey(const std::uint8_t* key);
bool isSystemMetadataPackKey(const std::uint8_t* key);
bool isSystemItemKey(const std::uint8_t* key);
bool isIdentificationSetKey(const std::uint8_t* key);
bool isSubStreamPictureElementKey(const std::uint8_t* key);
bool isSubStreamSoundElementKey(const std::uint8_t* key, int& number);
// Reads 17 bytes: the key and the byte after it.
bool isPHIKey(const std::uint8_t* key);
bool isPHIProxyKey(const std::uint8_t* key);
bool isPHIHighResKey(const std::uint8_t* key);
bool isCompanyNameTag(const std::uint8_t* p);
bool isCompanyNameLength(const std::uint8_t* p);
// The 8 bytes are the UTF-16BE text "Tamo", ASCII case ignored.
bool isCompanyName(const std::uint8_t* p);
// packValue: the start of a partition pack's value; true when its HeaderByteCount is not 0.
bool existHeaderMetadata(const std::uint8_t* packValue);
bool isValidKagSize(std::uint32_t kag, bool zeroInvalid);
// Skips an 8-byte zero run-in.
bool runInSkip(const std::uint8_t*& data, std::size_t& size);
// 512 plus the header partition's header and index byte counts, in 64 bits so no count wraps it.
std::uint64_t getHeaderSize(const _MehfInfo& info);
// The imported header's frame rate: 2 to 9 (50i to 24p) give 1 to 8, 0, 1 and 13 give none; any
// other rate leaves fps unchanged.
void getFpsFromMehfInfo(const _MehfInfo& info, FpsType& fps);

} // namespace MxfUtil
} // namespace OSKOWriter
