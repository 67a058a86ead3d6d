// The clip information file C01.SMI: built from the clip's master metadata when a recording ends.
#pragma once

#include <NRTFileIO/ClipInfoData.h>
#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/StreamWriterFacade.h>
#include <NRTFileIO/XMLImpl.h>

namespace MasterMetadata {
class NALOKQEMasterMetadataEx;
}

class ClipInfoStreamWriterImpl : public NRTMetaStreamWriterImpl, public XMLImpl {
public:
    ClipInfoStreamWriterImpl();
    ~ClipInfoStreamWriterImpl() override;

    virtual KQE_RESULT store();
    virtual void destroy(unsigned int& code);

    [[nodiscard]] KQE_RESULT init(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata);
    [[nodiscard]] KQE_RESULT load(const char* path);
    // Points the metastream reference at newId's real-time metadata file; 0x8400000a when no
    // metastream refers to oldId's.
    [[nodiscard]] KQE_RESULT renameMetastreamSrc(const wchar_t* oldId, const wchar_t* newId);
    // The document read into the record; null with `code` set on failure (the record keeps its
    // earlier content).
    [[nodiscard]] const ClipInfo::ClipInfoData* getClipInfoData(unsigned int& code);

private:
    ClipInfo::ClipInfoData m_data;
};

class ClipInfoStreamWriter : public StreamWriterFacade<ClipInfoStreamWriterImpl, STREAM_WRITER_CLIP_INFO> {
public:
    [[nodiscard]] KQE_RESULT init(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata);
    // Loads the file at the provider's clip information path (0x84000001 before create).
    [[nodiscard]] KQE_RESULT load();
    [[nodiscard]] KQE_RESULT renameMetastreamSrc(const wchar_t* oldId, const wchar_t* newId);
    [[nodiscard]] const ClipInfo::ClipInfoData* getClipInfoData();
};
