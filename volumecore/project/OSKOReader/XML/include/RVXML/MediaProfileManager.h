// MediaProfileManager: the read-only view's model of MEDIAPRO.XML; the volume layer builds it from
// the index, the alias list, the disc meta and each material's non-real-time metadata.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <klvmxf/UMID.h>
#include <OSKOCOREAPI/OSKOTimeStamp.h>
#include <RVXML/GenericXMLManager.h>
#include <RVXML/MediaProfileElements.h>

namespace OSKOCORE {
namespace RVXML {

// Orders frame rates by their value (the sets handed to push_backEditlist).
inline bool operator<(const FpsType& a, const FpsType& b)
{
    return a.getData() < b.getData();
}

class MediaProfileManager : public GenericXMLManager<NS_MEDIAPRO::MediaProfileElement> {
public:
    MediaProfileManager();
    ~MediaProfileManager() override;

    // A failed parse keeps the previous root.
    void parse(std::istream& in) override;
    void serialize(std::ostream& out, const wchar_t* prefix) override;
    void createRoot() override;
    std::shared_ptr<NS_MEDIAPRO::MediaProfileElement> getRoot() override { return m_root; }
    // A new Properties with an empty System; without a root, a root of version "1.00" first.
    void createChildElements() override;
    virtual void createRoot(std::wstring version);
    // Without a root, a root of the version first; an existing root keeps its version.
    virtual void createChildElements(std::wstring version);
    virtual const std::wstring& getXmlns() const;
    virtual const std::wstring& getAbbreviatedXmlns() const;
    virtual void setCreatedAt(const std::wstring& text);
    virtual void setCreatedAt(const _OSKO_TIMESTAMP& timestamp);
    virtual std::wstring getCreatedAt() const;
    virtual _OSKO_TIMESTAMP getCreatedAtAsTimeStamp() const;
    virtual void setSystemId(const std::wstring& text);
    virtual void setSystemId(const std::vector<unsigned char>& bytes);
    virtual std::wstring getSystemId() const;
    virtual std::vector<unsigned char> getSystemIdAsVector() const;
    virtual void setSystemKind(const std::wstring& text);
    virtual std::wstring getSystemKind() const;
    virtual bool testAttached() const;
    virtual void clearAttached();
    // A missing Attached is created.
    virtual void setMediaId(const std::wstring& text);
    virtual void setMediaId(const std::vector<unsigned char>& bytes);
    virtual std::wstring getMediaId() const;
    virtual std::vector<unsigned char> getMediaIdAsVector() const;
    virtual std::wstring getMediaKind() const;
    virtual std::size_t getNumberOfMetadata() const;
    virtual void clearMetadata();
    // Embeds the element (the root of another document) under the prefix as one Metadata.
    virtual void push_backXMLMetadata(std::shared_ptr<GenericXMLElement> xml, const wchar_t* prefix);
    virtual std::size_t getNumberOfMaterial() const;
    // Removes the Contents element.
    virtual void clearMaterial();
    virtual void push_backClip(const std::wstring& name, const UMID& umid, const std::wstring& title,
                               const FpsType& fps, unsigned int dur, unsigned int ch,
                               const AspectRatioType& aspectRatio, const UMID& proxyUmid,
                               const VideoCodecType& videoType, const AudioCodecType& audioType,
                               unsigned int offset, bool hasKlv);
    // A Material with a Proxy, the clip's metadata file and, with hasKlv, its KLV file.
    virtual void push_backClip(const std::wstring& name, const UMID& umid, const std::wstring& title,
                               const FpsType& fps, unsigned int dur, unsigned int ch,
                               const AspectRatioType& aspectRatio, const UMID& proxyUmid,
                               const VideoCodecType& videoType, const std::vector<AudioCodecType>& audioTypes,
                               unsigned int offset, bool hasKlv);
    virtual void push_backEditlist(const std::wstring& fileName, const std::wstring& metadataFileName,
                                   const UMID& umid, const std::wstring& title, const std::set<FpsType>& fps,
                                   unsigned int dur, unsigned int ch,
                                   NS_ASPECTRATIO::AspectRatioTypeValue aspectRatio);
    // A Material with the edit list's metadata file.
    virtual void push_backEditlist(const std::wstring& fileName, const std::wstring& metadataFileName,
                                   const UMID& umid, const std::wstring& title, const std::vector<FpsType>& fps,
                                   unsigned int dur, unsigned int ch,
                                   NS_ASPECTRATIO::AspectRatioTypeValue aspectRatio);
    virtual void push_backComponent(const std::wstring& name, const std::vector<AudioCodecType>& audioTypes,
                                    const FpsType& fps, unsigned int dur, unsigned int ch, const UMID& umid);

    // Appends to Contents, creating it when the root has none.
    void push_backMaterial(std::shared_ptr<NS_MEDIAPRO::MaterialElement> material);
    // Clears the flag at a namespace outside the ones the compatibility mode serves; never throws.
    void nrtVersionCheckForOsko23mode(const std::wstring& xmlns);
    bool getOsko23modeCheckOK() const { return m_osko23modeCheckOK; }

private:
    NS_MEDIAPRO::MediaProfileElement& root() const;
    NS_MEDIAPRO::PropertiesElement& properties() const;
    NS_MEDIAPRO::SystemElement& system() const;
    NS_MEDIAPRO::AttachedElement& attached() const;
    // The Attached, created with its defaults when Properties has none.
    NS_MEDIAPRO::AttachedElement& attachedCreated();

    bool m_osko23modeCheckOK = true;
};

} // namespace RVXML
} // namespace OSKOCORE
