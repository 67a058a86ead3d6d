// Rows of a clip's change tables, picture pointer data and the byte areas that the master metadata
// keeps and the metadata XML writers bind.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace ClipNRTMeta {

struct LtcChangeTable {
    std::uint64_t frameCount = 0;
    unsigned char value[4] = {}; // the LTC time code as stored
    std::int32_t status = 0;     // 3: end
};

typedef std::int32_t BodyUmidBasicChangeStatus;
typedef std::int32_t BodyUmidWhenChangeStatus;
typedef std::int32_t BodyUmidWhereChangeStatus;
typedef std::int32_t BodyUmidWhoChangeStatus;
typedef std::int32_t KlvPacketStatus;

struct BodyUmidBasicChangeTable {
    std::uint64_t frameCount = 0;
    unsigned char value[32] = {};
    BodyUmidBasicChangeStatus status = 0;
};

struct BodyUmidWhenChangeTable {
    std::uint64_t frameCount = 0;
    unsigned char value[8] = {};
    BodyUmidWhenChangeStatus status = 0;
};

struct BodyUmidWhereChangeTable {
    std::uint64_t frameCount = 0;
    unsigned char value[12] = {};
    BodyUmidWhereChangeStatus status = 0;
};

struct BodyUmidWhoChangeTable {
    std::uint64_t frameCount = 0;
    unsigned char value[12] = {};
    BodyUmidWhoChangeStatus status = 0;
};

struct KlvPacketTable {
    std::uint64_t frameCount = 0;
    unsigned char key[16] = {};
    unsigned char lengthValue[236] = {}; // a length byte L, then L value bytes
    KlvPacketStatus status = 0;
};

struct TypicalUbit {
    unsigned char value[8] = {};
};

} // namespace ClipNRTMeta

namespace PicturePointer {

// One picture of the clip's long-GOP video, in stream order; 16 bytes, one kept per frame.
struct FrameParameter {
    std::uint64_t offset = 0;       // byte position; 38 bits are written
    std::uint32_t size = 0;         // bytes; 23 bits are written
    unsigned char flag = 0;         // bit 0 is written
    unsigned char pictureType = 0;  // 0 I, 2 P, 3 B
};

struct PicturePointerData {
    unsigned char header = 1;  // the first byte of the file
    // One per picture of the clip: grows in blocks, without a spare half or a copy of the list.
    std::deque<FrameParameter> pictures;
};

} // namespace PicturePointer

namespace MasterMetadata {

// Bytes and their count.
struct DataArea {
    unsigned char* data = nullptr;
    std::int32_t size = 0;
};

// One UTF-8 XML text found in the incoming file.
struct XmlText {
    const char* text = nullptr;
    std::uint32_t size = 0;
};

// The non-real-time metadata texts found in the incoming file, tried in order.
struct XmlTextData {
    std::uint32_t count = 0;
    const XmlText* entries = nullptr;
};

struct BodyUmidMetadata {
    std::vector<ClipNRTMeta::BodyUmidBasicChangeTable> bodyUmidBasicChangeTable;
    std::vector<ClipNRTMeta::BodyUmidWhenChangeTable> bodyUmidWhenChangeTable;
    std::vector<ClipNRTMeta::BodyUmidWhereChangeTable> bodyUmidWhereChangeTable;
    std::vector<ClipNRTMeta::BodyUmidWhoChangeTable> bodyUmidWhoChangeTable;
};

} // namespace MasterMetadata
