// Enumerated value types: a number with a fixed text per value, 0 meaning unset.
#pragma once

#include <cstdint>
#include <string>

#include <klvmxf/MXFRational.h>
#include <RVXML/DataTypes.h>

namespace OSKOCORE {
namespace RVXML {

namespace NS_FPS {
// Ties the fixed texts of XML values to numbers, with one enumeration and one value class per kind
// of item. GenericEnumDataType holds the bare number and converts it to and from text through
// EnumTexts, whose list starts with the text of value 1. Enumerator order and text order therefore
// have to match: inserting an enumerator in the middle shifts the text of those after it. The
// derived classes add questions about the value or their own text rules, and share no state beyond
// that number.
enum FpsTypeValue : std::uint32_t {
    FPS_NONE = 0, FPS_50I, FPS_5994I, FPS_2398P, FPS_5994P, FPS_25P, FPS_2997P, FPS_50P, FPS_24P
};
}
namespace NS_ASPECTRATIO {
enum AspectRatioTypeValue : std::uint32_t { ASPECTRATIO_NONE = 0, ASPECTRATIO_4_3, ASPECTRATIO_16_9, ASPECTRATIO_MIXED };
}
namespace NS_AUDIOCODEC {
enum AudioCodecTypeValue : std::uint32_t {
    AUDIOCODEC_NONE = 0, AUDIOCODEC_LPCM16, AUDIOCODEC_LPCM24, AUDIOCODEC_NONLPCM16, AUDIOCODEC_NONLPCM24,
    AUDIOCODEC_ALAW
};
}
namespace NS_VIDEOCODEC {
// Numbered 1 to 30 in the order of the codec texts; VIDEOCODEC_NONE_TEXT is the text "none".
enum VideoCodecTypeValue : std::uint32_t {
    VIDEOCODEC_NONE = 0, VIDEOCODEC_DV25_411, VIDEOCODEC_DV25_420, VIDEOCODEC_QDT30, VIDEOCODEC_QDT40,
    VIDEOCODEC_QDT50, VIDEOCODEC_MPEG2HD25CBR_1440_1080, VIDEOCODEC_MPEG2HD125CBR_1440_540,
    VIDEOCODEC_MPEG2HD175_1440_1080, VIDEOCODEC_MPEG2HD25_1440_1080, VIDEOCODEC_MPEG2HD35_1440_1080,
    VIDEOCODEC_MPEG2HD875_1440_540, VIDEOCODEC_MPEG2HD125_1440_540, VIDEOCODEC_MPEG2HD175_1440_540,
    VIDEOCODEC_MPEG2HD35_1280_720, VIDEOCODEC_MPEG2HD35_1920_1080, VIDEOCODEC_MPEG2HD35_1920_1080_422,
    VIDEOCODEC_MPEG2HD50_1920_1080_422, VIDEOCODEC_MPEG2HD25_1920_540_422, VIDEOCODEC_MPEG2HD50CBR_1920_1080_422,
    VIDEOCODEC_MPEG2HD25CBR_1920_540_422, VIDEOCODEC_MPEG2HD50_1280_720_422, VIDEOCODEC_MPEG2HD50CBR_1280_720_422,
    VIDEOCODEC_MPEG2HD25_1280_720, VIDEOCODEC_MPEG2HD25CBR_1280_720, VIDEOCODEC_AVC50CBG_1440_1080,
    VIDEOCODEC_AVC100CBG_1920_1080_L41, VIDEOCODEC_AVC100CBG_1920_1080_L42, VIDEOCODEC_AVC100CBG_1280_720_L41,
    // VIDEOCODEC_NONE_TEXT is 29 and counts as a set value, so empty() is false for it, unlike for
    // VIDEOCODEC_NONE, which is 0.
    VIDEOCODEC_NONE_TEXT, VIDEOCODEC_PROXY
};
}
namespace NS_TRACK {
// Each channel's number equals its enumerator: TRACK_CH5 is 5.
enum TrackTypeValue : std::uint32_t { TRACK_NONE = 0, TRACK_CH1, TRACK_CH2, TRACK_CH3, TRACK_CH4, TRACK_CH5, TRACK_CH6, TRACK_CH7, TRACK_CH8 };
}
namespace NS_SUBSTREAMCODEC {
enum SubStreamCodecTypeValue : std::uint32_t { SUBSTREAMCODEC_NONE = 0, SUBSTREAMCODEC_RV_SUBSTREAM };
}
namespace NS_METAKIND {
enum MetaKindTypeValue : std::uint32_t { METAKIND_NONE = 0, METAKIND_RV_META, METAKIND_RV_PP, METAKIND_RV_KLV };
}
namespace NS_RTMETAKIND {
enum RtMetaKindTypeValue : std::uint32_t {
    // From ANC512 to ANC5632 the names rise in steps of 512 and the values by one, so 512 * k has
    // value k + 1: ANC5632 is 512 * 11, value 12. The pattern ends there, as RTMETAKIND_CAMERAMETA
    // is 13.
    RTMETAKIND_NONE = 0, RTMETAKIND_BASIC, RTMETAKIND_ANC512, RTMETAKIND_ANC1024, RTMETAKIND_ANC1536,
    RTMETAKIND_ANC2048, RTMETAKIND_ANC2560, RTMETAKIND_ANC3072, RTMETAKIND_ANC3584, RTMETAKIND_ANC4096,
    RTMETAKIND_ANC4608, RTMETAKIND_ANC5120, RTMETAKIND_ANC5632, RTMETAKIND_CAMERAMETA,
    RTMETAKIND_CAMERAMETA_ANC2560, RTMETAKIND_CAMERAMETA_ANC5632
};
}
namespace NS_CLIPSTATUS {
// CLIPSTATUS_NONE_TEXT (4) is a status that was set, whereas CLIPSTATUS_NONE (0) means no status
// at all.
enum ClipStatusTypeValue : std::uint32_t { CLIPSTATUS_NONE = 0, CLIPSTATUS_OK, CLIPSTATUS_NG, CLIPSTATUS_KEEP, CLIPSTATUS_NONE_TEXT };
}
namespace NS_VIDEOPORT {
enum VideoPortTypeValue : std::uint32_t {
    VIDEOPORT_NONE = 0, VIDEOPORT_ANALOG_COMPONENT, VIDEOPORT_ANALOG_COMPOSITE, VIDEOPORT_DIGITAL_COMPONENT,
    VIDEOPORT_DIGITAL_COMPOSITE, VIDEOPORT_DIRECT, VIDEOPORT_TORVEX, VIDEOPORT_MXF, VIDEOPORT_SDTI, VIDEOPORT_SDTI_CP,
    VIDEOPORT_OTHERS
};
}
namespace NS_AUDIOPORT {
// Not interchangeable with the video port numbers despite the similar names: MXF is 5 here but 7
// in VideoPortTypeValue.
enum AudioPortTypeValue : std::uint32_t {
    AUDIOPORT_NONE = 0, AUDIOPORT_AES_EBU, AUDIOPORT_ANALOG, AUDIOPORT_DIRECT, AUDIOPORT_TORVEX, AUDIOPORT_MXF,
    AUDIOPORT_SDI, AUDIOPORT_SDTI, AUDIOPORT_SDTI_CP, AUDIOPORT_DIGITAL_VIZ, AUDIOPORT_OTHERS
};
}

// The texts of an enumeration, value 1 first, and its name in messages.
template <typename E>
struct EnumTexts;

// EnumTexts is only declared above, so each E whose texts are used needs its own specialization.
template <typename E>
class GenericEnumDataType : public GenericDataType<E> {
public:
    GenericEnumDataType() = default;
    explicit GenericEnumDataType(E value)
        : m_value(value)
    {
    }
    // Goes through the virtual getCString, so overriding that one method changes both readings. An
    // override must not return null, since a wstring is built from the pointer.
    std::wstring getStringValue() const override { return getCString(); }
    // The first text equal to the whole text, case included.
    void setStringValue(const std::wstring& text) override;
    // Looks only at the number. A value past the last enumerator, stored through setData, is not
    // empty even though no text belongs to it.
    bool empty() const override { return m_value == 0; }
    void clear() override { m_value = 0; }
    virtual const wchar_t* getCString() const;
    // The enumerations have a fixed 32-bit underlying type, so the cast is well defined for
    // whatever number is stored; it does not check that an enumerator exists.
    virtual E getData() const { return static_cast<E>(m_value); }
    // Stores the number as it is.
    void setData(E value) { m_value = value; }

protected:
    // Kept as an integer rather than as E, because an enumeration would not accept the plain 0
    // assigned in clear().
    std::uint32_t m_value = 0;
};

// The numbers follow neither rate nor scan type (50I is 1, 25P is 5, 24P is 8), so use these
// queries instead of comparing values by size.
class FpsType : public GenericEnumDataType<NS_FPS::FpsTypeValue> {
public:
    using GenericEnumDataType::GenericEnumDataType;
    virtual MXFRational getFrameRate() const;
    virtual bool isProgressive() const;
    virtual bool isInterlaced() const;
    virtual bool isDropFrameTimeCode() const;
    virtual bool isNonDropFrameTimeCode() const;
};

class AspectRatioType : public GenericEnumDataType<NS_ASPECTRATIO::AspectRatioTypeValue> {
public:
    using GenericEnumDataType::GenericEnumDataType;
    // Only 4:3 and 16:9 name a single ratio; check for ASPECTRATIO_MIXED and the unset value
    // before calculating with the result.
    MXFRational getMXFRationalValue() const;
    void setMXFRationalValue(const MXFRational& ratio);
};

class AudioCodecType : public GenericEnumDataType<NS_AUDIOCODEC::AudioCodecTypeValue> {
public:
    using GenericEnumDataType::GenericEnumDataType;
    virtual bool isLPCM() const;
    virtual bool isNonLPCM() const;
    virtual bool isALaw() const;
    virtual bool is16BitsPerSample() const;
    virtual bool is24BitsPerSample() const;
    virtual unsigned getBitsPerSample() const;
};

class VideoCodecType : public GenericEnumDataType<NS_VIDEOCODEC::VideoCodecTypeValue> {
public:
    using GenericEnumDataType::GenericEnumDataType;
    // Also takes "MPEG2HD25CBR_1440_1080_MP@H14L" for value 6.
    void setStringValue(const std::wstring& text) override;
    // These queries have nothing but the stored number to go on, so adding a codec value means
    // checking each of them for it.
    virtual bool isZorvIntra() const;
    virtual bool isD10() const;
    virtual bool isDV() const;
    virtual bool isSD() const;
    virtual bool isHD() const;
    virtual bool isHD422() const;
    virtual bool isHD420_720P() const;
    virtual bool isProxy() const;
    virtual std::uint32_t getBitrate() const;
    virtual std::uint8_t getProfileAndLevel() const;
    virtual bool isHalfVerticalResolution() const;
};

class TrackType : public GenericEnumDataType<NS_TRACK::TrackTypeValue> {
public:
    using GenericEnumDataType::GenericEnumDataType;
    // The unset number 0 lies outside this range; use clear() to unset the track.
    virtual void setIntegerValue(unsigned int n); // 1 to 8
    unsigned int getIntegerValue() const;
};

// Adds nothing to the base but a distinct type, so that values of different enumerations cannot be
// mixed up. The using line is needed because constructors are not inherited by default.
class SubStreamCodecType : public GenericEnumDataType<NS_SUBSTREAMCODEC::SubStreamCodecTypeValue> {
public:
    using GenericEnumDataType::GenericEnumDataType;
};

class MetaKindType : public GenericEnumDataType<NS_METAKIND::MetaKindTypeValue> {
public:
    using GenericEnumDataType::GenericEnumDataType;
};

// Never fails: an unknown text sets "basic", and an unset or unknown value reads as "basic".
class RtMetaKindType : public GenericEnumDataType<NS_RTMETAKIND::RtMetaKindTypeValue> {
public:
    using GenericEnumDataType::GenericEnumDataType;
    // A misspelt text leaves no trace here; a caller that must notice one has to compare its text
    // with getStringValue() afterwards.
    void setStringValue(const std::wstring& text) override;
    // Only the text falls back, not the number: a new object reads as "basic" while empty() is
    // still true and getData() gives RTMETAKIND_NONE.
    const wchar_t* getCString() const override;
    virtual std::uint64_t getS436MDataSize() const;
};

class ClipStatusType : public GenericEnumDataType<NS_CLIPSTATUS::ClipStatusTypeValue> {
public:
    using GenericEnumDataType::GenericEnumDataType;
    virtual bool isOK() const;
    virtual bool isNG() const;
    virtual bool isKEEP() const;
    virtual bool isnone() const;
};

class VideoPortType : public GenericEnumDataType<NS_VIDEOPORT::VideoPortTypeValue> {
public:
    using GenericEnumDataType::GenericEnumDataType;
};

class AudioPortType : public GenericEnumDataType<NS_AUDIOPORT::AudioPortTypeValue> {
public:
    using GenericEnumDataType::GenericEnumDataType;
};

} // namespace RVXML
} // namespace OSKOCORE
