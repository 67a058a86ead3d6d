// The common base of the content tables.
#include "NALOKQE/TableInfoBase.h"

#include <cwchar>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <NALOKQE/IndexFile.h>
#include <NRTFileIO/AliasStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <OSKOCOREAPI/xstring.h>

#include "NALOKQE/AliasName.h"
#include "NALOKQE/WriterUtil.h"

namespace {

// Whether another material (any material for an empty id) of the table carries the UMID: the
// entry's 22-byte UMID is bytes 10 to 31 of the given one.
template <typename T, std::size_t N>
bool checkUmidT(const std::vector<T>& table, wchar_t (T::*idMember)[N], const unsigned char* umid32,
                const std::wstring& id)
{
    for (const T& entry : table) {
        if (!Util::equalUmid22_32p(entry.umid, umid32))
            continue;
        if (id.empty() || id != entry.*idMember)
            return true;
    }
    return false;
}

} // namespace

XercesInitializer::XercesInitializer()
{
    try {
        xercesc_x::keepXercesInitialised();
        m_initialized = true;
    } catch (const xercesc::XMLException&) {
        m_initialized = false;
    }
}

XercesInitializer::~XercesInitializer() = default;

TableInfoBase::TableInfoBase(const wchar_t* kestoPath) : m_path(kestoPath ? kestoPath : L"") {}

TableInfoBase::~TableInfoBase() = default;

Index::IndexData* TableInfoBase::getIndexData()
{
    if (!m_xerces.good())
        return nullptr;
    if (!m_indexData) {
        const KQE_RESULT result = loadIndex();
        if (result != 0) {
            m_lastError = result;
            return nullptr;
        }
    }
    return m_indexData.get();
}

KQE_RESULT TableInfoBase::loadIndex()
{
    // No volume: an empty index, and the working directory is never read.
    if (m_path.empty()) {
        m_indexData = std::make_unique<Index::IndexData>();
        return 0;
    }
    // The volume's INDEX.XML (else INDEX.BUP) read by the index stream writer.
    const auto file = IndexFile::loadIndexFile(m_path.c_str());
    if (!file)
        return NRTFileIOResult::kFileUnreadable;
    IndexStreamWriterImpl writer;
    KQE_RESULT result = writer.load(file.get());
    if (result == 0) {
        if (Index::IndexData* data = writer.getIndexData(result))
            m_indexData = std::make_unique<Index::IndexData>(std::move(*data));
    }
    unsigned int released = 0;
    writer.destroy(released);
    return result;
}

bool TableInfoBase::checkUmid(const unsigned char* umid32, const std::wstring& id)
{
    Index::IndexData* data = getIndexData();
    if (data == nullptr)
        return false;
    return checkUmidT(data->clipTable.clip, &Index::Clip::clipId, umid32, id) ||
           checkUmidT(data->componentTable.component, &Index::Component::componentId, umid32, id) ||
           checkUmidT(data->editlistTable.editlist, &Index::Editlist::editlistId, umid32, id);
}

Alias::AliasData* TableInfoBase::getAliasData()
{
    if (!m_xerces.good())
        return nullptr;
    if (!m_aliasData) {
        const KQE_RESULT result = loadAlias();
        if (result != 0) {
            m_lastError = result;
            return nullptr;
        }
    }
    return m_aliasData.get();
}

KQE_RESULT TableInfoBase::loadAlias()
{
    // No volume: an empty alias list.
    if (m_path.empty()) {
        m_aliasData = std::make_unique<Alias::AliasData>();
        return 0;
    }
    // The volume's list as the alias stream writer takes it (from ALIAS.BUP when ALIAS.XML does not
    // load).
    std::string folder;
    try {
        folder = xercesc_x::w2c(m_path.c_str());
    } catch (...) {
        return NRTFileIOResult::kFileUnreadable;
    }
    AliasStreamWriterImpl writer;
    KQE_RESULT result = writer.loadList(folder);
    if (result == 0) {
        unsigned int code = 0;
        if (const Alias::AliasData* data = writer.getAliasData(code))
            m_aliasData = std::make_unique<Alias::AliasData>(*data);
        else
            result = code != 0 ? code : NRTFileIOResult::kFileUnreadable;
    }
    unsigned int released = 0;
    writer.destroy(released);
    return result;
}

bool TableInfoBase::myAlstCheckAliasName(const std::wstring& name, unsigned maxBytes)
{
    return alstCheckWideAliasName(name, maxBytes);
}
