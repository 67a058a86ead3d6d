// A clip's non-real-time metadata file M01.XML: built from the clip's master metadata when a
// recording ends, and read back for its typical user bits and LTC change table.
#pragma once

#include <vector>

#include <NALOKQE/NRTMetaRecords.h>
#include <NRTFileIO/MasterMetadataSnapshot.h>
#include <NRTFileIO/NRTMetaImplBase.h>
#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/StreamWriterFacade.h>

namespace MasterMetadata {
class NALOKQEMasterMetadataEx;
}

class ClipNRTMetaStreamWriterImpl : public NRTMetaImplBase {
public:
    ClipNRTMetaStreamWriterImpl();
    ~ClipNRTMetaStreamWriterImpl() override;

    [[nodiscard]] KQE_RESULT init(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata);
    [[nodiscard]] KQE_RESULT getTypicalUbit(ClipNRTMeta::TypicalUbit& out);
    [[nodiscard]] KQE_RESULT getLtcChangeTable(std::vector<ClipNRTMeta::LtcChangeTable>& out);

protected:
    KQE_RESULT parseImpl(const char* text, const int& length, char*& buffer, unsigned int& size) override;

private:
    void updateFromRecording(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata,
                             const StructNALOKQEMasterMetadataEx& snapshot);
};

class ClipNRTMetaStreamWriter : public StreamWriterFacade<ClipNRTMetaStreamWriterImpl, STREAM_WRITER_CLIP_NRT_META> {
public:
    [[nodiscard]] KQE_RESULT init(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata);
    [[nodiscard]] KQE_RESULT getTypicalUbit(ClipNRTMeta::TypicalUbit& out);
    [[nodiscard]] KQE_RESULT getLtcChangeTable(std::vector<ClipNRTMeta::LtcChangeTable>& out);
    [[nodiscard]] KQE_RESULT getUmidRef(unsigned char* umid32);
    [[nodiscard]] KQE_RESULT getDuration(long long& duration);
};
