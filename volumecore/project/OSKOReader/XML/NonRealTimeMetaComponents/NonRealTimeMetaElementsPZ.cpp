// Non-real-time metadata elements: pull-down, recording mode, the camera extension, target
// material, video format, sub stream, title, alias and description.
#include <RVXML/NonRealTimeMetaElements.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SAX2Printer.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

namespace {

// The camera extension elements hand this to beginChildOutput in place of the caller's prefix, so
// their tags stay in one namespace whatever prefix the rest of the document uses.
const wchar_t kTamoPrefix[] = L"tamo";

// The element's text as one character event, then its end tag directly after it.
void writeTextContent(xercesc::ContentHandler* handler, const std::wstring& text)
{
    // The converted string is kept in a local so that its buffer outlives the characters call. The
    // length is taken from it and not from text, because the two can differ: where wchar_t has 32
    // bits, a character outside the basic plane is one unit in text and two in UTF-16.
    const xercesc_x::XString chars = xercesc_x::w2x(text.c_str());
    handler->characters(chars.c_str(), chars.size());
}

// Runs end with the printer's indentation off; anything but the pretty printer is refused.
template <typename End>
void endTextElement(xercesc::ContentHandler* handler, End end)
{
    // The cast gives null for a handler of another type, so the check has to stand before the
    // first use of printer.
    auto* printer = dynamic_cast<xercesc_x::SAX2PrettyPrinter*>(handler);
    assertionCheck(__FILE__, __LINE__, printer != nullptr, OSKO_ERROR_INTERNAL, "invalid XML printer");
    // The flag is saved instead of being assumed true, so a printer that was already running
    // without indentation stays that way afterwards.
    const bool indent = printer->getIndentFlag();
    printer->setIndentFlag(false);
    try {
        end();
    } catch (...) {
        // The flag is put back on the failure path too; otherwise later output through the same
        // printer would lose its indentation. The bare throw passes on the original exception
        // unchanged.
        printer->setIndentFlag(indent);
        throw;
    }
    printer->setIndentFlag(indent);
}

} // namespace

PullDownSettingElement::PullDownSettingElement()
    : GenericXMLElement(L"PullDownSetting")
{
}

void PullDownSettingElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"pullDownKind", m_pullDownKind.getStringValue());
    pushAttribute(L"aFramePhase", m_aFramePhase.getStringValue());
    emptyElement(true);
}

bool PullDownSettingElement::testConformity() const
{
    // Both values are needed. The suffix of the phase is not looked at here;
    // emptyAFramePhaseSuffix answers that question separately.
    return !m_pullDownKind.empty() && !m_aFramePhase.empty();
}

bool PullDownSettingElement::emptyAFramePhase() const
{
    return m_aFramePhase.empty();
}

// Asks about the suffix part alone, so a caller can tell a phase lacking a suffix from one that is
// empty altogether.
bool PullDownSettingElement::emptyAFramePhaseSuffix() const
{
    return m_aFramePhase.emptySuffix();
}

void PullDownSettingElement::clearAFramePhase()
{
    m_aFramePhase.clear();
}

// Replaces the whole phase with an already typed value, so no text is parsed on this path.
void PullDownSettingElement::setAFramePhase(const AFramePhaseType& value)
{
    m_aFramePhase = value;
}

// The text is interpreted by AFramePhaseType, which decides what it accepts. The parser uses this
// overload for the aFramePhase attribute and then asks emptyAFramePhase whether a value resulted.
void PullDownSettingElement::setAFramePhase(const std::wstring& text)
{
    m_aFramePhase.setStringValue(text);
}

// Hands over the frame number alone; AFramePhaseType decides what becomes of the rest of the
// phase.
void PullDownSettingElement::setAFramePhaseFrame(unsigned int frame)
{
    m_aFramePhase.setFrame(frame);
}

// The reference points into this element, so it must not be used after the element is gone, and it
// shows later changes made through the setters.
const AFramePhaseType& PullDownSettingElement::getAFramePhase() const
{
    return m_aFramePhase;
}

std::wstring PullDownSettingElement::getAFramePhaseAsString() const
{
    return m_aFramePhase.getStringValue();
}

unsigned int PullDownSettingElement::getAFramePhaseFrame() const
{
    return m_aFramePhase.getFrame();
}

RecordingModeElement::RecordingModeElement()
    : GenericXMLElement(L"RecordingMode")
{
}

void RecordingModeElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"type", m_type.getStringValue());
    pushAttribute(L"cacheRec", m_cacheRec.getStringValue());
    emptyElement(true);
}

bool RecordingModeElement::testConformity() const
{
    // Both attributes are required, and serialize pushes both without a test, so an element that
    // fails here would be written with an empty attribute value.
    return !m_type.empty() && !m_cacheRec.empty();
}

TamoCamElementElement::TamoCamElementElement()
    : GenericXMLElement(L"CamElement")
{
}

// The caller's prefix is left unnamed because it is ignored: the tag takes kTamoPrefix, while
// xmlns is passed through as it came.
void TamoCamElementElement::serialize(xercesc::ContentHandler* handler, const wchar_t*, const wchar_t* xmlns)
{
    beginChildOutput(handler, kTamoPrefix, xmlns);
    pushAttribute(L"hardware", m_hardware.getStringValue());
    pushAttribute(L"software", m_software.getStringValue());
    emptyElement(true);
}

bool TamoCamElementElement::testConformity() const
{
    return !m_hardware.empty() && !m_software.empty();
}

TamoCamDeviceElement::TamoCamDeviceElement()
    : GenericXMLElement(L"CamDevice")
{
}

void TamoCamDeviceElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    // With no entries the tag is left out altogether. The test looks at the size of the list and
    // not at its contents, so a list holding only null entries still produces a start and an end
    // with nothing between them.
    if (m_camElements.empty())
        return;
    beginChildOutput(handler, kTamoPrefix, xmlns);
    startElement(true);
    // The caller's prefix is handed on although the entries ignore it in favour of their own. Null
    // entries are skipped.
    for (const auto& entry : m_camElements)
        if (entry)
            entry->serialize(handler, prefix, xmlns);
    endElement(true);
}

bool TamoCamDeviceElement::testConformity() const
{
    // An empty list passes, in keeping with serialize, which then writes nothing. A null entry
    // fails here although serialize would skip it.
    for (const auto& entry : m_camElements)
        if (!entry || !entry->testConformity())
            return false;
    return true;
}

TamoCameraLayoutElement::TamoCameraLayoutElement()
    : GenericXMLElement(L"CameraLayout")
{
}

void TamoCameraLayoutElement::setImageRev(const std::wstring& text)
{
    // Empty text counts as false, so a missing value resets the flag. The comparison is exact and
    // case-sensitive: "true" sets the flag, while "True" or "1" goes to the throw and leaves the
    // previous setting as it was.
    if (text.empty() || text == L"false")
        m_imageRev = false;
    else if (text == L"true")
        m_imageRev = true;
    else
        RVXML_THROW(L"tamo:CameraLayout.ImageRev unsupported value: \"" + text + L"\"");
}

void TamoCameraLayoutElement::serialize(xercesc::ContentHandler* handler, const wchar_t*, const wchar_t* xmlns)
{
    beginChildOutput(handler, kTamoPrefix, xmlns);
    pushAttribute(L"pixel", m_pixel.getStringValue());
    pushAttribute(L"numOfVerticalLine", m_numOfVerticalLine.getStringValue());
    // The attribute is written for true only; false is expressed by leaving it out, which matches
    // setImageRev taking empty text as false.
    if (m_imageRev)
        pushAttribute(L"ImageRev", L"true");
    pushAttribute(L"blackSetUpLevel", m_blackSetUpLevel.getStringValue());
    emptyElement(true);
}

bool TamoCameraLayoutElement::testConformity() const
{
    // The image flag is not tested because a bool has no empty state; false is a valid setting.
    return !m_pixel.empty() && !m_numOfVerticalLine.empty() && !m_blackSetUpLevel.empty();
}

TamoLenzElement::TamoLenzElement()
    : GenericXMLElement(L"Lenz")
{
}

void TamoLenzElement::serialize(xercesc::ContentHandler* handler, const wchar_t*, const wchar_t* xmlns)
{
    // An empty value suppresses the tag, so the camera can call this without checking the value
    // first.
    if (m_value.empty())
        return;
    beginChildOutput(handler, kTamoPrefix, xmlns);
    pushAttribute(L"value", m_value.getStringValue());
    emptyElement(true);
}

bool TamoLenzElement::testConformity() const
{
    // An empty value fails here although serialize skips it silently. A camera holding an empty
    // Lenz is therefore written without one but does not count as conforming.
    return !m_value.empty();
}

TamoCameraElement::TamoCameraElement()
    : GenericXMLElement(L"Camera")
{
}

// Creates the one child that testConformity demands and leaves the optional Lenz and CamDevice
// untouched. A second call replaces the layout with a fresh one; anyone still holding the old
// pointer keeps the old object.
void TamoCameraElement::createChildElements()
{
    m_cameraLayout = std::make_shared<TamoCameraLayoutElement>();
    m_cameraLayout->createChildElements();
}

void TamoCameraElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, kTamoPrefix, xmlns);
    startElement(true);
    // The layout is tested for null like the optional children, so a camera that was never
    // completed can still be written. The output order is fixed: layout, lens, device.
    if (m_cameraLayout)
        m_cameraLayout->serialize(handler, prefix, xmlns);
    if (m_lenz)
        m_lenz->serialize(handler, prefix, xmlns);
    if (m_camDevice)
        m_camDevice->serialize(handler, prefix, xmlns);
    endElement(true);
}

bool TamoCameraElement::testConformity() const
{
    // Each pointer is tested before it is followed. The layout must exist and conform, whereas a
    // missing Lenz or CamDevice passes and is judged only when present.
    return m_cameraLayout && m_cameraLayout->testConformity() && (!m_lenz || m_lenz->testConformity()) &&
           (!m_camDevice || m_camDevice->testConformity());
}

TamoGpsElement::TamoGpsElement()
    : GenericXMLElement(L"Gps")
{
}

void TamoGpsElement::serialize(xercesc::ContentHandler* handler, const wchar_t*, const wchar_t* xmlns)
{
    beginChildOutput(handler, kTamoPrefix, xmlns);
    pushAttribute(L"ref", m_ref.getStringValue());
    emptyElement(true);
}

bool TamoGpsElement::testConformity() const
{
    return !m_ref.empty();
}

TargetMaterialElement::TargetMaterialElement()
    : GenericXMLElement(L"TargetMaterial")
{
}

void TargetMaterialElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"umidRef", m_umidRef.getStringValue());
    // The status is optional and left out when empty, while umidRef is pushed in any case;
    // testConformity makes the same distinction.
    if (!m_status.empty())
        pushAttribute(L"status", m_status.getStringValue());
    emptyElement(true);
}

bool TargetMaterialElement::testConformity() const
{
    return !m_umidRef.empty();
}

VideoRecPortElement::VideoRecPortElement()
    : GenericXMLElement(L"VideoRecPort")
{
}

void VideoRecPortElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"port", m_port.getStringValue());
    emptyElement(true);
}

bool VideoRecPortElement::testConformity() const
{
    return !m_port.empty();
}

VideoFrameElement::VideoFrameElement()
    : GenericXMLElement(L"VideoFrame")
{
}

void VideoFrameElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"videoCodec", m_videoCodec.getStringValue());
    // The three attributes that testConformity does not ask for are skipped when empty, so no
    // blank values appear for them. The codec and formatFps are pushed unconditionally.
    if (!m_captureFps.empty())
        pushAttribute(L"captureFps", m_captureFps.getStringValue());
    if (!m_recFps.empty())
        pushAttribute(L"recFps", m_recFps.getStringValue());
    pushAttribute(L"formatFps", m_formatFps.getStringValue());
    if (!m_clipBegin.empty())
        pushAttribute(L"clipBegin", m_clipBegin.getStringValue());
    emptyElement(true);
}

bool VideoFrameElement::testConformity() const
{
    return !m_videoCodec.empty() && !m_formatFps.empty();
}

VideoLayoutElement::VideoLayoutElement()
    : GenericXMLElement(L"VideoLayout")
{
}

void VideoLayoutElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"pixel", m_pixel.getStringValue());
    pushAttribute(L"numOfVerticalLine", m_numOfVerticalLine.getStringValue());
    if (!m_aspectRatio.empty())
        pushAttribute(L"aspectRatio", m_aspectRatio.getStringValue());
    // The start and end pair is used even without a PullDownSetting, so the layout then has
    // nothing between its tags.
    startElement(true);
    if (m_pullDownSetting)
        m_pullDownSetting->serialize(handler, prefix, xmlns);
    endElement(true);
}

bool VideoLayoutElement::testConformity() const
{
    // The aspect ratio is optional and not tested. A PullDownSetting may be missing, but one that
    // is present has to conform.
    return !m_pixel.empty() && !m_numOfVerticalLine.empty() && (!m_pullDownSetting || m_pullDownSetting->testConformity());
}

VideoFormatElement::VideoFormatElement()
    : GenericXMLElement(L"VideoFormat")
{
}

// Creates only the required VideoFrame; the record port and the layout stay as they are. Calling
// it again replaces the frame, and values set on the earlier one are no longer reached through
// this element.
void VideoFormatElement::createChildElements()
{
    m_videoFrame = std::make_shared<VideoFrameElement>();
    m_videoFrame->createChildElements();
}

void VideoFormatElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    startElement(true);
    // The children are written in a fixed order, port, frame, layout, whatever the order in which
    // they were set. Even the required frame is skipped when it is null.
    if (m_videoRecPort)
        m_videoRecPort->serialize(handler, prefix, xmlns);
    if (m_videoFrame)
        m_videoFrame->serialize(handler, prefix, xmlns);
    if (m_videoLayout)
        m_videoLayout->serialize(handler, prefix, xmlns);
    endElement(true);
}

bool VideoFormatElement::testConformity() const
{
    // The frame is mandatory, the other two count only when present. The null tests come first in
    // each group because && and || stop early, so no null pointer is followed.
    return m_videoFrame && m_videoFrame->testConformity() && (!m_videoRecPort || m_videoRecPort->testConformity()) &&
           (!m_videoLayout || m_videoLayout->testConformity());
}

SubStreamElement::SubStreamElement()
    : GenericXMLElement(L"SubStream")
{
}

void SubStreamElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"codec", m_codec.getStringValue());
    // The codec above is required and pushed regardless; clipBegin is optional and appears only
    // when it has a value.
    if (!m_clipBegin.empty())
        pushAttribute(L"clipBegin", m_clipBegin.getStringValue());
    emptyElement(true);
}

bool SubStreamElement::testConformity() const
{
    return !m_codec.empty();
}

AliasElement::AliasElement()
    : GenericXMLElement(L"Alias")
{
}

void AliasElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    // Without text there is no tag, even if a language has been set. The title tests only the
    // pointer, so a title with an empty alias still gets a start and an end around nothing.
    if (m_value.empty())
        return;
    beginChildOutput(handler, L"lib", xmlns);
    // The caller's prefix does not influence the tag name, which is under lib, but it decides
    // whether the lib namespace is declared on this element: a null prefix means no declaration
    // here.
    if (prefix)
        pushAttribute(L"xmlns:lib", L"urn:schemas-merid:lib");
    if (!m_xmlLang.empty())
        pushAttribute(L"xml:lang", m_xmlLang.getStringValue());
    // Elements with child elements pass true here, those with text pass false. The text has to
    // follow directly, because the parser collects every character inside an Alias, and added
    // white space would become part of the value when read back.
    startElement(false);
    writeTextContent(handler, m_value.getStringValue());
    // The end tag is handed over as a lambda because endElement belongs to this element while the
    // indentation flag belongs to the printer. It runs before endTextElement returns, so capturing
    // this is enough.
    endTextElement(handler, [this] { endElement(true); });
}

bool AliasElement::testConformity() const
{
    // Nothing is mandatory: the language may be missing, and an empty value is handled by
    // serialize writing no tag.
    return true;
}

DescriptionElement::DescriptionElement()
    : GenericXMLElement(L"Description")
{
}

void DescriptionElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    // An empty description is dropped entirely, so no empty tag is written for it.
    if (m_value.empty())
        return;
    beginChildOutput(handler, prefix, xmlns);
    // Same sequence as in AliasElement: start, text, then the end tag without indentation, so that
    // the text is read back exactly as it was set.
    startElement(false);
    writeTextContent(handler, m_value.getStringValue());
    endTextElement(handler, [this] { endElement(true); });
}

bool DescriptionElement::testConformity() const
{
    return true;
}

GenericTitleElement::GenericTitleElement(const std::wstring& name)
    : GenericXMLElement(name)
{
}

GenericTitleElement::~GenericTitleElement() = default;

void GenericTitleElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"usAscii", m_usAscii.getStringValue());
    // Without an alias the title is a single empty tag. The early return matters, since going on
    // would open the element again and follow the null pointer.
    if (!m_alias) {
        emptyElement(true);
        return;
    }
    startElement(true);
    m_alias->serialize(handler, prefix, xmlns);
    endElement(true);
}

bool GenericTitleElement::testConformity() const
{
    // The ASCII title is required and the alias optional. As AliasElement accepts every state, a
    // present alias does not make the test fail at the moment.
    return !m_usAscii.empty() && (!m_alias || m_alias->testConformity());
}

TitleElement::TitleElement()
    : GenericTitleElement(L"Title")
{
}

TitleElement::~TitleElement() = default;

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
