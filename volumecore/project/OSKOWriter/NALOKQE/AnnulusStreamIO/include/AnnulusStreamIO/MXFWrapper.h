// MXF coding of the annulus files' bodies: KLV elements with a four-byte BER length, KLV fill items
// to a KLV alignment grid, and header and footer production for an essence file.
#pragma once

#include <cstdint>
#include <memory>

#include "NALOKQE/KQEResult.h"

namespace MasterMetadata {
class NALOKQEMasterMetadataEx;
}
class ComponentMasterMetadataEx;
class MXFWrapperImpl;
class AudioMXFWrapperImpl;
class VideoMXFWrapperImpl;

// Number of length bytes after the first BER byte: 3 (0x83, four bytes) or 7 (0x87, eight bytes).
enum BERLEN { BERLEN_3 = 3, BERLEN_7 = 7 };

// Key, four-byte BER length: the bytes in front of an element's value.
constexpr unsigned long long kKlvHeadSize = 20;

class MXFWrapper {
public:
    MXFWrapper();
    virtual ~MXFWrapper();
    MXFWrapper(const MXFWrapper&) = delete;
    MXFWrapper& operator=(const MXFWrapper&) = delete;

    virtual KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata);
    // A component's audio file: its header and footer from the component master metadata;
    // before createCmpt the component operations answer 0x85000005.
    virtual KQE_RESULT createCmpt(ComponentMasterMetadataEx& metadata);
    // kind: 1 video, 2 audio (channel 0-based), 3 sub stream, 4 real-time metadata. Without a
    // buffer only the size is answered.
    virtual KQE_RESULT header(unsigned short kind, unsigned short channel, std::uint8_t* buffer,
        unsigned long long& size);
    virtual KQE_RESULT headerCmpt(unsigned short kind, std::uint8_t* buffer, unsigned long long& size);
    virtual KQE_RESULT footer(unsigned short kind, unsigned short channel, std::uint8_t* buffer,
        unsigned long long& size);
    virtual KQE_RESULT footerCmpt(unsigned short kind, std::uint8_t* buffer, unsigned long long& size);

    // Bytes that bring position to the next multiple of kag; 1 to 19 grow by kag (a fill item
    // needs 20 bytes); 0 on the grid.
    static unsigned long long getFillerLength(const unsigned long long& position, const unsigned& kag);
    // One fill item of exactly size bytes; 0 writes nothing; 1 to 19 give 0x85000006.
    static KQE_RESULT setFiller(const unsigned long long& size, std::uint8_t* out);
    static void setFillData(std::uint8_t* out, const unsigned long long& size);
    static void setBERLength(std::uint8_t* out, const unsigned long long& value, BERLEN form);

protected:
    std::unique_ptr<MXFWrapperImpl> m_impl;
};

class MXFWrapperImpl {
public:
    MXFWrapperImpl();
    ~MXFWrapperImpl();
    MXFWrapperImpl(const MXFWrapperImpl&) = delete;
    MXFWrapperImpl& operator=(const MXFWrapperImpl&) = delete;

    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata);
    KQE_RESULT createCmpt(ComponentMasterMetadataEx& metadata);
    KQE_RESULT header(unsigned short kind, unsigned short channel, std::uint8_t* buffer, unsigned long long& size);
    KQE_RESULT headerCmpt(unsigned short kind, std::uint8_t* buffer, unsigned long long& size);
    KQE_RESULT footer(unsigned short kind, unsigned short channel, std::uint8_t* buffer, unsigned long long& size);
    KQE_RESULT footerCmpt(unsigned short kind, std::uint8_t* buffer, unsigned long long& size);
    MasterMetadata::NALOKQEMasterMetadataEx* masterMetadata() const { return m_metadata; }

    static unsigned long long getFillerLength(const unsigned long long& position, const unsigned& kag);
    static KQE_RESULT setFiller(const unsigned long long& size, std::uint8_t* out);
    static void setFillData(std::uint8_t* out, const unsigned long long& size);
    static void setBERLength(std::uint8_t* out, const unsigned long long& value, BERLEN form);
    static void setKey(std::uint8_t* out, const std::uint8_t* key);
    static void reverseEndian(std::uint8_t* data, unsigned short length);
    // value as a big-endian number of length bytes (zeros in front beyond 8 bytes).
    static void setNum(std::uint8_t* out, const unsigned long long& value, unsigned char length);

private:
    struct Makers;
    MasterMetadata::NALOKQEMasterMetadataEx* m_metadata;
    ComponentMasterMetadataEx* m_componentMetadata;
    std::unique_ptr<Makers> m_makers;
};

class AudioMXFWrapper : public MXFWrapper {
public:
    AudioMXFWrapper();
    ~AudioMXFWrapper() override;
    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata) override;
    KQE_RESULT header(unsigned short kind, unsigned short channel, std::uint8_t* buffer,
        unsigned long long& size) override;
    KQE_RESULT footer(unsigned short kind, unsigned short channel, std::uint8_t* buffer,
        unsigned long long& size) override;

private:
    std::unique_ptr<AudioMXFWrapperImpl> m_audio;
};

class VideoMXFWrapper : public MXFWrapper {
public:
    VideoMXFWrapper();
    ~VideoMXFWrapper() override;
    KQE_RESULT create(MasterMetadata::NALOKQEMasterMetadataEx& metadata) override;
    KQE_RESULT header(unsigned short kind, unsigned short channel, std::uint8_t* buffer,
        unsigned long long& size) override;
    KQE_RESULT footer(unsigned short kind, unsigned short channel, std::uint8_t* buffer,
        unsigned long long& size) override;

    // Key of the clip's codec, BER length of length, the essence: 20 + length bytes at out.
    // 0x85000002 and nothing written when the codec has no key.
    KQE_RESULT pictureElement(std::uint8_t* essence, unsigned long long& length, std::uint8_t* out);
    // Nothing written; 0.
    KQE_RESULT compoundElement(std::uint8_t* essence, unsigned long long& length, std::uint8_t* out);
    // The DV data item (DV codecs only, else 0x85000002): key, BER length, data.
    KQE_RESULT dataItem(const std::uint8_t* data, const unsigned long long& length, std::uint8_t* out);

private:
    std::unique_ptr<VideoMXFWrapperImpl> m_video;
};
