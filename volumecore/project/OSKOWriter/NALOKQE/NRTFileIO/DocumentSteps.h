// Store and release steps shared by the DOM-based stream writer implementations.
#pragma once

#include <NRTFileIO/FileBuffer.h>
#include <NRTFileIO/ImplException.h>
#include <NRTFileIO/XMLImpl.h>

namespace NRTFileIODocument {

// Serialises the document into `buffer`; sets `stored` on success.
inline KQE_RESULT store(XMLImpl& impl, OSKOCORE_XML::XMLStoreImpl::XMLType type, FileBuffer& buffer, bool& stored)
{
    try {
        impl.store(buffer, type);
        stored = true;
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

// Releases the document; a failure is put into `code`.
inline void destroy(XMLImpl& impl, unsigned int& code)
{
    try {
        impl.clear();
    } catch (const ImplException& e) {
        code = e.getCode();
    }
}

} // namespace NRTFileIODocument
