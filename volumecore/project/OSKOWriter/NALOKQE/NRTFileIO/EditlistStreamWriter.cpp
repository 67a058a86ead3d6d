// E01.SMI: canonical form through the SMIL library, the read tree over Editlist::EditlistData, a
// new UMID and the store.
#include <NRTFileIO/EditlistStreamWriter.h>

#include <cstdio>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include <NRTFileIO/ElementTemplate.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <idx/idx_edlproc.h>
#include <idx/idx_model.h>
#include <idx/idx_smi.h>
#include <metaxml/Parser.h>

#include "DocumentSteps.h"
#include "SmilAttributes.h"

namespace EditlistBindings {
namespace {

using Editlist::BodyElement;
using Editlist::EditlistData;
using NRTFileIOSmil::EnumAttributeBy;
using NRTFileIOSmil::SmpteAttribute;

// A media element of the par: each one appends a body element of its kind. The elements write
// nothing: the canonical text comes from the SMIL library.
template <std::uint32_t Kind>
class MediaElement : public Element<BodyElement, EditlistData> {
public:
    using Element<BodyElement, EditlistData>::Element;
    // Gives the reader the record that the attributes of this element are then stored in. The new
    // entry carries its Kind from the start, which tells later users which part of `fields`
    // applies.
    void* getChildAttributeData(EditlistData& parent) override
    {
        parent.bodyElements.emplace_back(Kind);
        return &parent.bodyElements.back();
    }
    // Null for every index: there is no record to write.
    const void* getChild(const EditlistData&, std::size_t) override { return nullptr; }
};
using MediaRefElement = MediaElement<BodyElement::REF>;
using MediaVideoElement = MediaElement<BodyElement::VIDEO>;
using MediaAudioElement = MediaElement<BodyElement::AUDIO>;
using MediaMetastreamElement = MediaElement<BodyElement::METASTREAM>;

// These accessors serve as template arguments. A pointer to member cannot name something nested
// like fields.ref.type, but a function returning a reference can.
SubStreamCodecType& refType(BodyElement& e) { return e.fields.ref.type; }
VideoCodecType& videoType(BodyElement& e) { return e.fields.video.type; }
AudioCodecType& audioType(BodyElement& e) { return e.fields.audio.type; }
RTMetaType& metastreamType(BodyElement& e) { return e.fields.metastream.type; }
// Gives the first channel of the array, so one attribute class can serve both trackSrc and
// trackDst. The array must hold the eight entries that MediaAudioTrack may write.
std::uint32_t* trackSrc(BodyElement& e) { return e.fields.audio.trackSrc; }
std::uint32_t* trackDst(BodyElement& e) { return e.fields.audio.trackDst; }

// The channels of the first eight ";"-separated "CH<n>" items, at the next index each; any other
// item among them is 0x84000006.
template <std::uint32_t* (*Get)(BodyElement&)>
class MediaAudioTrack : public Attribute<BodyElement> {
public:
    using Attribute<BodyElement>::Attribute;
    // For "CH1;CH2" (7 characters) the first item ends at 3 and the next starts at 4; that one
    // ends at 7 and sets start to 8, past the text, which ends the loop. Channels without an item
    // keep the value they had.
    void fromXML(const XMLCh* value, BodyElement& record) override
    {
        const std::wstring text = NRTFileIOBinding::toWide(value);
        std::uint32_t* channels = Get(record);
        std::size_t start = 0;
        // The test is <= so that an empty item at the end is seen as well: "CH1;" and an empty
        // value each hand an empty text to trackChannel(). Items after the eighth are not looked
        // at.
        for (unsigned index = 0; index < 8 && start <= text.size(); ++index) {
            std::size_t end = text.find(L';', start);
            if (end == std::wstring::npos)
                end = text.size();
            // An exception here leaves the channels before this one already written to the record.
            channels[index] = NRTFileIOSmil::trackChannel(text.substr(start, end - start));
            start = end + 1;
        }
    }
    // Does nothing, as this tree is used for reading.
    void toXML(xercesc::DOMElement*, const BodyElement&, std::size_t) override {}
};

// The sound level of a ref or an audio element: 9 UTF-8 bytes with the terminator.
template <bool Audio>
class MediaSoundLevel : public AttributeStringBase<BodyElement, 9> {
public:
    using AttributeStringBase<BodyElement, 9>::AttributeStringBase;
    // The template flag chooses between the two places a sound level can be stored. The size of 9
    // leaves 8 bytes for the text itself.
    wchar_t* get(BodyElement& e) override { return Audio ? e.fields.audio.soundLevel : e.fields.ref.soundLevel; }
    const wchar_t* get(const BodyElement& e) override
    {
        return Audio ? e.fields.audio.soundLevel : e.fields.ref.soundLevel;
    }
    void toXML(xercesc::DOMElement*, const BodyElement&, std::size_t) override {}
};

using MediaSrc = NRTFileIOSmil::UmidRefAttribute<BodyElement, 32, &BodyElement::src>;
using MediaClipBegin = SmpteAttribute<BodyElement, &BodyElement::clipBegin>;
using MediaClipEnd = SmpteAttribute<BodyElement, &BodyElement::clipEnd>;
using MediaBegin = SmpteAttribute<BodyElement, &BodyElement::begin>;
using MediaEnd = SmpteAttribute<BodyElement, &BodyElement::end>;

// ref
MediaSrc MediaRefSrc(L"src");
MediaClipBegin MediaRefClipBegin(L"clipBegin");
MediaClipEnd MediaRefClipEnd(L"clipEnd");
MediaBegin MediaRefBegin(L"begin");
MediaEnd MediaRefEnd(L"end");
// Joins the accessor with a pair of converters, so each media kind accepts the codec names of its
// own enum.
EnumAttributeBy<BodyElement, SubStreamCodecType, refType, SubStreamCodecFromXML, SubStreamCodecToXML> MediaRefType(
    L"type");
// The flag must match the element: false stores into fields.ref, true into fields.audio.
MediaSoundLevel<false> MediaRefSoundLevel(L"soundLevel");
Attribute<BodyElement>* const refAttributes[] = {&MediaRefSrc,   &MediaRefClipBegin, &MediaRefClipEnd,
                                                 &MediaRefBegin, &MediaRefEnd,       &MediaRefType,
                                                 &MediaRefSoundLevel};
// The count must equal the length of the attribute array, here 7; the null and 0 say that a ref
// has no child elements.
MediaRefElement refInstance(L"ref", refAttributes, 7, nullptr, 0);

// video
MediaSrc MediaVideoSrc(L"src");
MediaClipBegin MediaVideoClipBegin(L"clipBegin");
MediaClipEnd MediaVideoClipEnd(L"clipEnd");
MediaBegin MediaVideoBegin(L"begin");
MediaEnd MediaVideoEnd(L"end");
EnumAttributeBy<BodyElement, VideoCodecType, videoType, VideoCodecFromXML, VideoCodecToXML> MediaVideoType(L"type");
Attribute<BodyElement>* const videoAttributes[] = {&MediaVideoSrc,   &MediaVideoClipBegin, &MediaVideoClipEnd,
                                                   &MediaVideoBegin, &MediaVideoEnd,       &MediaVideoType};
// Has no soundLevel, so the count is 6.
MediaVideoElement videoInstance(L"video", videoAttributes, 6, nullptr, 0);

// audio
MediaSrc MediaAudioSrc(L"src");
MediaClipBegin MediaAudioClipBegin(L"clipBegin");
MediaClipEnd MediaAudioClipEnd(L"clipEnd");
MediaBegin MediaAudioBegin(L"begin");
MediaEnd MediaAudioEnd(L"end");
EnumAttributeBy<BodyElement, AudioCodecType, audioType, AudioCodecFromXML, AudioCodecToXML> MediaAudioType(L"type");
MediaAudioTrack<trackSrc> _audioTrackSrc(L"trackSrc");
MediaAudioTrack<trackDst> _audioTrackDst(L"trackDst");
MediaSoundLevel<true> MediaAudioSoundLevel(L"soundLevel");
Attribute<BodyElement>* const audioAttributes[] = {&MediaAudioSrc,  &MediaAudioClipBegin, &MediaAudioClipEnd,
                                                   &MediaAudioBegin, &MediaAudioEnd,      &MediaAudioType,
                                                   &_audioTrackSrc,  &_audioTrackDst,     &MediaAudioSoundLevel};
// The longest list, with 9: the six attributes that video has too, both track maps and the sound
// level.
MediaAudioElement audioInstance(L"audio", audioAttributes, 9, nullptr, 0);

// metastream
MediaSrc MediaMetastreamSrc(L"src");
MediaClipBegin MediaMetastreamClipBegin(L"clipBegin");
MediaClipEnd MediaMetastreamClipEnd(L"clipEnd");
MediaBegin MediaMetastreamBegin(L"begin");
MediaEnd MediaMetastreamEnd(L"end");
EnumAttributeBy<BodyElement, RTMetaType, metastreamType, RTMetaFromXML, RTMetaToXML> MediaMetastreamType(L"type");
Attribute<BodyElement>* const metastreamAttributes[] = {
    &MediaMetastreamSrc,   &MediaMetastreamClipBegin, &MediaMetastreamClipEnd,
    &MediaMetastreamBegin, &MediaMetastreamEnd,       &MediaMetastreamType};
MediaMetastreamElement metastreamInstance(L"metastream", metastreamAttributes, 6, nullptr, 0);

// All four kinds append to the same bodyElements list and are told apart by their Kind. A new kind
// needs an entry here and a higher count in `par`.
ElementBase<EditlistData>* const parChildren[] = {&refInstance, &videoInstance, &audioInstance, &metastreamInstance};
// `par` and `body` have no record of their own: as SelfElements they hand the same EditlistData
// down, which is how the media elements get it as their parent.
SelfElement<EditlistData> par(L"par", nullptr, 0, parChildren, 4);
ElementBase<EditlistData>* const bodyChildren[] = {&par};
SelfElement<EditlistData> body(L"body", nullptr, 0, bodyChildren, 1);

// The same root attribute that changeUmid() rewrites in the DOM.
AttributeHex<EditlistData, 32, &EditlistData::umid> umid(L"umid");
Attribute<EditlistData>* const smilAttributes[] = {&umid};
ElementBase<EditlistData>* const smilChildren[] = {&body};
RootElement<EditlistData> smilList(L"smil", smilAttributes, 1, smilChildren, 1);

} // namespace
} // namespace EditlistBindings

// The braces zero the plain members, so m_data has defined contents before the first read.
EditlistStreamWriterImpl::EditlistStreamWriterImpl() : m_data{} {}
EditlistStreamWriterImpl::~EditlistStreamWriterImpl() = default;

// An ImplException becomes its code; other exceptions pass through to the caller.
KQE_RESULT EditlistStreamWriterImpl::parse(const NRTMetaFileProviderImpl* provider, const unsigned char* bytes,
                                           const unsigned long& size)
{
    try {
        XMLImpl::parse(provider, bytes, size);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

// Brings the text into canonical form in `buffer`. Each step needs what the one before it made:
// parse the table, add an edit list to the index model, process the table against that index,
// merge its components, then write it. The chain stops at the first failure, and the clean-up at
// the end runs either way.
KQE_RESULT EditlistStreamWriterImpl::parseImpl(const char* text, const int& length, char*& buffer, unsigned& size)
{
    // Logs a failed step of the SMIL library and gives `code`.
    const auto stepFailed = [](const wchar_t* format, _MetaResult result, KQE_RESULT code) {
        // Returning the code lets each branch below log and set its result in one statement.
        logParseStepError(format, result);
        return code;
    };
    _SmiEditItemTable* table = nullptr;
    _XmlParserHandler* handler = xmlCreateParserHandler();
    _SmiErrInfo error{};
    m_lastResult = smiParseEditlist(text, length, &table, handler, &error);
    // The handler is needed for the parse alone; `table` outlives it and is freed at the end.
    xmlDltParserHandler(handler);

    KQE_RESULT result = 0;
    _IdxEditList* editList = nullptr;
    // Tests the table as well as the code, since all later steps work on it. In the branches below
    // the assignment inside the condition keeps the library's code in m_lastResult for logging and
    // later queries.
    if (!isParseOK(m_lastResult, table)) {
        result = stepFailed(L"smiParseEditlist error:%d", m_lastResult, NRTFileIOResult::kLibraryRead);
    } else if ((m_lastResult = idxAllocateEditList(m_indexModel, nullptr, &editList, 0)) != 0) {
        result = stepFailed(L"idxAllocateEditList error:%d", m_lastResult, NRTFileIOResult::kLibraryRead);
    } else if ((m_lastResult = idxParseEditListPostProcess(m_indexModel, editList, table)) != 0) {
        result = stepFailed(L"idxParseEditListPostProcess error:%d", m_lastResult, NRTFileIOResult::kLibraryRead);
    } else if ((m_lastResult = idxMergeEditListComponent(table)) != 0) {
        result = stepFailed(L"idxMergeEditListComponent error:%d", m_lastResult, NRTFileIOResult::kLibraryRead);
    } else {
        // Receives the length of the text, while `size` goes in as the capacity of the buffer.
        std::int32_t written = 0;
        // The UMID is passed from its byte 10 on, leaving out the first 10 bytes, as the library
        // works with the short form.
        m_lastResult = smiSrlzEditlist(buffer, static_cast<std::int32_t>(size), table, table->umid + 10, &written);
        if (m_lastResult != 0)
            result = stepFailed(L"smiSrlzEditlist error:%d", m_lastResult, NRTFileIOResult::kLibraryConvert);
        else
            size = static_cast<unsigned>(written);
    }
    // The edit list stays in the index model; it must not keep pointing at the freed table.
    if (editList)
        editList->table = nullptr;
    // Depends on the pointer and not on the result, so a table left by a failed step is freed too.
    if (table)
        _smiFreeEditItemTable(&table);
    return result;
}

// Reads the edit list out of the DOM anew on each call. The pointer returned leads to m_data, so
// it belongs to this object and its contents change with the next successful call. `code` is set
// on failure alone.
const Editlist::EditlistData* EditlistStreamWriterImpl::getEditlistData(unsigned int& code)
{
    if (!getDocument()) {
        code = NRTFileIOResult::kNoDocument;
        return nullptr;
    }
    try {
        // Reading into a local first means that an exception halfway leaves m_data with its
        // former, consistent contents.
        Editlist::EditlistData data{};
        getList(EditlistBindings::smilList, getDocument()->getDocumentElement(), data);
        // Swapping avoids copying the elements; the former ones are released together with `data`.
        m_data.bodyElements.swap(data.bodyElements);
        std::memcpy(m_data.umid, data.umid, sizeof m_data.umid);
        return &m_data;
    } catch (const ImplException& e) {
        code = e.getCode();
        return nullptr;
    }
}

// Changes the DOM alone. A pointer from getEditlistData() still shows the old UMID until that
// method is called again.
KQE_RESULT EditlistStreamWriterImpl::changeUmid(const unsigned char (&umid)[32])
{
    if (!getDocument())
        return NRTFileIOResult::kNoDocument;
    try {
        // `umid` is a reference to an array, so sizeof gives the full 32. With a plain pointer
        // parameter it would give the size of the pointer.
        NRTFileIOBinding::writeHex(getDocument()->getDocumentElement(), L"umid", umid, sizeof umid);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

// m_stored is set once the text is in m_storedFile; a failure returns a code and leaves the flag
// alone.
KQE_RESULT EditlistStreamWriterImpl::store()
{
    return NRTFileIODocument::store(*this, OSKOCORE_XML::XMLStoreImpl::EDIT_LIST, m_storedFile, m_stored);
}

// Leaves `code` as it is on success, so it must hold a defined value before the call.
void EditlistStreamWriterImpl::destroy(unsigned int& code) { NRTFileIODocument::destroy(*this, code); }

KQE_RESULT EditlistStreamWriter::parse(const unsigned char* bytes, const unsigned long& size)
{
    // Without a bound provider there is no index to check against (0x8400000e).
    return forward(m_impl->parse(m_provider ? m_provider->getImpl() : nullptr, bytes, size));
}

const Editlist::EditlistData* EditlistStreamWriter::getEditlistData()
{
    // Has to start at 0, as the implementation writes it on failure alone.
    unsigned int code = 0;
    const Editlist::EditlistData* data = m_impl->getEditlistData(code);
    // The return type has no place for an error, so the code goes to forward() and the caller sees
    // null.
    if (!data)
        forward(code);
    return data;
}

KQE_RESULT EditlistStreamWriter::changeUmid(const unsigned char (&umid)[32])
{
    return forward(m_impl->changeUmid(umid));
}
