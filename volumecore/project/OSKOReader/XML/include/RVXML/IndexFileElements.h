// The volume index (INDEX.XML) as elements: the root, the clip, edit-list and component tables,
// their materials and the essence, metadata and playlist entries of each material.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <klvmxf/MXFRational.h>
#include <klvmxf/UMID.h>
#include <RVXML/DataTypes.h>
#include <RVXML/ElementAccessors.h>
#include <RVXML/EnumTypes.h>
#include <RVXML/GenericXMLElement.h>
#include <RVXML/IdOrderedMap.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_INDEX {

// --- leaf elements: attributes only

class GenericEssenceElement : public GenericXMLElement {
public:
    explicit GenericEssenceElement(const std::wstring& name);
    // Pure virtual, so the class cannot be created on its own. The destructor still needs a
    // definition outside the class, because the destructors of the video, audio and substream
    // entries call it.
    ~GenericEssenceElement() override = 0;

    virtual bool emptyUmid() const { return m_umid.empty(); }
    virtual void clearUmid() { m_umid.clear(); }
    // Has its own name because its argument has the same type as the text form of setUmid, so
    // overloading could not tell the two apart.
    virtual void setRestrictedUmid(const std::wstring& text) { m_umid.setRestrictedStringValue(text); }
    virtual void setUmid(const UmidType& umid) { m_umid = umid; }
    virtual void setUmid(const std::wstring& text) { m_umid.setStringValue(text); }
    virtual void setUmid(const UMID& umid) { m_umid.setUmidValue(umid); }
    // Gives a reference to the field, so the result follows later setUmid and clearUmid calls and
    // ends with the element. The string and UMID forms below return values that the caller can
    // keep.
    virtual const UmidType& getUmid() const { return m_umid; }
    virtual std::wstring getUmidAsString() const { return m_umid.getStringValue(); }
    virtual UMID getUmidAsUmid() const { return m_umid.getUmidValue(); }
    RVXML_VALUE_ACCESSORS(File, StringType, m_file)
    RVXML_VALUE_ACCESSORS(Header, IntegerType<long long>, m_header)

protected:
    // umid, file, type, header: the attributes every essence entry writes first.
    void pushEssenceAttributes(const GenericDataTypeInterface& type);
    // The type comes in as a parameter because this base holds no type field: the codec
    // enumeration differs between video, audio and substream, so the field sits in the derived
    // class and is seen here through the common interface.
    bool essenceConforms(const GenericDataTypeInterface& type) const;

    // Protected rather than private, so that the serialize and testConformity overrides of the
    // derived entries can reach the shared attributes directly.
    UmidType m_umid;
    StringType m_file;
    IntegerType<long long> m_header{0};
};

// Adds the codec type and clipBegin to the shared essence attributes. A clip or component holds
// one through a single pointer, so setting another replaces it rather than adding to it.
class VideoElement : public GenericEssenceElement {
public:
    VideoElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;
    RVXML_ENUM_VALUE_ACCESSORS(Type, VideoCodecType, m_type, NS_VIDEOCODEC::VideoCodecTypeValue)
    RVXML_VALUE_ACCESSORS(ClipBegin, IntegerType<unsigned int>, m_clipBegin)

private:
    VideoCodecType m_type;
    IntegerType<unsigned int> m_clipBegin{0};
};

// The one essence entry that a clip or component keeps in a vector, so it is addressed by
// position. It has a destination track where the video and substream entries have clipBegin.
class AudioElement : public GenericEssenceElement {
public:
    AudioElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;
    RVXML_ENUM_VALUE_ACCESSORS(Type, AudioCodecType, m_type, NS_AUDIOCODEC::AudioCodecTypeValue)
    virtual bool emptyTrackDst() const { return m_trackDst.empty(); }
    virtual void clearTrackDst() { m_trackDst.clear(); }
    virtual void setTrackDst(const TrackType& track) { m_trackDst = track; }
    virtual void setTrackDst(const std::wstring& text) { m_trackDst.setStringValue(text); }
    // A number goes through setIntegerValue, not through the text conversion used by the
    // std::wstring overload.
    virtual void setTrackDst(unsigned int n) { m_trackDst.setIntegerValue(n); }
    // An enumerator matches this overload exactly, so it is stored as a track value and is not
    // taken as a number by the unsigned int overload.
    virtual void setTrackDst(NS_TRACK::TrackTypeValue value) { m_trackDst.setData(value); }
    virtual const TrackType& getTrackDst() const { return m_trackDst; }
    virtual std::wstring getTrackDstAsString() const { return m_trackDst.getStringValue(); }

private:
    AudioCodecType m_type;
    TrackType m_trackDst;
};

// Has the same attributes as VideoElement but its own codec enumeration, which is why the two are
// separate classes and not one with a flag.
class SubStreamElement : public GenericEssenceElement {
public:
    SubStreamElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;
    RVXML_ENUM_VALUE_ACCESSORS(Type, SubStreamCodecType, m_type, NS_SUBSTREAMCODEC::SubStreamCodecTypeValue)
    RVXML_VALUE_ACCESSORS(ClipBegin, IntegerType<unsigned int>, m_clipBegin)

private:
    SubStreamCodecType m_type;
    // Default-constructed, whereas VideoElement gives its clipBegin an explicit 0. The start state
    // here is therefore whatever the default constructor of IntegerType sets, so do not assume
    // that both kinds begin alike.
    IntegerType<unsigned int> m_clipBegin;
};

// Derives straight from GenericXMLElement because it has no umid or header. Its list lives in
// GenericMaterialElement, so clips, components and edit lists can all carry several of these
// entries.
class MetaElement : public GenericXMLElement {
public:
    MetaElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;
    RVXML_VALUE_ACCESSORS(File, StringType, m_file)
    RVXML_ENUM_VALUE_ACCESSORS(Type, MetaKindType, m_type, NS_METAKIND::MetaKindTypeValue)

private:
    StringType m_file;
    MetaKindType m_type;
};

// Unlike MetaElement it has a header and is held once, by clips and components; an edit list has
// no place for it.
class RtmetaElement : public GenericXMLElement {
public:
    RtmetaElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;
    RVXML_VALUE_ACCESSORS(File, StringType, m_file)
    RVXML_ENUM_VALUE_ACCESSORS(Type, RtMetaKindType, m_type, NS_RTMETAKIND::RtMetaKindTypeValue)
    RVXML_VALUE_ACCESSORS(Header, IntegerType<long long>, m_header)

private:
    StringType m_file;
    RtMetaKindType m_type;
    // Default-constructed, while the header of GenericEssenceElement starts from an explicit 0.
    IntegerType<long long> m_header;
};

// Names a file and nothing more. EditlistElement is the material that holds it.
class PlaylistElement : public GenericXMLElement {
public:
    PlaylistElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;
    RVXML_VALUE_ACCESSORS(File, StringType, m_file)

private:
    StringType m_file;
};

// --- materials

class GenericMaterialElement : public GenericXMLElement {
public:
    // idAttribute: the name of the id attribute ("clipId", "editlistId", "componentId").
    GenericMaterialElement(const std::wstring& name, const wchar_t* idAttribute);
    // Pure virtual to keep the class abstract; a definition is still required, since
    // EssenceMaterialElement and EditlistElement run it when they are destroyed.
    ~GenericMaterialElement() override = 0;

    // A table stores a material under a copy of its id. Changing the id of a material that is
    // already in a table does not move its entry, so erase it from the table first, then change
    // the id and push it again.
    RVXML_VALUE_ACCESSORS(Id, IdType, m_id)
    virtual bool emptyUmid() const { return m_umid.empty(); }
    virtual void clearUmid() { m_umid.clear(); }
    virtual void setRestrictedUmid(const std::wstring& text) { m_umid.setRestrictedStringValue(text); }
    virtual void setUmid(const UmidType& umid) { m_umid = umid; }
    virtual void setUmid(const std::wstring& text) { m_umid.setStringValue(text); }
    virtual void setUmid(const UMID& umid) { m_umid.setUmidValue(umid); }
    virtual const UmidType& getUmid() const { return m_umid; }
    virtual std::wstring getUmidAsString() const { return m_umid.getStringValue(); }
    virtual UMID getUmidAsUmid() const { return m_umid.getUmidValue(); }
    RVXML_VALUE_ACCESSORS(File, StringType, m_file)
    RVXML_VALUE_ACCESSORS(Dur, IntegerType<unsigned int>, m_dur)
    RVXML_VALUE_ACCESSORS(Ch, IntegerType<unsigned int>, m_ch)
    virtual bool emptyAspectRatio() const { return m_aspectRatio.empty(); }
    virtual void clearAspectRatio() { m_aspectRatio.clear(); }
    virtual void setAspectRatio(const AspectRatioType& value) { m_aspectRatio = value; }
    virtual void setAspectRatio(const std::wstring& text) { m_aspectRatio.setStringValue(text); }
    // Lets a caller pass the rational type of the MXF library directly; AspectRatioType does the
    // conversion, so the other getters see the same field.
    virtual void setAspectRatio(const MXFRational& ratio) { m_aspectRatio.setMXFRationalValue(ratio); }
    virtual void setAspectRatio(NS_ASPECTRATIO::AspectRatioTypeValue value) { m_aspectRatio.setData(value); }
    virtual const AspectRatioType& getAspectRatio() const { return m_aspectRatio; }
    virtual std::wstring getAspectRatioAsString() const { return m_aspectRatio.getStringValue(); }
    // The pointer is stored as passed, without a null test or a copy of the element. The caller's
    // other pointers share that element, so edits made through them show up in this material.
    virtual void push_backMeta(std::shared_ptr<MetaElement> meta) { m_metas.push_back(std::move(meta)); }
    virtual std::shared_ptr<MetaElement> getMeta(std::uint64_t index) const { return elementAt(m_metas, index); }
    virtual std::uint64_t getNumberOfMeta() const { return m_metas.size(); }
    virtual void clearMeta() { m_metas.clear(); }
    // Entries from position onwards move up by one, so positions noted before the call no longer
    // fit.
    virtual void insertMeta(std::uint64_t position, std::shared_ptr<MetaElement> meta)
    {
        insertAt(m_metas, position, std::move(meta));
    }
    // Erases the half-open range from index to index + 1, which is one entry: eraseMeta(2) passes
    // 2 and 3 and removes the entry at 2.
    virtual void eraseMeta(std::uint64_t index) { eraseAt(m_metas, index, index + 1); }
    // The range is half-open: eraseMeta(1, 3) removes the entries at 1 and 2 and leaves the one at
    // 3, which then sits at 1.
    virtual void eraseMeta(std::uint64_t first, std::uint64_t last) { eraseAt(m_metas, first, last); }
    virtual const std::vector<std::shared_ptr<MetaElement>>& getMetaArray() const { return m_metas; }

protected:
    // id, umid, file: the attributes every material writes first.
    void pushIdentityAttributes();
    // Kept apart from the attribute writing so that the serialize of each material kind can choose
    // where the meta entries come among its other children.
    void serializeMetas(xercesc::ContentHandler* handler, const wchar_t* prefix);
    bool metasConform() const;

    IdType m_id;
    UmidType m_umid;
    StringType m_file;
    IntegerType<unsigned int> m_dur{0};
    IntegerType<unsigned int> m_ch{0};
    AspectRatioType m_aspectRatio;
    std::vector<std::shared_ptr<MetaElement>> m_metas;
    // Holds a pointer, not a copy, so the text must outlive the element. A string literal does, as
    // it lasts for the whole run.
    const wchar_t* m_idAttribute;
};

// What clips and components share: frame rate, referers, playability and essence entries.
class EssenceMaterialElement : public GenericMaterialElement {
public:
    EssenceMaterialElement(const std::wstring& name, const wchar_t* idAttribute);
    // Pure virtual, so that a material with essence is created as a ClipElement or a
    // ComponentElement and not as this base.
    ~EssenceMaterialElement() override = 0;

    // Clips and components both use this body, as neither overrides it. What differs in their
    // output comes from the element name and id attribute that their constructors hand down, so a
    // change here affects both kinds.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;

    RVXML_ENUM_VALUE_ACCESSORS(Fps, FpsType, m_fps, NS_FPS::FpsTypeValue)
    virtual std::uint64_t getNumberOfReferers() const { return m_referers.size(); }
    // Empties the set in one step; insertReferers adds to what is there, so call this first when
    // the new text is to replace the old ids.
    virtual void clearReferers() { m_referers.clear(); }
    // Words separated by white space, each through insertReferer.
    virtual void insertReferers(const std::wstring& text);
    // The ids come back sorted by string comparison, not in the order in which they were inserted,
    // and an id inserted twice counts once.
    virtual const std::set<std::wstring>& getReferers() const { return m_referers; }
    // An empty id does nothing; a canonical one is added or removed; any other is refused.
    virtual void insertReferer(const std::wstring& id);
    virtual void eraseReferer(const std::wstring& id);
    // "true" or "false"; an empty text changes nothing.
    virtual void setPlayable(const std::wstring& text);
    // Text has to arrive as std::wstring to reach the overload above. A bare wide literal selects
    // this one, because pointer to bool is a standard conversion and ranks before building a
    // string.
    virtual void setPlayable(bool playable) { m_playable = playable; }
    virtual bool getPlayable() const { return m_playable; }
    RVXML_CHILD_ACCESSORS(Video, VideoElement, m_video)
    virtual void push_backAudio(std::shared_ptr<AudioElement> audio) { m_audio.push_back(std::move(audio)); }
    virtual std::shared_ptr<AudioElement> getAudio(std::uint64_t index) const { return elementAt(m_audio, index); }
    virtual std::uint64_t getNumberOfAudio() const { return m_audio.size(); }
    virtual void clearAudio() { m_audio.clear(); }
    virtual void insertAudio(std::uint64_t position, std::shared_ptr<AudioElement> audio)
    {
        insertAt(m_audio, position, std::move(audio));
    }
    virtual void eraseAudio(std::uint64_t index) { eraseAt(m_audio, index, index + 1); }
    // Half-open like eraseMeta: last itself stays, and equal bounds name an empty range.
    virtual void eraseAudio(std::uint64_t first, std::uint64_t last) { eraseAt(m_audio, first, last); }
    virtual const std::vector<std::shared_ptr<AudioElement>>& getAudioArray() const { return m_audio; }
    RVXML_CHILD_ACCESSORS(SubStream, SubStreamElement, m_subStream)
    RVXML_CHILD_ACCESSORS(Rtmeta, RtmetaElement, m_rtmeta)

protected:
    // A clip requires the channel count, a component does not.
    bool conforms(bool requireCh) const;

private:
    // A set, so repeated words in a referer list collapse into one entry and getNumberOfReferers
    // counts distinct ids.
    std::set<std::wstring> m_referers;
    FpsType m_fps;
    // A material whose playable attribute is missing or empty stays playable, since the text
    // setter leaves the field alone for an empty text.
    bool m_playable = true;
    // Null until a video entry is set, so test the pointer before use. The same holds for the
    // substream and rtmeta pointers below, whereas missing audio shows as an empty vector.
    std::shared_ptr<VideoElement> m_video;
    std::vector<std::shared_ptr<AudioElement>> m_audio;
    std::shared_ptr<SubStreamElement> m_subStream;
    std::shared_ptr<RtmetaElement> m_rtmeta;
};

// Adds no state. It exists as a type of its own so that the channel count can be required here and
// so that the cast in ClipTableElement can tell a clip from other materials.
class ClipElement : public EssenceMaterialElement {
public:
    ClipElement();
    bool testConformity() const override { return conforms(true); }
};

// Shares its storage and output with ClipElement but passes false to conforms, so a missing
// channel count does not make it fail.
class ComponentElement : public EssenceMaterialElement {
public:
    ComponentElement();
    bool testConformity() const override { return conforms(false); }
};

// Derives from GenericMaterialElement and skips the essence layer, so it has no referers, playable
// flag or audio and video entries. In their place it lists several frame rates and codecs and
// points to one playlist.
class EditlistElement : public GenericMaterialElement {
public:
    EditlistElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    virtual std::uint64_t getNumberOfFpsValues() const { return m_fpsValues.size(); }
    virtual void clearFpsValues() { m_fpsValues.clear(); }
    virtual void push_backFpsValues(const std::vector<FpsType>& values);
    virtual void push_backFpsValues(const std::wstring& text);
    virtual const std::vector<FpsType>& getFpsValues() const { return m_fpsValues; }
    virtual std::wstring getFpsValuesAsString() const;
    // Appends without looking for an equal value, so pushing the same rate twice gives two entries
    // and a count of two.
    virtual void push_backFps(const FpsType& fps) { m_fpsValues.push_back(fps); }
    virtual void push_backFps(const std::wstring& text);
    virtual void push_backFps(NS_FPS::FpsTypeValue value) { m_fpsValues.push_back(FpsType(value)); }
    virtual void eraseFps(const FpsType& fps);
    virtual void eraseFps(const std::wstring& text);
    // Wraps the enumerator and calls the FpsType overload, so the matching rule lives in one
    // place.
    virtual void eraseFps(NS_FPS::FpsTypeValue value) { eraseFps(FpsType(value)); }

    virtual std::uint64_t getNumberOfVideoCodecs() const { return m_videoCodecs.size(); }
    virtual void clearVideoCodecs() { m_videoCodecs.clear(); }
    virtual void push_backVideoCodecs(const std::vector<VideoCodecType>& values);
    virtual void push_backVideoCodecs(const std::wstring& text);
    virtual const std::vector<VideoCodecType>& getVideoCodecs() const { return m_videoCodecs; }
    virtual std::wstring getVideoCodecsAsString() const;
    virtual void push_backVideoCodec(const VideoCodecType& codec) { m_videoCodecs.push_back(codec); }
    virtual void push_backVideoCodec(const std::wstring& text);
    virtual void push_backVideoCodec(NS_VIDEOCODEC::VideoCodecTypeValue value)
    {
        m_videoCodecs.push_back(VideoCodecType(value));
    }
    virtual void eraseVideoCodec(const VideoCodecType& codec);
    virtual void eraseVideoCodec(const std::wstring& text);
    // Goes through the VideoCodecType overload, for the same reason as eraseFps.
    virtual void eraseVideoCodec(NS_VIDEOCODEC::VideoCodecTypeValue value) { eraseVideoCodec(VideoCodecType(value)); }

    RVXML_CHILD_ACCESSORS(Playlist, PlaylistElement, m_playlist)

private:
    std::vector<FpsType> m_fpsValues;
    std::vector<VideoCodecType> m_videoCodecs;
    std::shared_ptr<PlaylistElement> m_playlist;
};

// --- tables

class GenericTableElement : public GenericXMLElement {
public:
    explicit GenericTableElement(const std::wstring& name);
    // Pure virtual, so that a table is created as one of the three typed tables below.
    ~GenericTableElement() override = 0;

    // One body serves the clip, edit-list and component tables, which do not override it; their
    // constructors supply what tells them apart.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    virtual bool emptyPath() const { return m_path.empty(); }
    virtual void clearPath() { m_path.clear(); }
    virtual void setPath(const std::wstring& text) { m_path.setStringValue(text); }
    virtual std::wstring getPath() const { return m_path.getStringValue(); }
    virtual std::uint64_t getNumberOfMaterials() const { return m_materials.size(); }
    // Drops the table's pointers. A material that someone else still holds lives on outside the
    // table.
    virtual void clearMaterials() { m_materials.clear(); }
    // The list is rebuilt on the first call after a change. Pushing A, B and then A again gives B,
    // A, because the second push erases the first A and appends it anew. The rebuild writes a
    // mutable cache inside a const call, so concurrent readers need a lock. Copy the list before a
    // loop that changes the table and asks for it again.
    virtual const std::vector<std::wstring>& getIds() const { return m_materials.ids(); }
    virtual bool testMaterial(const std::wstring& id) const { return m_materials.contains(id); }
    // Stores the material under its id, replacing one with that id, and writes it last.
    virtual void push_backMaterial(std::shared_ptr<GenericMaterialElement> material);
    virtual void eraseMaterial(std::shared_ptr<GenericMaterialElement> material);
    virtual void eraseMaterial(const std::wstring& id);
    // Gives null for an unknown id; otherwise the pointer shares ownership with the table.
    virtual std::shared_ptr<GenericMaterialElement> getMaterial(const std::wstring& id) const
    {
        return m_materials.get(id);
    }
    // Refers to a string inside the list that getIds returns, so copy the id if it is needed after
    // the table changes.
    virtual const std::wstring& getId(std::uint64_t index) const { return elementAt(getIds(), index); }

protected:
    // The result is null both for an unknown id and for a material of another kind.
    // push_backMaterial accepts any material, so testMaterial can be true for an id where this
    // cast yields null.
    template <typename M>
    std::shared_ptr<M> getMaterialAs(const std::wstring& id) const
    {
        return std::dynamic_pointer_cast<M>(getMaterial(id));
    }

private:
    StringType m_path;
    IdOrderedMap<GenericMaterialElement> m_materials;
};

// Gives a table typed names over the generic operations. With Kind set to Clip it produces
// getNumberOfClips, getClipIds, testClip, push_backClip and so on. The bodies call the virtual
// generic methods, so overriding testMaterial, for instance, also changes testClip.
#define RVXML_TABLE_OPERATIONS(Kind, Element)                                                             \
    virtual std::uint64_t getNumberOf##Kind##s() const { return getNumberOfMaterials(); }                \
    virtual void clear##Kind##s() { clearMaterials(); }                                                   \
    virtual const std::vector<std::wstring>& get##Kind##Ids() const { return getIds(); }                  \
    virtual bool test##Kind(const std::wstring& id) const { return testMaterial(id); }                    \
    virtual void push_back##Kind(std::shared_ptr<Element> material) { push_backMaterial(material); }      \
    virtual void erase##Kind(std::shared_ptr<Element> material) { eraseMaterial(material); }              \
    virtual void erase##Kind(const std::wstring& id) { eraseMaterial(id); }                               \
    virtual std::shared_ptr<Element> get##Kind(const std::wstring& id) const { return getMaterialAs<Element>(id); } \
    virtual const std::wstring& get##Kind##Id(std::uint64_t index) const { return getId(index); }

class ClipTableElement : public GenericTableElement {
public:
    ClipTableElement();
    RVXML_TABLE_OPERATIONS(Clip, ClipElement)
};

class EditlistTableElement : public GenericTableElement {
public:
    EditlistTableElement();
    RVXML_TABLE_OPERATIONS(Editlist, EditlistElement)
};

class ComponentTableElement : public GenericTableElement {
public:
    ComponentTableElement();
    RVXML_TABLE_OPERATIONS(Component, ComponentElement)
};

#undef RVXML_TABLE_OPERATIONS

// --- root

class IndexFileElement : public GenericXMLElement {
public:
    // The three tables are null after default construction of their pointers unless the
    // constructor body or a later call fills them.
    IndexFileElement();

    void createChildElements() override;
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    // No setter is declared, so callers can read this name but not change it.
    virtual const std::wstring& getAbbreviatedXmlns() const { return m_abbreviatedXmlns; }
    virtual bool emptyKestoId() const { return m_kestoId.empty(); }
    virtual void clearKestoId() { m_kestoId.clear(); }
    virtual void setKestoId(const HexBinaryType<16>& id) { m_kestoId = id; }
    virtual void setKestoId(const std::wstring& text) { m_kestoId.setStringValue(text); }
    // The pointer carries no length, so the caller must supply as many bytes as HexBinaryType<16>
    // reads.
    virtual void setKestoId(const unsigned char* bytes) { m_kestoId.setArray(bytes); }
    virtual void setKestoId(const std::vector<unsigned char>& bytes) { m_kestoId.setVectorValue(bytes); }
    virtual const HexBinaryType<16>& getKestoId() const { return m_kestoId; }
    virtual std::wstring getKestoIdAsString() const { return m_kestoId.getStringValue(); }
    // Returned by value, so the bytes stay usable after the id is changed or the root is gone.
    virtual std::vector<unsigned char> getKestoIdAsVector() const { return m_kestoId.getVectorValue(); }
    RVXML_CHILD_ACCESSORS(ClipTable, ClipTableElement, m_clipTable)
    RVXML_CHILD_ACCESSORS(EditlistTable, EditlistTableElement, m_editlistTable)
    RVXML_CHILD_ACCESSORS(ComponentTable, ComponentTableElement, m_componentTable)

private:
    std::wstring m_abbreviatedXmlns;
    HexBinaryType<16> m_kestoId;
    // The tables are separate children, so the same id could stand in two of them; uniqueness is
    // kept within one table.
    std::shared_ptr<ClipTableElement> m_clipTable;
    std::shared_ptr<EditlistTableElement> m_editlistTable;
    std::shared_ptr<ComponentTableElement> m_componentTable;
};

} // namespace NS_INDEX
} // namespace RVXML
} // namespace OSKOCORE
