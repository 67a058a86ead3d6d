// The media profile (MEDIAPRO.XML) as elements: the root with its properties (system, attached
// medium, embedded metadata) and its contents, one Material per clip, edit list and component
// with its Component, Proxy and RelevantInfo entries.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/MXFRational.h>
#include <klvmxf/UMID.h>
#include <OSKOCOREAPI/OSKOTimeStamp.h>
#include <RVXML/DataTypes.h>
#include <RVXML/DiscMetaElements.h>
#include <RVXML/ElementAccessors.h>
#include <RVXML/EnumTypes.h>
#include <RVXML/GenericXMLElement.h>
#include <RVXML/MediaProfileEnumTypes.h>

// setX(text), setX(bytes), setX(byte vector), getX, getXAsString, getXAsVector over N bytes.
#define RVXML_HEX_ACCESSORS(Name, N, member)                                                          \
    virtual void set##Name(const std::wstring& text) { member.setStringValue(text); }                 \
    virtual void set##Name(const unsigned char* bytes) { member.setArray(bytes); }                    \
    virtual void set##Name(const std::vector<unsigned char>& bytes) { member.setVectorValue(bytes); } \
    virtual const HexBinaryType<N>& get##Name() const { return member; }                              \
    virtual std::wstring get##Name##AsString() const { return member.getStringValue(); }              \
    virtual std::vector<unsigned char> get##Name##AsVector() const { return member.getVectorValue(); }

// emptyX, setX(value object), setX(text), getX, getXAsString over a string member.
#define RVXML_STRING_ACCESSORS(Name, member)                                             \
    virtual bool empty##Name() const { return member.empty(); }                          \
    virtual void set##Name(const StringType& value) { member = value; }                  \
    virtual void set##Name(const std::wstring& text) { member.setStringValue(text); }    \
    virtual const StringType& get##Name() const { return member; }                       \
    virtual std::wstring get##Name##AsString() const { return member.getStringValue(); }

// setX(value object), setX(text), setX(enumerator), getX, getXAsString, getXAs<Value> over an
// enumerated member.
#define RVXML_ENUM_ACCESSORS(Name, Type, Value, ValueGetter, member)                 \
    virtual void set##Name(const Type& value) { member = value; }                    \
    virtual void set##Name(const std::wstring& text) { member.setStringValue(text); } \
    virtual void set##Name(Value value) { member.setData(value); }                   \
    virtual const Type& get##Name() const { return member; }                         \
    virtual std::wstring get##Name##AsString() const { return member.getStringValue(); } \
    virtual Value ValueGetter() const { return member.getData(); }

// The mediaId and mediaKind accessors of Component, Proxy and RelevantInfo.
#define RVXML_MEDIA_ACCESSORS                                                                          \
    virtual void setMediaId(const HexBinaryType<16>& value) { m_mediaId = value; }                    \
    RVXML_HEX_ACCESSORS(MediaId, 16, m_mediaId)                                                       \
    virtual void setMediaKind(const MediaKindType& value) { m_mediaKind = value; }                    \
    virtual void setMediaKind(const std::wstring& text) { m_mediaKind.setStringValue(text); }         \
    virtual void setMediaKind(NS_MEDIAKINDTYPE::MediaKindTypeValue value) { m_mediaKind.setData(value); } \
    virtual const MediaKindType& getMediaKind() const { return m_mediaKind; }                         \
    virtual std::wstring getMediaKindAsString() const { return m_mediaKind.getStringValue(); }        \
    RVXML_STRING_ACCESSORS(MediaName, m_mediaName)

// setX(value object), setX(text), getX, getXAsString, getXAsInteger over an unsigned integer.
#define RVXML_INTEGER_ACCESSORS(Name, member)                                                 \
    virtual void set##Name(const IntegerType<unsigned int>& value) { member = value; }        \
    virtual void set##Name(const std::wstring& text) { member.setStringValue(text); }          \
    virtual const IntegerType<unsigned int>& get##Name() const { return member; }              \
    virtual std::wstring get##Name##AsString() const { return member.getStringValue(); }       \
    virtual const IntegerType<unsigned int>& get##Name##AsInteger() const { return member; }

namespace OSKOCORE {
namespace RVXML {
namespace NS_MEDIAPRO {

// The media-profile namespace, abbreviated "mp".
const std::wstring& mediaProfileNamespace();

// Common part of Component, Proxy and Material: where the essence is (uri, type), how it is coded,
// and its length, channels and identity. The fields are private, so a derived class reads and
// writes them through the public accessors and emits them through the protected push helpers.
class MediaProfileMaterialBase : public GenericXMLElement {
public:
    // Component, Proxy and Material have constructors without arguments, so each must hand its own
    // element name up here; the base has no default name to fall back on.
    explicit MediaProfileMaterialBase(const std::wstring& name);
    // Pure, yet it still needs a body outside the class: every derived destructor calls it, and
    // linking fails without one.
    ~MediaProfileMaterialBase() override = 0;
    // Each kind writes itself. The shared attributes come in two helpers, pushCodecAttributes and
    // pushTailAttributes, which lets a derived serialize put attributes of its own before, between
    // or after them.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override = 0;
    bool testConformity() const override = 0;

    RVXML_STRING_ACCESSORS(Uri, m_uri)
    virtual bool emptyType() const { return m_type.empty(); }
    // The enum macro generates no empty test, so emptyType stands by hand above. VideoType has no
    // such companion; ask the object returned by getVideoType instead.
    RVXML_ENUM_ACCESSORS(Type, FileType, NS_FILETYPE::FileTypeValue, getTypeAsFileTypeValue, m_type)
    RVXML_ENUM_ACCESSORS(VideoType, VideoCodecType, NS_VIDEOCODEC::VideoCodecTypeValue,
                         getVideoTypeAsVideoCodecTypeValue, m_videoType)
    virtual void push_backAudioType(const AudioCodecType& value) { m_audioTypes.push_back(value); }
    // Appends without looking for duplicates: pushing the same codec twice leaves two entries, and
    // both appear in the joined text.
    virtual void push_backAudioType(NS_AUDIOCODEC::AudioCodecTypeValue value) { m_audioTypes.emplace_back(value); }
    // Blank-separated codec texts; a rejected one keeps those before it.
    virtual void push_backAudioType(const std::wstring& text);
    virtual void push_backAudioType(const std::vector<AudioCodecType>& values);
    // The first entry, or an unset value.
    virtual AudioCodecType getAudioType() const;
    // The live list, not a copy. A later push_backAudioType shows through this reference, but may
    // reallocate the vector and so invalidates references and iterators to single entries.
    virtual const std::vector<AudioCodecType>& getAudioTypeAsVector() const { return m_audioTypes; }
    // The texts of the set entries joined by one blank.
    virtual std::wstring getAudioTypeAsString() const;
    virtual NS_AUDIOCODEC::AudioCodecTypeValue getAudioTypeAsAudioCodecTypeValue() const;
    virtual bool emptyDur() const { return m_dur.empty(); }
    // getDurAsInteger returns the IntegerType object, not a plain number. Test emptyDur before
    // asking that object for its number, as an unset value has none to give. The macro also has no
    // setter for a bare unsigned int.
    RVXML_INTEGER_ACCESSORS(Dur, m_dur)
    virtual bool emptyCh() const { return m_ch.empty(); }
    RVXML_INTEGER_ACCESSORS(Ch, m_ch)
    virtual void setAspectRatio(const AspectRatioType& value) { m_aspectRatio = value; }
    virtual void setAspectRatio(const std::wstring& text) { m_aspectRatio.setStringValue(text); }
    // The ratio is turned into an enumerated value by AspectRatioType, so what happens to a ratio
    // without a matching enumerator is decided there. All four setters write the same member, and
    // the last call wins.
    virtual void setAspectRatio(const MXFRational& ratio) { m_aspectRatio.setMXFRationalValue(ratio); }
    virtual void setAspectRatio(NS_ASPECTRATIO::AspectRatioTypeValue value) { m_aspectRatio.setData(value); }
    virtual const AspectRatioType& getAspectRatio() const { return m_aspectRatio; }
    virtual std::wstring getAspectRatioAsString() const { return m_aspectRatio.getStringValue(); }
    virtual NS_ASPECTRATIO::AspectRatioTypeValue getAspectRatioAsAspectRatioTypeValue() const
    {
        return m_aspectRatio.getData();
    }
    virtual MXFRational getAspectRatioAsMXFRational() const { return m_aspectRatio.getMXFRationalValue(); }
    // Written out rather than generated with RVXML_INTEGER_ACCESSORS because offset also takes a
    // plain unsigned int, an overload the macro does not provide.
    virtual void setOffset(const IntegerType<unsigned int>& value) { m_offset = value; }
    virtual void setOffset(const std::wstring& text) { m_offset.setStringValue(text); }
    virtual void setOffset(unsigned int value) { m_offset.setIntegerValue(value); }
    virtual const IntegerType<unsigned int>& getOffset() const { return m_offset; }
    virtual std::wstring getOffsetAsString() const { return m_offset.getStringValue(); }
    virtual const IntegerType<unsigned int>& getOffsetAsInteger() const { return m_offset; }
    virtual bool emptyUmid() const { return m_umid.empty(); }
    virtual void setUmid(const UmidType& value) { m_umid = value; }
    virtual void setUmid(const std::wstring& text) { m_umid.setStringValue(text); }
    virtual void setUmid(const UMID& umid) { m_umid.setUmidValue(umid); }
    // Stores into the same m_umid as setUmid; there is no separate restricted value. Whichever
    // setter ran last therefore decides what both the full and the restricted getters return.
    virtual void setRestrictedUmid(const std::wstring& text) { m_umid.setRestrictedStringValue(text); }
    virtual const UmidType& getUmid() const { return m_umid; }
    virtual std::wstring getUmidAsString() const { return m_umid.getStringValue(); }
    virtual UMID getUmidAsUMID() const { return m_umid.getUmidValue(); }
    // Returns text, unlike getUmid, which returns the value object. getRestrictedUmidAsString
    // gives the same result under the name pattern of the other accessors.
    virtual std::wstring getRestrictedUmid() const { return m_umid.getRestrictedStringValue(); }
    virtual std::wstring getRestrictedUmidAsString() const { return m_umid.getRestrictedStringValue(); }

protected:
    // videoType when set, audioType when the list is not empty.
    void pushCodecAttributes();
    // dur and ch (always, or when set), then aspectRatio, offset and umid when set.
    void pushTailAttributes(bool durAndChAlways);
    // Covers only what all three kinds need: a uri and a type. With a uri but no type it is false.
    // Fields added by a derived class, and the optional attributes here, are not looked at, so a
    // derived testConformity has to check its own.
    bool baseConforms() const { return !m_uri.empty() && !m_type.empty(); }

private:
    StringType m_uri;
    FileType m_type;
    VideoCodecType m_videoType;
    // May hold unset entries as well as set ones. For the entries A, unset, B the joined text is
    // "A B", so the number of words in the text can be smaller than the size of the list.
    std::vector<AudioCodecType> m_audioTypes;
    // Unset is a state of its own, apart from any number. pushTailAttributes depends on it for dur
    // and ch: without durAndChAlways an unset one is left out of the output.
    IntegerType<unsigned int> m_dur;
    IntegerType<unsigned int> m_ch;
    AspectRatioType m_aspectRatio;
    IntegerType<unsigned int> m_offset;
    UmidType m_umid;
};

// The fields and accessors Component and Proxy add to the base.
#define RVXML_SUB_ESSENCE_ACCESSORS                                                                   \
    RVXML_MEDIA_ACCESSORS                                                                             \
    RVXML_ENUM_ACCESSORS(Fps, FpsType, NS_FPS::FpsTypeValue, getFpsAsFpsTypeValue, m_fps)

// Goes with RVXML_SUB_ESSENCE_ACCESSORS: the accessors name these members literally, so a class
// using one macro needs the other, and a rename has to be made in both. The last semicolon is
// inside the macro, so its use takes none.
#define RVXML_SUB_ESSENCE_FIELDS    \
    HexBinaryType<16> m_mediaId; \
    MediaKindType m_mediaKind;   \
    StringType m_mediaName;      \
    FpsType m_fps;

// Shares its extra accessors with ProxyElement by macro, not by a common base. Code holding a
// MediaProfileMaterialBase therefore cannot reach mediaId, mediaKind or fps; it needs the concrete
// type.
class ComponentElement : public MediaProfileMaterialBase {
public:
    ComponentElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;
    RVXML_SUB_ESSENCE_ACCESSORS

private:
    RVXML_SUB_ESSENCE_FIELDS
};

// Has the same members as ComponentElement but is a distinct type, which is what lets a Material
// keep the two kinds in separate lists with separate accessors.
class ProxyElement : public MediaProfileMaterialBase {
public:
    ProxyElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;
    RVXML_SUB_ESSENCE_ACCESSORS

private:
    RVXML_SUB_ESSENCE_FIELDS
};

// Derives straight from GenericXMLElement, not from the material base, so it repeats uri, type,
// dur and offset itself and has no codecs, channels, aspect ratio or umid. Code working on the
// base does not see these entries.
class RelevantInfoElement : public GenericXMLElement {
public:
    RelevantInfoElement();
    // mediaName, dur and offset are never written.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;
    RVXML_MEDIA_ACCESSORS
    RVXML_STRING_ACCESSORS(Uri, m_uri)
    virtual bool emptyType() const { return m_type.empty(); }
    RVXML_ENUM_ACCESSORS(Type, FileType, NS_FILETYPE::FileTypeValue, getTypeAsFileTypeValue, m_type)
    virtual bool emptyDur() const { return m_dur.empty(); }
    // Readable through the getters, but it lives in memory only: after writing the document and
    // parsing it again, dur is unset, because serialize leaves it out.
    RVXML_INTEGER_ACCESSORS(Dur, m_dur)
    virtual void setOffset(const IntegerType<unsigned int>& value) { m_offset = value; }
    virtual void setOffset(const std::wstring& text) { m_offset.setStringValue(text); }
    virtual void setOffset(unsigned int value) { m_offset.setIntegerValue(value); }
    virtual const IntegerType<unsigned int>& getOffset() const { return m_offset; }
    virtual std::wstring getOffsetAsString() const { return m_offset.getStringValue(); }
    virtual const IntegerType<unsigned int>& getOffsetAsInteger() const { return m_offset; }

private:
    HexBinaryType<16> m_mediaId;
    MediaKindType m_mediaKind;
    // Like m_dur and m_offset below, held for callers and absent from the output. A new attribute
    // that must survive a round trip also has to be added to serialize.
    StringType m_mediaName;
    StringType m_uri;
    FileType m_type;
    IntegerType<unsigned int> m_dur;
    IntegerType<unsigned int> m_offset;
};

// One clip, edit list or component. It adds title, frame rates and status to the base attributes
// and owns the three lists of child entries.
class MaterialElement : public MediaProfileMaterialBase {
public:
    MaterialElement();
    // Children grouped by kind: Components, Proxies, RelevantInfos.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    virtual void setTitle(const StringType& value) { m_title = value; }
    virtual void setTitle(const std::wstring& text) { m_title.setStringValue(text); }
    // There is no emptyTitle; call empty() on the returned object to tell whether a title was
    // given.
    virtual const StringType& getTitle() const { return m_title; }
    virtual std::wstring getTitleAsString() const { return m_title.getStringValue(); }
    // Counts entries, not distinct rates, since the push functions for a single value append
    // without comparing.
    virtual std::size_t getNumberOfFpsValues() const { return m_fpsValues.size(); }
    virtual void clearFpsValues() { m_fpsValues.clear(); }
    // Blank-separated frame rates; a rejected one keeps those before it.
    virtual void push_backFpsValues(const std::wstring& text);
    virtual void push_backFpsValues(const std::vector<FpsType>& values);
    virtual const std::vector<FpsType>& getFpsValues() const { return m_fpsValues; }
    virtual std::wstring getFpsValuesAsString() const;
    virtual void push_backFps(const std::wstring& text);
    virtual void push_backFps(const FpsType& value) { m_fpsValues.push_back(value); }
    virtual void push_backFps(NS_FPS::FpsTypeValue value) { m_fpsValues.emplace_back(value); }
    // Removes the first equal entry.
    virtual void eraseFps(const std::wstring& text);
    // The enumerator is taken out before the list changes, so an entry of getFpsValues() itself
    // may be passed. Only one entry goes: erasing A from A, B, A leaves B, A.
    virtual void eraseFps(const FpsType& value) { eraseFps(value.getData()); }
    virtual void eraseFps(NS_FPS::FpsTypeValue value);
    RVXML_ENUM_ACCESSORS(Status, ClipStatusType, NS_CLIPSTATUS::ClipStatusTypeValue, getStatusAsClipStatusTypeValue,
                         m_status)
    RVXML_LIST_ACCESSORS(Component, ComponentElement, m_components)
    RVXML_LIST_ACCESSORS(Proxy, ProxyElement, m_proxies)
    RVXML_LIST_ACCESSORS(RelevantInfo, RelevantInfoElement, m_relevantInfos)

private:
    StringType m_title;
    // A list, while Component and Proxy have a single fps, because a material can carry several
    // rates: push_backEditlist of the manager takes a whole set or vector of them.
    std::vector<FpsType> m_fpsValues;
    ClipStatusType m_status;
    // Three lists, so the order of insertion is kept only within a kind. Pushing Proxy 1,
    // Component 1, Proxy 2 writes Component 1, Proxy 1, Proxy 2.
    std::vector<std::shared_ptr<ComponentElement>> m_components;
    std::vector<std::shared_ptr<ProxyElement>> m_proxies;
    std::vector<std::shared_ptr<RelevantInfoElement>> m_relevantInfos;
};

// Identifies the recording system by an 8-byte id and a kind text.
// PropertiesElement::createChildElements makes it empty, so both have to be set afterwards.
class SystemElement : public GenericXMLElement {
public:
    SystemElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    virtual bool emptySystemId() const { return m_systemId.empty(); }
    // The overload taking a byte pointer carries no length. The size comes from the 8 given here,
    // so the caller must supply at least that many readable bytes.
    RVXML_HEX_ACCESSORS(SystemId, 8, m_systemId)
    RVXML_STRING_ACCESSORS(SystemKind, m_systemKind)

private:
    HexBinaryType<8> m_systemId;
    StringType m_systemKind;
};

// The medium the profile belongs to. It is optional in Properties: the manager has testAttached to
// ask for it and creates it when a media id is set.
class AttachedElement : public GenericXMLElement {
public:
    // mediaKind "Merid".
    AttachedElement();
    // mediaName is never written.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    virtual bool emptyMediaId() const { return m_mediaId.empty(); }
    // Added by hand because RVXML_HEX_ACCESSORS covers text, byte pointer and byte vector but not
    // the HexBinaryType object itself.
    virtual void setMediaId(const HexBinaryType<16>& value) { m_mediaId = value; }
    RVXML_HEX_ACCESSORS(MediaId, 16, m_mediaId)
    virtual bool emptyMediaKind() const { return m_mediaKind.empty(); }
    // The kind can be set here by text only. RVXML_MEDIA_ACCESSORS, which would add setters for
    // the value object and the enumerator, is not used in this class.
    virtual void setMediaKind(const std::wstring& text) { m_mediaKind.setStringValue(text); }
    virtual const MediaKindType& getMediaKind() const { return m_mediaKind; }
    virtual std::wstring getMediaKindAsString() const { return m_mediaKind.getStringValue(); }
    RVXML_STRING_ACCESSORS(MediaName, m_mediaName)

private:
    HexBinaryType<16> m_mediaId;
    MediaKindType m_mediaKind;
    StringType m_mediaName;
};

// Carrier for the root element of another document inside this one. The prefix is kept next to the
// element because the embedded content is written under it and not under the prefix of the media
// profile.
class MetadataElement : public GenericXMLElement {
public:
    MetadataElement();
    // Written only with an embedded element, under the xml prefix (the call's when empty).
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;
    // The prefix given to setXML.
    const std::wstring& getXmlnsPrefix() const override { return m_xmlPrefix; }

    virtual void setType(const std::wstring& type) { m_type = type; }
    virtual const std::wstring& getType() const { return m_type; }
    // A null prefix counts as empty.
    virtual void setXML(std::shared_ptr<GenericXMLElement> xml, const wchar_t* prefix);
    // Shares ownership with the caller, and is null while nothing is embedded, so test it before
    // use.
    virtual std::shared_ptr<GenericXMLElement> getXML() const { return m_xml; }
    virtual void clearXML();

private:
    std::wstring m_type;
    std::wstring m_xmlPrefix;
    // Shared, not copied: changes made to the embedded element after setXML still show up when the
    // profile is written. Do not embed an element that contains this one, as the ring of shared
    // pointers would never be freed and serialize would not end.
    std::shared_ptr<GenericXMLElement> m_xml;
};

// Holds one System, at most one Attached and any number of Metadata entries.
class PropertiesElement : public GenericXMLElement {
public:
    PropertiesElement();
    // A new empty System in place of any.
    void createChildElements() override;
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_CHILD_ACCESSORS(System, SystemElement, m_system)
    RVXML_CHILD_ACCESSORS(Attached, AttachedElement, m_attached)
    RVXML_LIST_ACCESSORS(Metadata, MetadataElement, m_metadata)

private:
    // createChildElements puts a new object here. A pointer taken earlier keeps the old System
    // alive but detached, and values set through it no longer reach the document, so fetch it
    // again after that call.
    std::shared_ptr<SystemElement> m_system;
    // Null means no attached medium, which differs from an Attached whose media id is still empty.
    // Check before dereferencing.
    std::shared_ptr<AttachedElement> m_attached;
    std::vector<std::shared_ptr<MetadataElement>> m_metadata;
};

// Optional part of the root. With no materials it writes nothing, so an empty Contents and a
// missing one give the same output.
class ContentsElement : public GenericXMLElement {
public:
    ContentsElement();
    // Written only with materials.
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_LIST_ACCESSORS(Material, MaterialElement, m_materials)

private:
    // Material order is the order in which the manager appended them through push_backMaterial.
    std::vector<std::shared_ptr<MaterialElement>> m_materials;
};

// Root of the document. Properties and Contents are separate children with separate lifetimes:
// createChildElements renews the first and leaves the second alone, so materials outlast a rebuild
// of the properties.
class MediaProfileElement : public GenericXMLElement {
public:
    // Version "1.00".
    MediaProfileElement();
    // Explicit, so that a plain string is not silently turned into a root element where one is
    // expected.
    explicit MediaProfileElement(const std::wstring& version);

    // A new Properties with a new empty System in place of any; Contents stay.
    void createChildElements() override;
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;
    // Only forwards to the base; a change to how the namespace is stored belongs in
    // GenericXMLElement.
    const std::wstring& getXmlns() const override { return GenericXMLElement::getXmlns(); }

    virtual const std::wstring& getAbbreviatedXmlns() const { return m_abbreviatedXmlns; }
    virtual bool emptyCreatedAt() const { return m_createdAt.empty(); }
    virtual void setCreatedAt(const DateTimeType& value) { m_createdAt = value; }
    virtual void setCreatedAt(const std::wstring& text) { m_createdAt.setStringValue(text); }
    // Writes the same member as the text form, so getCreatedAtAsString reflects a time set here
    // and getCreatedAtAsTimeStamp one set as text.
    virtual void setCreatedAt(const _OSKO_TIMESTAMP& timestamp) { m_createdAt.setTimeStampValue(timestamp); }
    virtual const DateTimeType& getCreatedAt() const { return m_createdAt; }
    virtual std::wstring getCreatedAtAsString() const { return m_createdAt.getStringValue(); }
    virtual _OSKO_TIMESTAMP getCreatedAtAsTimeStamp() const { return m_createdAt.getTimeStampValue(); }
    // Takes any text unchecked. It is also the way to change the version of an existing root,
    // since createChildElements of the manager leaves that version as it is.
    virtual void setVersion(const std::wstring& version) { m_version = version; }
    virtual const std::wstring& getVersion() const { return m_version; }
    RVXML_CHILD_ACCESSORS(Properties, PropertiesElement, m_properties)
    RVXML_CHILD_ACCESSORS(Contents, ContentsElement, m_contents)

private:
    std::wstring m_abbreviatedXmlns;
    DateTimeType m_createdAt;
    std::wstring m_version;
    std::shared_ptr<PropertiesElement> m_properties;
    // Null until a Contents is set; the manager creates it with the first material and removes it
    // in clearMaterial. Readers have to allow for a root without it.
    std::shared_ptr<ContentsElement> m_contents;
};

} // namespace NS_MEDIAPRO
} // namespace RVXML
} // namespace OSKOCORE
