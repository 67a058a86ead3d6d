// The general metadata file M02.KLV of a clip: its bytes, taken over as they are.
#pragma once

#include <cstdint>
#include <memory>

#include <NALOKQE/NRTMetaRecords.h>
#include <NRTFileIO/IndexData.h>
#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/StreamWriterFacade.h>

class GeneralMetaStreamWriterImpl : public NRTMetaStreamWriterImpl {
public:
    GeneralMetaStreamWriterImpl();
    ~GeneralMetaStreamWriterImpl() override;

    virtual KQE_RESULT store();
    virtual void destroy(unsigned int& code);

    [[nodiscard]] KQE_RESULT init(const MasterMetadata::DataArea& area);
    // Takes the bytes when the header and footer library accepts them as general metadata of the
    // clip; 0x84000012 (data kept as it was) otherwise.
    [[nodiscard]] KQE_RESULT parse(const unsigned char* bytes, const unsigned long long& size,
                                   const Index::Clip& clip);

private:
    void keep(const unsigned char* bytes, std::size_t size);

    std::shared_ptr<unsigned char> m_data;
    std::uint64_t m_size = 0;
};

class GeneralMetaStreamWriter : public StreamWriterFacade<GeneralMetaStreamWriterImpl, STREAM_WRITER_GENERAL_META> {
public:
    [[nodiscard]] KQE_RESULT init(const MasterMetadata::DataArea& area);
    [[nodiscard]] KQE_RESULT parse(const unsigned char* bytes, const unsigned long long& size,
                                   const Index::Clip& clip);
};
