// The volume's disc information file DISCINFO.XML.
#pragma once

#include <NALOKQE/EnumTypes.h>
#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/StreamWriterFacade.h>
#include <NRTFileIO/XMLImpl.h>

namespace DiscInfo {

// One recording history entry and the LTC of the last recorded frame.
struct DiscInfoMetadata {
    wchar_t clipId[6];
    FpsType fpsType;
    unsigned char umid[22];
    unsigned char lastLtc[4];
    unsigned char lastUbit[8];   // all 0xFF: no user bits
};

} // namespace DiscInfo

class DiscInfoStreamWriterImpl : public NRTMetaStreamWriterImpl, public XMLImpl {
public:
    DiscInfoStreamWriterImpl();
    ~DiscInfoStreamWriterImpl() override;

    virtual KQE_RESULT store();
    virtual void destroy(unsigned int& code);

    // A new document written from `metadata`.
    [[nodiscard]] KQE_RESULT init(const DiscInfo::DiscInfoMetadata& metadata);
};

class DiscInfoStreamWriter : public StreamWriterFacade<DiscInfoStreamWriterImpl, STREAM_WRITER_DISC_INFO> {
public:
    [[nodiscard]] KQE_RESULT init(const DiscInfo::DiscInfoMetadata& metadata);
};
