// The volume index INDEX.XML as the writer side keeps it. In this system a clip's recording
// neither reads nor changes a volume's index: load(), addClip and store() succeed without acting.
#pragma once

#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/StreamWriterFacade.h>
#include <NRTFileIO/XMLImpl.h>

class IndexFile;

namespace MasterMetadata {
class NALOKQEMasterMetadataEx;
}

class IndexStreamWriterImpl : public NRTMetaStreamWriterImpl, public XMLImpl {
public:
    IndexStreamWriterImpl();
    ~IndexStreamWriterImpl() override;

    virtual KQE_RESULT store();
    virtual void destroy(unsigned int& code);

    // Parses the index bytes as the document ("INDEX.XML").
    [[nodiscard]] KQE_RESULT load(const IndexFile* file);
    // The index of no volume: an empty indexFile document.
    [[nodiscard]] KQE_RESULT loadEmpty();
};

class IndexStreamWriter : public StreamWriterFacade<IndexStreamWriterImpl, STREAM_WRITER_INDEX> {
public:
    // Returns 0 without acting.
    KQE_RESULT store() override;

    // Returns 0 without acting.
    [[nodiscard]] KQE_RESULT load();
    // The index of the volume whose KESTO folder is `kestoPath` (INDEX.XML, else INDEX.BUP);
    // 0x83000001 when neither can be read. An empty path names no volume: the index is empty and
    // no file is touched.
    [[nodiscard]] KQE_RESULT load(const wchar_t* kestoPath);
    // Returns 0 without acting.
    [[nodiscard]] KQE_RESULT addClip(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata);
};
