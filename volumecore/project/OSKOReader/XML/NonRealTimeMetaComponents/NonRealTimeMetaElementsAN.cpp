// Non-real-time metadata elements: audio format, creator, device, duration, dates, key frame, lens
// and typical user bits.
#include <RVXML/NonRealTimeMetaElements.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

namespace {

// True when every entry is present and conforms.
template <typename T>
bool entriesConform(const std::vector<std::shared_ptr<T>>& entries)
{
    // The loop stops at the first null or failing entry. An empty vector gives true, so a caller
    // that needs at least one entry has to test for that itself, as AudioFormatElement does.
    for (const auto& entry : entries)
        if (!entry || !entry->testConformity())
            return false;
    return true;
}

template <typename T>
void serializeEntries(const std::vector<std::shared_ptr<T>>& entries, xercesc::ContentHandler* handler,
                      const wchar_t* prefix, const wchar_t* xmlns)
{
    // Null entries are skipped here, although entriesConform refuses them: a list that would fail
    // the conformity test can still be written without dereferencing null.
    for (const auto& entry : entries)
        if (entry)
            entry->serialize(handler, prefix, xmlns);
}

} // namespace

AudioRecPortElement::AudioRecPortElement()
    : GenericXMLElement(L"AudioRecPort")
{
}

// The result of testConformity is not consulted before writing, so the three attributes are pushed
// even when their values are empty. A caller that wants a complete element has to test first.
void AudioRecPortElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"port", m_port.getStringValue());
    pushAttribute(L"audioCodec", m_audioCodec.getStringValue());
    pushAttribute(L"trackDst", m_trackDst.getStringValue());
    emptyElement(true);
}

// One missing value is enough to fail: a port with a codec but no trackDst gives false.
// AudioFormatElement runs this test on its ports through entriesConform.
bool AudioRecPortElement::testConformity() const
{
    return !m_port.empty() && !m_audioCodec.empty() && !m_trackDst.empty();
}

AudioFormatElement::AudioFormatElement()
    : GenericXMLElement(L"AudioFormat")
{
}

void AudioFormatElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"numOfChannel", m_numOfChannel.getStringValue());
    // The start comes after the attribute and before the ports, so that the ports' output lies
    // between it and endElement. The pair is used even when there are no ports, in place of
    // emptyElement.
    startElement(true);
    serializeEntries(m_recPorts, handler, prefix, xmlns);
    endElement(true);
}

bool AudioFormatElement::testConformity() const
{
    // The port count has to lie between 1 and kMaxRecPorts inclusive. The emptiness test is needed
    // because entriesConform accepts an empty list. The number of channels is not compared with
    // the number of ports.
    return !m_numOfChannel.empty() && !m_recPorts.empty() && m_recPorts.size() <= kMaxRecPorts &&
           entriesConform(m_recPorts);
}

CreatorElement::CreatorElement()
    : GenericXMLElement(L"Creator")
{
}

void CreatorElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    // The attribute is called name in the XML although the member is m_creatorName. The parser
    // reads it back under the same name, so the two spellings must change together.
    pushAttribute(L"name", m_creatorName.getStringValue());
    emptyElement(true);
}

bool CreatorElement::testConformity() const
{
    return !m_creatorName.empty();
}

ElementElement::ElementElement()
    : GenericXMLElement(L"Element")
{
}

void ElementElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"hardware", m_hardware.getStringValue());
    pushAttribute(L"software", m_software.getStringValue());
    emptyElement(true);
}

bool ElementElement::testConformity() const
{
    // Both values are needed. DeviceElement applies this to its entries, so one incomplete entry
    // makes the whole device fail.
    return !m_hardware.empty() && !m_software.empty();
}

DeviceElement::DeviceElement()
    : GenericXMLElement(L"Device")
{
}

void DeviceElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"manufacturer", m_manufacturer.getStringValue());
    pushAttribute(L"modelName", m_modelName.getStringValue());
    pushAttribute(L"serialNo", m_serialNo.getStringValue());
    startElement(true);
    // The child entries follow the three device attributes in vector order, which is the order in
    // which they were added.
    serializeEntries(m_elements, handler, prefix, xmlns);
    endElement(true);
}

bool DeviceElement::testConformity() const
{
    // Child entries are optional, so an empty list passes. A null or incomplete entry does not,
    // even when the three attributes are filled in.
    return !m_manufacturer.empty() && !m_modelName.empty() && !m_serialNo.empty() && entriesConform(m_elements);
}

DurationElement::DurationElement()
    : GenericXMLElement(L"Duration")
{
}

void DurationElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"value", m_value.getStringValue());
    emptyElement(true);
}

bool DurationElement::testConformity() const
{
    return !m_value.empty();
}

// The tag name comes from the derived class. CreationDate and LastUpdate differ in that name alone
// and share the output and the conformity test below.
GenericDateTimeElement::GenericDateTimeElement(const wchar_t* name)
    : GenericXMLElement(name)
{
}

GenericDateTimeElement::~GenericDateTimeElement() = default;

void GenericDateTimeElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"value", m_value.getStringValue());
    emptyElement(true);
}

bool GenericDateTimeElement::testConformity() const
{
    // Tests only that a value is present; whether the text makes sense as a date is not decided
    // here.
    return !m_value.empty();
}

CreationDateElement::CreationDateElement()
    : GenericDateTimeElement(L"CreationDate")
{
}

CreationDateElement::~CreationDateElement() = default;

LastUpdateElement::LastUpdateElement()
    : GenericDateTimeElement(L"LastUpdate")
{
}

LastUpdateElement::~LastUpdateElement() = default;

KeyFrameElement::KeyFrameElement()
    : GenericXMLElement(L"KeyFrame")
{
}

void KeyFrameElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"frameCount", m_frameCount.getStringValue());
    emptyElement(true);
}

bool KeyFrameElement::testConformity() const
{
    // The parser makes the same demand when it reads a KeyFrame, so an element without a
    // frameCount is refused on the way in as well.
    return !m_frameCount.empty();
}

LensElement::LensElement()
    : GenericXMLElement(L"Lens")
{
}

void LensElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"modelName", m_modelName.getStringValue());
    emptyElement(true);
}

bool LensElement::testConformity() const
{
    return !m_modelName.empty();
}

TypicalUbitElement::TypicalUbitElement()
    : GenericXMLElement(L"TypicalUbit")
{
}

void TypicalUbitElement::serialize(xercesc::ContentHandler* handler, const wchar_t* prefix, const wchar_t* xmlns)
{
    beginChildOutput(handler, prefix, xmlns);
    pushAttribute(L"value", m_value.getStringValue());
    emptyElement(true);
}

bool TypicalUbitElement::testConformity() const
{
    return !m_value.empty();
}

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
