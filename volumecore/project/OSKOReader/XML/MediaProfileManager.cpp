// MediaProfileManager: typed access to the media profile and its building operations.
#include <RVXML/MediaProfileManager.h>

#include <OSKOCOREAPI/PATH.h>
#include <RVXML/MediaProfileParser.h>

namespace OSKOCORE {
namespace RVXML {

using namespace NS_MEDIAPRO;

namespace {

// Gives callers one object through which to read, build and write a media profile. Parsing or
// creating a root comes first; the accessors then walk from the root to the wanted element and
// throw an internal error when a link is missing. The building operations assemble a complete
// material with its sub-elements and hand it to push_backMaterial as the last step, which creates
// the contents on demand. Most of the work that converts values or touches streams runs inside
// modelGuard.
#define MEDIAPRO_INTERNAL(message) throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string(message))

// Sets what the building operations give every material, in this order.
void setMaterialAttributes(MaterialElement& material, const std::wstring& uri, const std::wstring& title,
                           const UMID& umid, NS_FILETYPE::FileTypeValue type, const std::vector<FpsType>& fps,
                           unsigned int dur, unsigned int ch, const VideoCodecType& videoType,
                           const std::vector<AudioCodecType>& audioTypes,
                           NS_ASPECTRATIO::AspectRatioTypeValue aspectRatio, unsigned int offset)
{
    // uri, type, fps, dur and ch are what a Material needs to conform, so they are set without a
    // test; the caller must supply at least one fps value.
    material.setUri(uri);
    material.setType(type);
    material.push_backFpsValues(fps);
    material.setDur(IntegerType<unsigned int>(dur));
    material.setCh(IntegerType<unsigned int>(ch));
    // Optional values are passed on only when they carry something, so the element keeps them
    // unset and its serialize can leave them out.
    if (!title.empty())
        material.setTitle(title);
    if (!videoType.empty())
        material.setVideoType(videoType);
    if (!audioTypes.empty())
        material.push_backAudioType(audioTypes);
    if (aspectRatio != NS_ASPECTRATIO::ASPECTRATIO_NONE)
        material.setAspectRatio(aspectRatio);
    // Zero counts as no offset and leaves the attribute unset; push_backClip sets it again itself.
    if (offset != 0)
        material.setOffset(offset);
    material.setUmid(umid);
}

// Fills in uri and type, the two values that RelevantInfo needs to conform.
std::shared_ptr<RelevantInfoElement> relevantInfo(const std::wstring& uri, NS_FILETYPE::FileTypeValue type)
{
    auto info = std::make_shared<RelevantInfoElement>();
    info->createChildElements();
    info->setUri(uri);
    info->setType(type);
    return info;
}

} // namespace

MediaProfileManager::MediaProfileManager() = default;

MediaProfileManager::~MediaProfileManager() = default;

MediaProfileElement& MediaProfileManager::root() const
{
    // The other accessors come through here, so using them before parse or createRoot gives this
    // error and not a null dereference.
    if (!m_root)
        MEDIAPRO_INTERNAL("no root element");
    return *m_root;
}

PropertiesElement& MediaProfileManager::properties() const
{
    // A bare createRoot does not make Properties; until createChildElements has run or a parsed
    // document supplies them, this throws.
    auto element = root().getProperties();
    if (!element)
        MEDIAPRO_INTERNAL("no properties element");
    return *element;
}

SystemElement& MediaProfileManager::system() const
{
    auto element = properties().getSystem();
    if (!element)
        MEDIAPRO_INTERNAL("no system element");
    return *element;
}

AttachedElement& MediaProfileManager::attached() const
{
    // For reading: a missing Attached is an error and is not created. The media id setters use
    // attachedCreated instead.
    auto element = properties().getAttached();
    if (!element)
        MEDIAPRO_INTERNAL("no attached element");
    return *element;
}

AttachedElement& MediaProfileManager::attachedCreated()
{
    PropertiesElement& p = properties();
    // Creates Attached on first use, so setting a media id is enough to make the element appear.
    // The returned reference stays valid because the properties share ownership of the element.
    if (!p.getAttached()) {
        auto created = std::make_shared<AttachedElement>();
        created->createChildElements();
        p.setAttached(created);
    }
    return *p.getAttached();
}

void MediaProfileManager::parse(std::istream& in)
{
    // The parser finishes before setRoot is called, so a document that fails to parse does not
    // replace the current root.
    modelGuard([&] { setRoot(MediaProfileParser::exec(in)); });
}

void MediaProfileManager::serialize(std::ostream& out, const wchar_t* prefix)
{
    modelGuard([&] { writeXMLDocument(root(), out, prefix); });
}

void MediaProfileManager::createRoot()
{
    // Discards any earlier tree. The new root has no Properties yet, so createChildElements must
    // follow before system or attached values can be set.
    m_root = std::make_shared<MediaProfileElement>();
}

void MediaProfileManager::createRoot(std::wstring version)
{
    m_root = std::make_shared<MediaProfileElement>(version);
}

void MediaProfileManager::createChildElements()
{
    // An existing root is kept, but its Properties are replaced by fresh ones, which drops the
    // System, Attached and Metadata set before. Materials stay.
    if (!m_root)
        createRoot();
    m_root->createChildElements();
}

void MediaProfileManager::createChildElements(std::wstring version)
{
    // The version takes effect only if a root has to be made; a root that already exists keeps its
    // own.
    if (!m_root)
        createRoot(version);
    m_root->createChildElements();
}

const std::wstring& MediaProfileManager::getXmlns() const
{
    return root().getXmlns();
}

const std::wstring& MediaProfileManager::getAbbreviatedXmlns() const
{
    return root().getAbbreviatedXmlns();
}

void MediaProfileManager::setCreatedAt(const std::wstring& text)
{
    modelGuard([&] { root().setCreatedAt(text); });
}

void MediaProfileManager::setCreatedAt(const _OSKO_TIMESTAMP& timestamp)
{
    modelGuard([&] { root().setCreatedAt(timestamp); });
}

std::wstring MediaProfileManager::getCreatedAt() const
{
    return modelGuard([&] { return root().getCreatedAtAsString(); });
}

_OSKO_TIMESTAMP MediaProfileManager::getCreatedAtAsTimeStamp() const
{
    return modelGuard([&] { return root().getCreatedAtAsTimeStamp(); });
}

void MediaProfileManager::setSystemId(const std::wstring& text)
{
    // System is not created on demand like Attached; createChildElements or a parsed document must
    // have supplied it.
    modelGuard([&] { system().setSystemId(text); });
}

void MediaProfileManager::setSystemId(const std::vector<unsigned char>& bytes)
{
    modelGuard([&] { system().setSystemId(bytes); });
}

std::wstring MediaProfileManager::getSystemId() const
{
    return modelGuard([&] { return system().getSystemIdAsString(); });
}

std::vector<unsigned char> MediaProfileManager::getSystemIdAsVector() const
{
    return modelGuard([&] { return system().getSystemIdAsVector(); });
}

void MediaProfileManager::setSystemKind(const std::wstring& text)
{
    modelGuard([&] { system().setSystemKind(text); });
}

std::wstring MediaProfileManager::getSystemKind() const
{
    return modelGuard([&] { return system().getSystemKindAsString(); });
}

bool MediaProfileManager::testAttached() const
{
    // Answers false only for a missing Attached; without a root or Properties it throws.
    return properties().getAttached() != nullptr;
}

void MediaProfileManager::clearAttached()
{
    properties().clearAttached();
}

void MediaProfileManager::setMediaId(const std::wstring& text)
{
    // The first call also creates the element, whose media kind then has the constructor's preset.
    modelGuard([&] { attachedCreated().setMediaId(text); });
}

void MediaProfileManager::setMediaId(const std::vector<unsigned char>& bytes)
{
    modelGuard([&] { attachedCreated().setMediaId(bytes); });
}

std::wstring MediaProfileManager::getMediaId() const
{
    // Throws if no Attached exists, so testAttached should be asked first when it may be missing.
    return modelGuard([&] { return attached().getMediaIdAsString(); });
}

std::vector<unsigned char> MediaProfileManager::getMediaIdAsVector() const
{
    return modelGuard([&] { return attached().getMediaIdAsVector(); });
}

std::wstring MediaProfileManager::getMediaKind() const
{
    return modelGuard([&] { return attached().getMediaKindAsString(); });
}

std::size_t MediaProfileManager::getNumberOfMetadata() const
{
    auto p = root().getProperties();
    // Missing Properties count as no metadata, while a missing root still throws.
    // getNumberOfMaterial is stricter and throws for both.
    return p ? p->getNumberOfMetadata() : 0;
}

void MediaProfileManager::clearMetadata()
{
    auto p = root().getProperties();
    if (p)
        p->clearMetadata();
}

void MediaProfileManager::push_backXMLMetadata(std::shared_ptr<GenericXMLElement> xml, const wchar_t* prefix)
{
    MediaProfileElement& r = root();
    // A null element is refused here, because MetadataElement would accept it and then silently
    // write nothing.
    if (!xml)
        MEDIAPRO_INTERNAL("no element to embed");
    auto metadata = std::make_shared<MetadataElement>();
    metadata->createChildElements();
    metadata->setType(L"text/xml; charset=utf-8");
    // Ownership is moved into the metadata element, so xml is null from here on. An empty or null
    // prefix means that the document's prefix is used.
    metadata->setXML(std::move(xml), prefix);
    auto p = r.getProperties();
    if (!p)
        MEDIAPRO_INTERNAL("no properties element");
    p->push_backMetadata(metadata);
}

std::size_t MediaProfileManager::getNumberOfMaterial() const
{
    // Called only for its check: a profile without Properties is an error even though the count
    // does not use them.
    properties();
    auto contents = root().getContents();
    return contents ? contents->getNumberOfMaterial() : 0;
}

void MediaProfileManager::clearMaterial()
{
    // Removes the Contents element itself, not just its materials, so that no empty Contents
    // remains to fail the conformity test; the next push_backMaterial makes a new one.
    root().clearContents();
}

void MediaProfileManager::push_backMaterial(std::shared_ptr<MaterialElement> material)
{
    MediaProfileElement& r = root();
    // The result is dropped on purpose; the call makes sure that Properties exist before the
    // profile is changed.
    properties();
    // Contents is created with the first material, so a profile without materials has none.
    if (!r.getContents()) {
        auto contents = std::make_shared<ContentsElement>();
        contents->createChildElements();
        r.setContents(contents);
    }
    r.getContents()->push_backMaterial(std::move(material));
}

void MediaProfileManager::push_backClip(const std::wstring& name, const UMID& umid, const std::wstring& title,
                                        const FpsType& fps, unsigned int dur, unsigned int ch,
                                        const AspectRatioType& aspectRatio, const UMID& proxyUmid,
                                        const VideoCodecType& videoType, const AudioCodecType& audioType,
                                        unsigned int offset, bool hasKlv)
{
    // A single audio type is passed on as a list of one, which leaves the work to the overload
    // below.
    push_backClip(name, umid, title, fps, dur, ch, aspectRatio, proxyUmid, videoType,
                  std::vector<AudioCodecType>{audioType}, offset, hasKlv);
}

void MediaProfileManager::push_backClip(const std::wstring& name, const UMID& umid, const std::wstring& title,
                                        const FpsType& fps, unsigned int dur, unsigned int ch,
                                        const AspectRatioType& aspectRatio, const UMID& proxyUmid,
                                        const VideoCodecType& videoType,
                                        const std::vector<AudioCodecType>& audioTypes, unsigned int offset,
                                        bool hasKlv)
{
    // The material is put together completely before it joins the profile, so an exception while
    // building leaves the contents as they were.
    modelGuard([&] {
        auto proxy = std::make_shared<ProxyElement>();
        proxy->createChildElements();
        // The slash is passed as separator because the result is used as a uri in the document,
        // not as a platform file path. The same holds for the other paths built here.
        proxy->setUri(PATH::VLASubStreamPath(name, L'/'));
        // File type, video codec and audio codec of the proxy are fixed; only its path and UMID
        // depend on the clip. The codec arguments describe the main material.
        proxy->setType(NS_FILETYPE::FILETYPE_MXF);
        proxy->setVideoType(NS_VIDEOCODEC::VIDEOCODEC_PROXY);
        proxy->push_backAudioType(NS_AUDIOCODEC::AUDIOCODEC_ALAW);
        proxy->setUmid(proxyUmid);
        auto metadata = relevantInfo(PATH::VLAClipNRTMetaPath(name, L'/'), NS_FILETYPE::FILETYPE_XML);
        auto material = std::make_shared<MaterialElement>();
        material->createChildElements();
        setMaterialAttributes(*material, PATH::VLAClipPath(name, L'/'), title, umid, NS_FILETYPE::FILETYPE_MXF,
                              {fps}, dur, ch, videoType, audioTypes, aspectRatio.getData(), offset);
        // The helper above skips an offset of 0, so this call makes sure that a clip has its
        // offset set even then.
        material->setOffset(offset);
        material->push_backProxy(proxy);
        material->push_backRelevantInfo(metadata);
        // The XML metadata is listed first, and the KLV entry follows only for clips that have
        // one.
        if (hasKlv)
            material->push_backRelevantInfo(relevantInfo(PATH::VLAClipKlvMetaPath(name, L'/'), NS_FILETYPE::FILETYPE_KLV));
        push_backMaterial(material);
    });
}

void MediaProfileManager::push_backEditlist(const std::wstring& fileName, const std::wstring& metadataFileName,
                                            const UMID& umid, const std::wstring& title, const std::set<FpsType>& fps,
                                            unsigned int dur, unsigned int ch,
                                            NS_ASPECTRATIO::AspectRatioTypeValue aspectRatio)
{
    // Coming from a set, the fps values arrive sorted and without duplicates; the vector overload
    // keeps the caller's order and repeats.
    push_backEditlist(fileName, metadataFileName, umid, title, std::vector<FpsType>(fps.begin(), fps.end()), dur, ch,
                      aspectRatio);
}

void MediaProfileManager::push_backEditlist(const std::wstring& fileName, const std::wstring& metadataFileName,
                                            const UMID& umid, const std::wstring& title,
                                            const std::vector<FpsType>& fps, unsigned int dur, unsigned int ch,
                                            NS_ASPECTRATIO::AspectRatioTypeValue aspectRatio)
{
    modelGuard([&] {
        auto metadata = relevantInfo(PATH::VLAEditlistRelatives(metadataFileName, L'/'), NS_FILETYPE::FILETYPE_XML);
        auto material = std::make_shared<MaterialElement>();
        material->createChildElements();
        // The empty codec values and the offset of 0 make the helper leave videoType, audioType
        // and offset unset. An edit list refers to its metadata file but has no proxy.
        setMaterialAttributes(*material, PATH::VLAEditlistRelatives(fileName, L'/'), title, umid,
                              NS_FILETYPE::FILETYPE_RV_EDL, fps, dur, ch, VideoCodecType(), {}, aspectRatio, 0);
        material->push_backRelevantInfo(metadata);
        push_backMaterial(material);
    });
}

void MediaProfileManager::push_backComponent(const std::wstring& name, const std::vector<AudioCodecType>& audioTypes,
                                             const FpsType& fps, unsigned int dur, unsigned int ch, const UMID& umid)
{
    modelGuard([&] {
        auto material = std::make_shared<MaterialElement>();
        material->createChildElements();
        // The material carries no title, video type, aspect ratio or offset, and gets neither a
        // proxy nor a relevant info. Despite the method's name a Material is added to the
        // contents, not a Component element.
        setMaterialAttributes(*material, PATH::VLAComponentPath(name, L'/'), std::wstring(), umid,
                              NS_FILETYPE::FILETYPE_MXF, {fps}, dur, ch, VideoCodecType(), audioTypes,
                              NS_ASPECTRATIO::ASPECTRATIO_NONE, 0);
        push_backMaterial(material);
    });
}

void MediaProfileManager::nrtVersionCheckForOsko23mode(const std::wstring& xmlns)
{
    // One failure is final here: this method clears the flag but does not set it again, so an
    // accepted namespace seen later cannot undo an earlier mismatch.
    if (!m_osko23modeCheckOK)
        return;
    static const wchar_t* const accepted[] = {
        L"urn:schemas-merid:nonRealTimeMeta", L"urn:schemas-merid:nonRealTimeMeta:ver.1.10",
        L"urn:schemas-merid:nonRealTimeMeta:ver.1.20", L"urn:schemas-merid:nonRealTimeMeta:ver.1.30"};
    // The whole text must match. A namespace ending in "ver.1.20" leaves the flag set, while one
    // ending in "ver.1.40" runs through the list and clears it.
    for (const wchar_t* text : accepted)
        if (xmlns == text)
            return;
    m_osko23modeCheckOK = false;
}

} // namespace RVXML
} // namespace OSKOCORE
