// The record of a SMIL edit list document (clip information, edit list or take information) and
// its parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <libxml/tree.h>

#include <klvmxf/UMID.h>

#include <discmeta/Located.h>
#include <discmeta/MetadataEnumMaps.h>
#include <discmeta/MetadataFileKinds.h>
#include <discmeta/SmpteTimecode.h>

namespace merid {

// The document tree as values: one type per element kind, texts as the document writes them,
// timing attributes as timecodes, children of one name in document order. The relative order of
// children with different names is not kept.
struct Edl {
    using CalcMode = EdlCalcMode;

    struct AnimateType {
        std::string attributeName;
        boost::optional<std::string> from;
        std::string to;
        smptetimecode begin;   // all zero when absent
        smptetimecode end;     // all zero when absent
        CalcMode calcMode = CalcMode::linear;
    };

    // The attributes every media object has. Held and destroyed through the base as well.
    class MediaProtoAttrs {
    public:
        MediaProtoAttrs() = default;
        MediaProtoAttrs(const MediaProtoAttrs&) = default;
        MediaProtoAttrs(MediaProtoAttrs&&) = default;
        MediaProtoAttrs& operator=(const MediaProtoAttrs&) = default;
        MediaProtoAttrs& operator=(MediaProtoAttrs&&) = default;
        virtual ~MediaProtoAttrs() = default;

        std::string src;
        boost::optional<std::string> systemComponent;
        boost::optional<smptetimecode> clipBegin;
        boost::optional<smptetimecode> clipEnd;
        boost::optional<smptetimecode> begin;
        boost::optional<smptetimecode> end;
        boost::optional<std::uint32_t> header;
        boost::optional<std::string> id;
        boost::optional<std::string> title;
        boost::optional<std::string> alt;
    };

    // "ref" in a par or switch. In an edit list or take information document soundLevel is
    // "100%" unless the element gives one; in clip information it is present only when given.
    class RefObjectPrototype : public MediaProtoAttrs {
    public:
        std::vector<Located<AnimateType>> animates;
        boost::optional<std::string> type;
        boost::optional<std::string> soundLevel;
    };

    class VideoObjectPrototype : public MediaProtoAttrs {
    public:
        boost::optional<std::string> type;
        boost::optional<std::string> aspectRatio;
        boost::optional<smptetimecode> decBegin;
        boost::optional<smptetimecode> decEnd;
        boost::optional<std::uint32_t> preDecDur;
        boost::optional<std::uint32_t> postDecDur;
    };

    // soundLevel as in a ref.
    class AudioObjectPrototype : public MediaProtoAttrs {
    public:
        std::vector<Located<AnimateType>> animates;
        boost::optional<std::string> type;
        boost::optional<std::string> trackSrc;
        boost::optional<std::string> trackDst;
        boost::optional<std::string> soundLevel;
    };

    class MetastreamObjectPrototype : public MediaProtoAttrs {
    public:
        boost::optional<std::string> type;
    };

    struct SwitchPrototype;

    struct ParPrototype {
        std::vector<Located<RefObjectPrototype>> refObjects;
        std::vector<Located<VideoObjectPrototype>> videoObjects;
        std::vector<Located<AudioObjectPrototype>> audioObjects;
        std::vector<Located<MetastreamObjectPrototype>> metastreamObjects;
        std::vector<Located<SwitchPrototype>> switchGroups;
        boost::optional<std::string> systemComponent;
    };

    struct SwitchPrototype {
        std::vector<Located<RefObjectPrototype>> refObjects;
        std::vector<Located<VideoObjectPrototype>> videoObjects;
        std::vector<Located<AudioObjectPrototype>> audioObjects;
        std::vector<Located<MetastreamObjectPrototype>> metastreamObjects;
        std::vector<Located<ParPrototype>> parGroups;
    };

    // "trackBuffer" and "initialBuffer".
    struct BufferPrototype {
        std::uint32_t video = 0;
        std::uint32_t audio = 0;
    };

    struct MetaPrototype {
        std::string name;
        std::string content;
    };

    struct MetadataRef {
        std::string src;
        std::string type;
    };

    // Children of other namespaces are not kept.
    struct MetadataPrototype {
        std::vector<Located<MetadataRef>> refs;
        boost::optional<std::string> type;
    };

    struct HeadPrototype {
        boost::optional<Located<BufferPrototype>> trackBuffer;
        boost::optional<Located<BufferPrototype>> initialBuffer;
        std::vector<Located<MetaPrototype>> metaList;
        std::vector<Located<MetadataPrototype>> metadataList;
    };

    // The body's single par; an empty par at position 0 when the body has none.
    struct BodyPrototype {
        Located<ParPrototype> par;
    };

    struct SmilPrototype {
        boost::optional<Located<HeadPrototype>> head;
        Located<BodyPrototype> body;   // an empty body at position 0 when the document has none
        boost::optional<UMID> umid;
    };

    XmlFileKind kind = XmlFileKind::unknown;   // ClipInfo, EditList or TakeInfo once parsed
    Located<SmilPrototype> smil;
};

// Reads a recognised and validated edit list tree. One parse at a time per parser: it keeps the
// kind of the document it is parsing.
class EdlParser {
public:
    EdlParser() = default;
    virtual ~EdlParser() = default;

    // The record of the document, whose root must be in one of the three version 2.10 edit-list
    // namespaces (util::assertion_failure "has root node" or "is edl" otherwise). Conversion
    // failures pass unchanged; a complete record or none. The tree is only read.
    Edl parse(xmlDoc* document);

private:
    Located<Edl::SmilPrototype> readSmil(const xmlNode* node) const;
    Located<Edl::HeadPrototype> readHead(const xmlNode* node) const;
    Located<Edl::BufferPrototype> readBuffer(const xmlNode* node) const;
    Located<Edl::MetaPrototype> readMeta(const xmlNode* node) const;
    Located<Edl::MetadataPrototype> readMetadata(const xmlNode* node) const;
    Located<Edl::MetadataRef> readMetadataRef(const xmlNode* node) const;
    Located<Edl::BodyPrototype> readBody(const xmlNode* node) const;
    // Pars and switches call each other for nested groups; libxml2's depth limit on the tree
    // (XML_PARSE_HUGE stays off) bounds the recursion.
    Located<Edl::ParPrototype> readPar(const xmlNode* node) const;
    Located<Edl::SwitchPrototype> readSwitch(const xmlNode* node) const;
    // A ref, video, audio or metastream child of a par or switch, appended to its list; false
    // for any other child.
    template <typename Group>
    bool readGroupObject(const xmlNode* child, Group& group) const;
    Located<Edl::RefObjectPrototype> readRef(const xmlNode* node) const;
    Located<Edl::VideoObjectPrototype> readVideo(const xmlNode* node) const;
    Located<Edl::AudioObjectPrototype> readAudio(const xmlNode* node) const;
    Located<Edl::MetastreamObjectPrototype> readMetastream(const xmlNode* node) const;
    Located<Edl::AnimateType> readAnimate(const xmlNode* node) const;
    // The steps a ref and an audio object share before their attributes: the sound level default
    // and the "animate" children.
    template <typename Object>
    void readSoundObjectStart(const xmlNode* node, Object& object) const;
    // Stores one of the common media object attributes; other names are ignored.
    static void setMediaProtoAttr(Edl::MediaProtoAttrs& attrs, const std::string& name, const std::string& value);

    XmlFileKind kind = XmlFileKind::unknown;
};

} // namespace merid
