// The facade half of a stream writer pair: it owns its implementation, binds to the provider for
// its type and records every non-zero result as the provider's last error with that type.
#pragma once

#include <NRTFileIO/NRTMetaStreamWriter.h>

template <class Impl, StreamWriterType Type>
class StreamWriterFacade : public NRTMetaStreamWriter {
public:
    StreamWriterFacade() : m_impl(new Impl) {}
    ~StreamWriterFacade() override { delete m_impl; }

    NRTMetaStreamWriterImpl* getImpl() override { return m_impl; }
    KQE_RESULT create(NRTMetaFileProvider& provider) override { return createFor(provider, Type); }
    KQE_RESULT store() override
    {
        KQE_RESULT result = forward(m_impl->store());
        if (result == 0)
            publishStored(Type, *m_impl);
        return result;
    }
    void destroy() override
    {
        unsigned int code = 0;
        m_impl->destroy(code);
        forward(code);
    }

protected:
    KQE_RESULT forward(KQE_RESULT result) const { return record(result, Type); }

    Impl* m_impl;
};
