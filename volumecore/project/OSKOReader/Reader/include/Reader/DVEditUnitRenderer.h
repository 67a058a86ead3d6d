// DVEditUnitRenderer: the content packages of a DV clip's synthesised file, with DV frames rebuilt
// from the stored payloads by DVVideoRenderer.
#pragma once

#include <cstdint>
#include <memory>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFRational.h>
#include <OSKOCOREAPI/OSKOTimecode.h>
#include <Reader/DIFFrameBuilder.h>
#include <Reader/EditUnitRenderer.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// A fixed stretch of memory handed to the frame builder.
class OutputBufferImpl : public spms::OutputBuffer {
public:
    OutputBufferImpl(unsigned char* start, std::int32_t size) : m_start(start), m_size(size) {}
    unsigned char* get() override { return m_start; }
    const unsigned char* get() const override { return m_start; }
    std::int32_t getAvailableSize() const override { return m_size; }
    std::int32_t getActiveSize() const override { return m_size; }
    void setActiveSize(std::int32_t) override {}

private:
    unsigned char* m_start;
    std::int32_t m_size;
};

// The frame-wrapped DV compound element: key, 0x83 and the frame size in three bytes, the rebuilt
// frame (120000 bytes at 525/60, 144000 at 625/50), then a version-1 fill item to the grid.
class DVVideoRenderer {
public:
    // A denominator of 1 selects 625/50, any other 525/60.
    static std::shared_ptr<DVVideoRenderer> create(const MXFRational& editRate, long long gridSize);

    virtual ~DVVideoRenderer();

    // source: the stored picture element with sourceSize bytes behind it; out: room bytes.
    // Payloads beyond the source ("DV picture element size = size/needed") or an element with its
    // fill larger than room ("DV element size = size/room") are OSKO_ERROR_DATA before anything
    // is written. Returns the bytes written.
    virtual long long renderEditUnit(std::int64_t editUnit, const NS_TIMECODE::SMPTE331MTimecode& timecode,
                                     const unsigned char* source, long long sourceSize, unsigned char* out,
                                     long long room) const;

    void initialize();
    long long getFrameSize() const { return m_frameSize; }
    // The element with its fill item.
    long long getElementSize() const;

protected:
    DVVideoRenderer(spms::DVLINESYSTEM lineSystem, long long frameSize, long long gridSize);

private:
    std::shared_ptr<spms::BareFullDVFrame> m_frameBuilder;
    KLVKey m_elementKey;
    unsigned char m_lengthField[4] = {0, 0, 0, 0};
    long long m_frameSize;
    long long m_gridSize;
};

// Content package: the 512-byte system item, the DV compound element, one AES3 sound element per
// channel, then (kinds 1 to 12, 14 and 15) the ANC data element. Every source length is checked
// against the edit unit's slot and the bundle's bytes before it is copied (OSKO_ERROR_DATA).
class DVEditUnitRenderer : public EditUnitRenderer {
public:
    static std::shared_ptr<DVEditUnitRenderer> create(std::shared_ptr<MetadataPreprocessor> preprocessor,
                                                      std::shared_ptr<FileStructureDatabase> database,
                                                      std::shared_ptr<RealtimeFileReader> reader,
                                                      RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind);

    ~DVEditUnitRenderer() override;

    long long getSize(unsigned int editUnit) const override;
    long long render(unsigned int editUnit, const EditUnitExtentBufferBundle& buffers,
                     unsigned char* out) const override;

protected:
    DVEditUnitRenderer(std::shared_ptr<MetadataPreprocessor> preprocessor,
                       std::shared_ptr<FileStructureDatabase> database, std::shared_ptr<RealtimeFileReader> reader,
                       std::shared_ptr<SystemMetadataGenerator> systemItemGenerator,
                       std::shared_ptr<S436MAncillaryDataPacketRenderer> ancRenderer,
                       std::uint32_t numberOfAudioChannels, RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind,
                       std::shared_ptr<AES3AudioRenderer> audioRenderer,
                       std::shared_ptr<DVVideoRenderer> videoRenderer);

private:
    std::shared_ptr<AES3AudioRenderer> m_audioRenderer;
    std::shared_ptr<DVVideoRenderer> m_videoRenderer;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
