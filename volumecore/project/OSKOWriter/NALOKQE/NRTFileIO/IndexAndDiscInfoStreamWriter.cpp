// The index (INDEX.XML) and disc information (DISCINFO.XML) stream writers, as far as a clip's
// recording uses them.
#include <NRTFileIO/DiscInfoStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>

#include <cstring>
#include <cwchar>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>

#include <NALOKQE/ConvertFunc.h>
#include <NALOKQE/IndexFile.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NALOKQE/VolumeSettings.h>
#include <NRTFileIO/IndexBindings.h>
#include <NRTFileIO/IndexMixedCheck.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <idx/idx_format.h>
#include <idx/idx_parse.h>
#include <metaxml/Parser.h>

#include "DocumentSteps.h"

// Two levels are needed so that __FILE__ is replaced by its string before the L is joined to it.
#define IDXW_WIDEN2(x) L##x
#define IDXW_WIDEN(x) IDXW_WIDEN2(x)
#define IDXW_LOG_ERROR(...)                                                                                        \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_ERROR, 0, IDXW_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;

constexpr KQE_RESULT kIndexUnreadable = NRTFileIOResult::kFileUnreadable;
// Kept apart from kIndexUnusable so that a caller can tell the two refusals of loadAndCheck from
// each other.
constexpr KQE_RESULT kIndexNewer = 0x84000010;

// Runs one document operation, turning its exceptions into codes.
template <class F>
KQE_RESULT idxwRun(F&& operation)
{
    // The operation's own code is returned unchanged. Lack of memory is reported as a parse error,
    // and exceptions of other types pass through to the caller.
    try {
        return operation();
    } catch (const ImplException& e) {
        return e.getCode();
    } catch (const xercesc::DOMException&) {
        return NRTFileIOResult::kDOMException;
    } catch (const std::bad_alloc&) {
        return NRTFileIOResult::kParseError;
    }
}

// The table and entry element names and the entry's id attribute.
struct IdxwTable {
    const wchar_t* table;
    const wchar_t* entry;
    const wchar_t* idName;
};
// These three rows are what the shared update and delete steps differ in. idName is the attribute
// compared with the id that is searched for.
constexpr IdxwTable kClipTable{L"clipTable", L"clip", L"clipId"};
constexpr IdxwTable kEditlistTable{L"editlistTable", L"editlist", L"editlistId"};
constexpr IdxwTable kComponentTable{L"componentTable", L"component", L"componentId"};

// The id followed by a file text, cut to 12 characters.
void idxwFileName(wchar_t (&out)[13], const wchar_t* id, const wchar_t* format)
{
    wchar_t text[64];
    std::swprintf(text, 64, format, id);
    // A five-character id such as "E0001" with "%lsE01.SMI" gives "E0001E01.SMI", exactly the 12
    // characters that fit. wcsncpy adds no terminator in that case, so it is set separately.
    std::wcsncpy(out, text, 12);
    out[12] = 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Index

IndexStreamWriterImpl::IndexStreamWriterImpl() = default;
IndexStreamWriterImpl::~IndexStreamWriterImpl() = default;

KQE_RESULT IndexStreamWriterImpl::load(const IndexFile* file)
{
    try {
        // The source refers to the bytes of file without taking them over, so file has to live
        // until the parse below has ended.
        const xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(file->getData()),
                                                file->getSize(), "INDEX.XML");
        XMLImpl::load(source);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

KQE_RESULT IndexStreamWriterImpl::store()
{
    return NRTFileIODocument::store(*this, OSKOCORE_XML::XMLStoreImpl::INDEX, m_storedFile, m_stored);
}

// Checks an index with the idx parser and keeps the result in m_indexModel; the DOM document that
// load fills and the add, update and delete methods edit is not touched. The order is parse, frame
// encoding, disc format, mixing rules and finally the codecs of the clips, and the first refusal
// ends the check.
KQE_RESULT IndexStreamWriterImpl::loadAndCheck(const IndexFile* file, const Volume_Param& param, bool osko23,
                                               bool& hasComponents, std::string& kestoId, std::int32_t clipLimit)
{
    hasComponents = false;
    // The model of an earlier check is freed and the pointer cleared before the parser is handed
    // its address.
    idxFreeIndex(m_indexModel);
    m_indexModel = nullptr;
    _XmlParserHandler* handler = xmlCreateParserHandler();
    _IdxParseErrInfo errorInfo{};
    m_lastResult = idxParseIndexLimited(reinterpret_cast<const char*>(file->getData()),
                                        static_cast<std::int32_t>(file->getSize()), &m_indexModel, handler,
                                        &errorInfo, clipLimit);
    xmlDltParserHandler(handler);
    // The id is bounded by the size of its field, so a field filled without a terminator is not
    // read past its end. It is filled in even if a later check refuses the index.
    if (m_indexModel)
        kestoId.assign(m_indexModel->kesto_id, strnlen(m_indexModel->kesto_id, sizeof m_indexModel->kesto_id));
    const std::int32_t parsed = m_lastResult;
    // This result gives kIndexNewer only if the parser also delivered a model.
    if (m_indexModel && parsed == -30006) {
        IDXW_LOG_ERROR(L"idxParseIndex error:%d", parsed);
        return kIndexNewer;
    }
    // Any other result goes on; without a model the frame encoding below refuses it.
    if (parsed == -30005 || parsed == -30004 || parsed == -30001) {
        IDXW_LOG_ERROR(L"idxParseIndex error:%d", parsed);
        return NRTFileIOResult::kIndexUnusable;
    }
    // Has to stay ahead of the first use of m_indexModel below, since a parse without a model is
    // turned away here. Only these two results refuse the index; others go on.
    const std::int32_t encoded = idx720pEncodeFrame(m_indexModel);
    if (encoded == -30001 || encoded == -30002) {
        IDXW_LOG_ERROR(L"idx720pEncodeFrame error:%d", encoded);
        return NRTFileIOResult::kIndexUnusable;
    }
    const std::int32_t format = idxCheckDiscFormat(m_indexModel);
    // -30109 is tolerated like 0; every other result refuses the index.
    if (format != 0 && format != -30109) {
        IDXW_LOG_ERROR(L"idxCheckDiscFormat error:%d", format);
        return NRTFileIOResult::kIndexUnusable;
    }
    _SmiEditItem* clips = m_indexModel->ctable.head;
    _SmiEditItem* components = m_indexModel->ptable.head;
    // Set before the mixing checks, so the caller learns of components even if the index is then
    // refused.
    hasComponents = components != nullptr;
    // Clips and components are checked together; an iterator made without an item marks the end of
    // either list. This rule holds for every volume, whatever its parameters.
    if (!MixedCheck::mixedCheck15(IndexIterator<MixedCheck15Conv>(clips), IndexIterator<MixedCheck15Conv>(),
                                  IndexIterator<MixedCheck15Conv>(components), IndexIterator<MixedCheck15Conv>()))
        return NRTFileIOResult::kIndexUnusable;
    // The second rule applies only while mixed recording is off, and breaking it gives kIndexNewer
    // instead of kIndexUnusable.
    if (param.mixedRecMode == 0 &&
        !MixedCheck::mixedCheck12(IndexIterator<MixedCheck12Conv>(clips), IndexIterator<MixedCheck12Conv>(),
                                  IndexIterator<MixedCheck15Conv>(components), IndexIterator<MixedCheck15Conv>()))
        return kIndexNewer;
    // With RecordZorv set outside the osko23 mode, clips of any codec are accepted and the scan
    // below is skipped.
    if (param.RecordZorv && !osko23)
        return 0;
    for (_SmiEditItem* clip = clips; clip; clip = clip->next) {
        if (!clip->clip || !clip->clip->video)
            continue;
        const VideoCodecType codec =
            ConvertFunc::Cnv_MetaVideoCodec_VideoCodecType(static_cast<_MetaVideoCodec>(clip->clip->video->type));
        // One clip of video type 3 is enough to refuse the index. The code depends on the mode:
        // unusable in osko23 mode, newer otherwise.
        if (ConvertFunc::Cnv_VideoCodecType_VideoType(codec) == 3)
            return osko23 ? NRTFileIOResult::kIndexUnusable : kIndexNewer;
    }
    return 0;
}

// Copies the metadata into a plain structure first and leaves the work to the overload that takes
// the snapshot.
KQE_RESULT IndexStreamWriterImpl::addClip(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata)
{
    StructNALOKQEMasterMetadataEx snapshot;
    copyNALOKQEMasterMetadataEx(snapshot, masterMetadata);
    return addClip(snapshot);
}

// Appends a new entry at the end of clipTable. The table must exist already, unlike
// componentTable, which addComponent creates when needed. No search for an entry with the same id
// is made.
KQE_RESULT IndexStreamWriterImpl::addClip(const StructNALOKQEMasterMetadataEx& snapshot)
{
    return idxwRun([&]() -> KQE_RESULT {
        if (!m_document)
            return NRTFileIOResult::kNoDocument;
        DOMNode* table = searchFromRoot({L"indexFile", kClipTable.table});
        if (!table)
            return NRTFileIOResult::kBadAttributeText;
        DOMElement* element = NRTFileIOBinding::createElement(m_document, kClipTable.entry);
        // The element is filled before it joins the tree. If writing fails it is released, and the
        // table stays as it was.
        try {
            IndexBinding::writeClipEntry(m_document, element, snapshot);
        } catch (...) {
            element->release();
            throw;
        }
        // From here the element belongs to the tree and must not be released separately.
        table->appendChild(element);
        return 0;
    });
}

namespace {

// Replaces the entry of `id` by a new element written by `write`.
template <class W>
KQE_RESULT idxwUpdate(XMLImpl& impl, const IdxwTable& names, const wchar_t* id, W&& write)
{
    return idxwRun([&]() -> KQE_RESULT {
        xercesc::DOMDocument* doc = impl.getDocument();
        if (!doc)
            return NRTFileIOResult::kNoDocument;
        // A null id is not searched for and ends as kElementNotFound, like an unknown one.
        DOMNode* old = id ? impl.searchFromRoot({L"indexFile", names.table, names.entry}, names.idName, id) : nullptr;
        if (!old)
            return NRTFileIOResult::kElementNotFound;
        // The new element is complete before the old one is touched, so a failure in write leaves
        // the old entry in place.
        DOMElement* element = NRTFileIOBinding::createElement(doc, names.entry);
        try {
            write(doc, element);
        } catch (...) {
            element->release();
            throw;
        }
        // replaceChild keeps the position in the table and hands back the old node, which no
        // longer has a parent and is released here.
        old->getParentNode()->replaceChild(element, old)->release();
        return 0;
    });
}

// Removes the entry of `id`.
KQE_RESULT idxwDelete(XMLImpl& impl, const IdxwTable& names, const wchar_t* id)
{
    return idxwRun([&]() -> KQE_RESULT {
        if (!impl.getDocument())
            return NRTFileIOResult::kNoDocument;
        DOMNode* old = id ? impl.searchFromRoot({L"indexFile", names.table, names.entry}, names.idName, id) : nullptr;
        if (!old)
            return NRTFileIOResult::kElementNotFound;
        // removeChild only detaches the node and returns it; release then frees it with its
        // children.
        old->getParentNode()->removeChild(old)->release();
        return 0;
    });
}

} // namespace

// The new entry is written wholly from clip, and nothing of the old element is merged in. clipId
// only selects the entry to replace, while the id written is the one in clip.
KQE_RESULT IndexStreamWriterImpl::updateClip(const wchar_t* clipId, const Index::Clip& clip)
{
    return idxwUpdate(*this, kClipTable, clipId, [&](xercesc::DOMDocument* doc, DOMElement* element) {
        IndexBinding::writeClip(doc, element, clip);
    });
}

KQE_RESULT IndexStreamWriterImpl::deleteClip(const wchar_t* clipId)
{
    return idxwDelete(*this, kClipTable, clipId);
}

// Builds an index entry from the edit list's own metadata: most values are copied, while the two
// file names and the metadata type are derived from the id or set here.
KQE_RESULT IndexStreamWriterImpl::addEditlist(const Editlist::EditlistMasterMetadata& editlist)
{
    return idxwRun([&]() -> KQE_RESULT {
        if (!m_document)
            return NRTFileIOResult::kNoDocument;
        DOMNode* table = searchFromRoot({L"indexFile", kEditlistTable.table});
        if (!table)
            return NRTFileIOResult::kBadAttributeText;
        // The zeroed record matters for the next line: wcsncpy copies at most 5 characters and
        // adds no terminator to an id of full length.
        Index::Editlist entry{};
        std::wcsncpy(entry.editlistId, editlist.editlistId, 5);
        // The index holds 22 bytes of the identifier, so bytes 10 to 31 of the edit list's value
        // are taken.
        std::memcpy(entry.umid, editlist.umid + 10, sizeof entry.umid);
        entry.fps = editlist.fps;
        entry.dur = editlist.dur;
        entry.ch = editlist.ch;
        entry.aspectRatio = editlist.aspectRatio;
        entry.videoCodec = editlist.videoCodec;
        // The names follow from the id: "E0001" gives "E0001E01.SMI" here and "E0001M01.XML"
        // below. The id must have been copied before.
        idxwFileName(entry.file, entry.editlistId, L"%lsE01.SMI");
        idxwFileName(entry.meta.file, entry.editlistId, L"%lsM01.XML");
        entry.meta.type = MetadataType{};
        entry.meta.type.value = DravikMetadataType::NRT_META;
        DOMElement* element = NRTFileIOBinding::createElement(m_document, kEditlistTable.entry);
        try {
            IndexBinding::writeEditlist(m_document, element, entry);
        } catch (...) {
            element->release();
            throw;
        }
        table->appendChild(element);
        return 0;
    });
}

KQE_RESULT IndexStreamWriterImpl::updateEditlist(const wchar_t* editlistId, const Index::Editlist& editlist)
{
    return idxwUpdate(*this, kEditlistTable, editlistId, [&](xercesc::DOMDocument* doc, DOMElement* element) {
        IndexBinding::writeEditlist(doc, element, editlist);
    });
}

KQE_RESULT IndexStreamWriterImpl::deleteEditlist(const wchar_t* editlistId)
{
    return idxwDelete(*this, kEditlistTable, editlistId);
}

KQE_RESULT IndexStreamWriterImpl::addComponent(const ComponentMasterMetadataEx& component)
{
    StructComponentMasterMetadataExIndex snapshot;
    copyComponentMasterMetadataExIndex(snapshot, component);
    return addComponent(snapshot);
}

KQE_RESULT IndexStreamWriterImpl::addComponent(const StructComponentMasterMetadataExIndex& snapshot)
{
    return idxwRun([&]() -> KQE_RESULT {
        if (!m_document)
            return NRTFileIOResult::kNoDocument;
        DOMNode* table = searchFromRoot({L"indexFile", kComponentTable.table});
        // An index without components has no componentTable, as deleteComponent removes the table
        // with its last entry. The first component therefore creates it as the last child of the
        // root.
        if (!table) {
            DOMNode* root = searchFromRoot({L"indexFile"});
            if (!root)
                return NRTFileIOResult::kBadAttributeText;
            DOMElement* created = NRTFileIOBinding::createElement(m_document, kComponentTable.table);
            // The path has 13 characters and with its terminator just fills the 14 places that the
            // table's path binding allows when the index is read.
            NRTFileIOBinding::setAttributeW(created, L"path", L"/KESTO/CMPTR/");
            table = root->appendChild(created);
        }
        DOMElement* element = NRTFileIOBinding::createElement(m_document, kComponentTable.entry);
        try {
            IndexBinding::writeComponentEntry(m_document, element, snapshot);
        } catch (...) {
            element->release();
            throw;
        }
        table->appendChild(element);
        return 0;
    });
}

KQE_RESULT IndexStreamWriterImpl::updateComponent(const wchar_t* componentId, const Index::Component& component)
{
    return idxwUpdate(*this, kComponentTable, componentId, [&](xercesc::DOMDocument* doc, DOMElement* element) {
        IndexBinding::writeComponent(doc, element, component);
    });
}

// Works in two steps: the entry is removed first, and the table goes too if no component is left
// in it. If the entry is not found, the table is not looked at.
KQE_RESULT IndexStreamWriterImpl::deleteComponent(const wchar_t* componentId)
{
    const KQE_RESULT result = idxwDelete(*this, kComponentTable, componentId);
    if (result != 0)
        return result;
    return idxwRun([&]() -> KQE_RESULT {
        DOMNode* table = searchFromRoot({L"indexFile", kComponentTable.table});
        // Only "component" children count, so other nodes left in the table do not keep it.
        if (table && !searchChild(table, kComponentTable.entry))
            table->getParentNode()->removeChild(table)->release();
        return 0;
    });
}

// Reads the document into records owned by this object. The pointer stays valid while the object
// lives, but the next successful call replaces what it points to. On failure null is returned and
// result holds the code.
Index::IndexData* IndexStreamWriterImpl::getIndexData(unsigned int& result)
{
    // Reading goes into a local record, so a failure halfway leaves m_indexData with its earlier
    // content.
    Index::IndexData data{};
    result = idxwRun([&]() -> KQE_RESULT {
        if (!m_document)
            return NRTFileIOResult::kNoDocument;
        IndexBinding::readIndex(m_document->getDocumentElement(), data);
        return 0;
    });
    if (result != 0)
        return nullptr;
    m_indexData = std::move(data);
    return &m_indexData;
}

void IndexStreamWriterImpl::destroy(unsigned int& code)
{
    NRTFileIODocument::destroy(*this, code);
}

// True only with a provider whose path is not empty. load, store and addClip use it to do nothing
// and report success when there is no volume to work on.
bool IndexStreamWriter::onVolume() const
{
    return m_provider && !m_provider->getImpl()->getKestoPath().empty();
}

KQE_RESULT IndexStreamWriter::store()
{
    return onVolume() ? StreamWriterFacade::store() : 0;
}

// Takes its file paths from the provider. Without a volume it returns 0 and no document is loaded,
// so 0 alone does not prove that there is one.
KQE_RESULT IndexStreamWriter::load()
{
    if (!onVolume())
        return 0;
    // Remains the result if no index file could be loaded.
    KQE_RESULT result = kIndexUnreadable;
    const NRTMetaFileProviderImpl* provider = m_provider->getImpl();
    if (const auto file = IndexFile::loadIndexFile(provider->getIndexFilePath(true),
                                                   provider->getIndexFilePath(false)))
        result = m_impl->load(file.get());
    return forward(result);
}

// Independent of the provider: the path given decides which index is read, even if onVolume is
// false.
KQE_RESULT IndexStreamWriter::load(const wchar_t* kestoPath)
{
    // A null or empty path names no volume: no index to read.
    const auto file = IndexFile::loadIndexFile(kestoPath);
    return forward(file ? m_impl->load(file.get()) : kIndexUnreadable);
}

// The osko23 mode comes from the settings of the same path, with a null path looked up as an empty
// one. hasComponents is cleared first, so it is defined even if the index cannot be read; kestoId
// is left alone in that case.
KQE_RESULT IndexStreamWriter::loadAndCheck(const wchar_t* kestoPath, const Volume_Param& param, bool& hasComponents,
                                           std::string& kestoId, std::int32_t clipLimit)
{
    hasComponents = false;
    const auto file = IndexFile::loadIndexFile(kestoPath);
    const KQE_RESULT result =
        file ? m_impl->loadAndCheck(file.get(), param, VolumeSettings::of(kestoPath ? kestoPath : L"").osko23Mode,
                                    hasComponents, kestoId, clipLimit)
             : kIndexUnreadable;
    return forward(result);
}

// Without a volume the clip is dropped and 0 returned. The update and delete methods have no such
// test and report what the implementation returns, such as kNoDocument.
KQE_RESULT IndexStreamWriter::addClip(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata)
{
    return onVolume() ? forward(m_impl->addClip(masterMetadata)) : 0;
}

KQE_RESULT IndexStreamWriter::updateClip(const wchar_t* clipId, const Index::Clip& clip)
{
    return forward(m_impl->updateClip(clipId, clip));
}

KQE_RESULT IndexStreamWriter::deleteClip(const wchar_t* clipId)
{
    return forward(m_impl->deleteClip(clipId));
}

KQE_RESULT IndexStreamWriter::addEditlist(const Editlist::EditlistMasterMetadata& editlist)
{
    return forward(m_impl->addEditlist(editlist));
}

KQE_RESULT IndexStreamWriter::updateEditlist(const wchar_t* editlistId, const Index::Editlist& editlist)
{
    return forward(m_impl->updateEditlist(editlistId, editlist));
}

KQE_RESULT IndexStreamWriter::deleteEditlist(const wchar_t* editlistId)
{
    return forward(m_impl->deleteEditlist(editlistId));
}

KQE_RESULT IndexStreamWriter::addComponent(const ComponentMasterMetadataEx& component)
{
    return forward(m_impl->addComponent(component));
}

KQE_RESULT IndexStreamWriter::updateComponent(const wchar_t* componentId, const Index::Component& component)
{
    return forward(m_impl->updateComponent(componentId, component));
}

KQE_RESULT IndexStreamWriter::deleteComponent(const wchar_t* componentId)
{
    return forward(m_impl->deleteComponent(componentId));
}

// The result code goes only to forward, so the caller sees a failure as a null pointer.
Index::IndexData* IndexStreamWriter::getIndexData()
{
    unsigned int result = 0;
    Index::IndexData* data = m_impl->getIndexData(result);
    forward(result);
    return data;
}

// ---------------------------------------------------------------------------------------------
// Disc information

DiscInfoStreamWriterImpl::DiscInfoStreamWriterImpl() = default;
DiscInfoStreamWriterImpl::~DiscInfoStreamWriterImpl() = default;

// Differs from the index's store only in the kind of document named; the stored file and its state
// are this object's own.
KQE_RESULT DiscInfoStreamWriterImpl::store()
{
    return NRTFileIODocument::store(*this, OSKOCORE_XML::XMLStoreImpl::DISC_INFO, m_storedFile, m_stored);
}

void DiscInfoStreamWriterImpl::destroy(unsigned int& code)
{
    NRTFileIODocument::destroy(*this, code);
}

