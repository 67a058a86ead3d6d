// Enumerated value types of the media profile: the medium kind and the file type.
#pragma once

#include <cstdint>

#include <RVXML/EnumTypes.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_MEDIAPRO {

namespace NS_MEDIAKINDTYPE {
enum MediaKindTypeValue : std::uint32_t { MEDIAKIND_NONE = 0, MEDIAKIND_MERID, MEDIAKIND_QUINTARA, MEDIAKIND_UNKNOWN };
}
namespace NS_FILETYPE {
enum FileTypeValue : std::uint32_t {
    FILETYPE_NONE = 0, FILETYPE_MXF, FILETYPE_XML, FILETYPE_BIM, FILETYPE_KLV, FILETYPE_RV_EDL, FILETYPE_MP4,
    FILETYPE_PPN
};
}

class MediaKindType : public GenericEnumDataType<NS_MEDIAKINDTYPE::MediaKindTypeValue> {
public:
    using GenericEnumDataType::GenericEnumDataType;
};

class FileType : public GenericEnumDataType<NS_FILETYPE::FileTypeValue> {
public:
    using GenericEnumDataType::GenericEnumDataType;
};

} // namespace NS_MEDIAPRO
} // namespace RVXML
} // namespace OSKOCORE
