// Index-style attribute kinds over the clip's master-metadata snapshot.
#include <NRTFileIO/IndexNALOAttributes.h>

#include <NRTFileIO/EnumText.h>
#include <NRTFileIO/IndexBindings.h>

// Writes the index entries of clips and components as XML attributes and elements, taken from
// their metadata snapshots. Small attribute classes each turn one snapshot field into text, and
// static tables join them into elements under two roots, clipNALO and componentNALO. The two
// functions at the end start the writing at those roots. Repeated elements pass the same snapshot
// on for each child, and the index alone tells the attributes which array slot to read. The
// attribute classes defined here leave fromXML empty, so they serve writing only.
void VideoTypeNALOAttribute::toXML(xercesc::DOMElement* element, const StructNALOKQEMasterMetadataEx& record,
                                   std::size_t)
{
    try {
        // The codec text is worked out before setAttributeW is entered, so a throw leaves the
        // element untouched.
        NRTFileIOBinding::setAttributeW(element, m_name, VideoCodecToXML(record.masterMeta.video.type));
    } catch (int) {
        // no text for this codec: no attribute
    }
}

void RTMetaTypeNALOAttribute::toXML(xercesc::DOMElement* element, const StructNALOKQEMasterMetadataEx& record,
                                    std::size_t)
{
    // Only a thrown int means that there is no text; an exception of another type still reaches
    // the caller.
    try {
        NRTFileIOBinding::setAttributeW(element, m_name, RTMetaToXML(record.masterMeta.rtMeta));
    } catch (int) {
    }
}

// The child is the parent record itself, because the channels are arrays inside it. With discChNum
// 4, indexes 0 to 3 give the record and 4 gives null; with 12, the limit of eight ends the run at
// index 8.
const void* AudioNALOElement::getChild(const StructNALOKQEMasterMetadataEx& parent, std::size_t index)
{
    // The snapshot holds eight channels whatever count it names.
    if (index < parent.masterMeta.discChNum && index < 8)
        return &parent;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// New index entries from a clip's or a component's snapshot

namespace {

using NaloSnap = StructNALOKQEMasterMetadataEx;
using NaloComp = StructComponentMasterMetadataExIndex;

class ClipUmidNALOAttribute : public AttributeUmid32_22<NaloSnap> {
public:
    using AttributeUmid32_22<NaloSnap>::AttributeUmid32_22;
    // Hands out the snapshot's own bytes without a copy, so the record has to outlive the use of
    // the pointer. The other UMID classes below do the same.
    const unsigned char* get(const NaloSnap& record, std::size_t) override
    {
        return record.masterMeta.materialPackageUID;
    }
};

class VideoUmidNALOAttribute : public AttributeUmid32_22<NaloSnap> {
public:
    using AttributeUmid32_22<NaloSnap>::AttributeUmid32_22;
    const unsigned char* get(const NaloSnap& record, std::size_t) override { return record.masterMeta.video.umid; }
};

class AudioUmidNALOAttribute : public AttributeUmid32_22<NaloSnap> {
public:
    using AttributeUmid32_22<NaloSnap>::AttributeUmid32_22;
    const unsigned char* get(const NaloSnap& record, std::size_t index) override
    {
        // The modulo keeps the subscript inside the array whatever index arrives; for indexes
        // below the array size it changes nothing.
        return record.masterMeta.discAudioUmid[index % kSnapshotAudioChannels];
    }
};

class SubStreamUmidNALOAttribute : public AttributeUmid32_22<NaloSnap> {
public:
    using AttributeUmid32_22<NaloSnap>::AttributeUmid32_22;
    const unsigned char* get(const NaloSnap& record, std::size_t) override { return record.masterMeta.subStreamUmid; }
};

class ComponentUmidNALOAttribute : public AttributeUmid32_22<NaloComp> {
public:
    using AttributeUmid32_22<NaloComp>::AttributeUmid32_22;
    const unsigned char* get(const NaloComp& record, std::size_t) override { return record.umid; }
};

class ComponentAudioUmidNALOAttribute : public AttributeUmid32_22<NaloComp> {
public:
    using AttributeUmid32_22<NaloComp>::AttributeUmid32_22;
    // A component has a single audio UMID, so the index plays no part.
    const unsigned char* get(const NaloComp& record, std::size_t) override { return record.audioUmid; }
};

// The clip id followed by "A%02u.MXF" of the channel number.
class AudioFileNALOAttribute : public FileNALOAttribute {
public:
    using FileNALOAttribute::FileNALOAttribute;
    // m_file is used as a format string here, so it must hold exactly one unsigned conversion.
    // Index 0 gives A01.MXF and index 7 gives A08.MXF, as channel numbers start at 1.
    const wchar_t* getFileStr(std::size_t index) override
    {
        SWPRINTF(m_buffer, m_file, static_cast<unsigned>(index + 1));
        return m_buffer;
    }

private:
    // A member and not a local, so that the returned pointer stays valid after getFileStr ends.
    // The next call on the same object overwrites the text, so it has to be used up before then,
    // and calls must not overlap.
    wchar_t m_buffer[32] = {};
};

class ComponentFileNALOAttribute : public AttributeFile<NaloComp> {
public:
    using AttributeFile<NaloComp>::AttributeFile;
    // The pointer belongs to the record's string and holds only while that string is alive and
    // unchanged.
    const wchar_t* getClipID(const NaloComp& record) override { return record.componentId.c_str(); }
};

// A 64-bit snapshot field ("%llu") that the accessor names.
template <class T, const void* (*Field)(const T&)>
class NaloInt64Attribute : public AttributeInt64UBase<T> {
public:
    using AttributeInt64UBase<T>::AttributeInt64UBase;
    void fromXML(const XMLCh*, T&) override {}
    // No writable address is offered; the const overload below supplies the value for writing.
    void* get(T&) override { return nullptr; }
    // The void pointer drops the field's type, so the compiler cannot check it: an accessor has to
    // point at a 64-bit member.
    const void* get(const T& record) override { return Field(record); }
};

// Accessor functions are needed because a single pointer to member cannot name a nested field or
// an array element such as headerSize[9].
const void* naloDuration(const NaloSnap& r) { return &r.masterMeta.duration; }
// Of the headerSize slots, this file reads 0 for video, 1 for audio, 9 for the sub stream and 10
// for rtmeta.
const void* naloVideoHeader(const NaloSnap& r) { return &r.headerSize[0]; }
const void* naloVideoClipBegin(const NaloSnap& r) { return &r.masterMeta.video.clipBegin; }
const void* naloAudioHeader(const NaloSnap& r) { return &r.headerSize[1]; }
const void* naloSubStreamHeader(const NaloSnap& r) { return &r.headerSize[9]; }
const void* naloSubStreamClipBegin(const NaloSnap& r) { return &r.masterMeta.subStreamClipBegin; }
const void* naloRTMetaHeader(const NaloSnap& r) { return &r.headerSize[10]; }

using DurNALOAttribute = NaloInt64Attribute<NaloSnap, naloDuration>;
using VideoHeaderNALOAttribute = NaloInt64Attribute<NaloSnap, naloVideoHeader>;
using VideoClipBeginNALOAttribute = NaloInt64Attribute<NaloSnap, naloVideoClipBegin>;
using AudioHeaderNALOAttribute = NaloInt64Attribute<NaloSnap, naloAudioHeader>;
using SubStreamHeaderNALOAttribute = NaloInt64Attribute<NaloSnap, naloSubStreamHeader>;
using SubStreamClipBeginNALOAttribute = NaloInt64Attribute<NaloSnap, naloSubStreamClipBegin>;
using RTMetaHeaderNALOAttribute = NaloInt64Attribute<NaloSnap, naloRTMetaHeader>;

class FpsNALOAttribute : public Attribute<NaloSnap> {
public:
    using Attribute<NaloSnap>::Attribute;
    void fromXML(const XMLCh*, NaloSnap&) override {}
    // The clip's rate is taken from its video part. A rate for which FpsToXML throws an int leaves
    // the attribute out and the entry goes on.
    void toXML(xercesc::DOMElement* element, const NaloSnap& record, std::size_t) override
    {
        try {
            NRTFileIOBinding::setAttributeW(element, m_name, FpsToXML(record.masterMeta.video.fps));
        } catch (int) {
        }
    }
};

class AudioTypeNALOAttribute : public Attribute<NaloSnap> {
public:
    using Attribute<NaloSnap>::Attribute;
    void fromXML(const XMLCh*, NaloSnap&) override {}
    void toXML(xercesc::DOMElement* element, const NaloSnap& record, std::size_t index) override
    {
        try {
            // The slot is chosen by the same wrapped index as in AudioUmidNALOAttribute, so type
            // and UMID of one element describe the same channel.
            NRTFileIOBinding::setAttributeW(element, m_name,
                                            AudioCodecToXML(record.masterMeta.audioType[index % kSnapshotAudioChannels]));
        } catch (int) {
        }
    }
};

class ComponentAudioTypeNALOAttribute : public Attribute<NaloComp> {
public:
    using Attribute<NaloComp>::Attribute;
    void fromXML(const XMLCh*, NaloComp&) override {}
    void toXML(xercesc::DOMElement* element, const NaloComp& record, std::size_t) override
    {
        // An audio type without text costs only this attribute; the component entry is still
        // written.
        try {
            NRTFileIOBinding::setAttributeW(element, m_name, AudioCodecToXML(record.audioType));
        } catch (int) {
        }
    }
};

// The clip id followed by the file name of meta entry k; a kind without one is 0x8400000B.
class MetaFileNALOAttribute : public Attribute<NaloSnap> {
public:
    using Attribute<NaloSnap>::Attribute;
    void fromXML(const XMLCh*, NaloSnap&) override {}
    void toXML(xercesc::DOMElement* element, const NaloSnap& record, std::size_t index) override
    {
        const wchar_t* file = nullptr;
        try {
            // Unlike the type attributes, a missing name is not passed over: the int is turned
            // into an ImplException, which leaves toXML before the attribute is set.
            file = MetaFile(record.masterMeta.meta[index % kSnapshotMetaEntries]);
        } catch (int) {
            throw ImplException(NRTFileIOResult::kNotExpressible);
        }
        wchar_t text[256];
        // The clip id and the name are joined without a separator, and the result has to fit in
        // 256 wide characters with its terminator.
        SWPRINTF(text, L"%ls%ls", record.clipId, file);
        NRTFileIOBinding::setAttributeW(element, m_name, text);
    }
};

class MetaTypeNALOAttribute : public Attribute<NaloSnap> {
public:
    using Attribute<NaloSnap>::Attribute;
    void fromXML(const XMLCh*, NaloSnap&) override {}
    void toXML(xercesc::DOMElement* element, const NaloSnap& record, std::size_t index) override
    {
        try {
            // Reads the same meta slot as MetaFileNALOAttribute, so file and type of one element
            // belong together.
            NRTFileIOBinding::setAttributeW(element, m_name, MetaToXML(record.masterMeta.meta[index % kSnapshotMetaEntries]));
        } catch (int) {
        }
    }
};

class ChNALOAttribute : public Attribute<NaloSnap> {
public:
    using Attribute<NaloSnap>::Attribute;
    void fromXML(const XMLCh*, NaloSnap&) override {}
    void toXML(xercesc::DOMElement* element, const NaloSnap& record, std::size_t) override
    {
        char text[16];
        // Writes the count as the snapshot gives it, without the limit of eight that
        // AudioNALOElement sets for its children. The longest 32-bit value has ten digits and fits
        // in the 16 characters.
        SPRINTF(text, "%u", static_cast<unsigned>(record.masterMeta.discChNum));
        NRTFileIOBinding::setAttributeC(element, m_name, text);
    }
};

class IndexAspectRatioNALOAttribute : public Attribute<NaloSnap> {
public:
    using Attribute<NaloSnap>::Attribute;
    void fromXML(const XMLCh*, NaloSnap&) override {}
    void toXML(xercesc::DOMElement* element, const NaloSnap& record, std::size_t) override
    {
        char text[32];
        // Two ten-digit numbers, the colon and the terminator need 22 characters, so 32 are
        // enough. The ratio is written unreduced: 16 and 9 give 16:9.
        SPRINTF(text, "%u:%u", static_cast<unsigned>(record.masterMeta.video.aspectRatio.numerator),
                static_cast<unsigned>(record.masterMeta.video.aspectRatio.denominator));
        NRTFileIOBinding::setAttributeC(element, m_name, text);
    }
};

class PlayableNALOAttribute : public Attribute<NaloSnap> {
public:
    using Attribute<NaloSnap>::Attribute;
    void fromXML(const XMLCh*, NaloSnap&) override {}
    void toXML(xercesc::DOMElement* element, const NaloSnap& record, std::size_t) override
    {
        // The texts are the lower-case words of an XML boolean, not 1 and 0.
        NRTFileIOBinding::setAttributeW(element, m_name, record.masterMeta.playable ? L"true" : L"false");
    }
};

class ComponentIdNALOAttribute : public Attribute<NaloComp> {
public:
    using Attribute<NaloComp>::Attribute;
    void fromXML(const XMLCh*, NaloComp&) override {}
    void toXML(xercesc::DOMElement* element, const NaloComp& record, std::size_t) override
    {
        NRTFileIOBinding::setAttributeW(element, m_name, record.componentId.c_str());
    }
};

// One element per meta entry, at most three.
class MetaNALOElement : public SelfElement<NaloSnap> {
public:
    using SelfElement<NaloSnap>::SelfElement;
    // Works as in AudioNALOElement: the record is its own child while the index is in range. With
    // metaNumber 2, indexes 0 and 1 give the record and 2 gives null.
    const void* getChild(const NaloSnap& parent, std::size_t index) override
    {
        return index < parent.masterMeta.metaNumber && index < kSnapshotMetaEntries ? &parent : nullptr;
    }
};

// video
VideoUmidNALOAttribute idxNaloVideoUmid(L"umid");
FileNALOAttribute idxNaloVideoFile(L"file", L"V01.MXF");
VideoTypeNALOAttribute idxNaloVideoType(L"type");
VideoHeaderNALOAttribute idxNaloVideoHeader(L"header");
VideoClipBeginNALOAttribute idxNaloVideoClipBegin(L"clipBegin");
// The table holds plain pointers, so the attribute objects have to live as long as it does; at
// namespace scope they last for the whole program.
Attribute<NaloSnap>* const idxNaloVideoAttributes[] = {&idxNaloVideoUmid, &idxNaloVideoFile, &idxNaloVideoType,
                                                       &idxNaloVideoHeader, &idxNaloVideoClipBegin};
// The 5 is written by hand and must follow the length of the table: too large a count would read
// past its end, too small a one would drop attributes. The same holds for the tables below.
SelfElement<NaloSnap> videoNALOIndex(L"video", idxNaloVideoAttributes, 5, nullptr, 0);

// audio, one per disc channel
AudioUmidNALOAttribute idxNaloAudioUmid(L"umid");
// This is a format and not a finished name, which is why the class is AudioFileNALOAttribute and
// not the FileNALOAttribute used for video.
AudioFileNALOAttribute idxNaloAudioFile(L"file", L"A%02u.MXF");
AudioTypeNALOAttribute idxNaloAudioType(L"type");
AudioHeaderNALOAttribute idxNaloAudioHeader(L"header");
TrackDstNALOAttribute<NaloSnap> idxNaloAudioTrackDst(L"trackDst");
Attribute<NaloSnap>* const idxNaloAudioAttributes[] = {&idxNaloAudioUmid, &idxNaloAudioFile, &idxNaloAudioType,
                                                       &idxNaloAudioHeader, &idxNaloAudioTrackDst};
// AudioNALOElement in place of SelfElement makes this element repeat per channel, and its index
// reaches the UMID, file and type attributes.
AudioNALOElement audioNALOIndex(L"audio", idxNaloAudioAttributes, 5, nullptr, 0);

// subStream
SubStreamUmidNALOAttribute idxNaloSubStreamUmid(L"umid");
FileNALOAttribute idxNaloSubStreamFile(L"file", L"S01.MXF");
// The text is fixed here; no snapshot field is named for it.
AttributeFix<NaloSnap> idxNaloSubStreamType(L"type", L"RV-SubStream");
SubStreamHeaderNALOAttribute idxNaloSubStreamHeader(L"header");
SubStreamClipBeginNALOAttribute idxNaloSubStreamClipBegin(L"clipBegin");
Attribute<NaloSnap>* const idxNaloSubStreamAttributes[] = {&idxNaloSubStreamUmid, &idxNaloSubStreamFile,
                                                           &idxNaloSubStreamType, &idxNaloSubStreamHeader,
                                                           &idxNaloSubStreamClipBegin};
SelfElement<NaloSnap> subStreamNALOIndex(L"subStream", idxNaloSubStreamAttributes, 5, nullptr, 0);

// meta, one per meta entry
MetaFileNALOAttribute idxNaloMetaFile(L"file");
MetaTypeNALOAttribute idxNaloMetaType(L"type");
Attribute<NaloSnap>* const idxNaloMetaAttributes[] = {&idxNaloMetaFile, &idxNaloMetaType};
// Repeats through MetaNALOElement::getChild, so a clip with metaNumber 0 gets no meta child.
MetaNALOElement metaNALOIndex(L"meta", idxNaloMetaAttributes, 2, nullptr, 0);

// rtmeta
FileNALOAttribute idxNaloRTMetaFile(L"file", L"R01.BIM");
// With an rtMeta value that has no text, the element simply lacks its type; file and header do not
// depend on it.
RTMetaTypeNALOAttribute idxNaloRTMetaType(L"type");
RTMetaHeaderNALOAttribute idxNaloRTMetaHeader(L"header");
Attribute<NaloSnap>* const idxNaloRTMetaAttributes[] = {&idxNaloRTMetaFile, &idxNaloRTMetaType,
                                                        &idxNaloRTMetaHeader};
SelfElement<NaloSnap> rtmetaNALOIndex(L"rtmeta", idxNaloRTMetaAttributes, 3, nullptr, 0);

// clip
AttributeString<NaloSnap, 6, &NaloSnap::clipId> idxNaloClipId(L"clipId");
ClipUmidNALOAttribute idxNaloClipUmid(L"umid");
FileNALOAttribute idxNaloClipFile(L"file", L"C01.SMI");
FpsNALOAttribute idxNaloClipFps(L"fps");
DurNALOAttribute idxNaloClipDur(L"dur");
ChNALOAttribute idxNaloClipCh(L"ch");
IndexAspectRatioNALOAttribute idxNaloClipAspectRatio(L"aspectRatio");
PlayableNALOAttribute idxNaloClipPlayable(L"playable");
// Attributes of the clip element itself. A new one needs its object, its place in this table and a
// higher count in clipNALO.
Attribute<NaloSnap>* const idxNaloClipAttributes[] = {&idxNaloClipId,  &idxNaloClipUmid, &idxNaloClipFile,
                                                      &idxNaloClipFps, &idxNaloClipDur,  &idxNaloClipCh,
                                                      &idxNaloClipAspectRatio, &idxNaloClipPlayable};
// Audio and meta take their number of children from the snapshot through their own getChild; the
// other three use plain SelfElement.
ElementBase<NaloSnap>* const idxNaloClipChildren[] = {&videoNALOIndex, &audioNALOIndex, &subStreamNALOIndex,
                                                      &metaNALOIndex, &rtmetaNALOIndex};
// The two counts, 8 attributes and 5 children, belong to the two tables above and have to change
// with them.
RootElement<NaloSnap> clipNALO(L"clip", idxNaloClipAttributes, 8, idxNaloClipChildren, 5);

// component audio
ComponentAudioUmidNALOAttribute idxNaloComponentAudioUmid(L"umid");
// A plain name without a number format is enough, since a component record describes one audio
// track.
ComponentFileNALOAttribute idxNaloComponentAudioFile(L"file", L"A01.MXF");
ComponentAudioTypeNALOAttribute idxNaloComponentAudioType(L"type");
// The field lies directly in the component record, so a pointer to member can name it and no
// accessor function is needed as for clips.
AttributeInt64U<NaloComp, &NaloComp::audioHeader> idxNaloComponentAudioHeader(L"header");
TrackDstNALOAttribute<NaloComp> idxNaloComponentAudioTrackDst(L"trackDst");
Attribute<NaloComp>* const idxNaloComponentAudioAttributes[] = {
    &idxNaloComponentAudioUmid, &idxNaloComponentAudioFile, &idxNaloComponentAudioType,
    &idxNaloComponentAudioHeader, &idxNaloComponentAudioTrackDst};
SelfElement<NaloComp> componentAudioNALO(L"audio", idxNaloComponentAudioAttributes, 5, nullptr, 0);

// component
ComponentIdNALOAttribute idxNaloComponentId(L"componentId");
ComponentUmidNALOAttribute idxNaloComponentUmid(L"umid");
// The same class as for the component's audio file, with another ending; both take the id from
// getClipID.
ComponentFileNALOAttribute idxNaloComponentFile(L"file", L"C01.SMI");
AttributeInt64U<NaloComp, &NaloComp::dur> idxNaloComponentDur(L"dur");
AttributeFps<NaloComp> idxNaloComponentFps(L"fps");
AttributeUInt32<NaloComp, &NaloComp::ch> idxNaloComponentCh(L"ch");
AttributeBool<NaloComp, &NaloComp::playable> idxNaloComponentPlayable(L"playable");
Attribute<NaloComp>* const idxNaloComponentAttributes[] = {&idxNaloComponentId,  &idxNaloComponentUmid,
                                                           &idxNaloComponentFile, &idxNaloComponentDur,
                                                           &idxNaloComponentFps,  &idxNaloComponentCh,
                                                           &idxNaloComponentPlayable};
ElementBase<NaloComp>* const idxNaloComponentChildren[] = {&componentAudioNALO};
// Built on the component record type, so its attributes and those of clipNALO cannot be mixed in
// one table: the element pointers differ in type.
RootElement<NaloComp> componentNALO(L"component", idxNaloComponentAttributes, 7, idxNaloComponentChildren, 1);

} // namespace

namespace IndexBinding {

// The tables above have internal linkage, so other code reaches them through this function and the
// next. It must not run before the static objects of this unit are constructed. An ImplException
// for a meta entry without a file name is not caught here and goes to the caller.
void writeClipEntry(xercesc::DOMDocument* doc, xercesc::DOMElement* element, const StructNALOKQEMasterMetadataEx& snapshot)
{
    clipNALO.toXML(doc, element, snapshot, 0);
}

void writeComponentEntry(xercesc::DOMDocument* doc, xercesc::DOMElement* element,
                         const StructComponentMasterMetadataExIndex& snapshot)
{
    // The root stands for one record, hence index 0. The snapshot is passed by const reference and
    // needs to live only for the call.
    componentNALO.toXML(doc, element, snapshot, 0);
}

} // namespace IndexBinding
