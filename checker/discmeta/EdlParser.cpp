// The edit list parser.
#include <discmeta/Edl.h>

#include <util/assertion.h>

#include <discmeta/EnumTextMap.h>
#include <discmeta/MetadataNames.h>
#include <discmeta/MetadataValueParsers.h>
#include <discmeta/NrtElementReaders.h>
#include <discmeta/UmidText.h>

namespace merid {

namespace {

namespace attr = EditListNames::attribute;
namespace elem = EditListNames::element;

// A null document and one without a root element fail the same assertion, so callers get a node
// they can use.
const xmlNode* rootElementOf(xmlDoc* document)
{
    const xmlNode* root = document != nullptr ? xmlDocGetRootElement(document) : nullptr;
    util::assertion_check(root != nullptr, "has root node");
    return root;
}

// A node without a namespace gives an empty text, since a std::string must not be built from a
// null pointer.
std::string namespaceOf(const xmlNode* node)
{
    return node->ns != nullptr && node->ns->href != nullptr ? reinterpret_cast<const char*>(node->ns->href) : "";
}

} // namespace

// The kind is kept in the parser as well as in the result. It has to be set before readSmil,
// because readSoundObjectStart, deep in the tree, chooses the sound level default by it.
Edl EdlParser::parse(xmlDoc* document)
{
    kind = edlKindOfNamespace(namespaceOf(rootElementOf(document)));
    util::assertion_check(kind != XmlFileKind::unknown, "is edl");
    Edl result;
    result.kind = kind;
    result.smil = readSmil(rootElementOf(document));
    return result;
}

// Shows the pattern of the readers below: walk the children and attributes, fill a prototype, and
// hand it to locatedAt with its node. Names that match nothing are passed over without a report. A
// second head or body replaces the first.
Located<Edl::SmilPrototype> EdlParser::readSmil(const xmlNode* node) const
{
    Edl::SmilPrototype smil;
    forEachChildElement(node, [&](const xmlNode* child) {
        if (hasName(child, elem::head))
            smil.head = readHead(child);
        else if (hasName(child, elem::body))
            smil.body = readBody(child);
    });
    forEachAttribute(node, [&](const xmlAttr* a) {
        if (hasName(a, attr::umid))
            smil.umid = parseBasicUmid(attributeText(a));
    });
    return locatedAt(node, std::move(smil));
}

// The two buffers are single values, so a repeated element overwrites the earlier one, while meta
// and metadata elements are collected in document order.
Located<Edl::HeadPrototype> EdlParser::readHead(const xmlNode* node) const
{
    Edl::HeadPrototype head;
    forEachChildElement(node, [&](const xmlNode* child) {
        if (hasName(child, elem::trackBuffer))
            head.trackBuffer = readBuffer(child);
        else if (hasName(child, elem::initialBuffer))
            head.initialBuffer = readBuffer(child);
        else if (hasName(child, elem::meta))
            head.metaList.push_back(readMeta(child));
        else if (hasName(child, elem::metadata))
            head.metadataList.push_back(readMetadata(child));
    });
    return locatedAt(node, std::move(head));
}

// Serves both trackBuffer and initialBuffer, which have the same two attributes.
Located<Edl::BufferPrototype> EdlParser::readBuffer(const xmlNode* node) const
{
    Edl::BufferPrototype buffer;
    forEachAttribute(node, [&](const xmlAttr* a) {
        if (hasName(a, attr::video))
            buffer.video = parseUnsigned32(attributeText(a));
        else if (hasName(a, attr::audio))
            buffer.audio = parseUnsigned32(attributeText(a));
    });
    return locatedAt(node, buffer);
}

// Both attributes are kept as plain text, with no check that either is present.
Located<Edl::MetaPrototype> EdlParser::readMeta(const xmlNode* node) const
{
    Edl::MetaPrototype meta;
    forEachAttribute(node, [&](const xmlAttr* a) {
        if (hasName(a, attr::name))
            meta.name = attributeText(a);
        else if (hasName(a, attr::content))
            meta.content = attributeText(a);
    });
    return locatedAt(node, std::move(meta));
}

// Collects the ref children in document order; the type attribute belongs to the metadata element
// itself, not to its refs.
Located<Edl::MetadataPrototype> EdlParser::readMetadata(const xmlNode* node) const
{
    Edl::MetadataPrototype metadata;
    forEachChildElement(node, [&](const xmlNode* child) {
        if (hasName(child, elem::ref))
            metadata.refs.push_back(readMetadataRef(child));
    });
    forEachAttribute(node, [&](const xmlAttr* a) {
        if (hasName(a, attr::type))
            metadata.type = attributeText(a);
    });
    return locatedAt(node, std::move(metadata));
}

// A ref inside metadata has just src and type. The ref elements of the body share the name but go
// through readRef, which reads the full set of media attributes.
Located<Edl::MetadataRef> EdlParser::readMetadataRef(const xmlNode* node) const
{
    Edl::MetadataRef ref;
    forEachAttribute(node, [&](const xmlAttr* a) {
        if (hasName(a, attr::src))
            ref.src = attributeText(a);
        else if (hasName(a, attr::type))
            ref.type = attributeText(a);
    });
    return locatedAt(node, std::move(ref));
}

// Keeps one top-level par; if there are several, the last one stays. Further groups are reached
// through the switch elements inside it.
Located<Edl::BodyPrototype> EdlParser::readBody(const xmlNode* node) const
{
    Edl::BodyPrototype body;
    forEachChildElement(node, [&](const xmlNode* child) {
        if (hasName(child, elem::par))
            body.par = readPar(child);
    });
    return locatedAt(node, std::move(body));
}

// Par and switch hold the same four object lists, so one template fills either. The result tells
// the caller whether the child was used. Order is kept within each list, but not between objects
// of different kinds, such as a video that stands between two audios.
template <typename Group>
bool EdlParser::readGroupObject(const xmlNode* child, Group& group) const
{
    if (hasName(child, elem::ref))
        group.refObjects.push_back(readRef(child));
    else if (hasName(child, elem::video))
        group.videoObjects.push_back(readVideo(child));
    else if (hasName(child, elem::audio))
        group.audioObjects.push_back(readAudio(child));
    else if (hasName(child, elem::metastream))
        group.metastreamObjects.push_back(readMetastream(child));
    else
        return false;
    return true;
}

// Calls readSwitch, which calls readPar again, so the recursion goes as deep as the groups are
// nested in the document.
Located<Edl::ParPrototype> EdlParser::readPar(const xmlNode* node) const
{
    Edl::ParPrototype par;
    forEachChildElement(node, [&](const xmlNode* child) {
        // The child is tried as a media object first, and only one that was not taken is tested
        // for a nested group.
        if (!readGroupObject(child, par) && hasName(child, elem::switch_))
            par.switchGroups.push_back(readSwitch(child));
    });
    forEachAttribute(node, [&](const xmlAttr* a) {
        if (hasName(a, attr::systemComponent))
            par.systemComponent = attributeText(a);
    });
    return locatedAt(node, std::move(par));
}

// The counterpart of readPar: it nests par groups in place of switch groups and reads no
// attributes.
Located<Edl::SwitchPrototype> EdlParser::readSwitch(const xmlNode* node) const
{
    Edl::SwitchPrototype group;
    forEachChildElement(node, [&](const xmlNode* child) {
        if (!readGroupObject(child, group) && hasName(child, elem::par))
            group.parGroups.push_back(readPar(child));
    });
    return locatedAt(node, std::move(group));
}

// Does the part that ref and audio objects have in common. It must run before the caller's
// attribute loop: the default is set first, so that a soundLevel attribute can replace it. Called
// afterwards, it would overwrite the document's value.
template <typename Object>
void EdlParser::readSoundObjectStart(const xmlNode* node, Object& object) const
{
    // A clip info gets no default, so there a missing attribute leaves soundLevel as the prototype
    // was constructed.
    if (kind != XmlFileKind::ClipInfo)
        object.soundLevel = DefaultSoundLevel;
    forEachChildElement(node, [&](const xmlNode* child) {
        if (hasName(child, elem::animate))
            object.animates.push_back(readAnimate(child));
    });
}

// Handles type and soundLevel itself, because setMediaProtoAttr does not know them; the remaining
// attributes are passed on to it.
Located<Edl::RefObjectPrototype> EdlParser::readRef(const xmlNode* node) const
{
    Edl::RefObjectPrototype ref;
    readSoundObjectStart(node, ref);
    forEachAttribute(node, [&](const xmlAttr* a) {
        if (hasName(a, attr::type))
            ref.type = attributeText(a);
        else if (hasName(a, attr::soundLevel))
            ref.soundLevel = attributeText(a);
        else
            setMediaProtoAttr(ref, reinterpret_cast<const char*>(a->name), attributeText(a));
    });
    return locatedAt(node, std::move(ref));
}

// Has no sound level and does not read animate children, so it skips readSoundObjectStart.
// decBegin and decEnd are read as timecodes, but preDecDur and postDecDur as plain unsigned
// numbers.
Located<Edl::VideoObjectPrototype> EdlParser::readVideo(const xmlNode* node) const
{
    Edl::VideoObjectPrototype video;
    forEachAttribute(node, [&](const xmlAttr* a) {
        if (hasName(a, attr::type))
            video.type = attributeText(a);
        else if (hasName(a, attr::aspectRatio))
            video.aspectRatio = attributeText(a);
        else if (hasName(a, attr::decBegin))
            video.decBegin = smptetimecode(attributeText(a));
        else if (hasName(a, attr::decEnd))
            video.decEnd = smptetimecode(attributeText(a));
        else if (hasName(a, attr::preDecDur))
            video.preDecDur = parseUnsigned32(attributeText(a));
        else if (hasName(a, attr::postDecDur))
            video.postDecDur = parseUnsigned32(attributeText(a));
        else
            setMediaProtoAttr(video, reinterpret_cast<const char*>(a->name), attributeText(a));
    });
    return locatedAt(node, std::move(video));
}

// Works like readRef, with the two track attributes added; these stay text and are not interpreted
// here.
Located<Edl::AudioObjectPrototype> EdlParser::readAudio(const xmlNode* node) const
{
    Edl::AudioObjectPrototype audio;
    readSoundObjectStart(node, audio);
    forEachAttribute(node, [&](const xmlAttr* a) {
        if (hasName(a, attr::type))
            audio.type = attributeText(a);
        else if (hasName(a, attr::trackSrc))
            audio.trackSrc = attributeText(a);
        else if (hasName(a, attr::trackDst))
            audio.trackDst = attributeText(a);
        else if (hasName(a, attr::soundLevel))
            audio.soundLevel = attributeText(a);
        else
            setMediaProtoAttr(audio, reinterpret_cast<const char*>(a->name), attributeText(a));
    });
    return locatedAt(node, std::move(audio));
}

// Adds only type to the common media attributes.
Located<Edl::MetastreamObjectPrototype> EdlParser::readMetastream(const xmlNode* node) const
{
    Edl::MetastreamObjectPrototype metastream;
    forEachAttribute(node, [&](const xmlAttr* a) {
        if (hasName(a, attr::type))
            metastream.type = attributeText(a);
        else
            setMediaProtoAttr(metastream, reinterpret_cast<const char*>(a->name), attributeText(a));
    });
    return locatedAt(node, std::move(metastream));
}

// The from and to values stay text, while begin and end become timecodes and calcMode is looked up
// in its text map. These attributes do not go through setMediaProtoAttr, so its other names, such
// as src or id, are ignored on an animate element.
Located<Edl::AnimateType> EdlParser::readAnimate(const xmlNode* node) const
{
    Edl::AnimateType animate;
    forEachAttribute(node, [&](const xmlAttr* a) {
        if (hasName(a, attr::attributeName))
            animate.attributeName = attributeText(a);
        else if (hasName(a, attr::from))
            animate.from = attributeText(a);
        else if (hasName(a, attr::to))
            animate.to = attributeText(a);
        else if (hasName(a, attr::begin))
            animate.begin = smptetimecode(attributeText(a));
        else if (hasName(a, attr::end))
            animate.end = smptetimecode(attributeText(a));
        else if (hasName(a, attr::calcMode))
            animate.calcMode = enumValueOfText(edlCalcModeByText, attributeText(a));
    });
    return locatedAt(node, std::move(animate));
}

// Takes the attributes shared by the four media object types, as the last branch of their
// attribute loops. A name that is not listed is dropped silently, so a new attribute needs a
// branch either here or in the reader of its element.
void EdlParser::setMediaProtoAttr(Edl::MediaProtoAttrs& attrs, const std::string& name, const std::string& value)
{
    // The name passed in is the one libxml2 stores for the attribute, which is without a namespace
    // prefix.
    if (name == attr::src)
        attrs.src = value;
    else if (name == attr::systemComponent)
        attrs.systemComponent = value;
    else if (name == attr::clipBegin)
        attrs.clipBegin = smptetimecode(value);
    else if (name == attr::clipEnd)
        attrs.clipEnd = smptetimecode(value);
    else if (name == attr::begin)
        attrs.begin = smptetimecode(value);
    else if (name == attr::end)
        attrs.end = smptetimecode(value);
    else if (name == attr::header)
        attrs.header = parseUnsigned32(value);
    else if (name == attr::id)
        attrs.id = value;
    else if (name == attr::title)
        attrs.title = value;
    else if (name == attr::alt)
        attrs.alt = value;
}

} // namespace merid
