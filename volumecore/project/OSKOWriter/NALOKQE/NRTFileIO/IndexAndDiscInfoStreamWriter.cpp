// The index (INDEX.XML) and disc information (DISCINFO.XML) stream writers, as far as a clip's
// recording uses them.
#include <NRTFileIO/DiscInfoStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>

#include <xercesc/framework/MemBufInputSource.hpp>

#include <NALOKQE/IndexFile.h>
#include <NRTFileIO/NRTMetaFileProvider.h>

#include "DocumentSteps.h"

namespace {

constexpr KQE_RESULT kIndexUnreadable = 0x83000001;

} // namespace

// ---------------------------------------------------------------------------------------------
// Index

IndexStreamWriterImpl::IndexStreamWriterImpl() = default;
IndexStreamWriterImpl::~IndexStreamWriterImpl() = default;

KQE_RESULT IndexStreamWriterImpl::load(const IndexFile* file)
{
    try {
        const xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(file->getData()),
                                                file->getSize(), "INDEX.XML");
        XMLImpl::load(source);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

KQE_RESULT IndexStreamWriterImpl::loadEmpty()
{
    try {
        XMLImpl::init(L"urn:schemas-merid:index:ver.2.00", L"indexFile");
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

KQE_RESULT IndexStreamWriterImpl::store()
{
    return NRTFileIODocument::store(*this, OSKOCORE_XML::XMLStoreImpl::INDEX, m_storedFile, m_stored);
}

void IndexStreamWriterImpl::destroy(unsigned int& code)
{
    NRTFileIODocument::destroy(*this, code);
}

KQE_RESULT IndexStreamWriter::load() { return 0; }

KQE_RESULT IndexStreamWriter::load(const wchar_t* kestoPath)
{
    KQE_RESULT result = 0;
    if (!kestoPath || !*kestoPath) {
        result = m_impl->loadEmpty();
    } else if (const IndexFile* file = IndexFile::loadIndexFile(kestoPath)) {
        result = m_impl->load(file);
    } else {
        result = kIndexUnreadable;
    }
    return forward(result);
}

KQE_RESULT IndexStreamWriter::addClip(const MasterMetadata::NALOKQEMasterMetadataEx&) { return 0; }

KQE_RESULT IndexStreamWriter::store() { return 0; }

// ---------------------------------------------------------------------------------------------
// Disc information

DiscInfoStreamWriterImpl::DiscInfoStreamWriterImpl() = default;
DiscInfoStreamWriterImpl::~DiscInfoStreamWriterImpl() = default;

KQE_RESULT DiscInfoStreamWriterImpl::store()
{
    return NRTFileIODocument::store(*this, OSKOCORE_XML::XMLStoreImpl::DISC_INFO, m_storedFile, m_stored);
}

void DiscInfoStreamWriterImpl::destroy(unsigned int& code)
{
    NRTFileIODocument::destroy(*this, code);
}

