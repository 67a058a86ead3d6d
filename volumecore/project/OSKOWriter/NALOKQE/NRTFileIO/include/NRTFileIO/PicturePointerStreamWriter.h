// The picture pointer file I01.PPN of a clip's long-GOP video: an 8-byte header, then 8 bytes per
// picture (offset, picture type, size and flag, packed little-endian).
#pragma once

#include <cstdint>
#include <memory>

#include <NALOKQE/NRTMetaRecords.h>
#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/StreamWriterFacade.h>

class PicturePointerStreamWriterImpl : public NRTMetaStreamWriterImpl {
public:
    PicturePointerStreamWriterImpl();
    ~PicturePointerStreamWriterImpl() override;

    virtual KQE_RESULT store();
    virtual void destroy(unsigned int& code);

    // Builds the file image; 0x84000002 for an entry of picture type above 3 or offset 0, and
    // then no image is kept.
    [[nodiscard]] KQE_RESULT init(const PicturePointer::PicturePointerData& data);

private:
    std::unique_ptr<unsigned char[]> m_data;
    std::uint64_t m_size = 0;
};

class PicturePointerStreamWriter
    : public StreamWriterFacade<PicturePointerStreamWriterImpl, STREAM_WRITER_PICTURE_POINTER> {
public:
    [[nodiscard]] KQE_RESULT init(const PicturePointer::PicturePointerData& data);
};
