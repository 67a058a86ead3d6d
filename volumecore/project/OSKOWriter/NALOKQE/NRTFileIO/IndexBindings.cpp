// The INDEX.XML tree over the Index::* records, read and written through the same bindings.
#include <NRTFileIO/IndexBindings.h>

#include <cwchar>
#include <string>
#include <vector>

#include <NRTFileIO/ElementTemplate.h>
#include <NRTFileIO/EnumText.h>

#include "SmilAttributes.h"

namespace {

using Index::IndexData;

// Entries one table may hold when read, and meta entries one clip may hold: a document cannot
// make the records grow beyond these.
constexpr std::size_t kIdxMaxTableEntries = 65536;
// Applies to each clip separately, so the entries of one clip do not reduce what the next may
// hold.
constexpr std::size_t kIdxMaxClipMeta = 256;

// These are the four white space characters of XML; any other space character counts as part of a
// token.
bool idxIsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// The tokens of a text separated by blanks, tabs and line breaks.
std::vector<std::wstring> idxTokens(const XMLCh* value)
{
    const std::wstring text = NRTFileIOBinding::toWide(value);
    std::vector<std::wstring> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && idxIsBlank(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !idxIsBlank(text[i]))
            ++i;
        // After trailing blanks both scans end at the same place, and the test keeps an empty
        // token from being added. " a  b " gives "a" and "b".
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

// A ";"-separated list of "CH<n>" items (empty items skipped, so that the empty list written
// reads back); any other item is 0x84000006.
class IdxTrackDstAttribute : public Attribute<Index::Audio> {
public:
    using Attribute<Index::Audio>::Attribute;
    // Channels are appended to the list, so the record has to start with an empty one.
    void fromXML(const XMLCh* value, Index::Audio& record) override
    {
        const std::wstring text = NRTFileIOBinding::toWide(value);
        std::size_t start = 0;
        // For "CH1;CH2" the pieces run from 0 to 3 and from 4 to 7; start then becomes 8, beyond
        // the size of 7, and the loop ends.
        while (start <= text.size()) {
            std::size_t end = text.find(L';', start);
            // The last item has no separator behind it, so the end of the text closes it.
            if (end == std::wstring::npos)
                end = text.size();
            if (end > start)
                record.trackDst.push_back(NRTFileIOSmil::trackChannel(text.substr(start, end - start)));
            start = end + 1;
        }
    }
    // Channels 1 and 2 give "CH1;CH2". An empty list still writes the attribute, with an empty
    // text, whereas empty referer and enumeration lists leave theirs out.
    void toXML(xercesc::DOMElement* element, const Index::Audio& record, std::size_t) override
    {
        std::wstring text;
        for (std::uint32_t channel : record.trackDst)
            text += (text.empty() ? L"CH" : L";CH") + std::to_wstring(channel);
        NRTFileIOBinding::setAttributeW(element, m_name, text.c_str());
    }
};

template <class T>
class IdxAspectRatioAttribute : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    // An unknown text is no error: it leaves the ratio that the record already has.
    void fromXML(const XMLCh* value, T& record) override
    {
        const std::wstring text = NRTFileIOBinding::toWide(value);
        if (text == L"4:3")
            record.aspectRatio = AspectRatioType::RATIO_4_3;
        else if (text == L"16:9")
            record.aspectRatio = AspectRatioType::RATIO_16_9;
        else if (text == L"mixed")
            record.aspectRatio = AspectRatioType::MIXED;
    }
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        static const wchar_t* const texts[] = {nullptr, L"4:3", L"16:9", L"mixed"};
        const std::int32_t value = record.aspectRatio;
        // The value is the index into texts. Anything outside 1 to 3, such as a ratio that was
        // never set, writes no attribute, which also keeps the index within the table.
        if (value >= 1 && value <= 3)
            NRTFileIOBinding::setAttributeW(element, this->m_name, texts[value]);
    }
};

template <class T>
class IdxRefererAttribute : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    // Each blank-separated token becomes one entry, in the order of the text. Entries are added to
    // those already in the record.
    void fromXML(const XMLCh* value, T& record) override
    {
        for (const std::wstring& token : idxTokens(value)) {
            Index::Referer referer{};
            // 6 leaves room for five bytes and the terminator. One longer id fails the whole
            // reading instead of being skipped.
            if (!readString(referer.id, token.c_str(), 6))
                throw ImplException(NRTFileIOResult::kTextTooLong);
            record.referer.push_back(referer);
        }
    }
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        // Without references the attribute is left out altogether, not written empty.
        if (record.referer.empty())
            return;
        std::wstring text;
        for (const Index::Referer& referer : record.referer) {
            if (!text.empty())
                text += L' ';
            text += referer.id;
        }
        NRTFileIOBinding::setAttributeW(element, this->m_name, text.c_str());
    }
};

class IdxMetaTypeAttribute : public Attribute<Index::Meta> {
public:
    using Attribute<Index::Meta>::Attribute;
    // A text other than the three known ones is not lost: it is kept in custom, and MetaToXML
    // gives it back unchanged when the entry is written.
    void fromXML(const XMLCh* value, Index::Meta& record) override
    {
        const std::wstring text = NRTFileIOBinding::toWide(value);
        if (text == L"RV-Meta") {
            record.type.value = DravikMetadataType::NRT_META;
        } else if (text == L"RV-PP") {
            record.type.value = DravikMetadataType::PICTURE_POINTER;
        } else if (text == L"RV-Klv") {
            record.type.value = DravikMetadataType::KLV_META;
        } else {
            // The limit is 32 bytes of UTF-8 with the terminator, so at most 31 plain characters
            // fit.
            if (!readString(record.type.custom, text.c_str(), 32))
                throw ImplException(NRTFileIOResult::kTextTooLong);
            record.type.value = DravikMetadataType::CUSTOM;
        }
    }
    void toXML(xercesc::DOMElement* element, const Index::Meta& record, std::size_t) override
    {
        // MetaToXML throws an int for a type without a text. The entry is then written without its
        // type attribute instead of failing.
        try {
            NRTFileIOBinding::setAttributeW(element, m_name, MetaToXML(record.type));
        } catch (int) {
        }
    }
};

// A blank-separated list of enumeration texts; rejected tokens are skipped.
template <class T, class V, std::vector<V> T::*M, V (*FromXML)(const wchar_t*), const wchar_t* (*ToXML)(const V&)>
class IdxEnumListAttribute : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    // The conversion throws an int for an unknown text, which is caught inside the loop so that
    // the tokens after it are still read.
    void fromXML(const XMLCh* value, T& record) override
    {
        for (const std::wstring& token : idxTokens(value)) {
            try {
                (record.*M).push_back(FromXML(token.c_str()));
            } catch (int) {
            }
        }
    }
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        if ((record.*M).empty())
            return;
        std::wstring text;
        for (const V& item : record.*M) {
            try {
                // The text is fetched before the blank is added, so an item without a text leaves
                // no stray separator behind.
                const wchar_t* itemText = ToXML(item);
                if (!text.empty())
                    text += L' ';
                text += itemText;
            } catch (int) {
            }
        }
        // If the list had items but none of them has a text, the attribute is written empty.
        NRTFileIOBinding::setAttributeW(element, this->m_name, text.c_str());
    }
};

// These functions have exactly the two signatures that IdxEnumListAttribute takes as template
// arguments, one for each direction. They let the int exceptions of the conversions through, and
// the list attribute relies on that to skip items.
const wchar_t* idxFpsText(const FpsType& fps) { return FpsToXML(fps); }
FpsType idxFpsFromText(const wchar_t* text) { return FpsFromXML(text); }
const wchar_t* idxVideoText(const VideoCodecType& codec) { return VideoCodecToXML(codec); }
VideoCodecType idxVideoFromText(const wchar_t* text) { return VideoCodecFromXML(text); }
const wchar_t* idxAudioText(const AudioCodecType& codec) { return AudioCodecToXML(codec); }
AudioCodecType idxAudioFromText(const wchar_t* text) { return AudioCodecFromXML(text); }
const wchar_t* idxSubStreamText(const SubStreamCodecType& codec) { return SubStreamCodecToXML(codec); }
SubStreamCodecType idxSubStreamFromText(const wchar_t* text) { return SubStreamCodecFromXML(text); }
const wchar_t* idxRTMetaText(const RTMetaType& type) { return RTMetaToXML(type); }
RTMetaType idxRTMetaFromText(const wchar_t* text) { return RTMetaFromXML(text); }

// Entries of a table, at most kIdxMaxTableEntries when read.
template <class T, class P, std::vector<T> P::*M>
class IdxTableEntryElement : public ElementV<T, P, M> {
public:
    using ElementV<T, P, M>::ElementV;
    void* getChildAttributeData(P& parent) override
    {
        // The test comes before the base class is asked for a place, so the table stops at 65536
        // entries and the next one ends the reading with an error.
        if ((parent.*M).size() >= kIdxMaxTableEntries)
            throw ImplException(NRTFileIOResult::kTooManyEntries);
        return ElementV<T, P, M>::getChildAttributeData(parent);
    }
};

// Adds the starting values of a clip to the limited table entry; idxClip is its one instance and
// serves both the reading of whole indexes and writeClip.
class ClipElement : public IdxTableEntryElement<Index::Clip, Index::ClipTable, &Index::ClipTable::clip> {
public:
    using IdxTableEntryElement<Index::Clip, Index::ClipTable, &Index::ClipTable::clip>::IdxTableEntryElement;
    void init(Index::Clip& clip) override
    {
        clip.ch = 0;
        clip.aspectRatio = AspectRatioType::NONE;
        // playable starts as true, so false has to come from the attribute.
        clip.playable = true;
        clip.video = Index::Video{};
        clip.rtMeta = Index::RTMeta{};
    }
};

class EditlistElement
    : public IdxTableEntryElement<Index::Editlist, Index::EditlistTable, &Index::EditlistTable::editlist> {
public:
    using IdxTableEntryElement<Index::Editlist, Index::EditlistTable,
                               &Index::EditlistTable::editlist>::IdxTableEntryElement;
    // Ratio texts that are not known leave the field alone, so it needs a defined value to start
    // with.
    void init(Index::Editlist& editlist) override { editlist.aspectRatio = AspectRatioType::NONE; }
};

class ComponentElement
    : public IdxTableEntryElement<Index::Component, Index::ComponentTable, &Index::ComponentTable::component> {
public:
    using IdxTableEntryElement<Index::Component, Index::ComponentTable,
                               &Index::ComponentTable::component>::IdxTableEntryElement;
    // Sets the same kind of starting values as for a clip, but for the one audio record that a
    // component has.
    void init(Index::Component& component) override
    {
        component.ch = 0;
        component.playable = true;
        component.audio = Index::Audio{};
    }
};

// Limits the meta entries of a clip. An edit list has a single meta record and needs no such
// class.
class IdxClipMetaElement : public ElementV<Index::Meta, Index::Clip, &Index::Clip::meta> {
public:
    using ElementV<Index::Meta, Index::Clip, &Index::Clip::meta>::ElementV;
    void* getChildAttributeData(Index::Clip& clip) override
    {
        if (clip.meta.size() >= kIdxMaxClipMeta)
            throw ImplException(NRTFileIOResult::kTooManyEntries);
        return ElementV<Index::Meta, Index::Clip, &Index::Clip::meta>::getChildAttributeData(clip);
    }
};

// Each "audio" of a clip takes the next of its eight entries; a ninth is 0x84000007. The binding is
// shared by every reading of an index: the entries taken in the clip being read are counted per
// thread.
class IndexAudioElement : public Element<Index::Audio, Index::Clip> {
public:
    using Element<Index::Audio, Index::Clip>::Element;
    void* getChildAttributeData(Index::Clip& clip) override
    {
        // t_taken is the next free index, 0 to 7, so the eighth audio takes index 7 and the ninth
        // is stopped before the array is exceeded.
        if (t_taken >= 8)
            throw ImplException(NRTFileIOResult::kTooManyEntries);
        return &clip.audio[t_taken++];
    }
    // When writing, the channel count decides how many entries appear: with ch 2 index 0 and 1
    // give a record and index 2 gives null. A count above 8 still stops at the end of the array.
    const void* getChild(const Index::Clip& clip, std::size_t index) override
    {
        return index < 8 && index < clip.ch ? &clip.audio[index] : nullptr;
    }
    // Restarts the count for the next clip. Without it the audio of a second clip would go on at
    // the index where the first one stopped and soon hit the limit.
    void clear(Index::Clip&) override { t_taken = 0; }

private:
    // One count for each thread lets two threads read different indexes through the same idxAudio
    // object without disturbing each other. Within one thread, the clips have to be read one after
    // another.
    static thread_local std::uint32_t t_taken;
};

thread_local std::uint32_t IndexAudioElement::t_taken = 0;

// Differs from the two other tables, which use ElementS directly, in that clear also empties the
// path.
class ComponentTableElement
    : public ElementS<Index::ComponentTable, IndexData, &IndexData::componentTable> {
public:
    using ElementS<Index::ComponentTable, IndexData, &IndexData::componentTable>::ElementS;
    void clear(IndexData& data) override { data.componentTable.path[0] = 0; }
};

// Attributes shared by the audio elements of clips and components.
template <class T>
using IdxUmid = AttributeHex<T, 22, &T::umid>;
// 13 is a name of 12 characters with its terminator, as in "E0001E01.SMI", the form that
// idxwFileName produces.
template <class T>
using IdxFile = AttributeString<T, 13, &T::file>;

// video
IdxUmid<Index::Video> idxVideoUmid(L"umid");
IdxFile<Index::Video> idxVideoFile(L"file");
// The two functions are the directions of one conversion, reading first and writing second.
NRTFileIOSmil::EnumAttribute<Index::Video, VideoCodecType, &Index::Video::type, idxVideoFromText, idxVideoText> idxVideoType(L"type");
AttributeInt64U<Index::Video, &Index::Video::header> idxVideoHeader(L"header");
AttributeInt64U<Index::Video, &Index::Video::clipBegin> idxVideoClipBegin(L"clipBegin");
// An attribute belongs to the element only through this array. Adding or removing one also means
// changing the count of 5 passed to the element below, since the array goes in as a pointer and
// carries no length.
Attribute<Index::Video>* const idxVideoAttributes[] = {&idxVideoUmid, &idxVideoFile, &idxVideoType, &idxVideoHeader,
                                                       &idxVideoClipBegin};
// The null pointer and 0 say that there are no child elements. The record is a direct member of
// the clip, so a clip has a single video.
ElementS<Index::Video, Index::Clip, &Index::Clip::video> idxVideo(L"video", idxVideoAttributes, 5, nullptr, 0);

// audio of a clip or a component
IdxUmid<Index::Audio> idxAudioUmid(L"umid");
IdxFile<Index::Audio> idxAudioFile(L"file");
NRTFileIOSmil::EnumAttribute<Index::Audio, AudioCodecType, &Index::Audio::type, idxAudioFromText, idxAudioText> idxAudioType(L"type");
AttributeInt64U<Index::Audio, &Index::Audio::header> idxAudioHeader(L"header");
IdxTrackDstAttribute idxAudioTrackDst(L"trackDst");
// Used by two elements, the audio of a clip and that of a component, so a change here alters both
// forms and both counts of 5 below.
Attribute<Index::Audio>* const idxAudioAttributes[] = {&idxAudioUmid, &idxAudioFile, &idxAudioType, &idxAudioHeader,
                                                       &idxAudioTrackDst};
// Fills the fixed array of eight in the clip and therefore needs its own class; a component's
// audio is a single member, for which the plain ElementS below is enough.
IndexAudioElement idxAudio(L"audio", idxAudioAttributes, 5, nullptr, 0);
ElementS<Index::Audio, Index::Component, &Index::Component::audio> idxComponentAudio(L"audio", idxAudioAttributes, 5,
                                                                                    nullptr, 0);

// subStream
IdxUmid<Index::SubStream> idxSubStreamUmid(L"umid");
IdxFile<Index::SubStream> idxSubStreamFile(L"file");
// "RV-SubStream" is the only text that this conversion knows; it throws an int for any other.
NRTFileIOSmil::EnumAttribute<Index::SubStream, SubStreamCodecType, &Index::SubStream::type, idxSubStreamFromText, idxSubStreamText>
    idxSubStreamType(L"type");
AttributeInt64U<Index::SubStream, &Index::SubStream::header> idxSubStreamHeader(L"header");
AttributeInt64U<Index::SubStream, &Index::SubStream::clipBegin> idxSubStreamClipBegin(L"clipBegin");
Attribute<Index::SubStream>* const idxSubStreamAttributes[] = {&idxSubStreamUmid, &idxSubStreamFile, &idxSubStreamType,
                                                               &idxSubStreamHeader, &idxSubStreamClipBegin};
ElementS<Index::SubStream, Index::Clip, &Index::Clip::subStream> idxSubStream(L"subStream", idxSubStreamAttributes,
                                                                             5, nullptr, 0);

// meta of a clip or an edit list
IdxFile<Index::Meta> idxMetaFile(L"file");
IdxMetaTypeAttribute idxMetaType(L"type");
// Shared by the meta of clips and edit lists, which differ only in where the record is stored.
Attribute<Index::Meta>* const idxMetaAttributes[] = {&idxMetaFile, &idxMetaType};
// A clip collects its meta entries in a vector, up to kIdxMaxClipMeta, while the edit list element
// below binds one record.
IdxClipMetaElement idxClipMeta(L"meta", idxMetaAttributes, 2, nullptr, 0);
ElementS<Index::Meta, Index::Editlist, &Index::Editlist::meta> idxEditlistMeta(L"meta", idxMetaAttributes, 2,
                                                                              nullptr, 0);

// rtmeta
IdxFile<Index::RTMeta> idxRtmetaFile(L"file");
// Reading goes through RTMetaFromXML, so an unknown text gives BASIC here and raises no error.
NRTFileIOSmil::EnumAttribute<Index::RTMeta, RTMetaType, &Index::RTMeta::type, idxRTMetaFromText, idxRTMetaText> idxRtmetaType(L"type");
AttributeInt64U<Index::RTMeta, &Index::RTMeta::header> idxRtmetaHeader(L"header");
Attribute<Index::RTMeta>* const idxRTMetaAttributes[] = {&idxRtmetaFile, &idxRtmetaType, &idxRtmetaHeader};
ElementS<Index::RTMeta, Index::Clip, &Index::Clip::rtMeta> idxRTMeta(L"rtmeta", idxRTMetaAttributes, 3, nullptr, 0);

// clip
AttributeString<Index::Clip, 6, &Index::Clip::clipId> idxClipClipId(L"clipId");
IdxUmid<Index::Clip> idxClipUmid(L"umid");
IdxFile<Index::Clip> idxClipFile(L"file");
// A clip has one frame rate. The fps of an edit list is a list and uses another attribute class
// under the same name.
AttributeFps<Index::Clip> idxClipFps(L"fps");
AttributeInt64U<Index::Clip, &Index::Clip::dur> idxClipDur(L"dur");
AttributeUInt32<Index::Clip, &Index::Clip::ch> idxClipCh(L"ch");
IdxAspectRatioAttribute<Index::Clip> idxClipAspectRatio(L"aspectRatio");
IdxRefererAttribute<Index::Clip> idxClipReferer(L"referer");
AttributeBool<Index::Clip, &Index::Clip::playable> idxClipPlayable(L"playable");
// The count of 9 passed to idxClip has to match this array.
Attribute<Index::Clip>* const idxClipAttributes[] = {&idxClipClipId, &idxClipUmid, &idxClipFile, &idxClipFps, &idxClipDur,
                                                     &idxClipCh, &idxClipAspectRatio, &idxClipReferer, &idxClipPlayable};
// These five are all the children a clip is bound to. Their objects are defined above and idxClip
// below, which keeps the construction order of this file right: an object comes before the one
// that refers to it.
ElementBase<Index::Clip>* const idxClipChildren[] = {&idxVideo, &idxAudio, &idxSubStream, &idxClipMeta, &idxRTMeta};
// Takes part in two ways: as a child of clipTable when a whole index is read, and on its own when
// writeClip fills a single entry.
ClipElement idxClip(L"clip", idxClipAttributes, 9, idxClipChildren, 5);

// clipTable
AttributeString<Index::ClipTable, 13, &Index::ClipTable::path> idxClipTablePath(L"path");
Attribute<Index::ClipTable>* const idxClipTableAttributes[] = {&idxClipTablePath};
ElementBase<Index::ClipTable>* const idxClipTableChildren[] = {&idxClip};
// The table is a direct member of IndexData, while its entries go into the vector named by
// ClipElement.
ElementS<Index::ClipTable, IndexData, &IndexData::clipTable> idxClipTable(L"clipTable", idxClipTableAttributes, 1,
                                                                         idxClipTableChildren, 1);

// editlist
AttributeString<Index::Editlist, 6, &Index::Editlist::editlistId> idxEditlistEditlistId(L"editlistId");
IdxUmid<Index::Editlist> idxEditlistUmid(L"umid");
IdxFile<Index::Editlist> idxEditlistFile(L"file");
// An edit list can name several frame rates, separated by blanks, such as "50i 25p". A rate that
// is not known is left out and the others are kept.
IdxEnumListAttribute<Index::Editlist, FpsType, &Index::Editlist::fps, idxFpsFromText, idxFpsText>
    editlistFpsAttribute(L"fps");
AttributeInt64U<Index::Editlist, &Index::Editlist::dur> idxEditlistDur(L"dur");
AttributeUInt32<Index::Editlist, &Index::Editlist::ch> idxEditlistCh(L"ch");
IdxAspectRatioAttribute<Index::Editlist> idxEditlistAspectRatio(L"aspectRatio");
// Works like the fps list, but with the video codec texts; none of those contains a blank, so they
// can be separated by one.
IdxEnumListAttribute<Index::Editlist, VideoCodecType, &Index::Editlist::videoCodec, idxVideoFromText, idxVideoText>
    editlistVideoCodecAttribute(L"videoCodec");
// Holds eight attributes, the count passed to idxEditlist. Both list attributes append, so they
// expect a new record.
Attribute<Index::Editlist>* const idxEditlistAttributes[] = {
    &idxEditlistEditlistId, &idxEditlistUmid, &idxEditlistFile, &editlistFpsAttribute,
    &idxEditlistDur,        &idxEditlistCh,   &idxEditlistAspectRatio, &editlistVideoCodecAttribute};
ElementBase<Index::Editlist>* const idxEditlistChildren[] = {&idxEditlistMeta};
// Its one child is the single meta record; writeEditlist uses this same object to write an entry.
EditlistElement idxEditlist(L"editlist", idxEditlistAttributes, 8, idxEditlistChildren, 1);

// editlistTable
AttributeString<Index::EditlistTable, 13, &Index::EditlistTable::path> idxEditlistTablePath(L"path");
Attribute<Index::EditlistTable>* const idxEditlistTableAttributes[] = {&idxEditlistTablePath};
ElementBase<Index::EditlistTable>* const idxEditlistTableChildren[] = {&idxEditlist};
ElementS<Index::EditlistTable, IndexData, &IndexData::editlistTable> idxEditlistTable(
    L"editlistTable", idxEditlistTableAttributes, 1, idxEditlistTableChildren, 1);

// component
AttributeString<Index::Component, 6, &Index::Component::componentId> idxComponentComponentId(L"componentId");
IdxUmid<Index::Component> idxComponentUmid(L"umid");
IdxFile<Index::Component> idxComponentFile(L"file");
AttributeInt64U<Index::Component, &Index::Component::dur> idxComponentDur(L"dur");
AttributeFps<Index::Component> idxComponentFps(L"fps");
AttributeUInt32<Index::Component, &Index::Component::ch> idxComponentCh(L"ch");
IdxRefererAttribute<Index::Component> idxComponentReferer(L"referer");
AttributeBool<Index::Component, &Index::Component::playable> idxComponentPlayable(L"playable");
// The count of 8 passed to idxComponent has to follow this array. There is no aspect ratio here,
// as a component carries audio only.
Attribute<Index::Component>* const idxComponentAttributes[] = {&idxComponentComponentId, &idxComponentUmid, &idxComponentFile,
                                                               &idxComponentDur,         &idxComponentFps,  &idxComponentCh,
                                                               &idxComponentReferer,     &idxComponentPlayable};
// The child is the single audio record of the component, not the array that a clip has.
ElementBase<Index::Component>* const idxComponentChildren[] = {&idxComponentAudio};
ComponentElement idxComponent(L"component", idxComponentAttributes, 8, idxComponentChildren, 1);

// componentTable
AttributeString<Index::ComponentTable, 14, &Index::ComponentTable::path> idxComponentTablePath(L"path");
Attribute<Index::ComponentTable>* const idxComponentTableAttributes[] = {&idxComponentTablePath};
ElementBase<Index::ComponentTable>* const idxComponentTableChildren[] = {&idxComponent};
// Its class and not ElementS is needed here for the clearing of the path.
ComponentTableElement idxComponentTable(L"componentTable", idxComponentTableAttributes, 1,
                                        idxComponentTableChildren, 1);

// indexFile
AttributeHex<IndexData, 16, &IndexData::kestoId> idxIndexFileKestoId(L"kestoId");
// The root has one attribute, an identifier of 16 bytes and so 32 hexadecimal digits.
Attribute<IndexData>* const idxIndexFileAttributes[] = {&idxIndexFileKestoId};
// The three tables hang below the root by name, the same names that the stream writer searches for
// under "indexFile".
ElementBase<IndexData>* const idxIndexFileChildren[] = {&idxClipTable, &idxEditlistTable, &idxComponentTable};
// Ties everything above together. It has to be defined last, because it refers to the tables and
// through them to every other element.
RootElement<IndexData> idxIndexFile(L"indexFile", idxIndexFileAttributes, 1, idxIndexFileChildren, 3);

} // namespace

namespace IndexBinding {

// Fills data from the whole tree below documentElement. Tables and lists are appended to, so data
// should be newly made, as in getIndexData. A text that is too long or a table with too many
// entries ends the reading with an ImplException, and data is then only partly filled.
void readIndex(xercesc::DOMNode* documentElement, Index::IndexData& data)
{
    getList(idxIndexFile, documentElement, data);
}

// Writes the attributes and children of one clip into an element that the caller has created. The
// element is not put into a table here; the caller inserts it afterwards, or releases it if this
// throws.
void writeClip(xercesc::DOMDocument* doc, xercesc::DOMElement* element, const Index::Clip& clip)
{
    idxClip.toXML(doc, element, clip, 0);
}

// Takes the complete index record, so file names and meta have to be filled in before, as
// addEditlist does.
void writeEditlist(xercesc::DOMDocument* doc, xercesc::DOMElement* element, const Index::Editlist& editlist)
{
    idxEditlist.toXML(doc, element, editlist, 0);
}

// Used when an entry is replaced; the audio child is written from the same record as the
// attributes.
void writeComponent(xercesc::DOMDocument* doc, xercesc::DOMElement* element, const Index::Component& component)
{
    idxComponent.toXML(doc, element, component, 0);
}

} // namespace IndexBinding
