// A clip's non-real-time metadata file M01.XML: built from the clip's master metadata when a
// recording ends, loaded from a volume or handed over as bytes, and read back for its typical user
// bits, LTC change table, UMID and duration.
#pragma once

#include <string>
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
    // The file at path (XMLImpl::load): 0x83000001 for a file that is not a regular one below the
    // size limit.
    [[nodiscard]] KQE_RESULT load(const char* path);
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
    // The provider's M01.XML of the target (0x84000001 before create). A target without a volume
    // path names no file: 0x83000001 without reading.
    [[nodiscard]] KQE_RESULT load();
    // clipFolder (ending in '/') + clipId + "M01.XML"; works without create. An empty folder names
    // no volume: 0x83000001 without reading.
    [[nodiscard]] KQE_RESULT load(const std::wstring& clipFolder, const std::wstring& clipId);
    // Bytes handed over: normalised through the library at the frame rate the volume index gives
    // the clip of their target UMID (0 when none), then parsed (0x84000001 before create).
    [[nodiscard]] KQE_RESULT parse(const unsigned char* bytes, const unsigned long& size);
    [[nodiscard]] KQE_RESULT getTypicalUbit(ClipNRTMeta::TypicalUbit& out);
    [[nodiscard]] KQE_RESULT getLtcChangeTable(std::vector<ClipNRTMeta::LtcChangeTable>& out);
    [[nodiscard]] KQE_RESULT getUmidRef(unsigned char* umid32);
    [[nodiscard]] KQE_RESULT getDuration(long long& duration);
};
