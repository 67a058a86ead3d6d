// The elements of a clip's non-real-time metadata (M01.XML) below the root, apart from the change
// tables and the KLV packet table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/UMID.h>
#include <RVXML/DataTypes.h>
#include <RVXML/EnumTypes.h>
#include <RVXML/GenericXMLElement.h>
#include <RVXML/NRTAccessors.h>
#include <RVXML/NrtDataTypes.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

// Holds the typed fields of the metadata elements and the links between them, from the audio,
// video and camera descriptions down to single text values. Classes that add fields of their own
// override serialize, which reports the element to a SAX content handler, and testConformity,
// which checks it; the creation date, last update and title classes inherit both from an abstract
// base. Fields are reached through virtual accessors, mostly generated by macros, that accept a
// value object, text and often a native value. Child elements and list entries are held by
// shared_ptr, so a caller can keep filling one after attaching it.
class AudioRecPortElement : public GenericXMLElement {
public:
    AudioRecPortElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    NRT_ENUM_ACCESSORS(Port, AudioPortType, NS_AUDIOPORT::AudioPortTypeValue, m_port)
    NRT_ENUM_ACCESSORS(AudioCodec, AudioCodecType, NS_AUDIOCODEC::AudioCodecTypeValue, m_audioCodec)
    NRT_ENUM_ACCESSORS(TrackDst, TrackType, NS_TRACK::TrackTypeValue, m_trackDst)

private:
    AudioPortType m_port;
    AudioCodecType m_audioCodec;
    TrackType m_trackDst;
};

// The channel count and the list of ports are stored independently: adding or erasing a port does
// not update NumOfChannel, so a caller changing one must also consider the other.
class AudioFormatElement : public GenericXMLElement {
public:
    // The generated list accessors do not consult this limit: push_backAudioRecPort stores a ninth
    // entry just as it stored the eighth.
    static constexpr std::uint64_t kMaxRecPorts = 8;

    AudioFormatElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    NRT_INTEGER_ACCESSORS(NumOfChannel, unsigned int, m_numOfChannel)
    NRT_LIST_ACCESSORS(AudioRecPort, AudioRecPortElement, m_recPorts)

private:
    IntegerType<unsigned int> m_numOfChannel;
    // Order is kept as inserted. The array accessor returns a reference to this vector, so
    // iterators taken from it can become invalid after a push_back, insert or erase.
    std::vector<std::shared_ptr<AudioRecPortElement>> m_recPorts;
};

class CreatorElement : public GenericXMLElement {
public:
    CreatorElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(CreatorName, StringType, m_creatorName)

private:
    StringType m_creatorName;
};

// One entry of the Element list in DeviceElement. It has the same two fields as
// TamoCamElementElement but is an unrelated type, so entries cannot be moved between the two
// lists.
class ElementElement : public GenericXMLElement {
public:
    ElementElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(Hardware, StringType, m_hardware)
    RVXML_VALUE_ACCESSORS(Software, StringType, m_software)

private:
    StringType m_hardware;
    StringType m_software;
};

// Three text values describe the device itself, while its parts go into a list that starts empty
// and can hold more than one entry.
class DeviceElement : public GenericXMLElement {
public:
    DeviceElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(Manufacturer, StringType, m_manufacturer)
    RVXML_VALUE_ACCESSORS(ModelName, StringType, m_modelName)
    RVXML_VALUE_ACCESSORS(SerialNo, StringType, m_serialNo)
    NRT_LIST_ACCESSORS(Element, ElementElement, m_elements)

private:
    StringType m_manufacturer;
    StringType m_modelName;
    StringType m_serialNo;
    // Erasing by range takes a half-open interval, and erasing by index is built on it: index 2
    // becomes the range from 2 up to but not including 3, so exactly one entry goes.
    std::vector<std::shared_ptr<ElementElement>> m_elements;
};

class DurationElement : public GenericXMLElement {
public:
    DurationElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    NRT_INTEGER_ACCESSORS(Value, unsigned int, m_value)

private:
    IntegerType<unsigned int> m_value;
};

// Shared base for elements whose whole content is one date and time. Derived classes differ in the
// element name they hand to the constructor, and inherit the output and the check unchanged.
class GenericDateTimeElement : public GenericXMLElement {
public:
    explicit GenericDateTimeElement(const wchar_t* name);
    // Pure virtual to make the class abstract, yet it still needs a definition outside the class,
    // because the destructors of the derived classes call it. Without one the program does not
    // link.
    ~GenericDateTimeElement() override = 0;
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    // The REF variant hands out the stored time stamp by reference instead of a copy. Copy it if
    // it has to outlive this element or must not follow a later setValue.
    NRT_DATETIME_REF_ACCESSORS(Value, m_value)

private:
    DateTimeType m_value;
};

class CreationDateElement : public GenericDateTimeElement {
public:
    // Has to pass an element name on, since the base class has no default constructor.
    CreationDateElement();
    ~CreationDateElement() override;
};

class LastUpdateElement : public GenericDateTimeElement {
public:
    LastUpdateElement();
    ~LastUpdateElement() override;
};

class KeyFrameElement : public GenericXMLElement {
public:
    KeyFrameElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    NRT_INTEGER_ACCESSORS(FrameCount, unsigned int, m_frameCount)

private:
    IntegerType<unsigned int> m_frameCount;
};

class LensElement : public GenericXMLElement {
public:
    LensElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(ModelName, StringType, m_modelName)

private:
    StringType m_modelName;
};

class TypicalUbitElement : public GenericXMLElement {
public:
    TypicalUbitElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    // The overload taking a byte pointer receives no length, so the caller must guarantee that the
    // buffer is long enough. The vector overload carries its own size. The pointer from
    // getValueAsArray must not be used once this element is gone.
    NRT_HEX_ACCESSORS(Value, 8, m_value)

private:
    HexBinaryType<8> m_value;
};

// Pairs an enumerated pull-down kind with a phase value that has a frame number and a suffix. The
// phase accessors are written by hand because no accessor macro covers those two parts.
class PullDownSettingElement : public GenericXMLElement {
public:
    PullDownSettingElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    NRT_ENUM_ACCESSORS(PullDownKind, PullDownKindType, NS_PULLDOWNKIND::PullDownKindTypeValue, m_pullDownKind)
    virtual bool emptyAFramePhase() const;
    // Asks about the suffix alone, so code can tell a phase without a suffix from a phase that is
    // missing altogether, which is what emptyAFramePhase is for.
    virtual bool emptyAFramePhaseSuffix() const;
    virtual void clearAFramePhase();
    virtual void setAFramePhase(const AFramePhaseType& value);
    virtual void setAFramePhase(const std::wstring& text);
    // Named apart from the setAFramePhase overloads because it takes just the frame number;
    // getAFramePhaseFrame is the matching reader.
    virtual void setAFramePhaseFrame(unsigned int frame);
    virtual const AFramePhaseType& getAFramePhase() const;
    virtual std::wstring getAFramePhaseAsString() const;
    virtual unsigned int getAFramePhaseFrame() const;

private:
    PullDownKindType m_pullDownKind;
    AFramePhaseType m_aFramePhase;
};

class RecordingModeElement : public GenericXMLElement {
public:
    RecordingModeElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    // The same operations as NRT_ENUM_ACCESSORS, but with the raw value setter ahead of the text
    // setter. Declaration order fixes the layout of the virtual table, so switching to the macro
    // would break callers built against this order.
    virtual bool emptyType() const { return m_type.empty(); }
    virtual void clearType() { m_type.clear(); }
    virtual void setType(const RecordingModeTypeType& value) { m_type = value; }
    virtual void setType(NS_RECORDINGMODE::RecordingModeTypeTypeValue value) { m_type.setData(value); }
    virtual void setType(const std::wstring& text) { m_type.setStringValue(text); }
    virtual const RecordingModeTypeType& getType() const { return m_type; }
    virtual NS_RECORDINGMODE::RecordingModeTypeTypeValue getTypeValue() const { return m_type.getData(); }
    virtual std::wstring getTypeAsString() const { return m_type.getCString(); }
    virtual bool emptyCacheRec() const { return m_cacheRec.empty(); }
    virtual void clearCacheRec() { m_cacheRec.clear(); }
    virtual void setCacheRec(const BooleanType& value) { m_cacheRec = value; }
    // Text has to arrive as a std::wstring. A wide literal or wchar_t pointer converts to bool by
    // a standard conversion, which wins over building a string, so setCacheRec(L"false") would
    // select this overload and store true.
    virtual void setCacheRec(bool value) { m_cacheRec.setBooleanValue(value); }
    virtual void setCacheRec(const std::wstring& text) { m_cacheRec.setStringValue(text); }
    virtual const BooleanType& getCacheRec() const { return m_cacheRec; }
    virtual bool getCacheRecAsBool() const { return m_cacheRec.getBooleanValue(); }
    virtual std::wstring getCacheRecAsString() const { return m_cacheRec.getStringValue(); }

private:
    RecordingModeTypeType m_type;
    BooleanType m_cacheRec;
};

class TamoCamElementElement : public GenericXMLElement {
public:
    TamoCamElementElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(Hardware, StringType, m_hardware)
    RVXML_VALUE_ACCESSORS(Software, StringType, m_software)

private:
    StringType m_hardware;
    StringType m_software;
};

// A pure container: it has no values of its own, just the list of camera parts.
class TamoCamDeviceElement : public GenericXMLElement {
public:
    TamoCamDeviceElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    NRT_LIST_ACCESSORS(TamoCamElement, TamoCamElementElement, m_camElements)

private:
    std::vector<std::shared_ptr<TamoCamElementElement>> m_camElements;
};

// Image size, a reversal flag and a black level. The flag is a plain bool rather than a value
// object, so it behaves differently from the other three fields when unset.
class TamoCameraLayoutElement : public GenericXMLElement {
public:
    TamoCameraLayoutElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    NRT_INTEGER_ACCESSORS(Pixel, unsigned short, m_pixel)
    NRT_INTEGER_ACCESSORS(NumOfVerticalLine, unsigned short, m_numOfVerticalLine)
    virtual bool emptyImageRev() const { return !m_imageRev; }
    // Clearing and storing false are the same thing. After setImageRev(false), emptyImageRev
    // returns true and getImageRevAsString still returns "false", so a flag that was explicitly
    // set to false cannot be told from one never set.
    virtual void clearImageRev() { m_imageRev = false; }
    // As with setCacheRec, a wide literal would land here and store true; pass a std::wstring to
    // reach the text overload.
    virtual void setImageRev(bool value) { m_imageRev = value; }
    // "" and "false" store false, "true" true; any other text throws.
    virtual void setImageRev(const std::wstring& text);
    virtual bool getImageRev() const { return m_imageRev; }
    virtual std::wstring getImageRevAsString() const { return m_imageRev ? L"true" : L"false"; }
    virtual bool emptyBlackSetUpLevel() const { return m_blackSetUpLevel.empty(); }
    virtual void clearBlackSetUpLevel() { m_blackSetUpLevel.clear(); }
    virtual void setBlackSetUpLevel(const IntegerType<unsigned int>& value) { m_blackSetUpLevel = value; }
    virtual void setBlackSetUpLevel(const std::wstring& text) { m_blackSetUpLevel.setStringValue(text); }
    // The parameter is narrower than the stored unsigned int. With a 16-bit unsigned short, 70000
    // arrives as 4464 (70000 - 65536). The value object overload takes the full unsigned int type,
    // and the reader below returns it.
    virtual void setBlackSetUpLevel(unsigned short value) { m_blackSetUpLevel.setIntegerValue(value); }
    virtual const IntegerType<unsigned int>& getBlackSetUpLevel() const { return m_blackSetUpLevel; }
    virtual std::wstring getBlackSetUpLevelAsString() const { return m_blackSetUpLevel.getStringValue(); }
    virtual unsigned int getBlackSetUpLevelAsInteger() const { return m_blackSetUpLevel.getIntegerValue(); }
    // Returns a string literal, so the pointer stays valid even after the flag changes or the
    // element is destroyed; it simply does not follow the change.
    virtual const wchar_t* getImageRevAsCharArray() const { return m_imageRev ? L"true" : L"false"; }

private:
    IntegerType<unsigned short> m_pixel;
    IntegerType<unsigned short> m_numOfVerticalLine;
    // Starts as false, the same state that clearImageRev restores, so a new layout counts as empty
    // for this field.
    bool m_imageRev = false;
    IntegerType<unsigned int> m_blackSetUpLevel;
};

class TamoLenzElement : public GenericXMLElement {
public:
    TamoLenzElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(Value, StringType, m_value)

private:
    StringType m_value;
};

// Groups three optional parts of the camera description. Replacing the layout through
// createChildElements detaches the previous one, so fetch the pointer again afterwards before
// filling it in.
class TamoCameraElement : public GenericXMLElement {
public:
    TamoCameraElement();
    // A new empty CameraLayout in place of the one held.
    void createChildElements() override;
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_CHILD_ACCESSORS(TamoCameraLayout, TamoCameraLayoutElement, m_cameraLayout)
    RVXML_CHILD_ACCESSORS(TamoLenz, TamoLenzElement, m_lenz)
    RVXML_CHILD_ACCESSORS(TamoCamDevice, TamoCamDeviceElement, m_camDevice)

private:
    std::shared_ptr<TamoCameraLayoutElement> m_cameraLayout;
    std::shared_ptr<TamoLenzElement> m_lenz;
    std::shared_ptr<TamoCamDeviceElement> m_camDevice;
};

class TamoGpsElement : public GenericXMLElement {
public:
    TamoGpsElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(Ref, StringType, m_ref)

private:
    StringType m_ref;
};

// Links the metadata to its material by a UMID and adds a status. The UMID can be given as text,
// as a UMID object or as the wrapped type.
class TargetMaterialElement : public GenericXMLElement {
public:
    TargetMaterialElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    virtual bool emptyUmidRef() const { return m_umidRef.empty(); }
    virtual void clearUmidRef() { m_umidRef.clear(); }
    virtual void setUmidRef(const UmidType& value) { m_umidRef = value; }
    virtual void setUmidRef(const std::wstring& text) { m_umidRef.setStringValue(text); }
    virtual void setUmidRef(const UMID& umid) { m_umidRef.setUmidValue(umid); }
    virtual const UmidType& getUmidRef() const { return m_umidRef; }
    virtual std::wstring getUmidRefAsString() const { return m_umidRef.getStringValue(); }
    // Returns a UMID by value, so changing the result has no effect on the element; write it back
    // with setUmidRef.
    virtual UMID getUmidRefAsUmid() const { return m_umidRef.getUmidValue(); }
    virtual bool emptyStatus() const { return m_status.empty(); }
    virtual void clearStatus() { m_status.clear(); }
    virtual void setStatus(const TargetMaterialStatusType& value) { m_status = value; }
    virtual void setStatus(const std::wstring& text) { m_status.setStringValue(text); }
    virtual const TargetMaterialStatusType& getStatus() const { return m_status; }
    virtual std::wstring getStatusAsString() const { return m_status.getCString(); }
    // Stands after the getters, unlike in NRT_ENUM_ACCESSORS. As the functions are virtual, this
    // position is part of the binary layout and should be kept.
    virtual void setStatus(NS_TARGETMATERIAL::TargetMaterialStatusTypeValue value) { m_status.setData(value); }
    virtual NS_TARGETMATERIAL::TargetMaterialStatusTypeValue getStatusValue() const { return m_status.getData(); }

private:
    UmidType m_umidRef;
    TargetMaterialStatusType m_status;
};

class VideoRecPortElement : public GenericXMLElement {
public:
    VideoRecPortElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    NRT_ENUM_ACCESSORS(Port, VideoPortType, NS_VIDEOPORT::VideoPortTypeValue, m_port)

private:
    VideoPortType m_port;
};

// Carries separate rates for capture, recording and format, each with its own type. They are
// stored independently, so setting one does not adjust the others.
class VideoFrameElement : public GenericXMLElement {
public:
    VideoFrameElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    NRT_ENUM_ACCESSORS(VideoCodec, VideoCodecType, NS_VIDEOCODEC::VideoCodecTypeValue, m_videoCodec)
    RVXML_VALUE_ACCESSORS(CaptureFps, NumericalFpsWithScanType, m_captureFps)
    virtual bool emptyRecFps() const { return m_recFps.empty(); }
    virtual void clearRecFps() { m_recFps.clear(); }
    virtual void setRecFps(const NumericalFpsType& value) { m_recFps = value; }
    virtual void setRecFps(const std::wstring& text) { m_recFps.setStringValue(text); }
    // Gives the rate as a number, so an integer argument such as 30 also ends up here, converted
    // to 30.0.
    virtual void setRecFps(double value) { m_recFps.setFloatingPointValue(value); }
    virtual const NumericalFpsType& getRecFps() const { return m_recFps; }
    virtual std::wstring getRecFpsAsString() const { return m_recFps.getStringValue(); }
    // A double has no spare state for "not set", so use emptyRecFps to find that out.
    virtual double getRecFpsValue() const { return m_recFps.getFloatingPointValue(); }
    NRT_ENUM_ACCESSORS(FormatFps, FpsType, NS_FPS::FpsTypeValue, m_formatFps)
    NRT_INTEGER_ACCESSORS(ClipBegin, unsigned int, m_clipBegin)

private:
    VideoCodecType m_videoCodec;
    NumericalFpsWithScanType m_captureFps;
    NumericalFpsType m_recFps;
    FpsType m_formatFps;
    IntegerType<unsigned int> m_clipBegin;
};

// Combines the picture size and aspect ratio with a pull-down setting, which is a separate child
// element and may be absent.
class VideoLayoutElement : public GenericXMLElement {
public:
    VideoLayoutElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    NRT_INTEGER_ACCESSORS(Pixel, unsigned short, m_pixel)
    NRT_INTEGER_ACCESSORS(NumOfVerticalLine, unsigned short, m_numOfVerticalLine)
    NRT_ENUM_ACCESSORS(AspectRatio, AspectRatioType, NS_ASPECTRATIO::AspectRatioTypeValue, m_aspectRatio)
    RVXML_CHILD_ACCESSORS(PullDownSetting, PullDownSettingElement, m_pullDownSetting)

private:
    IntegerType<unsigned short> m_pixel;
    IntegerType<unsigned short> m_numOfVerticalLine;
    AspectRatioType m_aspectRatio;
    // Null while there is no pull-down setting; test it before reaching through it.
    std::shared_ptr<PullDownSettingElement> m_pullDownSetting;
};

// Ties together the recording port, the frame description and the picture layout.
// createChildElements swaps in a new VideoFrame, so a pointer to the earlier one no longer changes
// this element.
class VideoFormatElement : public GenericXMLElement {
public:
    VideoFormatElement();
    // A new empty VideoFrame in place of the one held.
    void createChildElements() override;
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_CHILD_ACCESSORS(VideoRecPort, VideoRecPortElement, m_videoRecPort)
    RVXML_CHILD_ACCESSORS(VideoFrame, VideoFrameElement, m_videoFrame)
    RVXML_CHILD_ACCESSORS(VideoLayout, VideoLayoutElement, m_videoLayout)

private:
    std::shared_ptr<VideoRecPortElement> m_videoRecPort;
    std::shared_ptr<VideoFrameElement> m_videoFrame;
    std::shared_ptr<VideoLayoutElement> m_videoLayout;
};

// Describes an additional stream by codec and clip start; its ClipBegin is independent of the one
// in VideoFrameElement.
class SubStreamElement : public GenericXMLElement {
public:
    SubStreamElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    NRT_ENUM_ACCESSORS(Codec, SubStreamCodecType, NS_SUBSTREAMCODEC::SubStreamCodecTypeValue, m_codec)
    NRT_INTEGER_ACCESSORS(ClipBegin, unsigned int, m_clipBegin)

private:
    SubStreamCodecType m_codec;
    IntegerType<unsigned int> m_clipBegin;
};

// Text content: written only when set, the end tag right after the text.
class AliasElement : public GenericXMLElement {
public:
    AliasElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(XmlLang, StringType, m_xmlLang)
    RVXML_VALUE_ACCESSORS(Value, StringType, m_value)

private:
    // Kept apart from the text, so changing the language leaves the value as it is, and the
    // reverse.
    StringType m_xmlLang;
    StringType m_value;
};

class DescriptionElement : public GenericXMLElement {
public:
    DescriptionElement();
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(Value, StringType, m_value)

private:
    StringType m_value;
};

// Base for title elements: a value of the US-ASCII type, plus an optional Alias child that holds
// text as a general string with a language. The concrete class supplies the element name.
class GenericTitleElement : public GenericXMLElement {
public:
    explicit GenericTitleElement(const std::wstring& name);
    // Makes the class abstract, but must still be defined, because ~TitleElement calls it.
    ~GenericTitleElement() override = 0;
    void serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns) override;
    bool testConformity() const override;

    RVXML_VALUE_ACCESSORS(UsAscii, UsAsciiType, m_usAscii)
    RVXML_CHILD_ACCESSORS(Alias, AliasElement, m_alias)

private:
    UsAsciiType m_usAscii;
    std::shared_ptr<AliasElement> m_alias;
};

// Adds no fields or behaviour beyond its construction and destruction; changes to how titles are
// written or checked belong in GenericTitleElement and affect every class derived from it.
class TitleElement : public GenericTitleElement {
public:
    TitleElement();
    ~TitleElement() override;
};

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
