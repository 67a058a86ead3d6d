// Index file elements: serialisation in the index's attribute order, conformity, tables and lists.
#include <RVXML/IndexFileElements.h>

#include <algorithm>
#include <sstream>

#include <OSKOCOREAPI/PATH.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_INDEX {

namespace {

// Holds the element tree of an index document and gives each element two operations: writing
// itself to a SAX handler and testing its own conformity. The root contains the clip, editlist and
// component tables, the tables contain materials, and materials contain essence, meta and playlist
// entries. Every serialize starts with a begin call that resets handler and attributes, pushes
// attributes in a fixed order, sends the start tag, lets the children write themselves with the
// same handler, prefix and namespace, and closes the tag. Serialising does not test conformity, so
// a caller who wants that must call testConformity separately.
const wchar_t kIndexNamespace[] = L"urn:schemas-merid:index:ver.1.40";

// Builds a space-separated list that forEachWord can split again. Empty values are skipped, and
// the separator depends on the text so far, so no blank is doubled or left at either end: "25",
// empty, "50" gives "25 50".
template <typename List>
std::wstring joinTexts(const List& values)
{
    std::wstring text;
    for (const auto& value : values) {
        if (value.empty())
            continue;
        if (!text.empty())
            text += L' ';
        text += value.getStringValue();
    }
    return text;
}

// Each white-space separated word of the text, as a wide stream reads them.
template <typename F>
void forEachWord(const std::wstring& text, F&& f)
{
    // Extraction skips runs of white space, so repeated, leading or trailing blanks never yield an
    // empty word, and an empty text does not call f at all.
    std::wistringstream words(text);
    std::wstring word;
    while (words >> word)
        f(word);
}

// Compares the stored data and not the spelling. At most one entry goes: later duplicates stay,
// and a value that is not in the list changes nothing.
template <typename T>
void eraseFirstEqual(std::vector<T>& list, const T& value)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const T& entry) { return entry.getData() == value.getData(); });
    if (it != list.end())
        list.erase(it);
}

// An empty list conforms, but a null entry makes the list fail; serializeAll, in contrast, steps
// over null entries.
template <typename T>
bool allConform(const std::vector<std::shared_ptr<T>>& list)
{
    return std::all_of(list.begin(), list.end(), [](const std::shared_ptr<T>& e) { return e && e->testConformity(); });
}

template <typename T>
void serializeAll(const std::vector<std::shared_ptr<T>>& list, xercesc::ContentHandler* handler, const wchar_t* prefix,
                  const std::wstring& xmlns)
{
    for (const auto& element : list)
        if (element)
            element->serialize(handler, prefix, xmlns.c_str());
}

} // namespace

// --- GenericEssenceElement and the essence entries

GenericEssenceElement::GenericEssenceElement(const std::wstring& name)
    : GenericXMLElement(name)
{
}

GenericEssenceElement::~GenericEssenceElement() = default;

// The type arrives as an argument because each essence element passes its own m_type through the
// common interface. Call this after beginChildOutput, which would otherwise clear the attributes
// again.
void GenericEssenceElement::pushEssenceAttributes(const GenericDataTypeInterface& type)
{
    pushAttribute(L"umid", m_umid.getStringValue());
    pushAttribute(L"file", m_file.getStringValue());
    pushAttribute(L"type", type.getStringValue());
    pushAttribute(L"header", m_header.getStringValue());
}

bool GenericEssenceElement::essenceConforms(const GenericDataTypeInterface& type) const
{
    return !m_umid.empty() && !m_file.empty() && !m_header.empty() && !type.empty();
}

VideoElement::VideoElement()
    : GenericEssenceElement(L"video")
{
}

void VideoElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushEssenceAttributes(m_type);
    // The begin position is optional: an empty value leaves the attribute out, and testConformity
    // does not ask for it.
    if (!m_clipBegin.empty())
        pushAttribute(L"clipBegin", m_clipBegin.getStringValue());
    emptyElement(true);
}

bool VideoElement::testConformity() const
{
    return essenceConforms(m_type);
}

AudioElement::AudioElement()
    : GenericEssenceElement(L"audio")
{
}

void AudioElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushEssenceAttributes(m_type);
    // Unlike clipBegin, the track destination is written unconditionally, and testConformity
    // refuses an audio entry without it.
    pushAttribute(L"trackDst", m_trackDst.getStringValue());
    emptyElement(true);
}

bool AudioElement::testConformity() const
{
    return essenceConforms(m_type) && !m_trackDst.empty();
}

SubStreamElement::SubStreamElement()
    : GenericEssenceElement(L"subStream")
{
}

void SubStreamElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushEssenceAttributes(m_type);
    if (!m_clipBegin.empty())
        pushAttribute(L"clipBegin", m_clipBegin.getStringValue());
    emptyElement(true);
}

bool SubStreamElement::testConformity() const
{
    return essenceConforms(m_type);
}

MetaElement::MetaElement()
    : GenericXMLElement(L"meta")
{
}

void MetaElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"file", m_file.getStringValue());
    pushAttribute(L"type", m_type.getStringValue());
    emptyElement(true);
}

bool MetaElement::testConformity() const
{
    return !m_file.empty() && !m_type.empty();
}

RtmetaElement::RtmetaElement()
    : GenericXMLElement(L"rtmeta")
{
}

void RtmetaElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"file", m_file.getStringValue());
    pushAttribute(L"type", m_type.getStringValue());
    pushAttribute(L"header", m_header.getStringValue());
    emptyElement(true);
}

bool RtmetaElement::testConformity() const
{
    return !m_file.empty() && !m_type.empty() && !m_header.empty();
}

PlaylistElement::PlaylistElement()
    : GenericXMLElement(L"playlist")
{
}

void PlaylistElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"file", m_file.getStringValue());
    emptyElement(true);
}

bool PlaylistElement::testConformity() const
{
    return !m_file.empty();
}

// --- materials

GenericMaterialElement::GenericMaterialElement(const std::wstring& name, const wchar_t* idAttribute)
    : GenericXMLElement(name)
    , m_idAttribute(idAttribute)
{
}

GenericMaterialElement::~GenericMaterialElement() = default;

// The name of the id attribute differs by material and comes from the constructor: clipId,
// componentId or editlistId. The other two names are shared.
void GenericMaterialElement::pushIdentityAttributes()
{
    pushAttribute(m_idAttribute, m_id.getStringValue());
    pushAttribute(L"umid", m_umid.getStringValue());
    pushAttribute(L"file", m_file.getStringValue());
}

// Passes on this element's own namespace, so beginChildOutput must have run first to set it.
void GenericMaterialElement::serializeMetas(xercesc::ContentHandler* handler, const wchar_t* prefix)
{
    serializeAll(m_metas, handler, prefix, getXmlns());
}

bool GenericMaterialElement::metasConform() const
{
    return allConform(m_metas);
}

EssenceMaterialElement::EssenceMaterialElement(const std::wstring& name, const wchar_t* idAttribute)
    : GenericMaterialElement(name, idAttribute)
{
}

EssenceMaterialElement::~EssenceMaterialElement() = default;

// Attributes have to be complete before startElement sends them, and the children must be written
// between the two tags. Their order is video, audio, subStream, meta, rtmeta; absent children are
// left out.
void EssenceMaterialElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushIdentityAttributes();
    pushAttribute(L"fps", m_fps.getStringValue());
    pushAttribute(L"dur", m_dur.getStringValue());
    pushAttribute(L"ch", m_ch.getStringValue());
    if (!m_aspectRatio.empty())
        pushAttribute(L"aspectRatio", m_aspectRatio.getStringValue());
    if (!m_referers.empty()) {
        std::wstring referers;
        // The separator goes in front of each id except the first, so the ids "A" and "B" become
        // "A B".
        for (const std::wstring& id : m_referers)
            referers += (referers.empty() ? L"" : L" ") + id;
        pushAttribute(L"referer", referers);
    }
    pushAttribute(L"playable", m_playable ? L"true" : L"false");
    startElement(true);
    const std::wstring& ns = getXmlns();
    if (m_video)
        m_video->serialize(handler, prefix, ns.c_str());
    serializeAll(m_audio, handler, prefix, ns);
    if (m_subStream)
        m_subStream->serialize(handler, prefix, ns.c_str());
    serializeMetas(handler, prefix);
    if (m_rtmeta)
        m_rtmeta->serialize(handler, prefix, ns.c_str());
    endElement(true);
}

// Children are tested only if present, so a material without video, audio or rtmeta can still
// conform here; the parser is stricter and demands them when a clip ends. More than eight audio
// entries fail. With requireCh false an empty ch is accepted.
bool EssenceMaterialElement::conforms(bool requireCh) const
{
    if (m_id.empty() || m_umid.empty() || m_file.empty() || m_dur.empty() || m_fps.empty())
        return false;
    if (requireCh && m_ch.empty())
        return false;
    if (!metasConform() || (m_video && !m_video->testConformity()))
        return false;
    if (m_audio.size() > 8 || !allConform(m_audio))
        return false;
    return (!m_subStream || m_subStream->testConformity()) && (!m_rtmeta || m_rtmeta->testConformity());
}

// Adds the ids one by one. If a word is refused, the exception ends the loop and the words before
// it stay inserted.
void EssenceMaterialElement::insertReferers(const std::wstring& text)
{
    forEachWord(text, [this](const std::wstring& word) { insertReferer(word); });
}

// An empty id is ignored without an error, while any other id must pass PATH::isCanonical before
// it enters the list.
void EssenceMaterialElement::insertReferer(const std::wstring& id)
{
    if (id.empty())
        return;
    if (!PATH::isCanonical(id))
        RVXML_THROW(L"invalid parameter: \"" + id + L"\"");
    m_referers.insert(id);
}

// Applies the same test as insertReferer, so a malformed id throws instead of passing as one that
// is simply not listed.
void EssenceMaterialElement::eraseReferer(const std::wstring& id)
{
    if (id.empty())
        return;
    if (!PATH::isCanonical(id))
        RVXML_THROW(L"invalid parameter: \"" + id + L"\"");
    m_referers.erase(id);
}

// An empty text keeps the current value. The comparison is exact and case-sensitive, so "True" or
// "1" throws.
void EssenceMaterialElement::setPlayable(const std::wstring& text)
{
    if (text.empty())
        return;
    if (text == L"true")
        m_playable = true;
    else if (text == L"false")
        m_playable = false;
    else
        RVXML_THROW(L"invalid parameter: \"" + text + L"\"");
}

ClipElement::ClipElement()
    : EssenceMaterialElement(L"clip", L"clipId")
{
}

ComponentElement::ComponentElement()
    : EssenceMaterialElement(L"component", L"componentId")
{
}

EditlistElement::EditlistElement()
    : GenericMaterialElement(L"editlist", L"editlistId")
{
}

void EditlistElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushIdentityAttributes();
    // An editlist can carry several rates and codecs, each list written as one attribute of
    // space-separated words. An empty list leaves its attribute out.
    if (!m_fpsValues.empty())
        pushAttribute(L"fps", getFpsValuesAsString());
    pushAttribute(L"dur", m_dur.getStringValue());
    pushAttribute(L"ch", m_ch.getStringValue());
    pushAttribute(L"aspectRatio", m_aspectRatio.getStringValue());
    if (!m_videoCodecs.empty())
        pushAttribute(L"videoCodec", getVideoCodecsAsString());
    startElement(true);
    if (m_playlist)
        m_playlist->serialize(handler, prefix, getXmlns().c_str());
    serializeMetas(handler, prefix);
    endElement(true);
}

// At least one video codec is required, while the playlist is optional and is tested only if there
// is one.
bool EditlistElement::testConformity() const
{
    return !m_id.empty() && !m_umid.empty() && !m_file.empty() && !m_dur.empty() && !m_ch.empty() &&
           !m_videoCodecs.empty() && metasConform() && (!m_playlist || m_playlist->testConformity());
}

void EditlistElement::push_backFpsValues(const std::vector<FpsType>& values)
{
    m_fpsValues.insert(m_fpsValues.end(), values.begin(), values.end());
}

// Appends to the list and does not replace it, so a second call adds its words after those of the
// first.
void EditlistElement::push_backFpsValues(const std::wstring& text)
{
    forEachWord(text, [this](const std::wstring& word) { push_backFps(word); });
}

std::wstring EditlistElement::getFpsValuesAsString() const
{
    return joinTexts(m_fpsValues);
}

void EditlistElement::push_backFps(const std::wstring& text)
{
    FpsType fps;
    // The text is converted before the push, so a conversion that throws leaves the list as it
    // was.
    fps.setStringValue(text);
    m_fpsValues.push_back(fps);
}

void EditlistElement::eraseFps(const FpsType& fps)
{
    eraseFirstEqual(m_fpsValues, fps);
}

// Converts the text first, so that the entry is found by its data and not by the way it was
// written.
void EditlistElement::eraseFps(const std::wstring& text)
{
    FpsType fps;
    fps.setStringValue(text);
    eraseFps(fps);
}

void EditlistElement::push_backVideoCodecs(const std::vector<VideoCodecType>& values)
{
    m_videoCodecs.insert(m_videoCodecs.end(), values.begin(), values.end());
}

void EditlistElement::push_backVideoCodecs(const std::wstring& text)
{
    forEachWord(text, [this](const std::wstring& word) { push_backVideoCodec(word); });
}

std::wstring EditlistElement::getVideoCodecsAsString() const
{
    return joinTexts(m_videoCodecs);
}

void EditlistElement::push_backVideoCodec(const std::wstring& text)
{
    VideoCodecType codec;
    // Converted ahead of the push for the same reason as in push_backFps: a failed conversion must
    // not leave a blank entry.
    codec.setStringValue(text);
    m_videoCodecs.push_back(codec);
}

void EditlistElement::eraseVideoCodec(const VideoCodecType& codec)
{
    eraseFirstEqual(m_videoCodecs, codec);
}

void EditlistElement::eraseVideoCodec(const std::wstring& text)
{
    VideoCodecType codec;
    codec.setStringValue(text);
    eraseVideoCodec(codec);
}

// --- tables

GenericTableElement::GenericTableElement(const std::wstring& name)
    : GenericXMLElement(name)
{
}

GenericTableElement::~GenericTableElement() = default;

void GenericTableElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"path", m_path.getStringValue());
    // A table without materials is still written with its path, as a start tag followed at once by
    // its end tag and with no line break between them.
    if (m_materials.size() == 0) {
        emptyElement(true);
        return;
    }
    startElement(true);
    // Writes the materials in the order the container yields them, passing on this table's
    // namespace and skipping null entries.
    m_materials.forEachInOrder([&](const std::shared_ptr<GenericMaterialElement>& material) {
        if (material)
            material->serialize(handler, prefix, getXmlns().c_str());
    });
    endElement(true);
}

bool GenericTableElement::testConformity() const
{
    // Null materials, which serialize would skip, make the table fail here.
    return !m_path.empty() && m_materials.allOf([](const std::shared_ptr<GenericMaterialElement>& material) {
        return material && material->testConformity();
    });
}

void GenericTableElement::push_backMaterial(std::shared_ptr<GenericMaterialElement> material)
{
    if (!material)
        RVXML_THROW(std::string("invalid parameter: null material"));
    // The id must be read before the pointer is moved. Inside one call the order of the arguments
    // is unspecified, so getIdAsString could otherwise run on an emptied pointer. The table is
    // given the id as it stands now, so set it before adding the material.
    const std::wstring id = material->getIdAsString();
    m_materials.push_back(id, std::move(material));
}

// Goes by id and not by pointer, so a different object with the same id removes the stored one. A
// null pointer does nothing.
void GenericTableElement::eraseMaterial(std::shared_ptr<GenericMaterialElement> material)
{
    if (material)
        eraseMaterial(material->getIdAsString());
}

void GenericTableElement::eraseMaterial(const std::wstring& id)
{
    m_materials.erase(id);
}

ClipTableElement::ClipTableElement()
    : GenericTableElement(L"clipTable")
{
}

EditlistTableElement::EditlistTableElement()
    : GenericTableElement(L"editlistTable")
{
}

ComponentTableElement::ComponentTableElement()
    : GenericTableElement(L"componentTable")
{
}

// --- root

IndexFileElement::IndexFileElement()
    : GenericXMLElement(L"indexFile", kIndexNamespace)
    , m_abbreviatedXmlns(L"if")
{
}

// Replaces all three tables with new ones, so materials reached only through the old tables are
// lost to this root.
void IndexFileElement::createChildElements()
{
    m_clipTable = std::make_shared<ClipTableElement>();
    m_editlistTable = std::make_shared<EditlistTableElement>();
    m_componentTable = std::make_shared<ComponentTableElement>();
    m_clipTable->createChildElements();
    m_editlistTable->createChildElements();
    m_componentTable->createChildElements();
}

// The namespace argument is ignored because the root uses its own, declares it through
// beginRootOutput and hands it down. With prefix "if" the tag is "if:indexFile" and the
// declaration is "xmlns:if"; the children receive the same prefix, so they belong to that
// namespace.
void IndexFileElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t*)
{
    beginRootOutput(handler, prefix);
    pushAttribute(L"kestoId", m_kestoId.getStringValue());
    startElement(true);
    const std::wstring& ns = getXmlns();
    if (m_clipTable)
        m_clipTable->serialize(handler, prefix, ns.c_str());
    if (m_editlistTable)
        m_editlistTable->serialize(handler, prefix, ns.c_str());
    if (m_componentTable)
        m_componentTable->serialize(handler, prefix, ns.c_str());
    endElement(true);
}

// A missing table does not break conformity, but one that is present must conform in full.
bool IndexFileElement::testConformity() const
{
    return !getXmlns().empty() && !m_kestoId.empty() && (!m_clipTable || m_clipTable->testConformity()) &&
           (!m_editlistTable || m_editlistTable->testConformity()) &&
           (!m_componentTable || m_componentTable->testConformity());
}

} // namespace NS_INDEX
} // namespace RVXML
} // namespace OSKOCORE
