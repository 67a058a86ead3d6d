// Texts of the writer's enumerations in the XML management files. A value without a text throws
// an int of value 1 (the attribute bindings catch it); comparisons are exact.
#pragma once

#include <cstdint>

#include <NALOKQE/EnumTypes.h>
#include <NRTFileIO/ElementTemplate.h>

// _OSKO_AudioMode of the clip parameters: 1 is linear PCM.
#include <OSKOWriter/ClipParam.h>

namespace AudioPort {
struct AudioPortType {
    enum : std::int32_t {
        NONE = 0,
        ANALOG = 1,
        AES_EBU = 2,
        SDI = 3,
        SDTI_CP = 4,
        TORVEX = 5,
        SDTI = 6,
        MXF = 7,
        OTHERS = 8,
    };
    std::int32_t value = NONE;

    constexpr AudioPortType() = default;
    constexpr AudioPortType(std::int32_t v) : value(v) {}
    constexpr operator std::int32_t() const { return value; }
};
} // namespace AudioPort

struct SubStreamCodecType {
    enum : std::int32_t {
        NONE = 0,
        RV_SUBSTREAM = 1,
    };
    std::int32_t value = NONE;

    constexpr SubStreamCodecType() = default;
    constexpr SubStreamCodecType(std::int32_t v) : value(v) {}
    constexpr operator std::int32_t() const { return value; }
};

const wchar_t* FpsToXML(const FpsType& fps);
FpsType FpsFromXML(const wchar_t* text);
// "25", "30" or "24".
const wchar_t* FpsToStrFps(const FpsType& fps);
// 50p and 59.94p.
bool isHalfStepFps(const FpsType& fps);
const wchar_t* VideoCodecToXML(const VideoCodecType& codec);
VideoCodecType VideoCodecFromXML(const wchar_t* text);
const wchar_t* AudioCodecToXML(const AudioCodecType& codec);
AudioCodecType AudioCodecFromXML(const wchar_t* text);
// LPCM16/LPCM24 for mode 1, NonLPCM16/NonLPCM24 otherwise; 0 for another bit count.
AudioCodecType AudioCodecFromParam(_OSKO_AudioMode mode, unsigned int quantizationBits);
const wchar_t* AudioPortToXML(const AudioPort::AudioPortType& port);
const wchar_t* SubStreamCodecToXML(const SubStreamCodecType& codec);
SubStreamCodecType SubStreamCodecFromXML(const wchar_t* text);
// The kind text, or the record's own text for kind 0.
const wchar_t* MetaToXML(const MetadataType& meta);
// The file-name suffix of kinds 1 to 3.
const wchar_t* MetaFile(const MetadataType& meta);
const wchar_t* RTMetaToXML(const RTMetaType& meta);
// Never throws: an unknown text reads as 1 ("basic").
RTMetaType RTMetaFromXML(const wchar_t* text);

// The record's `fps` member as its text; an unknown text or rate is skipped.
template <class T>
class AttributeFps : public Attribute<T> {
public:
    AttributeFps() : Attribute<T>(L"fps") {}
    explicit AttributeFps(const wchar_t* name) : Attribute<T>(name) {}
    void fromXML(const XMLCh* value, T& record) override
    {
        try {
            record.fps = FpsFromXML(NRTFileIOBinding::toWide(value).c_str());
        } catch (int) {
        }
    }
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        try {
            NRTFileIOBinding::setAttributeW(element, this->m_name, FpsToXML(record.fps));
        } catch (int) {
        }
    }
};
