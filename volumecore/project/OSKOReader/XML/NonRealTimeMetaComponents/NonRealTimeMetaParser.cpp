// NonRealTimeMetaParser: the SAX2 events of M01.XML turned into non-real-time metadata elements.
#include <RVXML/NonRealTimeMetaParser.h>

#include <functional>
#include <initializer_list>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

namespace {

// A macro and not a function, so that __FILE__ and __LINE__ belong to the place that fails. The
// message is converted to std::wstring here, which lets callers pass a literal or a composed
// string.
#define NRTMETA_FAIL(message) throw SDKException(__FILE__, __LINE__, OSKO_ERROR_NRTMETADATA, std::wstring(message))

using Kind = NonRealTimeMetaParser::Kind;

// Describes one element kind: what it is called in the document and which element has to enclose
// it directly.
struct KindInfo {
    // A local name without prefix, since kindOf compares it with the reader's local name.
    const wchar_t* name;
    Kind parent; // the root's own entry names itself
};

// The table is indexed by the Kind value, so its entries must stand in the order of the
// enumerators. Inserting one in a different place would give the following kinds the wrong names
// and parents.
const KindInfo kKinds[Kind::kKindCount] = {
    {L"NonRealTimeMeta", Kind::kNonRealTimeMeta},
    {L"TargetMaterial", Kind::kNonRealTimeMeta},
    {L"Duration", Kind::kNonRealTimeMeta},
    {L"LtcChangeTable", Kind::kNonRealTimeMeta},
    {L"LtcChange", Kind::kLtcChangeTable},
    {L"CreationDate", Kind::kNonRealTimeMeta},
    {L"LastUpdate", Kind::kNonRealTimeMeta},
    {L"TypicalUbit", Kind::kNonRealTimeMeta},
    {L"KeyFrame", Kind::kNonRealTimeMeta},
    {L"BodyUmidBasicChangeTable", Kind::kNonRealTimeMeta},
    {L"BodyUmidBasicChange", Kind::kBodyUmidBasicChangeTable},
    {L"BodyUmidWhenChangeTable", Kind::kNonRealTimeMeta},
    {L"BodyUmidWhenChange", Kind::kBodyUmidWhenChangeTable},
    {L"BodyUmidWhereChangeTable", Kind::kNonRealTimeMeta},
    {L"BodyUmidWhereChange", Kind::kBodyUmidWhereChangeTable},
    {L"BodyUmidWhoChangeTable", Kind::kNonRealTimeMeta},
    {L"BodyUmidWhoChange", Kind::kBodyUmidWhoChangeTable},
    {L"KlvPacketTable", Kind::kNonRealTimeMeta},
    {L"KlvPacket", Kind::kKlvPacketTable},
    {L"VideoFormat", Kind::kNonRealTimeMeta},
    {L"VideoRecPort", Kind::kVideoFormat},
    {L"VideoFrame", Kind::kVideoFormat},
    {L"VideoLayout", Kind::kVideoFormat},
    {L"PullDownSetting", Kind::kVideoLayout},
    {L"AudioFormat", Kind::kNonRealTimeMeta},
    {L"AudioRecPort", Kind::kAudioFormat},
    {L"SubStream", Kind::kNonRealTimeMeta},
    {L"Device", Kind::kNonRealTimeMeta},
    {L"Lens", Kind::kNonRealTimeMeta},
    {L"Element", Kind::kDevice},
    {L"Creator", Kind::kNonRealTimeMeta},
    {L"Title", Kind::kNonRealTimeMeta},
    {L"Alias", Kind::kTitle},
    {L"Description", Kind::kNonRealTimeMeta},
    {L"RecordingMode", Kind::kNonRealTimeMeta},
};

constexpr std::uint64_t kindBit(Kind kind)
{
    // The one has to be 64 bits wide before shifting: the table has 35 kinds, and a 32-bit value
    // could not hold the bits of the last ones. The mask has room for 64 kinds.
    return std::uint64_t(1) << kind;
}

// True when the reader's name equals the (ASCII) name; nothing is converted or allocated.
bool sameName(const XMLCh* name, const wchar_t* expected)
{
    // A null name matches nothing, so the callers need no test of their own.
    if (!name)
        return false;
    // The loop needs no separate test for the end of name: its terminating zero differs from any
    // remaining character of expected and stops the comparison.
    while (*expected != 0 && static_cast<wchar_t>(*name) == *expected) {
        ++name;
        ++expected;
    }
    // Both strings have to end together. "LensX" against "Lens" stops with X left over in name and
    // gives false, and so does "Len", where the s is left over in expected.
    return *name == 0 && *expected == 0;
}

// The kind of a local name; kKindCount when it is not recognised.
Kind kindOf(const XMLCh* name)
{
    // A linear search with an exact, case-sensitive comparison. Callers must test for kKindCount
    // before using the result as an index or a bit, as it lies one past the table.
    for (unsigned k = 0; k < Kind::kKindCount; ++k)
        if (sameName(name, kKinds[k].name))
            return static_cast<Kind>(k);
    return Kind::kKindCount;
}

// The element, its ancestors and the root.
std::uint64_t lineageOf(Kind kind)
{
    std::uint64_t mask = kindBit(kind);
    // Climbs through the parent entries until the root is reached. For PullDownSetting the mask
    // collects its own bit, then VideoLayout, VideoFormat and NonRealTimeMeta, four bits in all. A
    // parent chain in the table that did not lead to the root would keep this loop running.
    while (kind != Kind::kNonRealTimeMeta) {
        kind = kKinds[kind].parent;
        mask |= kindBit(kind);
    }
    return mask;
}

// Values longer than this are not kept in the buffer after their element.
constexpr std::size_t kKeptValueCapacity = 4096;

// The reader's text as wide text into out, reusing its storage; surrogate pairs go through the
// transcoder.
void copyValue(const XMLCh* text, std::wstring& out)
{
    // Cleared first because the buffer still holds the previous value; with a null text the result
    // is therefore empty and not stale.
    out.clear();
    for (const XMLCh* c = text; c && *c; ++c) {
        // A surrogate is half a character, and copying it unit by unit would be wrong where
        // wchar_t has 32 bits. The whole text is converted again from its start, and the
        // assignment replaces what had been collected so far.
        if (*c >= 0xD800 && *c <= 0xDFFF) {
            out = xercesc_x::x2w(text);
            return;
        }
        // Outside the surrogate range one UTF-16 unit is one character, so a plain cast is enough.
        out.push_back(static_cast<wchar_t>(*c));
    }
}

// Pairs an attribute name with the action that stores its value. The setters run inside
// readAttributes and are not kept, so the lambdas may capture local variables by reference.
struct AttributeSetter {
    const wchar_t* name;
    std::function<void(const std::wstring&)> set;
};

// Hands each attribute named in setters to its setter, in document order; others are ignored.
// Names are local names, or qualified ones when asked.
void readAttributes(const xercesc::Attributes& attributes, std::initializer_list<AttributeSetter> setters,
                    bool qualified = false)
{
    // One text buffer for all values: a document of many small elements allocates none per value.
    thread_local std::wstring value;
    // The attributes drive the outer loop, so a setter whose attribute is missing is not called at
    // all. The caller learns of this from the field that stayed empty.
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        // The qualified name is needed where the prefix carries the meaning: xml:lang has the
        // local name lang, and xmlns:lib has the local name lib.
        const XMLCh* name = qualified ? attributes.getQName(i) : attributes.getLocalName(i);
        for (const AttributeSetter& setter : setters) {
            if (sameName(name, setter.name)) {
                // The buffer is shared by all calls on the thread and overwritten for each value.
                // A setter must copy what it wants to keep and must not call readAttributes
                // itself, which would change the text under its own reference.
                copyValue(attributes.getValue(i), value);
                setter.set(value);
                // One attribute goes to one setter: if a name were listed twice, the first entry
                // would win.
                break;
            }
        }
    }
    // clear would leave the storage allocated, so the buffer is swapped with an empty temporary,
    // which frees it. The limit is compared with the capacity, counted in wide characters, and not
    // with the length of the last value.
    if (value.capacity() > kKeptValueCapacity)
        std::wstring().swap(value);
}

// Makes a missing attribute an error. An absent attribute and one whose setter left the field
// empty look the same here. The line number in the exception is the one in this function, so the
// message has to say which attribute and element are meant.
void require(bool present, const wchar_t* message)
{
    if (!present)
        NRTMETA_FAIL(message);
}

// The entries of the change tables share their attributes and checks.
template <typename Change>
std::shared_ptr<Change> readChange(const xercesc::Attributes& attributes)
{
    // The element is returned without being attached to a table, because the table type differs
    // for each kind; the caller adds it.
    auto change = std::make_shared<Change>();
    readAttributes(attributes, {{L"frameCount", [&](const std::wstring& v) { change->setFrameCount(v); }},
                                {L"value", [&](const std::wstring& v) { change->setValue(v); }},
                                {L"status", [&](const std::wstring& v) { change->setStatus(v); }}});
    // The frame count and the status are demanded for every kind of change. The value is not,
    // since only LtcChange insists on it and checks it on its own.
    require(!change->emptyFrameCount(), L"no frameCount in generic change");
    require(!change->emptyStatus(), L"no status in generic change");
    return change;
}

} // namespace

NonRealTimeMetaParser::NonRealTimeMetaParser(xercesc::SAX2XMLReader* reader)
    : SAX2XMLFilterImpl(reader)
{
}

NonRealTimeMetaParser::~NonRealTimeMetaParser() = default;

std::shared_ptr<NonRealTimeMetaElement> NonRealTimeMetaParser::exec(std::istream& in)
{
    return execDocumentParser<NonRealTimeMetaParser>(in, kNRTMetaDocument, __FILE__, __LINE__);
}

std::shared_ptr<NonRealTimeMetaElement> NonRealTimeMetaParser::getRootElement() const
{
    // The end tag clears the root's bit in m_open but leaves its entry in m_current, so the root
    // can still be fetched once the document has been read.
    return current<NonRealTimeMetaElement>(kNonRealTimeMeta);
}

bool NonRealTimeMetaParser::getChildElementFlags() const
{
    // The root's own bit is masked out: inside the root alone the result is false, and with a
    // Title open it is true until that Title ends.
    return (m_open & ~kindBit(kNonRealTimeMeta)) != 0;
}

void NonRealTimeMetaParser::startElement(const XMLCh* const uri, const XMLCh* const localname,
                                         const XMLCh* const qname, const xercesc::Attributes& attributes)
{
    // Comes before the name is looked at, so unrecognised elements count towards the nesting too.
    // endElement has the matching leave.
    m_nesting.enter();
    const Kind kind = kindOf(localname);
    // The kind is chosen by local name, so the prefix plays no part. The root is handled apart
    // because it has no enclosing element to check and reads its attributes by qualified name.
    if (kind == kNonRealTimeMeta)
        startRoot(attributes);
    else if (kind != kKindCount && !(kind == kElement && !isOpen(kDevice)))
        startChild(kind, attributes);
    // The event goes on to the filter's base after the element has been accepted; if a check above
    // throws, it is not forwarded.
    SAX2XMLFilterImpl::startElement(uri, localname, qname, attributes);
}

void NonRealTimeMetaParser::endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname)
{
    const Kind kind = kindOf(localname);
    // Rules about children can be checked only at the end tag, since the children arrive after the
    // start tag has been handled.
    if (kind == kNonRealTimeMeta) {
        endRoot();
    } else if (kind == kVideoFormat) {
        // The format was stored at its start tag, and a VideoFrame read since then has been set on
        // the same object, so the test sees the completed format.
        const auto format = current<VideoFormatElement>(kVideoFormat);
        if (!format || !format->testVideoFrame())
            NRTMETA_FAIL(L"no VideoFrame in VideoFormat");
    } else if (kind == kAudioFormat) {
        const auto format = current<AudioFormatElement>(kAudioFormat);
        // Only a count of zero is refused at this point; the upper limit kMaxRecPorts is part of
        // AudioFormatElement::testConformity.
        if (!format || format->getNumberOfAudioRecPort() == 0)
            NRTMETA_FAIL(L"no AudioRecPort in AudioFormat");
    } else if ((kind == kAlias || kind == kDescription) && isOpen(kind)) {
        // Without any character event, as for an empty tag, the setter is not called and the value
        // stays as it was created.
        if (m_textSeen) {
            if (kind == kAlias)
                current<AliasElement>(kAlias)->setValue(m_text);
            else
                current<DescriptionElement>(kDescription)->setValue(m_text);
        }
        // Emptied so that the text of one element cannot run into the next.
        m_text.clear();
        m_textSeen = false;
    }
    // Cleared after the checks above, which still rely on the element being open. For an Element
    // that was ignored outside a Device the bit was not set, so this changes nothing. The
    // m_current entry is kept on purpose of endRoot, which looks there for elements that ended
    // long before.
    if (kind != kKindCount)
        m_open &= ~kindBit(kind);
    m_nesting.leave();
    SAX2XMLFilterImpl::endElement(uri, localname, qname);
}

void NonRealTimeMetaParser::characters(const XMLCh* const chars, const XMLSize_t length)
{
    // An unrecognised tag inside an Alias or Description does not clear its bit, so the text
    // within such a tag is collected as well.
    if (isOpen(kAlias) || isOpen(kDescription)) {
        // A SAX reader may deliver one text in several pieces, so it is appended: "Clip" followed
        // by " 01" gives "Clip 01". The string is built with the given length, which also supplies
        // the terminating zero that c_str relies on.
        m_text += xercesc_x::x2w(xercesc_x::XString(chars, length).c_str());
        m_textSeen = true;
    }
    SAX2XMLFilterImpl::characters(chars, length);
}

void NonRealTimeMetaParser::startRoot(const xercesc::Attributes& attributes)
{
    // A second root inside the first is an error; it would otherwise replace the tree that is
    // being filled.
    if (isOpen(kNonRealTimeMeta))
        NRTMETA_FAIL(L"nested NonRealTimeMeta element");
    m_open |= kindBit(kNonRealTimeMeta);
    auto root = std::make_shared<NonRealTimeMetaElement>();
    // The root gets its entry here, where create later fetches it to attach the children.
    m_current[kNonRealTimeMeta] = root;
    static const std::wstring lib = kLibNamespace;
    readAttributes(attributes,
                   {{L"xmlns", [&](const std::wstring& v) { root->setXmlns(v); }},
                    {L"xmlns:lib",
                     [&](const std::wstring& v) {
                         // The value has to begin with kLibNamespace but may go on after it, so a
                         // longer name with the same beginning is accepted. A shorter or different
                         // one is refused. A missing declaration is not an error, as the setter is
                         // then not called.
                         if (v.compare(0, lib.size(), lib) != 0 || v.size() < lib.size())
                             NRTMETA_FAIL(L"unknown xmlns:lib attribute value: " + v);
                         root->setXmlnsLib(v);
                     }},
                    {L"xmlns:tamo",
                     [&](const std::wstring& v) {
                         // Unlike the lib namespace, this one must match exactly. It is checked
                         // and not stored in the root.
                         if (v != kTamoNamespace)
                             NRTMETA_FAIL(L"unknown xmlns:tamo attribute value: " + v);
                     }},
                    {L"lastUpdate", [&](const std::wstring& v) { root->setLastUpdateAttribute(v); }}},
                   true);
    // This is the attribute of the root and is required; the LastUpdate child element is a
    // separate item, which endRoot does not ask for.
    if (root->emptyLastUpdateAttribute())
        NRTMETA_FAIL(L"no lastUpdate in NonRealTimeMeta");
}

void NonRealTimeMetaParser::startChild(Kind kind, const xercesc::Attributes& attributes)
{
    const std::wstring name = kKinds[kind].name;
    const Kind parent = kKinds[kind].parent;
    // Requires the direct parent to be open: a PullDownSetting placed in a VideoFormat outside any
    // VideoLayout stops here.
    if (!isOpen(parent))
        NRTMETA_FAIL(name + L" element is not a child of " + kKinds[parent].name);
    // An element must not contain itself. A second one after the first has ended passes, because
    // the end tag has cleared the bit; tables depend on this for their repeated entries.
    if (isOpen(kind))
        NRTMETA_FAIL(L"nested " + name + L" element");
    // The first test shows that the parent is open, but not that it is the innermost element. This
    // one refuses any open element outside the line of ancestors: for a Lens inside a Title the
    // root is open, yet the Title bit is left over after masking.
    if ((m_open & ~lineageOf(kind)) != 0)
        NRTMETA_FAIL(L"illegal parent of " + name + L" element");
    m_open |= kindBit(kind);
    if (kind == kAlias || kind == kDescription) {
        // Starts the text afresh, so that characters has an empty buffer to append to from here
        // on.
        m_text.clear();
        m_textSeen = false;
    }
    // Stored after create has returned. For repeated kinds such as LtcChange the entry holds the
    // latest element, while earlier ones have been handed to their table.
    m_current[kind] = create(kind, attributes);
}

std::shared_ptr<GenericXMLElement> NonRealTimeMetaParser::create(Kind kind, const xercesc::Attributes& attributes)
{
    // The cases below share one pattern: make the element, read its attributes, check the required
    // ones and attach it to its parent. An element that fails its check is therefore not attached.
    const auto root = getRootElement();
    switch (kind) {
    case kTargetMaterial: {
        auto e = std::make_shared<TargetMaterialElement>();
        readAttributes(attributes, {{L"umidRef", [&](const std::wstring& v) { e->setUmidRef(v); }},
                                    {L"status", [&](const std::wstring& v) { e->setStatus(v); }}});
        // Only the reference is required; a missing status is accepted, as in
        // TargetMaterialElement::testConformity.
        require(!e->emptyUmidRef(), L"no umidRef in TargetMaterial");
        root->setTargetMaterial(e);
        return e;
    }
    case kDuration: {
        auto e = std::make_shared<DurationElement>();
        // A duration is a number and nothing more: text around it makes a damaged file, refused.
        readAttributes(attributes, {{L"value", [&](const std::wstring& v) {
                                        // The strict reading is a method of IntegerType, so the
                                        // text is parsed into a temporary first and the element
                                        // receives the typed number.
                                        IntegerType<unsigned int> value;
                                        value.setWholeStringValue(v);
                                        e->setValue(value);
                                    }}});
        require(!e->emptyValue(), L"no value in Duration");
        root->setDuration(e);
        return e;
    }
    case kLtcChangeTable: {
        auto e = std::make_shared<LtcChangeTableElement>();
        readAttributes(attributes, {{L"tcFps", [&](const std::wstring& v) { e->setTcFps(v); }},
                                    {L"halfStep", [&](const std::wstring& v) { e->setHalfStep(v); }}});
        // The frame rate is required, while halfStep may be missing.
        require(!e->emptyTcFps(), L"no tcFps in LtcChangeTable");
        root->setLtcChangeTable(e);
        return e;
    }
    case kLtcChange: {
        auto e = readChange<LtcChangeElement>(attributes);
        // Added to the two checks in readChange: a time code change without a value is refused,
        // whereas the body UMID changes below may come without one.
        require(!e->emptyValue(), L"no value in LtcChange");
        // startChild has verified that the table is open, so the current table is the one that
        // encloses this entry.
        current<LtcChangeTableElement>(kLtcChangeTable)->push_backLtcChange(e);
        return e;
    }
    case kCreationDate: {
        auto e = std::make_shared<CreationDateElement>();
        readAttributes(attributes, {{L"value", [&](const std::wstring& v) { e->setValue(v); }}});
        require(!e->emptyValue(), L"no value in CreationDate");
        root->setCreationDate(e);
        return e;
    }
    case kLastUpdate: {
        auto e = std::make_shared<LastUpdateElement>();
        readAttributes(attributes, {{L"value", [&](const std::wstring& v) { e->setValue(v); }}});
        require(!e->emptyValue(), L"no value in LastUpdate");
        root->setLastUpdate(e);
        return e;
    }
    case kTypicalUbit: {
        auto e = std::make_shared<TypicalUbitElement>();
        readAttributes(attributes, {{L"value", [&](const std::wstring& v) { e->setValue(v); }}});
        require(!e->emptyValue(), L"no value in TypicalUbit");
        root->setTypicalUbit(e);
        return e;
    }
    case kKeyFrame: {
        auto e = std::make_shared<KeyFrameElement>();
        readAttributes(attributes, {{L"frameCount", [&](const std::wstring& v) { e->setFrameCount(v); }}});
        require(!e->emptyFrameCount(), L"no frameCount in KeyFrame");
        root->setKeyFrame(e);
        return e;
    }
    case kBodyUmidBasicChangeTable: {
        // This table has no attributes to read or check. It is attached while still empty and
        // filled afterwards as its entries arrive.
        auto e = std::make_shared<BodyUmidBasicChangeTableElement>();
        root->setBodyUmidBasicChangeTable(e);
        return e;
    }
    case kBodyUmidBasicChange: {
        auto e = readChange<BodyUmidBasicChangeElement>(attributes);
        current<BodyUmidBasicChangeTableElement>(kBodyUmidBasicChangeTable)->push_backBodyUmidBasicChange(e);
        return e;
    }
    case kBodyUmidWhenChangeTable: {
        auto e = std::make_shared<BodyUmidWhenChangeTableElement>();
        root->setBodyUmidWhenChangeTable(e);
        return e;
    }
    case kBodyUmidWhenChange: {
        auto e = readChange<BodyUmidWhenChangeElement>(attributes);
        current<BodyUmidWhenChangeTableElement>(kBodyUmidWhenChangeTable)->push_backBodyUmidWhenChange(e);
        return e;
    }
    case kBodyUmidWhereChangeTable: {
        auto e = std::make_shared<BodyUmidWhereChangeTableElement>();
        root->setBodyUmidWhereChangeTable(e);
        return e;
    }
    case kBodyUmidWhereChange: {
        auto e = readChange<BodyUmidWhereChangeElement>(attributes);
        current<BodyUmidWhereChangeTableElement>(kBodyUmidWhereChangeTable)->push_backBodyUmidWhereChange(e);
        return e;
    }
    case kBodyUmidWhoChangeTable: {
        auto e = std::make_shared<BodyUmidWhoChangeTableElement>();
        root->setBodyUmidWhoChangeTable(e);
        return e;
    }
    case kBodyUmidWhoChange: {
        auto e = readChange<BodyUmidWhoChangeElement>(attributes);
        current<BodyUmidWhoChangeTableElement>(kBodyUmidWhoChangeTable)->push_backBodyUmidWhoChange(e);
        return e;
    }
    case kKlvPacketTable: {
        auto e = std::make_shared<KlvPacketTableElement>();
        root->setKlvPacketTable(e);
        return e;
    }
    case kKlvPacket: {
        auto e = std::make_shared<KlvPacketElement>();
        // readChange does not fit here because a packet has a key and a lengthValue in place of
        // the single value. These two are read but not required.
        readAttributes(attributes, {{L"key", [&](const std::wstring& v) { e->setKey(v); }},
                                    {L"frameCount", [&](const std::wstring& v) { e->setFrameCount(v); }},
                                    {L"lengthValue", [&](const std::wstring& v) { e->setLengthValue(v); }},
                                    {L"status", [&](const std::wstring& v) { e->setStatus(v); }}});
        require(!e->emptyFrameCount(), L"no frameCount in KlvPacket");
        require(!e->emptyStatus(), L"no status in KlvPacket");
        current<KlvPacketTableElement>(kKlvPacketTable)->push_backKlvPacket(e);
        return e;
    }
    case kVideoFormat: {
        // Attached before its children are known; whether it contains a VideoFrame is checked at
        // its end tag.
        auto e = std::make_shared<VideoFormatElement>();
        root->setVideoFormat(e);
        return e;
    }
    case kVideoRecPort: {
        auto e = std::make_shared<VideoRecPortElement>();
        readAttributes(attributes, {{L"port", [&](const std::wstring& v) { e->setPort(v); }}});
        require(!e->emptyPort(), L"no port in VideoRecPort");
        current<VideoFormatElement>(kVideoFormat)->setVideoRecPort(e);
        return e;
    }
    case kVideoFrame: {
        auto e = std::make_shared<VideoFrameElement>();
        readAttributes(attributes, {{L"videoCodec", [&](const std::wstring& v) { e->setVideoCodec(v); }},
                                    {L"captureFps", [&](const std::wstring& v) { e->setCaptureFps(v); }},
                                    {L"recFps", [&](const std::wstring& v) { e->setRecFps(v); }},
                                    {L"formatFps", [&](const std::wstring& v) { e->setFormatFps(v); }},
                                    {L"clipBegin", [&](const std::wstring& v) { e->setClipBegin(v); }}});
        // The codec and the format rate are required, the other three attributes are optional.
        // VideoFrameElement::testConformity draws the same line.
        require(!e->emptyVideoCodec(), L"no videoCodec in VideoFrame");
        require(!e->emptyFormatFps(), L"no formatFps in VideoFrame");
        current<VideoFormatElement>(kVideoFormat)->setVideoFrame(e);
        return e;
    }
    case kVideoLayout: {
        auto e = std::make_shared<VideoLayoutElement>();
        readAttributes(attributes,
                       {{L"pixel", [&](const std::wstring& v) { e->setPixel(v); }},
                        {L"numOfVerticalLine", [&](const std::wstring& v) { e->setNumOfVerticalLine(v); }},
                        {L"aspectRatio", [&](const std::wstring& v) { e->setAspectRatio(v); }}});
        // Pixel and line count are required; the aspect ratio may be missing.
        require(!e->emptyPixel(), L"no pixel in VideoLayout");
        require(!e->emptyNumOfVerticalLine(), L"no numOfVerticalLine in VideoLayout");
        current<VideoFormatElement>(kVideoFormat)->setVideoLayout(e);
        return e;
    }
    case kPullDownSetting: {
        auto e = std::make_shared<PullDownSettingElement>();
        readAttributes(attributes, {{L"pullDownKind", [&](const std::wstring& v) { e->setPullDownKind(v); }},
                                    {L"aFramePhase", [&](const std::wstring& v) { e->setAFramePhase(v); }}});
        require(!e->emptyPullDownKind(), L"no pullDownKind in PullDownSetting");
        require(!e->emptyAFramePhase(), L"no aFramePhase in PullDownSetting");
        // The parent here is the VideoLayout and not the VideoFormat, in line with the parent
        // given in kKinds.
        current<VideoLayoutElement>(kVideoLayout)->setPullDownSetting(e);
        return e;
    }
    case kAudioFormat: {
        auto e = std::make_shared<AudioFormatElement>();
        readAttributes(attributes, {{L"numOfChannel", [&](const std::wstring& v) { e->setNumOfChannel(v); }}});
        require(!e->emptyNumOfChannel(), L"no numOfChannel in AudioFormat");
        root->setAudioFormat(e);
        return e;
    }
    case kAudioRecPort: {
        auto e = std::make_shared<AudioRecPortElement>();
        readAttributes(attributes, {{L"port", [&](const std::wstring& v) { e->setPort(v); }},
                                    {L"audioCodec", [&](const std::wstring& v) { e->setAudioCodec(v); }},
                                    {L"trackDst", [&](const std::wstring& v) { e->setTrackDst(v); }}});
        require(!e->emptyPort(), L"no port in AudioRecPort");
        require(!e->emptyAudioCodec(), L"no audioCodec in AudioRecPort");
        require(!e->emptyTrackDst(), L"no trackDst in AudioRecPort");
        // Ports are appended in document order. The count is not compared with numOfChannel at
        // this point.
        current<AudioFormatElement>(kAudioFormat)->push_backAudioRecPort(e);
        return e;
    }
    case kSubStream: {
        auto e = std::make_shared<SubStreamElement>();
        readAttributes(attributes, {{L"codec", [&](const std::wstring& v) { e->setCodec(v); }},
                                    {L"clipBegin", [&](const std::wstring& v) { e->setClipBegin(v); }}});
        // The codec alone is required; clipBegin is optional, and SubStreamElement leaves it out
        // again on output when it is empty.
        require(!e->emptyCodec(), L"no codec in SubStream");
        root->setSubStream(e);
        return e;
    }
    case kDevice: {
        auto e = std::make_shared<DeviceElement>();
        readAttributes(attributes, {{L"manufacturer", [&](const std::wstring& v) { e->setManufacturer(v); }},
                                    {L"modelName", [&](const std::wstring& v) { e->setModelName(v); }},
                                    {L"serialNo", [&](const std::wstring& v) { e->setSerialNo(v); }}});
        require(!e->emptyManufacturer(), L"no manufacturer in Device");
        require(!e->emptyModelName(), L"no modelName in Device");
        require(!e->emptySerialNo(), L"no serialNo in Device");
        // Attached before any Element has been read; those that follow are appended to this same
        // object while the Device is open.
        root->setDevice(e);
        return e;
    }
    case kLens: {
        auto e = std::make_shared<LensElement>();
        readAttributes(attributes, {{L"modelName", [&](const std::wstring& v) { e->setModelName(v); }}});
        require(!e->emptyModelName(), L"no modelName in Lens");
        root->setLens(e);
        return e;
    }
    case kElement: {
        auto e = std::make_shared<ElementElement>();
        readAttributes(attributes, {{L"hardware", [&](const std::wstring& v) { e->setHardware(v); }},
                                    {L"software", [&](const std::wstring& v) { e->setSoftware(v); }}});
        require(!e->emptyHardware(), L"no hardware in Element");
        require(!e->emptySoftware(), L"no software in Element");
        // This can rely on an open Device, because startElement ignores an Element anywhere else.
        current<DeviceElement>(kDevice)->push_backElement(e);
        return e;
    }
    case kCreator: {
        auto e = std::make_shared<CreatorElement>();
        // The attribute is name, matching what CreatorElement::serialize writes, although the
        // setter and the error message speak of creatorName.
        readAttributes(attributes, {{L"name", [&](const std::wstring& v) { e->setCreatorName(v); }}});
        require(!e->emptyCreatorName(), L"no creatorName in Creator");
        root->setCreator(e);
        return e;
    }
    case kTitle: {
        auto e = std::make_shared<TitleElement>();
        readAttributes(attributes, {{L"usAscii", [&](const std::wstring& v) { e->setUsAscii(v); }}});
        require(!e->emptyUsAscii(), L"no usAscii in Title");
        root->setTitle(e);
        return e;
    }
    case kAlias: {
        auto e = std::make_shared<AliasElement>();
        // Read by qualified name because of the xml prefix. The language is optional, so there is
        // no check.
        readAttributes(attributes, {{L"xml:lang", [&](const std::wstring& v) { e->setXmlLang(v); }}}, true);
        // Attached before its text is known. endElement sets the value later on the same shared
        // object, so the title sees it without being touched again.
        current<TitleElement>(kTitle)->setAlias(e);
        return e;
    }
    case kDescription: {
        auto e = std::make_shared<DescriptionElement>();
        // No attributes are read; the text follows through characters and is set at the end tag.
        root->setDescription(e);
        return e;
    }
    case kRecordingMode: {
        auto e = std::make_shared<RecordingModeElement>();
        readAttributes(attributes, {{L"type", [&](const std::wstring& v) { e->setType(v); }},
                                    {L"cacheRec", [&](const std::wstring& v) { e->setCacheRec(v); }}});
        require(!e->emptyType(), L"no type in RecordingMode");
        require(!e->emptyCacheRec(), L"no cacheRec in RecordingMode");
        root->setRecordingMode(e);
        return e;
    }
    default:
        // The root goes to startRoot and unrecognised names are filtered out in startElement, so
        // this is reached by a kind that is in kKinds but has no case above. The throw also means
        // that no path leaves the function without a return value.
        NRTMETA_FAIL(L"unknown element " + std::wstring(kKinds[kind].name));
    }
}

void NonRealTimeMetaParser::endRoot()
{
    // The children that a document must have. Their order decides which one is reported when
    // several are missing: without TargetMaterial and LtcChangeTable, the message names
    // TargetMaterial.
    static const Kind required[] = {kTargetMaterial, kDuration, kLtcChangeTable, kCreationDate};
    for (Kind kind : required)
        if (!m_current[kind])
            NRTMETA_FAIL(std::wstring(kKinds[kind].name) + L" element non-existent");
}

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
