// Enumerated value types: their texts and derived facts.
#include <RVXML/EnumTypes.h>
#include <RVXML/MediaProfileEnumTypes.h>

#include <iterator>

#include "EnumTypeTexts.h"

namespace OSKOCORE {
namespace RVXML {

// Gives the enumerated types their texts and answers questions about their values from tables and
// number ranges. m_value is the 1-based position of a text in its table, and 0 means not set. The
// order of the texts therefore fixes the rates, bitrates, sizes and range tests further down, and
// a text may be moved or inserted only together with them. The generic conversions search and
// index these tables. For a value that is not set the yes-or-no tests answer false, while several
// getters throw.
RVXML_ENUM_TEXTS(NS_FPS::FpsTypeValue, "lib:fpsType", L"50i", L"59.94i", L"23.98p", L"59.94p", L"25p", L"29.97p",
                 L"50p", L"24p")
RVXML_ENUM_TEXTS(NS_ASPECTRATIO::AspectRatioTypeValue, "lib:aspectRatioType", L"4:3", L"16:9", L"mixed")
RVXML_ENUM_TEXTS(NS_AUDIOCODEC::AudioCodecTypeValue, "lib:audioCodecType", L"LPCM16", L"LPCM24", L"NonLPCM16",
                 L"NonLPCM24", L"A-Law")
RVXML_ENUM_TEXTS(NS_VIDEOCODEC::VideoCodecTypeValue, "lib:videoCodecType", L"DV25DATA_411", L"DV25DATA_420",
                 L"QDT30", L"QDT40", L"QDT50", L"MPEG2HD25CBR_1440_1080_MP@H-14", L"MPEG2HD12.5CBR_1440_540_MP@H-14",
                 L"MPEG2HD17.5_1440_1080_MP@HL", L"MPEG2HD25_1440_1080_MP@HL", L"MPEG2HD35_1440_1080_MP@HL",
                 L"MPEG2HD8.75_1440_540_MP@HL", L"MPEG2HD12.5_1440_540_MP@HL", L"MPEG2HD17.5_1440_540_MP@HL",
                 L"MPEG2HD35_1280_720_MP@HL", L"MPEG2HD35_1920_1080_MP@HL", L"MPEG2HD35_1920_1080_422P@HL",
                 L"MPEG2HD50_1920_1080_422P@HL", L"MPEG2HD25_1920_540_422P@HL", L"MPEG2HD50CBR_1920_1080_422P@HL",
                 L"MPEG2HD25CBR_1920_540_422P@HL", L"MPEG2HD50_1280_720_422P@HL", L"MPEG2HD50CBR_1280_720_422P@HL",
                 L"MPEG2HD25_1280_720_MP@HL", L"MPEG2HD25CBR_1280_720_MP@HL", L"AVC50CBG_1440_1080_H10IP@L4",
                 L"AVC100CBG_1920_1080_H422IP@L41", L"AVC100CBG_1920_1080_H422IP@L42",
                 L"AVC100CBG_1280_720_H422IP@L41", L"none", L"RV_Proxy_Video")
RVXML_ENUM_TEXTS(NS_TRACK::TrackTypeValue, "lib:trackType", L"CH1", L"CH2", L"CH3", L"CH4", L"CH5", L"CH6", L"CH7",
                 L"CH8")
RVXML_ENUM_TEXTS(NS_SUBSTREAMCODEC::SubStreamCodecTypeValue, "lib:subStreamCodecType", L"RV-SubStream")
RVXML_ENUM_TEXTS(NS_METAKIND::MetaKindTypeValue, "metaKindType", L"RV-Meta", L"RV-PP", L"RV-Klv")
RVXML_ENUM_TEXTS(NS_RTMETAKIND::RtMetaKindTypeValue, "lib:rtMetaKindType", L"basic", L"s436m_anc512",
                 L"s436m_anc1024", L"s436m_anc1536", L"s436m_anc2048", L"s436m_anc2560", L"s436m_anc3072",
                 L"s436m_anc3584", L"s436m_anc4096", L"s436m_anc4608", L"s436m_anc5120", L"s436m_anc5632",
                 L"cameraMeta", L"cameraMeta+s436m_anc2560", L"cameraMeta+s436m_anc5632")
RVXML_ENUM_TEXTS(NS_CLIPSTATUS::ClipStatusTypeValue, "TargetMaterial.status", L"OK", L"NG", L"KEEP", L"none")
RVXML_ENUM_TEXTS(NS_MEDIAPRO::NS_MEDIAKINDTYPE::MediaKindTypeValue, "mp:mediaKindType", L"Merid", L"Quintara",
                 L"Unknown")
RVXML_ENUM_TEXTS(NS_MEDIAPRO::NS_FILETYPE::FileTypeValue, "mp:fileType", L"MXF", L"XML", L"BiM", L"KLV", L"RV-EDL",
                 L"MP4", L"PPN")
RVXML_ENUM_TEXTS(NS_VIDEOPORT::VideoPortTypeValue, "lib:videoPortType", L"ANALOG-COMPONENT", L"ANALOG-COMPOSITE",
                 L"DIGITAL-COMPONENT", L"DIGITAL-COMPOSITE", L"DIRECT", L"TORVEX", L"MXF", L"SDTI", L"SDTI-CP",
                 L"OTHERS")
RVXML_ENUM_TEXTS(NS_AUDIOPORT::AudioPortTypeValue, "lib:audioPortType", L"AES-EBU", L"ANALOG", L"DIRECT",
                 L"TORVEX", L"MXF", L"SDI", L"SDTI", L"SDTI-CP", L"DIGITAL-VIZ", L"OTHERS")

template class GenericEnumDataType<NS_FPS::FpsTypeValue>;
// A table added above also needs its line in this group, because the bodies of the generic
// conversions are visible only to sources that include EnumTypeTexts.h.
template class GenericEnumDataType<NS_ASPECTRATIO::AspectRatioTypeValue>;
template class GenericEnumDataType<NS_AUDIOCODEC::AudioCodecTypeValue>;
template class GenericEnumDataType<NS_VIDEOCODEC::VideoCodecTypeValue>;
template class GenericEnumDataType<NS_TRACK::TrackTypeValue>;
template class GenericEnumDataType<NS_SUBSTREAMCODEC::SubStreamCodecTypeValue>;
template class GenericEnumDataType<NS_METAKIND::MetaKindTypeValue>;
template class GenericEnumDataType<NS_RTMETAKIND::RtMetaKindTypeValue>;
template class GenericEnumDataType<NS_CLIPSTATUS::ClipStatusTypeValue>;
template class GenericEnumDataType<NS_MEDIAPRO::NS_MEDIAKINDTYPE::MediaKindTypeValue>;
template class GenericEnumDataType<NS_MEDIAPRO::NS_FILETYPE::FileTypeValue>;
template class GenericEnumDataType<NS_VIDEOPORT::VideoPortTypeValue>;
template class GenericEnumDataType<NS_AUDIOPORT::AudioPortTypeValue>;

// --- FpsType

MXFRational FpsType::getFrameRate() const
{
    // Whole frames per second, in the order of the texts. The interlaced kinds are named by their
    // field rate, so 50i gives 25/1 and 59.94i gives 30000/1001.
    static const MXFRational rates[] = {{25, 1},       {30000, 1001}, {24000, 1001}, {60000, 1001},
                                        {25, 1},       {30000, 1001}, {50, 1},       {24, 1}};
    if (m_value == 0 || m_value > std::size(rates))
        throwEnumNotSet<NS_FPS::FpsTypeValue>();
    return rates[m_value - 1];
}

bool FpsType::isProgressive() const
{
    return m_value >= 3 && m_value <= 8;
}

bool FpsType::isInterlaced() const
{
    return m_value == 1 || m_value == 2;
}

bool FpsType::isDropFrameTimeCode() const
{
    // These are 59.94i, 59.94p and 29.97p; 23.98p also has the denominator 1001 but counts as
    // non-drop.
    return m_value == 2 || m_value == 4 || m_value == 6;
}

bool FpsType::isNonDropFrameTimeCode() const
{
    // The range test is needed because a value that is not set is not drop-frame either and would
    // otherwise answer true.
    return m_value >= 1 && m_value <= 8 && !isDropFrameTimeCode();
}

// --- AspectRatioType

MXFRational AspectRatioType::getMXFRationalValue() const
{
    switch (m_value) {
    case 1:
        return {4, 3};
    case 2:
        return {16, 9};
    case 3:
        // 0/0 stands for mixed, and setMXFRationalValue turns it back into mixed.
        return {0, 0};
    default:
        throwEnumNotSet<NS_ASPECTRATIO::AspectRatioTypeValue>();
    }
}

void AspectRatioType::setMXFRationalValue(const MXFRational& r)
{
    // Sixty-four bits leave room for the products below, which could overflow in a narrower type.
    const std::int64_t n = r.numerator;
    const std::int64_t d = r.denominator;
    // The zero test has to come first: for 0/0 both products of the 4:3 test are 0 and would
    // match. Cross-multiplying lets unreduced ratios pass, so 1920/1080 gives 17280 on both sides
    // of the 16:9 test. An unsupported ratio throws and keeps the earlier value.
    if (d == 0)
        m_value = NS_ASPECTRATIO::ASPECTRATIO_MIXED;
    else if (n * 3 == d * 4)
        m_value = NS_ASPECTRATIO::ASPECTRATIO_4_3;
    else if (n * 9 == d * 16)
        m_value = NS_ASPECTRATIO::ASPECTRATIO_16_9;
    else
        RVXML_THROW("lib:aspectRatioType unsupported value: " + std::to_string(n) + " / " + std::to_string(d));
}

// --- AudioCodecType

bool AudioCodecType::isLPCM() const
{
    return m_value == 1 || m_value == 2;
}

bool AudioCodecType::isNonLPCM() const
{
    return m_value == 3 || m_value == 4;
}

bool AudioCodecType::isALaw() const
{
    return m_value == 5;
}

bool AudioCodecType::is16BitsPerSample() const
{
    return m_value == 1 || m_value == 3;
}

bool AudioCodecType::is24BitsPerSample() const
{
    return m_value == 2 || m_value == 4;
}

unsigned AudioCodecType::getBitsPerSample() const
{
    if (is16BitsPerSample())
        return 16;
    if (is24BitsPerSample())
        return 24;
    // A codec that is not set gives 0 here instead of an exception.
    return isALaw() ? 8 : 0;
}

// --- VideoCodecType

namespace {

struct VideoCodecFacts {
    std::uint32_t bitrate;   // 0: not set
    std::uint8_t profile;    // 0: not set, 1: non-MPEG-2
};

// Row 0 belongs to value 1, the first codec text, so a new text needs a row at the same position.
// The profile column holds a marker, 0 or 1, where there is no MPEG-2 code to return.
constexpr VideoCodecFacts kVideoCodecFacts[] = {
    {25000000, 1},  {25000000, 1},  {30000000, 0x85}, {40000000, 0x85}, {50000000, 0x85}, {25000000, 0x46},
    {12500000, 0x46}, {17500000, 0x44}, {25000000, 0x44}, {35000000, 0x44}, {8750000, 0x44}, {12500000, 0x44},
    {17500000, 0x44}, {35000000, 0x44}, {35000000, 0x44}, {35000000, 0x82}, {50000000, 0x82}, {25000000, 0x82},
    {50000000, 0x82}, {25000000, 0x82}, {50000000, 0x82}, {50000000, 0x82}, {25000000, 0x44}, {25000000, 0x44},
    {50000000, 0},  {100000000, 0}, {100000000, 0}, {100000000, 0}, {0, 0},          {1500000, 1},
};

bool within(std::uint32_t value, std::uint32_t low, std::uint32_t high)
{
    return value >= low && value <= high;
}

} // namespace

void VideoCodecType::setStringValue(const std::wstring& text)
{
    // A second spelling of the "@H-14" text is read as the same codec. getCString returns the
    // spelling of the table, so this one is not written back.
    if (text == L"MPEG2HD25CBR_1440_1080_MP@H14L") {
        m_value = NS_VIDEOCODEC::VIDEOCODEC_MPEG2HD25CBR_1440_1080;
        return;
    }
    GenericEnumDataType::setStringValue(text);
}

bool VideoCodecType::isZorvIntra() const
{
    // Values 25 to 28 are the four AVC texts. isHD does not include them: its range, 6 to 24,
    // holds the MPEG2HD texts.
    return within(m_value, 25, 28);
}

bool VideoCodecType::isD10() const
{
    // QDT30, QDT40 and QDT50.
    return within(m_value, 3, 5);
}

bool VideoCodecType::isDV() const
{
    return within(m_value, 1, 2);
}

bool VideoCodecType::isSD() const
{
    return isD10() || isDV();
}

bool VideoCodecType::isHD() const
{
    return within(m_value, 6, 24);
}

bool VideoCodecType::isHD422() const
{
    // The 422P texts run without a gap from 16 to 22, so one range covers them, the 540-line and
    // 720-line kinds included.
    return within(m_value, 16, 22);
}

bool VideoCodecType::isHD420_720P() const
{
    // The 1280 by 720 texts with MP@HL are not all neighbours in the table, so they are tested one
    // by one.
    return m_value == 14 || m_value == 23 || m_value == 24;
}

bool VideoCodecType::isProxy() const
{
    return m_value == 30;
}

std::uint32_t VideoCodecType::getBitrate() const
{
    // The range tests guard the index, since m_value - 1 would wrap for 0. Value 29, "none", has a
    // row with bitrate 0 and throws the same error as a value that is not set.
    if (m_value == 0 || m_value > std::size(kVideoCodecFacts) || kVideoCodecFacts[m_value - 1].bitrate == 0)
        throwEnumNotSet<NS_VIDEOCODEC::VideoCodecTypeValue>();
    return kVideoCodecFacts[m_value - 1].bitrate;
}

std::uint8_t VideoCodecType::getProfileAndLevel() const
{
    // Profile 0 marks the AVC rows and "none", which throw as not set.
    if (m_value == 0 || m_value > std::size(kVideoCodecFacts) || kVideoCodecFacts[m_value - 1].profile == 0)
        throwEnumNotSet<NS_VIDEOCODEC::VideoCodecTypeValue>();
    // Marker 1 belongs to the two DV kinds and the proxy; they get an error that names the codec,
    // so the marker is never returned as a profile.
    if (kVideoCodecFacts[m_value - 1].profile == 1) {
        const char* name = m_value == 1 ? "DV25DATA_411" : m_value == 2 ? "DV25DATA_420" : "RV_PROXY_VIDEO";
        RVXML_THROW(std::string("lib:videoCodecType non-MPEG2 video codec (") + name + ")");
    }
    return kVideoCodecFacts[m_value - 1].profile;
}

bool VideoCodecType::isHalfVerticalResolution() const
{
    // These are the six texts with 540 lines, for example 18, MPEG2HD25_1920_540_422P@HL.
    return m_value == 7 || m_value == 11 || m_value == 12 || m_value == 13 || m_value == 18 || m_value == 20;
}

// --- TrackType

void TrackType::setIntegerValue(unsigned int n)
{
    // CH1 stands first in the table, so the track number is the stored value itself: 3 means CH3.
    // A number outside 1 to 8 throws before anything is stored.
    if (n < 1 || n > 8)
        RVXML_THROW("lib:trackType invalid parameter: " + std::to_string(n));
    m_value = n;
}

unsigned int TrackType::getIntegerValue() const
{
    if (m_value < 1 || m_value > 8)
        throwEnumNotSet<NS_TRACK::TrackTypeValue>();
    return m_value;
}

// --- RtMetaKindType

namespace {

// Sizes in table order: value 14, "cameraMeta+s436m_anc2560", gives 2560, while "basic" and plain
// "cameraMeta" give 0.
constexpr std::uint32_t kS436MDataSizes[] = {0,    512,  1024, 1536, 2048, 2560, 3072, 3584,
                                             4096, 4608, 5120, 5632, 0,    2560, 5632};

} // namespace

void RtMetaKindType::setStringValue(const std::wstring& text)
{
    using Texts = EnumTexts<NS_RTMETAKIND::RtMetaKindTypeValue>;
    // A text the table does not hold ends up as basic, where the generic setter would throw; a
    // match in the loop replaces this default.
    m_value = NS_RTMETAKIND::RTMETAKIND_BASIC;
    for (std::size_t i = 0; i < Texts::count; ++i)
        if (text == Texts::texts[i])
            m_value = static_cast<std::uint32_t>(i + 1);
}

const wchar_t* RtMetaKindType::getCString() const
{
    using Texts = EnumTexts<NS_RTMETAKIND::RtMetaKindTypeValue>;
    // A value that is not set or out of range reads as "basic", so this getter does not throw.
    return within(m_value, 2, 15) ? Texts::texts[m_value - 1] : Texts::texts[0];
}

std::uint64_t RtMetaKindType::getS436MDataSize() const
{
    // The range also keeps the index inside the 15 sizes.
    return within(m_value, 2, 15) ? kS436MDataSizes[m_value - 1] : 0;
}

// --- ClipStatusType

bool ClipStatusType::isOK() const
{
    return m_value == 1;
}

bool ClipStatusType::isNG() const
{
    return m_value == 2;
}

bool ClipStatusType::isKEEP() const
{
    return m_value == 3;
}

bool ClipStatusType::isnone() const
{
    // "none" is a status of its own, value 4; when nothing is set, all four status tests answer
    // false.
    return m_value == 4;
}

} // namespace RVXML
} // namespace OSKOCORE
