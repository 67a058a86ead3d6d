// Bases of the metadata stream writers: the facade that callers hold and the implementation that
// keeps the stored file.
#pragma once

#include <cstddef>
#include <functional>

#include <NRTFileIO/FileBuffer.h>
#include <NRTFileIO/ImplException.h>

class NRTMetaFileProvider;
class NRTMetaStreamWriterImpl;

// Kind of stream writer; also the file kind reported with its errors.
enum StreamWriterType : unsigned char {
    STREAM_WRITER_CLIP_INFO = 1,            // C01.SMI
    STREAM_WRITER_CLIP_NRT_META = 2,        // clip M01.XML
    STREAM_WRITER_PICTURE_POINTER = 3,      // I01.PPN
    STREAM_WRITER_INDEX = 4,                // INDEX.XML
    STREAM_WRITER_ALIAS = 5,                // ALIAS.XML
    STREAM_WRITER_EDITLIST = 6,             // E01.SMI
    STREAM_WRITER_EDITLIST_NRT_META = 7,    // edit-list M01.XML
    STREAM_WRITER_DISC_META = 8,            // DISCMETA.XML
    STREAM_WRITER_DISC_INFO = 9,            // DISCINFO.XML
    STREAM_WRITER_GENERAL_META = 10,        // general metadata
    STREAM_WRITER_COMPONENT_INFO = 11,      // component information
};

// Facade of a stream writer. Subclasses own their implementation, bind with create() and record
// every non-zero result as the provider's last error with their type.
class NRTMetaStreamWriter {
public:
    NRTMetaStreamWriter() = default;
    virtual ~NRTMetaStreamWriter() = default;
    NRTMetaStreamWriter(const NRTMetaStreamWriter&) = delete;
    NRTMetaStreamWriter& operator=(const NRTMetaStreamWriter&) = delete;

    virtual NRTMetaStreamWriterImpl* getImpl() = 0;
    virtual KQE_RESULT create(NRTMetaFileProvider& provider) = 0;
    virtual KQE_RESULT store() = 0;
    virtual void destroy() = 0;

    NRTMetaFileProvider* getProvider() const { return m_provider; }

protected:
    // Hands a successfully stored document to the store hook, when one is installed.
    static void publishStored(StreamWriterType type, NRTMetaStreamWriterImpl& impl);
    // The common create step: binds to the provider when it permits `type` (0), else records and
    // returns 0x84000001.
    KQE_RESULT createFor(NRTMetaFileProvider& provider, StreamWriterType type);
    // Records a non-zero result as the provider's last error and returns it.
    KQE_RESULT record(KQE_RESULT result, StreamWriterType type) const;

    NRTMetaFileProvider* m_provider = nullptr;
};

// Implementation of a stream writer: the bytes of its stored file.
class NRTMetaStreamWriterImpl {
public:
    NRTMetaStreamWriterImpl() = default;
    virtual ~NRTMetaStreamWriterImpl() = default;
    NRTMetaStreamWriterImpl(const NRTMetaStreamWriterImpl&) = delete;
    NRTMetaStreamWriterImpl& operator=(const NRTMetaStreamWriterImpl&) = delete;

    // A copy of the stored bytes.
    virtual void getFileBuffer(FileBuffer& out);
    // Whether a store succeeded; the provider's flush writes only stored writers.
    virtual bool isStored() const { return m_stored; }

protected:
    FileBuffer m_storedFile;
    bool m_stored = false;
};

// Test hook: receives every document a stream writer stores (its kind and bytes), on the storing
// thread. Inert while empty; an empty function removes it.
using NRTMetaStoreHook = std::function<void(StreamWriterType type, const unsigned char* bytes, std::size_t size)>;
void setNRTMetaStoreHook(NRTMetaStoreHook hook);
