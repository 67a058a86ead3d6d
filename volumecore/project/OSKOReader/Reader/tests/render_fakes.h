// Test support of the renderers and file structure databases: the parts of a faked clip and of its
// essence bundles that every such test fills the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <RVXML/EnumTypes.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/RealtimeFileReader.h>

namespace clip_reader_test {

// A clip with no file names, UMIDs or file headers; codecs, picture table, header metadata and ANC
// size as the test sets them.
class FakeClipBase : public OSKOCORE::NS_ClipReader::MetadataPreprocessor {
public:
    std::int64_t ancSize = 0;
    std::vector<unsigned char> headerMetadata;
    std::vector<OSKOCORE::NS_ClipReader::PictureTableElement> pictures;
    OSKOCORE::RVXML::VideoCodecType codec;
    OSKOCORE::RVXML::AudioCodecType audioCodec;
    bool osko23Mode = false;

    UMID getMpUmid() const override { return UMID(); }
    std::uint64_t getHeaderMetadataSize() const override { return headerMetadata.size(); }
    const std::vector<unsigned char>& getHeaderMetadata() const override { return headerMetadata; }
    std::uint32_t getReferenceAnnulusLength() const override { return 0; }
    std::wstring getRtmetaFileName() const override { return L""; }
    std::int64_t getRtMetadataHeaderSize() const override { return 0; }
    UMID getAudioUmid(unsigned int) const override { return UMID(); }
    std::wstring getAudioFileName(unsigned int) const override { return L""; }
    std::int64_t getAudioHeaderSize(unsigned int) const override { return 0; }
    const OSKOCORE::RVXML::AudioCodecType& getAudioCodec(unsigned int) const override { return audioCodec; }
    std::uint32_t getAudioTrackDestination(unsigned int ch) const override { return ch + 1; }
    UMID getVideoUmid() const override { return UMID(); }
    std::wstring getVideoFileName() const override { return L""; }
    std::int64_t getVideoHeaderSize() const override { return 0; }
    const OSKOCORE::RVXML::VideoCodecType& getVideoCodec() const override { return codec; }
    bool isHD420_720P() const override { return false; }
    std::uint64_t getPictureEditUnitSize() const override { return 0; }
    const OSKOCORE::NS_ClipReader::PictureTableElement& getPictureTable(unsigned int index) const override
    {
        return pictures.at(index);
    }
    const std::vector<OSKOCORE::NS_ClipReader::PictureTableElement>& getPictureTableArray() const override
    {
        return pictures;
    }
    std::int64_t getS436MDataSize() const override { return ancSize; }
    bool isProgressive() const override { return false; }
    bool isOsko23ModeTarget() const override { return osko23Mode; }
};

// Parts laid end to end, as one essence buffer.
inline OSKOCORE::NS_ClipReader::EssenceBytes joinedEssence(const std::vector<std::vector<unsigned char>>& parts)
{
    std::size_t size = 0;
    for (const auto& part : parts)
        size += part.size();
    OSKOCORE::NS_ClipReader::EssenceBytes out(size);
    std::size_t at = 0;
    for (const auto& part : parts)
        for (unsigned char byte : part)
            out[at++] = byte;
    return out;
}

// The bundle of a run as the real-time file reader delivers it, from the essence's per-unit
// rtmetaOf(e), videoOf(e) and audioOf(e, channel).
template <class Essence>
OSKOCORE::NS_ClipReader::EditUnitExtentBufferBundle essenceBundle(const Essence& essence, unsigned int channels,
                                                                   unsigned int start, unsigned int count)
{
    using Part = std::vector<unsigned char>;
    OSKOCORE::NS_ClipReader::EditUnitExtentBufferBundle b;
    b.editUnits = {start, count};
    std::vector<Part> rt, video;
    std::vector<std::vector<Part>> audio(channels);
    for (unsigned int e = start; e < start + count; ++e) {
        rt.push_back(essence.rtmetaOf(e));
        video.push_back(essence.videoOf(e));
        for (unsigned int c = 0; c < channels; ++c)
            audio[c].push_back(essence.audioOf(e, c));
    }
    b.rtmeta = joinedEssence(rt);
    b.video = joinedEssence(video);
    for (const auto& channel : audio)
        b.audio.push_back(joinedEssence(channel));
    return b;
}

} // namespace clip_reader_test
