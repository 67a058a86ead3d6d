// C01.SMI: the write tree over the master-metadata snapshot and the clip information writer.
#include <NRTFileIO/ClipInfoStreamWriter.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NRTFileIO/EnumText.h>
#include <NRTFileIO/IndexNALOAttributes.h>
#include <NRTFileIO/MasterMetadataSnapshot.h>
#include <NRTFileIO/NRTMetaFileProvider.h>

#include "DocumentSteps.h"
#include "SmilAttributes.h"

namespace {

using xercesc::DOMNode;
using Snapshot = StructNALOKQEMasterMetadataEx;

using NRTFileIOSmil::EnumAttribute;
using NRTFileIOSmil::kUmidPrefix;
using NRTFileIOSmil::SmpteAttribute;
using NRTFileIOSmil::UmidRefAttribute;

// The root's "umid": the material package UMID without prefix.
class SmilUmidNALOAttribute : public AttributeHexBase<Snapshot, 32> {
public:
    using AttributeHexBase<Snapshot, 32>::AttributeHexBase;
    // This attribute is written and not read: fromXML leaves the snapshot as it is, and the
    // mutable get has no buffer to offer. The const get supplies the bytes that are written.
    void fromXML(const XMLCh*, Snapshot&) override {}
    unsigned char* get(Snapshot&) override { return nullptr; }
    const unsigned char* get(const Snapshot& record) override { return record.masterMeta.materialPackageUID; }
};

// Takes the "src" of "ref" from the sub-stream UMID. The snapshot holds a single one, so the index
// is ignored; the prefix comes from the constructor call further down.
class RefSrcNALOAttribute : public AttributeStrHex<Snapshot, 32> {
public:
    using AttributeStrHex<Snapshot, 32>::AttributeStrHex;
    const unsigned char* get(const Snapshot& record, std::size_t) override { return record.masterMeta.subStreamUmid; }
};

// Takes the "src" of "video" from the UMID inside the video part. The index is ignored here as
// well.
class VideoSrcNALOAttribute : public AttributeStrHex<Snapshot, 32> {
public:
    using AttributeStrHex<Snapshot, 32>::AttributeStrHex;
    const unsigned char* get(const Snapshot& record, std::size_t) override { return record.masterMeta.video.umid; }
};

class AudioSrcNALOAttribute : public AttributeStrHex<Snapshot, 32> {
public:
    using AttributeStrHex<Snapshot, 32>::AttributeStrHex;
    // Here the index counts, as it picks the UMID of one disc channel. It is not checked against
    // the array, so the element that repeats "audio" has to keep it in range.
    const unsigned char* get(const Snapshot& record, std::size_t index) override
    {
        return record.masterMeta.discAudioUmid[index];
    }
};

// The video codec's text on the "video" element; none for a codec without text.
using VideoNALOTypeAttribute = VideoTypeNALOAttribute;

// The text of audio codec k; none for a codec without text.
class AudioNALOTypeAttribute : public Attribute<Snapshot> {
public:
    using Attribute<Snapshot>::Attribute;
    void fromXML(const XMLCh*, Snapshot&) override {}
    void toXML(xercesc::DOMElement* element, const Snapshot& record, std::size_t index) override
    {
        // An int thrown by the conversion means the codec has no text. It is swallowed here, so
        // the "type" attribute is missing but the "audio" element and its other attributes stay.
        // Other exception types pass through.
        try {
            NRTFileIOBinding::setAttributeW(element, m_name, AudioCodecToXML(record.masterMeta.audioType[index]));
        } catch (int) {
        }
    }
};

using ClipBeginVideo = AttributeSmpteWrite<Snapshot, &Snapshot::clipBeginVideo>;
using ClipEndVideo = AttributeSmpteWrite<Snapshot, &Snapshot::clipEndVideo>;

// metastream
FileNALOAttribute metastreamNALOSrc(L"src", L"R01.BIM");
// The metastream, video and audio elements share the same begin and end pair of the snapshot. The
// "ref" element further down takes the proxy pair instead.
ClipBeginVideo metastreamNALOClipBegin(L"clipBegin");
ClipEndVideo metastreamNALOClipEnd(L"clipEnd");
RTMetaTypeNALOAttribute metastreamNALOType(L"type");
// The element below gets this array as a plain pointer with a hand-written count. Adding or
// removing an attribute means changing the 4 as well, or the new entry is ignored or memory past
// the array is read.
Attribute<Snapshot>* const metastreamAttributes[] = {&metastreamNALOSrc, &metastreamNALOClipBegin,
                                                     &metastreamNALOClipEnd, &metastreamNALOType};
SelfElement<Snapshot> metastreamNALO(L"metastream", metastreamAttributes, 4, nullptr, 0);

// switch / ref
RefSrcNALOAttribute refNALOSrc(L"src", kUmidPrefix);
AttributeFix<Snapshot> refNALOSystemComponent(L"systemComponent", L"RV-SubStream");
// The sub stream has its own time range, so these two read clipBeginProxy and clipEndProxy and not
// the video pair.
AttributeSmpteWrite<Snapshot, &Snapshot::clipBeginProxy> refNALOClipBegin(L"clipBegin");
AttributeSmpteWrite<Snapshot, &Snapshot::clipEndProxy> refNALOClipEnd(L"clipEnd");
AttributeFix<Snapshot> refNALOType(L"type", L"RV-SubStream");
Attribute<Snapshot>* const refAttributes[] = {&refNALOSrc, &refNALOSystemComponent, &refNALOClipBegin,
                                              &refNALOClipEnd, &refNALOType};
SelfElement<Snapshot> refNALO(L"ref", refAttributes, 5, nullptr, 0);

// switch / par / video
VideoSrcNALOAttribute videoNALOSrc(L"src", kUmidPrefix);
ClipBeginVideo videoNALOClipBegin(L"clipBegin");
ClipEndVideo videoNALOClipEnd(L"clipEnd");
VideoNALOTypeAttribute videoNALOType(L"type");
Attribute<Snapshot>* const videoAttributes[] = {&videoNALOSrc, &videoNALOClipBegin, &videoNALOClipEnd,
                                                &videoNALOType};
// A null child list with count 0 makes this a leaf; its content is in its attributes alone.
SelfElement<Snapshot> videoNALO(L"video", videoAttributes, 4, nullptr, 0);

// switch / par / audio, one per disc channel
AudioSrcNALOAttribute audioNALOSrc(L"src", kUmidPrefix);
ClipBeginVideo audioNALOClipBegin(L"clipBegin");
ClipEndVideo audioNALOClipEnd(L"clipEnd");
AudioNALOTypeAttribute audioNALOType(L"type");
TrackDstNALOAttribute<Snapshot> audioNALOTrackDst(L"trackDst");
// The same five attribute objects serve each "audio" element. The channel index passed at write
// time is what makes the source UMID and the codec text differ from one element to the next.
Attribute<Snapshot>* const audioAttributes[] = {&audioNALOSrc, &audioNALOClipBegin, &audioNALOClipEnd,
                                                &audioNALOType, &audioNALOTrackDst};
AudioNALOElement audioNALO(L"audio", audioAttributes, 5, nullptr, 0);

// Uses the same attribute class as the "type" of "video", so both places show the same codec text,
// and both lack it for a codec without text.
VideoTypeNALOAttribute swicthParNALOsystemComponent(L"systemComponent");
Attribute<Snapshot>* const switchParAttributes[] = {&swicthParNALOsystemComponent};
ElementBase<Snapshot>* const switchParChildren[] = {&videoNALO, &audioNALO};
SelfElement<Snapshot> switchParNALO(L"par", switchParAttributes, 1, switchParChildren, 2);

// In SMIL a player takes the first child of a "switch" that it can accept, so the order has a
// meaning: the sub-stream "ref" is offered before the "par" with the full video and audio.
ElementBase<Snapshot>* const switchChildren[] = {&refNALO, &switchParNALO};
SelfElement<Snapshot> switchNALO(L"switch", nullptr, 0, switchChildren, 2);

// The metastream stands beside the "switch" and not inside it, so it goes with whichever
// alternative is chosen.
ElementBase<Snapshot>* const parChildren[] = {&metastreamNALO, &switchNALO};
SelfElement<Snapshot> parNALO(L"par", nullptr, 0, parChildren, 2);

ElementBase<Snapshot>* const bodyChildren[] = {&parNALO};
SelfElement<Snapshot> bodyNALO(L"body", nullptr, 0, bodyChildren, 1);

SmilUmidNALOAttribute smilNALOUmid(L"umid");
Attribute<Snapshot>* const smilAttributes[] = {&smilNALOUmid};
ElementBase<Snapshot>* const smilChildren[] = {&bodyNALO};
// init hands this element the root that already exists in the document, and the rest of the tree
// hangs below it.
RootElement<Snapshot> smilNALO(L"smil", smilAttributes, 1, smilChildren, 1);

// ---------------------------------------------------------------------------------------------
// The read tree over ClipInfo::ClipInfoData.

using ClipInfo::Body;
using ClipInfo::ClipInfoData;

// A ";"-separated list of "CH<n>" items (empty items skipped); any other item is 0x84000006.
template <class T, std::vector<std::uint32_t> T::*M>
class TrackDstAttribute : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    // Splits at each semicolon and passes the pieces to trackChannel. For "CH1;;CH2" (8
    // characters) the pieces are 0 to 3, an empty one at 4, and 5 to 8; start then becomes 9 and
    // the loop ends. Channels are appended, so the list must be empty beforehand, which the audio
    // element's clear sees to.
    void fromXML(const XMLCh* value, T& record) override
    {
        const std::wstring text = NRTFileIOBinding::toWide(value);
        std::size_t start = 0;
        // The test includes equality so that an empty text or a trailing semicolon gives one last
        // empty piece, which is skipped. Both find and substr accept a start equal to the size.
        while (start <= text.size()) {
            std::size_t end = text.find(L';', start);
            if (end == std::wstring::npos)
                end = text.size();
            const std::wstring item = text.substr(start, end - start);
            if (!item.empty())
                (record.*M).push_back(NRTFileIOSmil::trackChannel(item));
            start = end + 1;
        }
    }
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        std::wstring text;
        // The separator is put before each item but the first, so channels 1 and 2 give "CH1;CH2".
        // An empty list gives an empty text, which is still passed on to be set.
        for (std::uint32_t ch : record.*M)
            text += (text.empty() ? L"CH" : L";CH") + std::to_wstring(ch);
        NRTFileIOBinding::setAttributeW(element, this->m_name, text.c_str());
    }

};

class ClipInfoMetastreamElement : public ElementS<ClipInfo::Metastream, Body, &Body::metastream> {
public:
    using ElementS<ClipInfo::Metastream, Body, &Body::metastream>::ElementS;
    // Resets the time range and the type before new values come in. src is not touched here;
    // getClipInfoData starts from a value-initialised record, where it is already empty.
    void clear(Body& body) override
    {
        body.metastream.clipBegin = _SmiTime{};
        body.metastream.clipEnd = _SmiTime{};
        body.metastream.type.value = 0;
        // Zeroes the first place of custom and leaves the rest of the buffer with its old content.
        body.metastream.type.custom[0] = 0;
    }
};

class ClipInfoRefElement : public ElementS<ClipInfo::Ref, Body, &Body::ref> {
public:
    using ElementS<ClipInfo::Ref, Body, &Body::ref>::ElementS;
    // Same pattern as the metastream: times and type go back to zero, while src and
    // systemComponent keep what they hold.
    void clear(Body& body) override
    {
        body.ref.clipBegin = _SmiTime{};
        body.ref.clipEnd = _SmiTime{};
        body.ref.type = 0;
    }
};

// The video fields lie directly in Body and not in a record of their own, so this element works on
// its parent's data. systemComponent belongs to the enclosing "par" and is left out of this reset.
class ClipInfoVideoElement : public SelfElement<Body> {
public:
    using SelfElement<Body>::SelfElement;
    void clear(Body& body) override
    {
        body.videoClipBegin = _SmiTime{};
        body.videoClipEnd = _SmiTime{};
        body.videoType = 0;
    }
};

// Each "audio" takes the next of the eight entries; a ninth is 0x84000007.
class ClipInfoAudioElement : public Element<ClipInfo::Audio, Body> {
public:
    using Element<ClipInfo::Audio, Body>::Element;
    // Hands out the next free entry and moves the count on, so document order decides the slot:
    // the first "audio" fills entry 0 and the eighth entry 7. The check comes before the
    // increment, so a rejected ninth leaves the count at 8.
    void* getChildAttributeData(Body& body) override
    {
        if (m_count >= 8)
            throw ImplException(NRTFileIOResult::kTooManyEntries);
        return &body.audio[m_count++];
    }
    // The writing side walks by index and does not use m_count. It gives null past the eighth
    // entry and for an entry that holds nothing.
    const void* getChild(const Body& body, std::size_t index) override
    {
        if (index >= 8)
            return nullptr;
        const ClipInfo::Audio& audio = body.audio[index];
        static const unsigned char noLabel[8] = {};
        // An entry counts as used when it has a track list or when any of the first eight bytes of
        // src is not zero. A UMID opens with a fixed non-zero label, so eight zero bytes mean no
        // UMID is present.
        const bool inUse = !audio.trackDst.empty() || std::memcmp(audio.src, noLabel, sizeof noLabel) != 0;
        return inUse ? &audio : nullptr;
    }
    void clear(Body& body) override
    {
        // Reading starts again at entry 0. Without this, the entries of a second clip would follow
        // those of the first and soon run into the limit of eight.
        m_count = 0;
        for (ClipInfo::Audio& audio : body.audio) {
            std::memset(audio.src, 0, sizeof audio.src);
            // Needed because reading "trackDst" appends; old channels would otherwise stay in
            // front of the new ones.
            audio.trackDst.clear();
            audio.clipBegin = _SmiTime{};
            audio.clipEnd = _SmiTime{};
            audio.type = 0;
        }
    }

private:
    // This is state in the one "audio" element shared by every reader in this process, not in the
    // record being filled. It therefore lasts from one read to the next, and two reads at the same
    // time would disturb each other.
    unsigned m_count = 0;
};

// EnumAttribute takes its conversions as template arguments. These two wrappers give it functions
// with a fixed signature for RTMetaType, where the other enumerations pass their conversions
// directly.
const wchar_t* rtMetaToXML(const RTMetaType& type) { return RTMetaToXML(type); }
RTMetaType rtMetaFromXML(const wchar_t* text) { return RTMetaFromXML(text); }

// metastream
AttributeString<ClipInfo::Metastream, 13, &ClipInfo::Metastream::src> metastreamSrc(L"src");
SmpteAttribute<ClipInfo::Metastream, &ClipInfo::Metastream::clipBegin> MetastreamClipBeginAttribute(L"clipBegin");
SmpteAttribute<ClipInfo::Metastream, &ClipInfo::Metastream::clipEnd> MetastreamClipEndAttribute(L"clipEnd");
EnumAttribute<ClipInfo::Metastream, RTMetaType, &ClipInfo::Metastream::type, rtMetaFromXML, rtMetaToXML>
    MetastreamTypeAttribute(L"type");
Attribute<ClipInfo::Metastream>* const metastreamReadAttributes[] = {
    &metastreamSrc, &MetastreamClipBeginAttribute, &MetastreamClipEndAttribute, &MetastreamTypeAttribute};
ClipInfoMetastreamElement metastream(L"metastream", metastreamReadAttributes, 4, nullptr, 0);

// switch / ref
UmidRefAttribute<ClipInfo::Ref, 32, &ClipInfo::Ref::src> RefSrcAttribute(L"src");
// "systemComponent" and "type" use the same sub-stream conversions but fill separate fields, so a
// document in which they differ keeps both values.
EnumAttribute<ClipInfo::Ref, SubStreamCodecType, &ClipInfo::Ref::systemComponent, SubStreamCodecFromXML,
              SubStreamCodecToXML>
    refSystemComponent(L"systemComponent");
SmpteAttribute<ClipInfo::Ref, &ClipInfo::Ref::clipBegin> RefClipBeginAttribute(L"clipBegin");
SmpteAttribute<ClipInfo::Ref, &ClipInfo::Ref::clipEnd> RefClipEndAttribute(L"clipEnd");
EnumAttribute<ClipInfo::Ref, SubStreamCodecType, &ClipInfo::Ref::type, SubStreamCodecFromXML, SubStreamCodecToXML>
    refType(L"type");
Attribute<ClipInfo::Ref>* const refReadAttributes[] = {&RefSrcAttribute, &refSystemComponent, &RefClipBeginAttribute,
                                                       &RefClipEndAttribute, &refType};
ClipInfoRefElement refInstance(L"ref", refReadAttributes, 5, nullptr, 0);

// switch / par / video
UmidRefAttribute<Body, 32, &Body::videoSrc> VideoSrcAttribute(L"src");
SmpteAttribute<Body, &Body::videoClipBegin> VideoClipBeginAttribute(L"clipBegin");
SmpteAttribute<Body, &Body::videoClipEnd> VideoClipEndAttribute(L"clipEnd");
EnumAttribute<Body, VideoCodecType, &Body::videoType, VideoCodecFromXML, VideoCodecToXML> AttributeVideoType(
    L"type");
Attribute<Body>* const videoReadAttributes[] = {&VideoSrcAttribute, &VideoClipBeginAttribute,
                                                &VideoClipEndAttribute, &AttributeVideoType};
ClipInfoVideoElement video(L"video", videoReadAttributes, 4, nullptr, 0);

// switch / par / audio
UmidRefAttribute<ClipInfo::Audio, 32, &ClipInfo::Audio::src> AudioSrcAttribute(L"src");
SmpteAttribute<ClipInfo::Audio, &ClipInfo::Audio::clipBegin> AudioClipBeginAttribute(L"clipBegin");
SmpteAttribute<ClipInfo::Audio, &ClipInfo::Audio::clipEnd> AudioClipEndAttribute(L"clipEnd");
EnumAttribute<ClipInfo::Audio, AudioCodecType, &ClipInfo::Audio::type, AudioCodecFromXML, AudioCodecToXML>
    AudioTypeAttribute(L"type");
TrackDstAttribute<ClipInfo::Audio, &ClipInfo::Audio::trackDst> audioTrackDst(L"trackDst");
Attribute<ClipInfo::Audio>* const audioReadAttributes[] = {&AudioSrcAttribute, &AudioClipBeginAttribute,
                                                           &AudioClipEndAttribute, &AudioTypeAttribute,
                                                           &audioTrackDst};
ClipInfoAudioElement audio(L"audio", audioReadAttributes, 5, nullptr, 0);

// The codec on "par" goes to its own field, apart from the videoType that the "video" child fills.
EnumAttribute<Body, VideoCodecType, &Body::systemComponent, VideoCodecFromXML, VideoCodecToXML>
    swicthParsystemComponent(L"systemComponent");
Attribute<Body>* const switchParReadAttributes[] = {&swicthParsystemComponent};
ElementBase<Body>* const switchParReadChildren[] = {&video, &audio};
SelfElement<Body> switchPar(L"par", switchParReadAttributes, 1, switchParReadChildren, 2);

ElementBase<Body>* const switchReadChildren[] = {&refInstance, &switchPar};
SelfElement<Body> switch_(L"switch", nullptr, 0, switchReadChildren, 2);

ElementBase<Body>* const parReadChildren[] = {&metastream, &switch_};
// This element steps from ClipInfoData down to its body member. The elements above are bound to
// Body for that reason, while "body" and "smil" below still work on ClipInfoData.
ElementS<Body, ClipInfoData, &ClipInfoData::body> par(L"par", nullptr, 0, parReadChildren, 2);

ElementBase<ClipInfoData>* const bodyReadChildren[] = {&par};
SelfElement<ClipInfoData> body(L"body", nullptr, 0, bodyReadChildren, 1);

// The root UMID is read as bare hexadecimal, unlike the "src" attributes, which go through
// UmidRefAttribute.
AttributeHex<ClipInfoData, 32, &ClipInfoData::umid> SmilUmidAttribute(L"umid");
Attribute<ClipInfoData>* const smilReadAttributes[] = {&SmilUmidAttribute};
ElementBase<ClipInfoData>* const smilReadChildren[] = {&body};
RootElement<ClipInfoData> smil(L"smil", smilReadAttributes, 1, smilReadChildren, 1);

} // namespace

ClipInfoStreamWriterImpl::ClipInfoStreamWriterImpl() : m_data{} {}
ClipInfoStreamWriterImpl::~ClipInfoStreamWriterImpl() = default;

KQE_RESULT ClipInfoStreamWriterImpl::init(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata)
{
    try {
        // Creates the document and its root. It has to come first, because the write below asks
        // for both.
        XMLImpl::init(L"urn:schemas-merid:edl:ver.2.00:clipInfo", L"smil");
        // The write tree is bound to the snapshot type, so the metadata is copied into a zeroed
        // local one first. It is needed just until toXML returns.
        Snapshot snapshot{};
        copyNALOKQEMasterMetadataEx(snapshot, masterMetadata);
        smilNALO.toXML(getDocument(), getDocument()->getDocumentElement(), snapshot, 0);
        return 0;
    } catch (const ImplException& e) {
        // An ImplException from any step becomes the return code; other exception types go on to
        // the caller.
        return e.getCode();
    }
}

KQE_RESULT ClipInfoStreamWriterImpl::load(const char* path)
{
    try {
        XMLImpl::load(path);
        return 0;
    } catch (const ImplException& e) {
        return e.getCode();
    }
}

// Finds the metastream by its whole file name and gives it the new one: with ids "C0001" and
// "C0002", "C0001R01.BIM" becomes "C0002R01.BIM". Both ids must be non-null, since they are turned
// into std::wstring unchecked.
KQE_RESULT ClipInfoStreamWriterImpl::renameMetastreamSrc(const wchar_t* oldId, const wchar_t* newId)
{
    if (!getDocument())
        return NRTFileIOResult::kNoDocument;
    const std::wstring oldSrc = std::wstring(oldId) + L"R01.BIM";
    DOMNode* node = searchFromRoot({L"smil", L"body", L"par", L"metastream"}, L"src", oldSrc.c_str());
    if (!node)
        return NRTFileIOResult::kElementNotFound;
    const std::wstring newSrc = std::wstring(newId) + L"R01.BIM";
    // Changes the document in memory. Data fetched earlier through getClipInfoData keeps the old
    // name until it is fetched again.
    NRTFileIOBinding::setAttributeW(static_cast<xercesc::DOMElement*>(node), L"src", newSrc.c_str());
    return 0;
}

// Returns a pointer into this object, so it is valid as long as the object lives, and the next
// successful call overwrites what it points to. code is set on failure and left alone on success.
const ClipInfo::ClipInfoData* ClipInfoStreamWriterImpl::getClipInfoData(unsigned int& code)
{
    if (!getDocument()) {
        code = NRTFileIOResult::kNoDocument;
        return nullptr;
    }
    try {
        // Reads into a local record first. If an attribute or a ninth "audio" throws halfway,
        // m_data still holds the result of the last good read.
        ClipInfo::ClipInfoData data{};
        getList(smil, getDocument()->getDocumentElement(), data);
        m_data = data;
        return &m_data;
    } catch (const ImplException& e) {
        code = e.getCode();
        return nullptr;
    }
}

KQE_RESULT ClipInfoStreamWriterImpl::store()
{
    // m_storedFile and m_stored are kept in this object and lent to the shared store routine, with
    // CLIP_INFO naming the kind of document.
    return NRTFileIODocument::store(*this, OSKOCORE_XML::XMLStoreImpl::CLIP_INFO, m_storedFile, m_stored);
}

void ClipInfoStreamWriterImpl::destroy(unsigned int& code) { NRTFileIODocument::destroy(*this, code); }

KQE_RESULT ClipInfoStreamWriter::init(const MasterMetadata::NALOKQEMasterMetadataEx& masterMetadata)
{
    return forward(m_impl->init(masterMetadata));
}

KQE_RESULT ClipInfoStreamWriter::load()
{
    // Without a bound provider there is no clip to name.
    if (!m_provider)
        return NRTFileIOResult::kNotPermitted;
    return forward(m_impl->load(m_provider->getImpl()->getClipInfoFilePath().c_str()));
}

KQE_RESULT ClipInfoStreamWriter::renameMetastreamSrc(const wchar_t* oldId, const wchar_t* newId)
{
    return forward(m_impl->renameMetastreamSrc(oldId, newId));
}

const ClipInfo::ClipInfoData* ClipInfoStreamWriter::getClipInfoData()
{
    // The implementation reports failure by a null pointer plus a code. The code goes to forward
    // just in that case, and its return value is dropped because this method returns the pointer.
    unsigned int code = 0;
    const ClipInfo::ClipInfoData* data = m_impl->getClipInfoData(code);
    if (!data)
        forward(code);
    return data;
}

