// A media profile filled the way the volume layer fills it: version, creation time, system, medium,
// the disc meta embedded under "dm", then a clip with a KLV file, an edit list and a component.
#pragma once

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <klvmxf/UMID.h>
#include <RVXML/DiscMetaManager.h>
#include <RVXML/MediaProfileManager.h>

namespace rvxml_mediapro_fixture {

// A basic UMID of material type 0x0D whose instance and material number count up from seed.
inline UMID fixtureUmid(unsigned char seed)
{
    UMID umid;
    umid.bytes = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x13, 0x13};
    for (unsigned i = 13; i < 32; ++i)
        umid.bytes.push_back(static_cast<unsigned char>(seed + i));
    return umid;
}

// Its 64-digit text.
inline std::string fixtureUmidText(unsigned char seed)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : fixtureUmid(seed).bytes) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

inline std::shared_ptr<OSKOCORE::RVXML::NS_DISCMETA::DiscMetaElement> fixtureDiscMeta()
{
    OSKOCORE::RVXML::DiscMetaManager discMeta;
    discMeta.createChildElements();
    discMeta.setKestoIdRef(std::wstring(L"0123456789ABCDEF0123456789ABCDEF"));
    discMeta.setInitializedDate(L"2024-01-02T03:04:05+09:00");
    discMeta.setUserDiscId(L"Label");
    discMeta.setDescription(L"A & B");
    return discMeta.getRoot();
}

inline void fillMediaProfile(OSKOCORE::RVXML::MediaProfileManager& m, const wchar_t* version = L"2.00")
{
    using namespace OSKOCORE::RVXML;
    m.createChildElements(version);
    m.setCreatedAt(L"2024-01-02T03:04:05+09:00");
    m.setSystemId(std::vector<unsigned char>{0x00, 0x11, 0x22, 0xFF, 0xFE, 0x33, 0x44, 0x55});
    m.setSystemKind(L"RV-100 ver.1.00");
    m.setMediaId(std::vector<unsigned char>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67,
                                            0x89, 0xAB, 0xCD, 0xEF});
    auto discMeta = fixtureDiscMeta();
    m.push_backXMLMetadata(discMeta, discMeta->getAbbreviatedXmlns().c_str());
    m.push_backClip(L"C0001", fixtureUmid(0x10), L"First clip", FpsType(NS_FPS::FPS_5994I), 300, 4,
                    AspectRatioType(NS_ASPECTRATIO::ASPECTRATIO_16_9), fixtureUmid(0x40),
                    VideoCodecType(NS_VIDEOCODEC::VIDEOCODEC_MPEG2HD50_1920_1080_422),
                    std::vector<AudioCodecType>{AudioCodecType(NS_AUDIOCODEC::AUDIOCODEC_LPCM24)}, 0, true);
    m.push_backEditlist(L"E0001E01.SMI", L"E0001M01.XML", fixtureUmid(0x20), L"",
                        std::vector<FpsType>{FpsType(NS_FPS::FPS_5994I)}, 300, 4, NS_ASPECTRATIO::ASPECTRATIO_16_9);
    m.push_backComponent(L"P0001", std::vector<AudioCodecType>{AudioCodecType(NS_AUDIOCODEC::AUDIOCODEC_LPCM24)},
                         FpsType(NS_FPS::FPS_5994I), 300, 1, fixtureUmid(0x30));
}

inline std::string serialized(OSKOCORE::RVXML::MediaProfileManager& m)
{
    std::ostringstream out;
    m.serialize(out, nullptr);
    return out.str();
}

} // namespace rvxml_mediapro_fixture
