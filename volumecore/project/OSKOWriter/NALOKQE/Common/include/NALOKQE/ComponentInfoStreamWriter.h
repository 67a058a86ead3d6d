// The component information document: a SMIL document of the component's audio, stored in the
// component's folder as <id>C01.SMI.
#pragma once

#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/StreamWriterFacade.h>
#include <NRTFileIO/XMLImpl.h>

class ComponentMasterMetadataEx;

class ComponentInfoStreamWriterImpl : public NRTMetaStreamWriterImpl, public XMLImpl {
public:
    ComponentInfoStreamWriterImpl();
    ~ComponentInfoStreamWriterImpl() override;

    virtual KQE_RESULT store();
    virtual void destroy(unsigned int& result);

    [[nodiscard]] KQE_RESULT init(const ComponentMasterMetadataEx& metadata);
};

class ComponentInfoStreamWriter
    : public StreamWriterFacade<ComponentInfoStreamWriterImpl, STREAM_WRITER_COMPONENT_INFO> {
public:
    [[nodiscard]] KQE_RESULT init(const ComponentMasterMetadataEx& metadata);
};
