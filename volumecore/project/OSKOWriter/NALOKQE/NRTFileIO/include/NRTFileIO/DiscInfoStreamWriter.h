// The volume's disc information file DISCINFO.XML.
#pragma once

#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/StreamWriterFacade.h>
#include <NRTFileIO/XMLImpl.h>

class DiscInfoStreamWriterImpl : public NRTMetaStreamWriterImpl, public XMLImpl {
public:
    DiscInfoStreamWriterImpl();
    ~DiscInfoStreamWriterImpl() override;

    virtual KQE_RESULT store();
    virtual void destroy(unsigned int& code);
};

class DiscInfoStreamWriter : public StreamWriterFacade<DiscInfoStreamWriterImpl, STREAM_WRITER_DISC_INFO> {};
