// Value types of the non-real-time metadata document: its status, pull-down and recording-mode
// enumerations, the frame rate in hundredths with and without a scan letter, and the A-frame phase.
#pragma once

#include <cstdint>
#include <string>

#include <RVXML/DataTypes.h>
#include <RVXML/EnumTypes.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

namespace NS_TARGETMATERIAL {
enum TargetMaterialStatusTypeValue : std::uint32_t { TARGETMATERIAL_NONE = 0, TARGETMATERIAL_OK, TARGETMATERIAL_NG, TARGETMATERIAL_KEEP };
}
namespace NS_KLVPACKET {
enum KlvPacketStatusTypeValue : std::uint32_t { KLVPACKET_NOTSET = 0, KLVPACKET_NONE, KLVPACKET_START, KLVPACKET_SPOT, KLVPACKET_OVER };
}
namespace NS_PULLDOWNKIND {
enum PullDownKindTypeValue : std::uint32_t {
    PULLDOWNKIND_NONE = 0, PULLDOWNKIND_1_1, PULLDOWNKIND_2_2, PULLDOWNKIND_2_3, PULLDOWNKIND_2_3_3_2,
    PULLDOWNKIND_24_25, PULLDOWNKIND_OTHER
};
}
namespace NS_RECORDINGMODE {
enum RecordingModeTypeTypeValue : std::uint32_t {
    RECORDINGMODE_NONE = 0, RECORDINGMODE_NORMAL, RECORDINGMODE_INTERVALREC, RECORDINGMODE_FRAMEREC,
    RECORDINGMODE_SLOWANDQUICKMOTION
};
}
namespace NS_LTCCHANGE {
enum LtcChangeStatusTypeValue : std::uint32_t {
    LTCCHANGE_NONE = 0, LTCCHANGE_INCREMENT, LTCCHANGE_STILL, LTCCHANGE_END, LTCCHANGE_INCREASE, LTCCHANGE_DECREASE,
    LTCCHANGE_OVER
};
}
namespace NS_BODYUMIDCHANGE {
enum BodyUmidChangeStatusTypeValue : std::uint32_t {
    BODYUMIDCHANGE_NOTSET = 0, BODYUMIDCHANGE_NONE, BODYUMIDCHANGE_START, BODYUMIDCHANGE_OVER
};
}
namespace NS_BODYUMIDWHENCHANGE {
enum BodyUmidWhenChangeStatusTypeValue : std::uint32_t {
    BODYUMIDWHENCHANGE_NOTSET = 0, BODYUMIDWHENCHANGE_NONE, BODYUMIDWHENCHANGE_INCREMENT, BODYUMIDWHENCHANGE_STILL,
    BODYUMIDWHENCHANGE_END, BODYUMIDWHENCHANGE_INCREASE, BODYUMIDWHENCHANGE_DECREASE, BODYUMIDWHENCHANGE_IRREGULAR,
    BODYUMIDWHENCHANGE_OVER
};
}

#define RVXML_NRT_ENUM_TYPE(Class, E)                        \
    class Class : public GenericEnumDataType<E> {            \
    public:                                                  \
        using GenericEnumDataType::GenericEnumDataType;      \
    };

RVXML_NRT_ENUM_TYPE(TargetMaterialStatusType, NS_TARGETMATERIAL::TargetMaterialStatusTypeValue)
RVXML_NRT_ENUM_TYPE(KlvPacketStatusType, NS_KLVPACKET::KlvPacketStatusTypeValue)
RVXML_NRT_ENUM_TYPE(PullDownKindType, NS_PULLDOWNKIND::PullDownKindTypeValue)
RVXML_NRT_ENUM_TYPE(RecordingModeTypeType, NS_RECORDINGMODE::RecordingModeTypeTypeValue)
RVXML_NRT_ENUM_TYPE(LtcChangeStatusType, NS_LTCCHANGE::LtcChangeStatusTypeValue)
RVXML_NRT_ENUM_TYPE(BodyUmidChangeStatusType, NS_BODYUMIDCHANGE::BodyUmidChangeStatusTypeValue)
RVXML_NRT_ENUM_TYPE(BodyUmidWhenChangeStatusType, NS_BODYUMIDWHENCHANGE::BodyUmidWhenChangeStatusTypeValue)

#undef RVXML_NRT_ENUM_TYPE

// A frame rate with at most two fraction digits, held in hundredths (59.94 as 5994); 999.99 at most.
class NumericalFpsType : public GenericValueDataType<std::uint32_t> {
public:
    std::wstring getStringValue() const override; // 59.94, 25, 23.50
    // A rejected fraction leaves the integer part stored and set.
    void setStringValue(const std::wstring& text) override;
    virtual double getFloatingPointValue() const;
    virtual void setFloatingPointValue(double rate); // rounded to hundredths
    // Decimal digits only; the part quoted in the message is the text given.
    std::uint32_t readInteger(const std::wstring& text) const;
};

// A frame rate followed by the scan letter: "59.94i", "25p", or the letter alone.
class NumericalFpsWithScanType : public GenericDataTypeInterface {
public:
    std::wstring getStringValue() const override;
    // The progressive flag is stored before the rate is read.
    void setStringValue(const std::wstring& text) override;
    bool empty() const override { return !m_set; }
    void clear() override;

private:
    bool m_set = false;
    bool m_progressive = false;
    NumericalFpsType m_rate;
};

// The A-frame phase of a pull-down: a frame number 00 to 99 and an optional suffix 0 or 1 ("05-1").
class AFramePhaseType : public GenericDataTypeInterface {
public:
    std::wstring getStringValue() const override;
    // A rejected suffix leaves the new frame number stored.
    void setStringValue(const std::wstring& text) override;
    bool empty() const override { return m_frame.empty(); }
    void clear() override;
    virtual unsigned int getFrame() const;
    virtual void setFrame(unsigned int frame); // any value
    virtual bool emptySuffix() const { return m_suffix.empty(); }
    // A part of exactly `digits` characters, read below `limit`.
    std::uint32_t str2val(const std::wstring& part, std::size_t digits, std::uint32_t limit) const;
    std::uint32_t readInteger(const std::wstring& part) const;

private:
    IntegerType<unsigned int> m_frame;
    IntegerType<unsigned int> m_suffix;
};

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
