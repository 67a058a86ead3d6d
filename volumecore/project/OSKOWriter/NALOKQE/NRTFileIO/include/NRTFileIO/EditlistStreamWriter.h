// An edit list file (E01.SMI): parsed through the SMIL library against the volume index, held in
// its canonical form, read into a record, given a new UMID and stored.
#pragma once

#include <NRTFileIO/EditlistData.h>
#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/StreamWriterFacade.h>
#include <NRTFileIO/XMLImpl.h>

class NRTMetaFileProviderImpl;

class EditlistStreamWriterImpl : public NRTMetaStreamWriterImpl, public XMLImpl {
public:
    EditlistStreamWriterImpl();
    ~EditlistStreamWriterImpl() override;

protected:
    KQE_RESULT parseImpl(const char* text, const int& length, char*& buffer, unsigned& size) override;

public:
    virtual KQE_RESULT store();
    virtual void destroy(unsigned int& code);

    // The canonical form of the edit list in `bytes`, checked against the provider's index.
    [[nodiscard]] KQE_RESULT parse(const NRTMetaFileProviderImpl* provider, const unsigned char* bytes,
                                   const unsigned long& size);
    // The document read into the record; null with `code` set on failure (the record keeps its
    // earlier content).
    [[nodiscard]] const Editlist::EditlistData* getEditlistData(unsigned int& code);
    [[nodiscard]] KQE_RESULT changeUmid(const unsigned char (&umid)[32]);

private:
    Editlist::EditlistData m_data;
};

class EditlistStreamWriter : public StreamWriterFacade<EditlistStreamWriterImpl, STREAM_WRITER_EDITLIST> {
public:
    [[nodiscard]] KQE_RESULT parse(const unsigned char* bytes, const unsigned long& size);
    [[nodiscard]] const Editlist::EditlistData* getEditlistData();
    [[nodiscard]] KQE_RESULT changeUmid(const unsigned char (&umid)[32]);
};
