// Texts of the writer's enumerations in the XML management files, and readString.
#include <NRTFileIO/EnumText.h>

#include <cwchar>

namespace {

// Index = value; null where the value has no text.
const wchar_t* const kFpsText[] = {nullptr, L"50i", L"59.94i", L"23.98p", L"50p", L"59.94p", L"25p", L"29.97p", L"24p"};
// Has the same index as kFpsText but gives the whole frame rate, with 50p and 59.94p halved: value
// 4 gives "25" and value 5 gives "30", as for 50i and 59.94i. 23.98p is rounded to "24".
const wchar_t* const kFpsRateText[] = {nullptr, L"25", L"30", L"24", L"25", L"30", L"25", L"30", L"24"};
// Both tables must grow together, because one FpsType value indexes either of them.
static_assert(sizeof kFpsText / sizeof kFpsText[0] == 9 && sizeof kFpsRateText / sizeof kFpsRateText[0] == 9,
              "one text per frame rate 1 to 8");

// The position of a text is its codec value, so entries must not be moved or removed; a value
// without a text needs a null to keep the later ones in place. "none" is an ordinary text at 29,
// while 0 has no text and is refused.
const wchar_t* const kVideoCodecText[] = {
    nullptr,
    L"DV25DATA_411",
    L"DV25DATA_420",
    L"QDT30",
    L"QDT40",
    L"QDT50",
    L"MPEG2HD25CBR_1440_1080_MP@H-14",
    L"MPEG2HD12.5CBR_1440_540_MP@H-14",
    L"MPEG2HD17.5_1440_1080_MP@HL",
    L"MPEG2HD25_1440_1080_MP@HL",
    L"MPEG2HD35_1440_1080_MP@HL",
    L"MPEG2HD8.75_1440_540_MP@HL",
    L"MPEG2HD12.5_1440_540_MP@HL",
    L"MPEG2HD17.5_1440_540_MP@HL",
    L"MPEG2HD35_1920_1080_422P@HL",
    L"MPEG2HD50_1920_1080_422P@HL",
    L"MPEG2HD25_1920_540_422P@HL",
    L"MPEG2HD50CBR_1920_1080_422P@HL",
    L"MPEG2HD25CBR_1920_540_422P@HL",
    L"MPEG2HD50_1280_720_422P@HL",
    L"MPEG2HD50CBR_1280_720_422P@HL",
    L"MPEG2HD35_1280_720_MP@HL",
    L"MPEG2HD35_1920_1080_MP@HL",
    nullptr, // 23 has no XML form
    L"MPEG2HD25CBR_1280_720_MP@HL",
    L"AVC50CBG_1440_1080_H10IP@L4",
    L"AVC100CBG_1920_1080_H422IP@L41",
    L"AVC100CBG_1920_1080_H422IP@L42",
    L"AVC100CBG_1280_720_H422IP@L41",
    L"none",
};
static_assert(sizeof kVideoCodecText / sizeof kVideoCodecText[0] == 30, "one entry per video codec 0 to 29");

const wchar_t* const kAudioCodecText[] = {nullptr, L"LPCM16", L"LPCM24", L"NonLPCM16", L"NonLPCM24"};
const wchar_t* const kAudioPortText[] = {nullptr, L"ANALOG", L"AES-EBU", L"SDI", L"SDTI-CP",
                                         L"TORVEX", L"SDTI",   L"MXF",     L"OTHERS"};
const wchar_t* const kMetaText[] = {nullptr, L"RV-Meta", L"RV-PP", L"RV-Klv"};
// Runs parallel to kMetaText: value 1 is "RV-Meta" there and gives the file ending "M01.XML" here.
const wchar_t* const kMetaFileText[] = {nullptr, L"M01.XML", L"I01.PPN", L"M02.KLV"};
// Values 0 and 1 share the text "basic", so writing 0 and reading it back gives 1.
const wchar_t* const kRTMetaText[] = {
    L"basic",          L"basic",          L"s436m_anc512",  L"s436m_anc1024",
    L"s436m_anc1536",  L"s436m_anc2048",  L"s436m_anc2560", L"s436m_anc3072",
    L"s436m_anc3584",  L"s436m_anc4096",  L"s436m_anc4608", L"s436m_anc5120",
    L"s436m_anc5632",  L"cameraMeta",     L"cameraMeta+s436m_anc2560",
    L"cameraMeta+s436m_anc5632",
};
static_assert(sizeof kRTMetaText / sizeof kRTMetaText[0] == 16, "one text per real-time metadata kind 0 to 15");

// Thrown as a plain int when a value or text has no match. Callers that tolerate this catch int,
// so changing the type would let the exception pass them.
constexpr int kNoText = 1;

template <std::size_t N>
const wchar_t* toText(const wchar_t* const (&table)[N], std::int32_t value)
{
    // The sign is tested before the cast, since a negative value would become a huge index. Null
    // entries, such as video codec 23, are refused like values beyond the table.
    if (value < 0 || static_cast<std::size_t>(value) >= N || !table[value])
        throw kNoText;
    return table[value];
}

// The value whose text equals `text` exactly; first is the lowest value searched.
template <std::size_t N>
std::int32_t fromText(const wchar_t* const (&table)[N], const wchar_t* text, std::size_t first = 1)
{
    if (text) {
        for (std::size_t i = first; i < N; ++i) {
            // Null entries are skipped first because wcscmp must not be given a null pointer.
            if (table[i] && std::wcscmp(table[i], text) == 0)
                return static_cast<std::int32_t>(i);
        }
    }
    throw kNoText;
}

} // namespace

const wchar_t* FpsToXML(const FpsType& fps)
{
    return toText(kFpsText, fps);
}

FpsType FpsFromXML(const wchar_t* text)
{
    return fromText(kFpsText, text);
}

const wchar_t* FpsToStrFps(const FpsType& fps)
{
    return toText(kFpsRateText, fps);
}

// True for the two rates whose text in kFpsRateText is half their own rate.
bool isHalfStepFps(const FpsType& fps)
{
    return fps == FpsType::FPS_50P || fps == FpsType::FPS_5994P;
}

const wchar_t* VideoCodecToXML(const VideoCodecType& codec)
{
    return toText(kVideoCodecText, codec);
}

VideoCodecType VideoCodecFromXML(const wchar_t* text)
{
    return fromText(kVideoCodecText, text);
}

const wchar_t* AudioCodecToXML(const AudioCodecType& codec)
{
    return toText(kAudioCodecText, codec);
}

AudioCodecType AudioCodecFromXML(const wchar_t* text)
{
    return fromText(kAudioCodecText, text);
}

// Mode 1 selects the LPCM codecs and any other mode the NonLPCM ones. A depth other than 16 or 24
// gives NONE instead of an exception, so the caller has to test for it; AudioCodecToXML would
// throw for a value without a text.
AudioCodecType AudioCodecFromParam(_OSKO_AudioMode mode, unsigned int quantizationBits)
{
    if (quantizationBits == 24)
        return mode == 1 ? AudioCodecType::LPCM24 : AudioCodecType::NonLPCM24;
    if (quantizationBits == 16)
        return mode == 1 ? AudioCodecType::LPCM16 : AudioCodecType::NonLPCM16;
    return AudioCodecType::NONE;
}

const wchar_t* AudioPortToXML(const AudioPort::AudioPortType& port)
{
    return toText(kAudioPortText, port);
}

// One codec has a text, so a comparison takes the place of a table; the failure is the same int as
// from toText.
const wchar_t* SubStreamCodecToXML(const SubStreamCodecType& codec)
{
    if (codec != SubStreamCodecType::RV_SUBSTREAM)
        throw kNoText;
    return L"RV-SubStream";
}

SubStreamCodecType SubStreamCodecFromXML(const wchar_t* text)
{
    if (!text || std::wcscmp(text, L"RV-SubStream") != 0)
        throw kNoText;
    return SubStreamCodecType::RV_SUBSTREAM;
}

// For a custom type the result points into meta itself and is valid only as long as that object;
// the other texts are static.
const wchar_t* MetaToXML(const MetadataType& meta)
{
    if (meta.value == DravikMetadataType::CUSTOM)
        return meta.custom;
    return toText(kMetaText, meta.value);
}

// Has no branch for custom types: meta.value is looked up in the table directly, and a value
// without an entry throws.
const wchar_t* MetaFile(const MetadataType& meta)
{
    return toText(kMetaFileText, meta.value);
}

const wchar_t* RTMetaToXML(const RTMetaType& meta)
{
    return toText(kRTMetaText, meta.value);
}

// Does not pass on the failure of the lookup: a null or unknown text is read as BASIC.
RTMetaType RTMetaFromXML(const wchar_t* text)
{
    RTMetaType meta;
    try {
        // The search starts at 1, so "basic" gives 1 and not the equal text at 0.
        meta.value = fromText(kRTMetaText, text, 1);
    } catch (int) {
        meta.value = DravikRTMetaType::BASIC;
    }
    return meta;
}
