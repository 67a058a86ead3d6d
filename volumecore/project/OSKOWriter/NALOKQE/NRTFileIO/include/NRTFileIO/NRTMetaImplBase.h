// NRTMetaImplBase: the common implementation of the writers whose file is a non-real-time
// metadata document (the clip's and the edit list's M01.XML).
#pragma once

#include <metalib/meta_enum.h>
#include <metalib/meta_platform.h>

#include <NRTFileIO/ImplException.h>
#include <NRTFileIO/NRTMetaStreamWriter.h>
#include <NRTFileIO/XMLImpl.h>

struct _NrtMeta;

class NRTMetaImplBase : public NRTMetaStreamWriterImpl, public XMLImpl {
public:
    // Change-table entries that the non-real-time metadata library is asked to keep.
    static constexpr int kChangeTableLimit = 11100;

protected:
    KQE_RESULT parseImpl(const char* text, const int& length, char*& buffer, unsigned& size) override = 0;

public:
    // Stores the document as non-real-time metadata; sets the stored flag on success.
    virtual KQE_RESULT store();
    // Drops the document; a failure code goes to `error` (preset to 0 by the caller).
    virtual void destroy(unsigned int& error);

    // A file handed over as bytes, through the subclass's parseImpl (XMLImpl::parse).
    KQE_RESULT parse(const NRTMetaFileProviderImpl* provider, const unsigned char* bytes, const unsigned long& size);

    KQE_RESULT getUmidRef(unsigned char* umid);
    KQE_RESULT getDuration(long long& duration);

    // Steps of a subclass's parseImpl; each leaves the library's result in `result`.
    static KQE_RESULT parseCommonPre(_NrtMeta*& model, const char* text, const int& length, _MetaResult& result);
    static KQE_RESULT parseCommon(_NrtMeta* model, _MetaResult& result);
    // The model serialised in the schema versions of osko23 (osko23Mode()).
    static KQE_RESULT parseCommonSrlz(_NrtMeta* model, char*& buffer, unsigned int& size, _MetaResult& result,
                                      _MetaFps fps, bool osko23);

protected:
    // Stamps lastUpdate on the document element with the writer's clock.
    void beforeStore() override;
    // Declares the lib and extension namespaces on the document element.
    void correctVersion() override;
};
