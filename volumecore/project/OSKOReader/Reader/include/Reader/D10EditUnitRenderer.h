// D10EditUnitRenderer: the content packages of a D-10 clip's synthesised file; D10AudioRenderer:
// its 8-channel AES3 sound element, multiplexed from the clip's mono audio files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/MXFRational.h>
#include <Reader/EditUnitRenderer.h>

namespace OSKOCORE {
namespace NS_ClipReader {

class HDD10VideoRenderer;

// The element: the D-10 sound key, 0x83 and three length bytes of 4 + 32 x samples, the header
// (0x80 | five-sequence count, the 16-bit sample count LSB first, 0xFF), 8 little-endian AES3
// words per sample (channel, block-start flag, 24-bit sample, C from the channel's status block,
// even parity), then a version-1 fill item to the 512-byte grid. Channels past the clip's carry 0.
class D10AudioRenderer {
public:
    static constexpr unsigned ELEMENT_CHANNELS = 8;
    static constexpr unsigned STATUS_BLOCK_SIZE = 24;
    static constexpr unsigned STATUS_BLOCK_FRAMES = 192;

    // sampleSize 2 or 3, else SDKException OSKO_ERROR_INTERNAL "audio sample size = n".
    // nonAudio: 8 flags, true for a channel that is not linear PCM.
    static std::shared_ptr<D10AudioRenderer> create(std::uint32_t numberOfChannels, std::uint32_t sampleSize,
                                                    const std::vector<bool>& nonAudio);

    virtual ~D10AudioRenderer();

    // channels: one pointer per clip channel at the edit unit's first stored sample, each with
    // samples x sampleSize bytes behind it; out: getElementSize(samples) bytes. sampleOffset: the
    // clip's samples before this edit unit. Returns the bytes written.
    virtual long long renderEditUnit(const std::vector<const unsigned char*>& channels, unsigned char* out,
                                     std::uint32_t samples, std::uint32_t fiveSequenceCount,
                                     std::int64_t sampleOffset) const;
    // The element data alone: header and sample words.
    void multiplexD10Audio(const std::vector<const unsigned char*>& channels, unsigned char* out,
                           std::uint32_t samples, std::uint32_t fiveSequenceCount, unsigned statusPosition) const;

    // The element with its fill item.
    static long long getElementSize(std::uint32_t samples);
    std::uint32_t getSampleSize() const { return m_sampleSize; }
    const std::array<unsigned char, STATUS_BLOCK_SIZE>& getChannelStatus(unsigned channel) const
    {
        return m_channelStatus[channel];
    }

    // The AES3 channel-status CRCC of the first `size` bytes.
    static unsigned char channelStatusCrc(const unsigned char* bytes, std::size_t size);

protected:
    D10AudioRenderer(std::uint32_t numberOfChannels, std::uint32_t sampleSize, const std::vector<bool>& nonAudio);

private:
    std::uint32_t m_numberOfChannels;
    std::uint32_t m_sampleSize;
    std::array<std::array<unsigned char, STATUS_BLOCK_SIZE>, ELEMENT_CHANNELS> m_channelStatus{};
};

std::string formatEditRate(const MXFRational& editRate);

// Content package: the 512-byte system item, the D-10 picture element filled to the database's
// picture size, the 8-channel sound element filled to 512 bytes, then (kinds 1 to 12, 14 and 15)
// the ANC data element. Clips of 25/1 or 30000/1001 with codec QDT30, QDT40 or QDT50 only
// (OSKO_ERROR_INTERNAL "edit rate = n/d", "video codec = v" at creation). Every stored slice is
// checked against the edit unit's slot and the bundle's bytes before it is copied (OSKO_ERROR_DATA).
// The base class renders no per-channel sound elements: the one sound element carries all channels.
class D10EditUnitRenderer : public EditUnitRenderer {
public:
    static std::shared_ptr<D10EditUnitRenderer> create(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                                       std::shared_ptr<FileStructureDatabase> database,
                                                       std::shared_ptr<RealtimeFileReader> reader,
                                                       RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind);

    ~D10EditUnitRenderer() override;

    long long getSize(unsigned int editUnit) const override;
    long long render(unsigned int editUnit, const EditUnitExtentBufferBundle& buffers,
                     unsigned char* out) const override;

protected:
    D10EditUnitRenderer(std::shared_ptr<MetadataPreprocessor> preprocessor,
                        std::shared_ptr<FileStructureDatabase> database, std::shared_ptr<RealtimeFileReader> reader,
                        std::shared_ptr<SystemMetadataGenerator> systemItemGenerator,
                        std::shared_ptr<S436MAncillaryDataPacketRenderer> ancRenderer,
                        std::uint32_t numberOfAudioChannels, RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind,
                        std::shared_ptr<D10AudioRenderer> audioRenderer,
                        std::shared_ptr<HDD10VideoRenderer> videoRenderer);

private:
    // The sound element of editUnit after the picture, at out with room bytes.
    long long renderSound(unsigned int editUnit, const EditUnitExtentBufferBundle& buffers, unsigned char* out,
                          long long room) const;

    std::uint32_t m_clipAudioChannels;
    std::shared_ptr<D10AudioRenderer> m_audioRenderer;
    std::shared_ptr<HDD10VideoRenderer> m_videoRenderer;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
