// ALIAS.XML: the alias stream writer and its facade.
#include <NRTFileIO/AliasStreamWriter.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <string>
#include <vector>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/XMLException.hpp>

#include <NALOKQE/AliasName.h>
#include <NALOKQE/IndexFile.h>
#include <NALOKQE/TableInfoBase.h>
#include <NALOKQE/VolumeFile.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>
#include <disc/alst.h>
#include <metaxml/Parser.h>
#include <platform/boundedfile.h>

#include "AliasBindings.h"
#include "DocumentSteps.h"

// Two steps are needed so that __FILE__ expands before the L is joined to it; a single macro would
// produce the token L__FILE__.
#define NRTF_WIDEN2(x) L##x
#define NRTF_WIDEN(x) NRTF_WIDEN2(x)
#define NRTF_ALIAS_LOG_ERROR(...)                                                                                  \
    OSKOLogger::WriteLog(2, OSKOLogger::LOG_LEVEL_ERROR, 0, NRTF_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

constexpr KQE_RESULT kAliasFileNotOpened = 0x84000011;
constexpr wchar_t kAliasNamespace[] = L"urn:schemas-merid:aliasList";
constexpr wchar_t kAliasRootName[] = L"aliasList";

// The writer's own tree for a new list: the root's kestoIdRef and two empty tables.
using AliasKestoId = unsigned char[16];

// The record here is the 16-byte array itself rather than a struct with a member, so both getters
// simply return it and init can pass its argument straight to the tree.
class KestoIdRefAttribute : public AttributeHexBase<AliasKestoId, 16> {
public:
    using AttributeHexBase<AliasKestoId, 16>::AttributeHexBase;
    unsigned char* get(AliasKestoId& record) override { return record; }
    const unsigned char* get(const AliasKestoId& record) override { return record; }
};

KestoIdRefAttribute newAliasKestoIdRef(L"kestoIdRef");
Attribute<AliasKestoId>* const newAliasRootAttributes[] = {&newAliasKestoIdRef};
SelfElement<AliasKestoId> newAliasClipTable(L"clipTable", nullptr, 0, nullptr, 0);
SelfElement<AliasKestoId> newAliasEditlistTable(L"editlistTable", nullptr, 0, nullptr, 0);
// The component table is left out on purpose of this list: addAliasEntry makes it when the first
// component alias is added.
ElementBase<AliasKestoId>* const newAliasRootChildren[] = {&newAliasClipTable, &newAliasEditlistTable};
RootElement<AliasKestoId> newAliasRoot(kAliasRootName, newAliasRootAttributes, 1, newAliasRootChildren, 2);

// Runs one operation on the document, turning what the layers below throw into codes.
template <class Operation>
KQE_RESULT aliasGuard(Operation operation)
{
    // DOMException does not derive from XMLException, so each needs its own handler. Other
    // exceptions, such as std::bad_alloc, pass through to the caller.
    try {
        return operation();
    } catch (const ImplException& e) {
        return e.getCode();
    } catch (const xercesc::XMLException&) {
        return NRTFileIOResult::kNotExpressible;  // a text the transcoders cannot carry
    } catch (const xercesc::DOMException&) {
        return NRTFileIOResult::kDOMException;
    }
}

// A copy of a caller's record whose texts end within their fields.
template <class Record, std::size_t N>
Record terminatedAlias(const Record& record, wchar_t (Record::*id)[N])
{
    // The caller's record is const, so the cut is made in a copy. A six-character id field filled
    // with ABCDEF and no terminator becomes ABCDE, and a full 64-character value keeps its first
    // 63.
    Record copy = record;
    (copy.*id)[N - 1] = L'\0';
    copy.value[sizeof copy.value / sizeof copy.value[0] - 1] = L'\0';
    return copy;
}

// Appends an "alias" element for the record to the table; the component table is made after the
// others when it is missing, the clip and edit list tables must exist (0x84000006).
template <class Record, class Table>
KQE_RESULT addAliasEntry(XMLImpl& impl, const wchar_t* tableName, Element<Record, Table>& binding,
                         const Record& record, bool makeTable)
{
    xercesc::DOMDocument* doc = impl.getDocument();
    if (!doc)
        return NRTFileIOResult::kNoDocument;
    DOMNode* table = impl.searchFromRoot({kAliasRootName, tableName});
    // The root is looked up only when the table is missing and may be made. A missing table with
    // makeTable false therefore leaves both pointers null and ends in the error below.
    DOMNode* root = table || !makeTable ? nullptr : impl.searchFromRoot({kAliasRootName});
    if (!table && !root)
        return NRTFileIOResult::kBadAttributeText;
    // The entry is complete before anything is added, so a failure leaves the document as it was.
    DOMElement* element = NRTFileIOBinding::createElement(doc, L"alias");
    try {
        binding.toXML(doc, element, record, 0);
    } catch (...) {
        // The element belongs to the document but hangs nowhere in its tree yet, so it is released
        // by hand; the rethrow lets aliasGuard turn the failure into a code.
        element->release();
        throw;
    }
    // A new table goes in as the last child of the root, and only once its first entry is known to
    // be good, so a failed add leaves no empty table behind.
    if (!table && root)
        table = root->appendChild(NRTFileIOBinding::createElement(doc, tableName));
    table->appendChild(element);
    return 0;
}

// The first entry of the table whose value is `value`, or null.
DOMNode* findAliasEntry(const XMLImpl& impl, const wchar_t* tableName, const wchar_t* value)
{
    // A null value matches nothing, which the rename and remove functions report as
    // kElementNotFound.
    return value ? impl.searchFromRoot({kAliasRootName, tableName, L"alias"}, L"value", value) : nullptr;
}

KQE_RESULT renameAliasEntry(const XMLImpl& impl, const wchar_t* tableName, const wchar_t* oldValue,
                            const wchar_t* newValue)
{
    if (!impl.getDocument())
        return NRTFileIOResult::kNoDocument;
    // The old name is looked up before the new one is checked, so an unknown old name gives
    // kElementNotFound even when newValue is null.
    DOMNode* entry = findAliasEntry(impl, tableName, oldValue);
    if (!entry)
        return NRTFileIOResult::kElementNotFound;
    if (!newValue)
        return NRTFileIOResult::kNotExpressible;
    // Only the value changes; the id and umid of the entry stay as they were.
    NRTFileIOBinding::setAttributeW(static_cast<DOMElement*>(entry), L"value", newValue);
    return 0;
}

KQE_RESULT removeAliasEntry(const XMLImpl& impl, const wchar_t* tableName, const wchar_t* value)
{
    if (!impl.getDocument())
        return NRTFileIOResult::kNoDocument;
    DOMNode* entry = findAliasEntry(impl, tableName, value);
    if (!entry)
        return NRTFileIOResult::kElementNotFound;
    // Xerces refuses to release a node that still has a parent, so the entry is detached first;
    // removeChild returns that same node for the release.
    entry->getParentNode()->removeChild(entry)->release();
    return 0;
}

bool isAliasParseOK(_MetaResult result)
{
    // Warnings, equipment limits and a newer version still leave a usable list for parseImpl. The
    // check of a list on a volume is laxer and goes through checkVerdict instead.
    return result == META_OK || result == META_WARNING || result == META_EQUIP_LMT || result == META_UPPER_VER;
}

// One run of the C alias parser over text against the index model, with a handle of its own.
_MetaResult parseAliasList(const char* text, int length, _IdxIndexFile* index)
{
    // The handler is made and deleted within the call, so no parser state passes from one run to
    // the next. The error details are discarded and callers get just the result code.
    _XmlParserHandler* handler = xmlCreateParserHandler();
    if (!handler)
        return META_OUTOFMEMORY;
    _AlstErrInfo errorInfo{};
    const _MetaResult result = alstParseAliasList(text, length, index, handler, &errorInfo);
    xmlDltParserHandler(handler);
    return result;
}

// Whether anything at all carries the name (a dangling link too).
bool aliasNameTaken(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, which is why a dangling one counts. Errors other than ENOENT,
    // such as a denied permission, also count as taken, so a name that cannot be examined is not
    // treated as free.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Implementation

AliasStreamWriterImpl::AliasStreamWriterImpl() = default;
AliasStreamWriterImpl::~AliasStreamWriterImpl() = default;

KQE_RESULT AliasStreamWriterImpl::init(const unsigned char (&kestoIdRef)[16])
{
    return aliasGuard([&] {
        // This comes first because the next line fills the root element of the document it sets
        // up.
        XMLImpl::init(kAliasNamespace, kAliasRootName);
        newAliasRoot.toXML(m_document, m_document->getDocumentElement(), kestoIdRef, 0);
        return KQE_RESULT(0);
    });
}

KQE_RESULT AliasStreamWriterImpl::load(const char* path)
{
    std::vector<unsigned char> bytes;
    // A null path, a failed read and an empty file share one code, which loadList takes to mean
    // that the list is missing.
    if (!path || !VolumeFile::read(path, bytes) || bytes.empty())
        return NRTFileIOResult::kFileUnreadable;
    return loadBytes(bytes.data(), bytes.size());
}

KQE_RESULT AliasStreamWriterImpl::loadBytes(const unsigned char* bytes, std::size_t size)
{
    return aliasGuard([&] {
        // Xerces does not adopt the buffer here, so the bytes remain the caller's and have to last
        // until the load returns. The name is just an identifier for the source; no file is opened
        // by it.
        const xercesc::MemBufInputSource source(bytes, size, "ALIAS.XML");
        XMLImpl::load(source);
        return KQE_RESULT(0);
    });
}

KQE_RESULT AliasStreamWriterImpl::loadList(const std::string& folder)
{
    // The file name is joined on without a separator, so the folder must end with one: /vol/ gives
    // /vol/ALIAS.XML.
    const KQE_RESULT result = load((folder + "ALIAS.XML").c_str());
    if (result == 0)
        return 0;
    // The copy stands in for a list that is missing or does not load; when neither loads, the
    // list's own failure is the answer unless it is missing.
    const KQE_RESULT backup = load((folder + "ALIAS.BUP").c_str());
    if (backup == 0)
        return 0;
    return result == NRTFileIOResult::kFileUnreadable ? backup : result;
}

bool AliasStreamWriterImpl::listNeedsBackup(const std::string& folder)
{
    // A missing ALIAS.XML answers false even if the copy is good. True needs all three: the name
    // is taken, the list does not load, and ALIAS.BUP does.
    if (!aliasNameTaken(folder + "ALIAS.XML"))
        return false;
    AliasStreamWriterImpl list;
    if (list.load((folder + "ALIAS.XML").c_str()) == 0)
        return false;
    AliasStreamWriterImpl copy;
    return copy.load((folder + "ALIAS.BUP").c_str()) == 0;
}

KQE_RESULT AliasStreamWriterImpl::addClipAliasName(const Alias::ClipAlias& alias)
{
    // The copy with its terminators set is what the binding writes, so an overlong text is cut
    // rather than read past its field.
    const Alias::ClipAlias entry = terminatedAlias(alias, &Alias::ClipAlias::clipId);
    return aliasGuard([&] { return addAliasEntry(*this, L"clipTable", AliasBinding::clipEntry(), entry, false); });
}

KQE_RESULT AliasStreamWriterImpl::addEditlistAliasName(const Alias::EditlistAlias& alias)
{
    const Alias::EditlistAlias entry = terminatedAlias(alias, &Alias::EditlistAlias::EditlistId);
    return aliasGuard(
        [&] { return addAliasEntry(*this, L"editlistTable", AliasBinding::editlistEntry(), entry, false); });
}

KQE_RESULT AliasStreamWriterImpl::addComponentAliasName(const Alias::ComponentAlias& alias)
{
    const Alias::ComponentAlias entry = terminatedAlias(alias, &Alias::ComponentAlias::ComponentId);
    // The true lets the table be created, as a list made by init has no componentTable; the clip
    // and edit list calls pass false.
    return aliasGuard(
        [&] { return addAliasEntry(*this, L"componentTable", AliasBinding::componentEntry(), entry, true); });
}

KQE_RESULT AliasStreamWriterImpl::updateClipAliasName(const wchar_t* oldValue, const wchar_t* newValue)
{
    // The search stays within one table, so an edit list or component with the same alias is left
    // alone.
    return aliasGuard([&] { return renameAliasEntry(*this, L"clipTable", oldValue, newValue); });
}

KQE_RESULT AliasStreamWriterImpl::updateEditlistAliasName(const wchar_t* oldValue, const wchar_t* newValue)
{
    return aliasGuard([&] { return renameAliasEntry(*this, L"editlistTable", oldValue, newValue); });
}

KQE_RESULT AliasStreamWriterImpl::updateComponentAliasName(const wchar_t* oldValue, const wchar_t* newValue)
{
    return aliasGuard([&] { return renameAliasEntry(*this, L"componentTable", oldValue, newValue); });
}

KQE_RESULT AliasStreamWriterImpl::deleteClipAliasName(const wchar_t* value)
{
    return aliasGuard([&] { return removeAliasEntry(*this, L"clipTable", value); });
}

KQE_RESULT AliasStreamWriterImpl::deleteEditlistAliasName(const wchar_t* value)
{
    return aliasGuard([&] { return removeAliasEntry(*this, L"editlistTable", value); });
}

KQE_RESULT AliasStreamWriterImpl::deleteComponentAliasName(const wchar_t* value)
{
    return aliasGuard([&] { return removeAliasEntry(*this, L"componentTable", value); });
}

KQE_RESULT AliasStreamWriterImpl::parse(const NRTMetaFileProviderImpl* provider, const unsigned char* text,
                                        const unsigned long& length)
{
    // The alias library leaves out an entry whose value does not fit its field; a list handed in
    // whole is refused for it instead, before anything changes.
    if (text && length != 0) {
        // The text is tried in a separate object, so a refusal leaves this writer's own document
        // untouched.
        AliasStreamWriterImpl given;
        // A text that does not load is not refused here; it goes on to XMLImpl::parse, whose
        // outcome is then the answer.
        const bool unfit = given.loadBytes(text, length) == 0 && !given.unfitAliases().empty();
        unsigned int released = 0;
        // Done before the refusal returns, so the trial document is released on both paths; its
        // code is ignored.
        given.destroy(released);
        if (unfit)
            return NRTFileIOResult::kLibraryRead;
    }
    return aliasGuard([&] {
        XMLImpl::parse(provider, text, length);
        return KQE_RESULT(0);
    });
}

KQE_RESULT AliasStreamWriterImpl::parseImpl(const char* text, const int& length, char*& buffer, unsigned& size)
{
    // Without an index model the library is not called, and m_lastResult records META_INVALIDARG
    // so that the log line below still has a reason to show.
    m_lastResult = m_indexModel ? parseAliasList(text, length, m_indexModel) : META_INVALIDARG;
    if (!m_indexModel || !isAliasParseOK(m_lastResult)) {
        NRTF_ALIAS_LOG_ERROR(L"alstParseAliasList error:%d", m_lastResult);
        return NRTFileIOResult::kLibraryRead;
    }
    int written = 0;
    // The result is written out again from the model, so the buffer receives the library's own
    // form of the list rather than the text that came in. Here size is the room in the buffer.
    m_lastResult = alstSrlzAliasList(buffer, static_cast<int>(size), m_indexModel, &written);
    // Stricter than the parse above: even a warning fails the conversion.
    if (m_lastResult != META_OK) {
        NRTF_ALIAS_LOG_ERROR(L"alstSrlzAliasList error:%d", m_lastResult);
        return NRTFileIOResult::kLibraryConvert;
    }
    // From here size means the bytes written. It is set on success alone, so after a failure it
    // still holds the room.
    size = static_cast<unsigned>(written);
    return 0;
}

KQE_RESULT AliasStreamWriterImpl::loadAndCheck(const char* path, IndexFile* indexFile)
{
    // The index has to be parsed first because the alias list is judged against m_indexModel. Its
    // failure is returned unchanged, before the alias file is touched.
    const KQE_RESULT indexResult = IndexParse(indexFile);
    if (indexResult != 0)
        return indexResult;

    // A list that is missing or cannot be opened (no regular file below the volume file limit) is
    // no corrupt list: 0x84000011.
    const std::string file = path ? path : "";
    std::vector<unsigned char> bytes;
    if (!VolumeFile::read(file, bytes))
        return kAliasFileNotOpened;
    // The file was opened, so being empty makes it a corrupt list here, whereas load answers
    // kFileUnreadable for the same file.
    if (bytes.empty())
        return NRTFileIOResult::kLibraryRead;

    // The outcome is kept in a local variable; m_lastResult is not set from it.
    const _MetaResult result =
        parseAliasList(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), m_indexModel);
    // Only META_FAIL gives a nonzero verdict, so other outcomes return 0 and leave no log line.
    const KQE_RESULT verdict = checkVerdict(result);
    if (verdict != 0)
        NRTF_ALIAS_LOG_ERROR(L"alstParseAliasList error:%d", result);
    return verdict;
}

KQE_RESULT AliasStreamWriterImpl::checkVerdict(_MetaResult result)
{
    // Only a refused text is a corrupt list: a busy work buffer (or an exhausted pool) judged
    // nothing, and the list is taken as it stands.
    return result == META_FAIL ? NRTFileIOResult::kLibraryRead : 0;
}

const Alias::AliasData* AliasStreamWriterImpl::getAliasData(unsigned int& code)
{
    // The code is written on failure only; on success the caller's variable keeps its value.
    if (!m_document) {
        code = NRTFileIOResult::kNoDocument;
        return nullptr;
    }
    // The list is read into a local first, so a failure halfway leaves m_data, and pointers
    // already handed out to it, as they were.
    Alias::AliasData fresh{};
    const KQE_RESULT result = aliasGuard([&] {
        getList(AliasBinding::root(), m_document->getDocumentElement(), fresh);
        return KQE_RESULT(0);
    });
    if (result != 0) {
        code = result;
        return nullptr;
    }
    m_data = std::move(fresh);
    // The writer keeps ownership. A later successful call replaces the contents behind this
    // pointer, so callers that need the old list must copy it.
    return &m_data;
}

std::vector<std::wstring> AliasStreamWriterImpl::unfitAliases() const
{
    std::vector<std::wstring> lines;
    // Each row gives the table element, its id attribute and the word used for it in the message,
    // so one loop serves all three kinds.
    const struct {
        const wchar_t* table;
        const wchar_t* id;
        const wchar_t* kind;
    } tables[] = {{L"clipTable", L"clipId", L"clip"},
                  {L"editlistTable", L"editlistId", L"edit list"},
                  {L"componentTable", L"componentId", L"component"}};
    for (const auto& table : tables) {
        const DOMNode* node = searchFromRoot({kAliasRootName, table.table});
        // A missing table gives a null start and the loop does not run, which is normal for a list
        // without components.
        for (DOMNode* entry = node ? node->getFirstChild() : nullptr; entry; entry = entry->getNextSibling()) {
            // White space between entries shows up as text nodes, so nodes that are not elements
            // are passed over before an attribute is asked for.
            const DOMNode* value = entry->getNodeType() == DOMNode::ELEMENT_NODE ? getAttribute(entry, L"value") : nullptr;
            if (!value)
                continue;
            const std::wstring text = xercesc_x::x2w(value->getNodeValue());
            // The limit applies to the form the library stores, not to the number of wide
            // characters, so the text is converted before it is measured.
            const std::string stored = alstStoredAlias(text);
            // The limit is inclusive: a stored form of exactly ALST_ALIAS_MAX fits, one more is
            // reported.
            if (stored.size() <= ALST_ALIAS_MAX)
                continue;
            const DOMNode* id = getAttribute(entry, table.id);
            // For edit list E0001 the line starts "the alias NAME of edit list E0001" and ends
            // with the explanation from alstStoredTooLong. An entry without an id shows a question
            // mark in its place.
            lines.push_back(L"the alias " + xercesc_x::c2w(stored.c_str()) + L" of " + table.kind + L" " +
                            (id ? xercesc_x::x2w(id->getNodeValue()) : std::wstring(L"?")) + L" " +
                            xercesc_x::c2w(alstStoredTooLong(text, ALST_ALIAS_MAX).c_str()));
        }
    }
    return lines;
}

std::vector<std::wstring> AliasStreamWriterImpl::unfitAliases(const std::string& path)
{
    // Declared before the list so that it is destroyed after it; the DOM objects need Xerces for
    // as long as they live.
    const XercesInitializer xerces;
    if (!xerces.good())
        return {};
    AliasStreamWriterImpl list;
    std::vector<std::wstring> lines;
    // A list that does not load gives no lines either, so an empty result does not prove that the
    // aliases fit.
    if (list.load(path.c_str()) == 0) {
        try {
            lines = list.unfitAliases();
        } catch (...) {
            // Lines gathered before the exception are dropped, so callers get the whole report or
            // none of it.
            lines.clear();
        }
    }
    unsigned int released = 0;
    list.destroy(released);
    return lines;
}

bool AliasStreamWriterImpl::ofOtherVolume(const std::string& path, const std::string& kestoId)
{
    // With nothing at the path the answer is true, without starting Xerces.
    if (!aliasNameTaken(path))
        return true;
    const XercesInitializer xerces;
    AliasStreamWriterImpl list;
    // False is also the answer when the list does not load or carries no kestoIdRef: only an id
    // that is present and different makes it another volume's.
    bool other = false;
    if (xerces.good() && list.load(path.c_str()) == 0) {
        try {
            const DOMNode* root = list.searchFromRoot({kAliasRootName});
            DOMNode* const attribute = root ? getAttribute(const_cast<DOMNode*>(root), L"kestoIdRef") : nullptr;
            const std::string ref = attribute ? xercesc_x::x2c(attribute->getNodeValue()) : std::string();
            // The sizes are compared first because this form of std::equal reads as many
            // characters from kestoId as ref has. Letter case is ignored, so 00AB and 00ab are the
            // same id.
            other = !ref.empty() && (ref.size() != kestoId.size() ||
                                     !std::equal(ref.begin(), ref.end(), kestoId.begin(), [](char a, char b) {
                                         // toupper is undefined for negative values other than
                                         // EOF, which a plain char can hold, hence the casts.
                                         return std::toupper(static_cast<unsigned char>(a)) ==
                                                std::toupper(static_cast<unsigned char>(b));
                                     }));
        } catch (...) {
            other = false;
        }
    }
    unsigned int released = 0;
    list.destroy(released);
    return other;
}

KQE_RESULT AliasStreamWriterImpl::store()
{
    return aliasGuard([&] {
        return NRTFileIODocument::store(*this, OSKOCORE_XML::XMLStoreImpl::ALIAS_LIST, m_storedFile, m_stored);
    });
}

void AliasStreamWriterImpl::destroy(unsigned int& code)
{
    NRTFileIODocument::destroy(*this, code);
}

// ---------------------------------------------------------------------------------------------
// Facade

std::wstring AliasStreamWriter::volumePath() const
{
    // An empty path stands for a writer without a volume, which several methods below test for.
    return m_provider ? m_provider->getImpl()->getKestoPath() : std::wstring();
}

KQE_RESULT AliasStreamWriter::store()
{
    // Without a volume there is nowhere to write, and this counts as success.
    if (volumePath().empty())
        return 0;
    return StreamWriterFacade::store();
}

KQE_RESULT AliasStreamWriter::init(const unsigned char (&kestoIdRef)[16])
{
    return forward(m_impl->init(kestoIdRef));
}

KQE_RESULT AliasStreamWriter::load()
{
    const std::wstring volume = volumePath();
    // Success here does not mean that a list was loaded: without a volume no document is made by
    // this call.
    if (volume.empty())
        return 0;
    return forward(m_impl->loadList(xercesc_x::w2c(volume.c_str())));
}

KQE_RESULT AliasStreamWriter::loadOrInit(const Index::IndexData* index, KQE_RESULT noIndex)
{
    // The order matters: load first, then see whether a list stands, and start a new one only when
    // neither file name is taken.
    const KQE_RESULT result = load();
    if (result == 0)
        return 0;
    // A list that is there but does not load is reported, not replaced by an empty one that a
    // later store could write over it.
    if (listStands())
        return result;
    // A new list needs the volume id from the index; without an index the caller's own code comes
    // back.
    if (index == nullptr)
        return noIndex;
    return init(index->kestoId);
}

bool AliasStreamWriter::listStands() const
{
    const std::wstring volume = volumePath();
    if (volume.empty())
        return false;
    const std::string folder = xercesc_x::w2c(volume.c_str());
    // Names are tested, not contents, so a corrupt list or a lone backup is enough.
    return aliasNameTaken(folder + "ALIAS.XML") || aliasNameTaken(folder + "ALIAS.BUP");
}

KQE_RESULT AliasStreamWriter::load(const wchar_t* volumePath)
{
    // An empty path names no volume: nothing is read.
    if (!volumePath || !*volumePath)
        return forward(NRTFileIOResult::kFileUnreadable);
    // Unlike load without arguments, this reads ALIAS.XML alone and does not fall back to
    // ALIAS.BUP.
    return forward(m_impl->load((xercesc_x::w2c(volumePath) + "ALIAS.XML").c_str()));
}

KQE_RESULT AliasStreamWriter::addClipAliasName(const Alias::ClipAlias& alias)
{
    // Without a volume the alias is dropped and 0 returned. The other add, update and delete calls
    // have no such test and go straight to the implementation.
    if (volumePath().empty())
        return 0;
    return forward(m_impl->addClipAliasName(alias));
}

KQE_RESULT AliasStreamWriter::updateClipAliasName(const wchar_t* oldValue, const wchar_t* newValue)
{
    return forward(m_impl->updateClipAliasName(oldValue, newValue));
}

KQE_RESULT AliasStreamWriter::deleteClipAliasName(const wchar_t* value)
{
    return forward(m_impl->deleteClipAliasName(value));
}

KQE_RESULT AliasStreamWriter::addEditlistAliasName(const Alias::EditlistAlias& alias)
{
    return forward(m_impl->addEditlistAliasName(alias));
}

KQE_RESULT AliasStreamWriter::updateEditlistAliasName(const wchar_t* oldValue, const wchar_t* newValue)
{
    return forward(m_impl->updateEditlistAliasName(oldValue, newValue));
}

KQE_RESULT AliasStreamWriter::deleteEditlistAliasName(const wchar_t* value)
{
    return forward(m_impl->deleteEditlistAliasName(value));
}

KQE_RESULT AliasStreamWriter::addComponentAliasName(const Alias::ComponentAlias& alias)
{
    return forward(m_impl->addComponentAliasName(alias));
}

KQE_RESULT AliasStreamWriter::updateComponentAliasName(const wchar_t* oldValue, const wchar_t* newValue)
{
    return forward(m_impl->updateComponentAliasName(oldValue, newValue));
}

KQE_RESULT AliasStreamWriter::deleteComponentAliasName(const wchar_t* value)
{
    return forward(m_impl->deleteComponentAliasName(value));
}

KQE_RESULT AliasStreamWriter::parse(const unsigned char* text, const unsigned long& length)
{
    // Without a provider the implementation receives null; the check of the aliases' length does
    // not use it and still runs.
    return forward(m_impl->parse(m_provider ? m_provider->getImpl() : nullptr, text, length));
}

const Alias::AliasData* AliasStreamWriter::getAliasData()
{
    unsigned int code = 0;
    const Alias::AliasData* data = m_impl->getAliasData(code);
    // The null return carries no reason, so the code is passed on through forward.
    if (!data)
        forward(code);
    return data;
}

KQE_RESULT AliasStreamWriter::loadAndCheck(const wchar_t* volumePath, const char* fileName)
{
    // A null volumePath leaves the index null too, so the return below keeps it away from the path
    // conversion. The index is held until loadAndCheck has finished with it.
    const std::unique_ptr<IndexFile> index = volumePath ? IndexFile::loadIndexFile(volumePath) : nullptr;
    if (!index)
        return record(NRTFileIOResult::kFileUnreadable, STREAM_WRITER_INDEX);
    // Both outcomes are recorded under STREAM_WRITER_INDEX, the missing index as well as the
    // check. The volume path must end with a separator, since fileName is joined on directly.
    return record(m_impl->loadAndCheck((xercesc_x::w2c(volumePath) + fileName).c_str(), index.get()),
                  STREAM_WRITER_INDEX);
}
