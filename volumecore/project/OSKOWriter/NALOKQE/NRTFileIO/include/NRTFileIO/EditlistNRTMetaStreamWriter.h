// An edit list's non-real-time metadata file M01.XML: written from the edit list's master
// metadata, normalised from a handed-over text, and read back for its UMID and duration.
#pragma once

#include <NRTFileIO/EditlistMasterMetadata.h>
#include <NRTFileIO/NRTMetaImplBase.h>
#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/StreamWriterFacade.h>

class EditlistNRTMetaStreamWriterImpl : public NRTMetaImplBase {
public:
    EditlistNRTMetaStreamWriterImpl();
    ~EditlistNRTMetaStreamWriterImpl() override;

    // A new document holding the record's UMID, duration, LTC change table and creation date.
    [[nodiscard]] KQE_RESULT init(const Editlist::EditlistMasterMetadata& masterMetadata);

protected:
    // The text normalised by the non-real-time metadata library at the rate of the index's edit
    // list with the text's material UMID (rate 0 when the index has none).
    KQE_RESULT parseImpl(const char* text, const int& length, char*& buffer, unsigned int& size) override;
};

class EditlistNRTMetaStreamWriter
    : public StreamWriterFacade<EditlistNRTMetaStreamWriterImpl, STREAM_WRITER_EDITLIST_NRT_META> {
public:
    [[nodiscard]] KQE_RESULT init(const Editlist::EditlistMasterMetadata& masterMetadata);
    // A handed-over text, normalised at the rate of the index's edit list of its UMID, then parsed
    // (0x84000001 before create; 0x8400000E without a readable index on the provider's volume).
    [[nodiscard]] KQE_RESULT parse(const unsigned char* bytes, const unsigned long& size);
    [[nodiscard]] KQE_RESULT getUmidRef(unsigned char* umid32);
    [[nodiscard]] KQE_RESULT getDuration(long long& duration);
};
