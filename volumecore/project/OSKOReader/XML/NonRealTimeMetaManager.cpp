// NonRealTimeMetaManager: document operations, value access and the LTC timecode of a frame.
#include <RVXML/NonRealTimeMetaManager.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/LtcChangeManager.h>
#include <RVXML/NonRealTimeMetaParser.h>

namespace OSKOCORE {
namespace RVXML {

using namespace NS_NRTMETA;

namespace {

// Throws with the file and line of the place that uses it; a helper function would report its own
// line instead. The message may be a literal or a built std::string, as in the timecode getters.
#define NRT_INTERNAL(message) throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string(message))

// The last LtcChange at or before the frame; empty when none.
std::shared_ptr<LtcChangeElement> getLtcChangeForSpecifiedFrame(const std::shared_ptr<NonRealTimeMetaElement>& root,
                                                                unsigned int frame)
{
    // A missing root, a missing table and a frame before the first change all end in the same
    // null, so callers need a single check.
    if (!root)
        return nullptr;
    const auto table = root->getLtcChangeTable();
    if (!table)
        return nullptr;
    // The result is used as the index of the first change after the frame, which needs the table
    // in frame order. With changes at frames 0, 100 and 250, frame 120 gives 2, so index 1, the
    // change at 100, is taken.
    const std::uint64_t ub = table->upper_bound(frame);
    // Zero means that no change starts at or before the frame. It must be caught here because ub
    // is unsigned, and 0 - 1 would wrap to a huge index.
    if (ub == 0)
        return nullptr;
    return table->getLtcChange(static_cast<std::size_t>(ub - 1));
}

// Walks from the root over VideoFormat to VideoFrame and yields null as soon as one link is
// missing, so the getters that use it test a single pointer.
std::shared_ptr<VideoFrameElement> getVideoFrameElement(const std::shared_ptr<NonRealTimeMetaElement>& root)
{
    const auto format = root ? root->getVideoFormat() : nullptr;
    return format ? format->getVideoFrame() : nullptr;
}

std::shared_ptr<VideoLayoutElement> getVideoLayoutElement(const std::shared_ptr<NonRealTimeMetaElement>& root)
{
    const auto format = root ? root->getVideoFormat() : nullptr;
    return format ? format->getVideoLayout() : nullptr;
}

// Reports a missing root through the return value; setOnTargetMaterial turns false into an
// exception.
bool setTargetMaterialElement(const std::shared_ptr<NonRealTimeMetaElement>& root,
                              const std::shared_ptr<TargetMaterialElement>& element)
{
    if (!root)
        return false;
    root->setTargetMaterial(element);
    return true;
}

// Sets a value of the root's TargetMaterial; one is made when there is none and attached once the
// value is in it, so that a rejected value leaves the tree as it was.
template <typename Set>
void setOnTargetMaterial(const std::shared_ptr<NonRealTimeMetaElement>& root, Set set)
{
    auto element = root ? root->getTargetMaterial() : nullptr;
    if (element) {
        // An element already in the tree is changed in place, so nothing has to be attached
        // afterwards.
        modelGuard([&] { set(*element); });
        return;
    }
    element = std::make_shared<TargetMaterialElement>();
    assertionCheck(__FILE__, __LINE__, element != nullptr, OSKO_ERROR_INTERNAL, "error on TargetMaterial element creation");
    // Checked before the value is set, so that a manager without a root fails here and the new
    // element is simply released.
    assertionCheck(__FILE__, __LINE__, root != nullptr, OSKO_ERROR_INTERNAL, "cannot set TargetMaterial");
    modelGuard([&] { set(*element); });
    assertionCheck(__FILE__, __LINE__, setTargetMaterialElement(root, element), OSKO_ERROR_INTERNAL,
                   "cannot set TargetMaterial");
}

} // namespace

// While m_root is null, the test methods answer false and the clear methods do nothing. The
// getters for namespaces, UMID, duration, timecode and creation date throw, whereas those for the
// video format and the title return zero, VIDEOCODEC_NONE or an empty string.
NonRealTimeMetaManager::NonRealTimeMetaManager() = default;

NonRealTimeMetaManager::~NonRealTimeMetaManager() = default;

void NonRealTimeMetaManager::parse(std::istream& in)
{
    // The tree is built in a local first. If the parser throws, the root held so far has not been
    // replaced.
    auto root = NonRealTimeMetaParser::exec(in);
    setRoot(std::move(root));
    // Must follow setRoot: it takes no argument and so has to find the new tree through the
    // manager.
    generateKlvMetadataTable();
}

void NonRealTimeMetaManager::serialize(std::ostream& out, const wchar_t* prefix)
{
    // Needed before the dereference below, since writeXMLDocument is given the element itself and
    // not a pointer.
    if (!m_root)
        NRT_INTERNAL("no root element");
    modelGuard([&] { writeXMLDocument(*m_root, out, prefix); });
}

void NonRealTimeMetaManager::createRoot()
{
    // Replaces the root held so far with a new one. The old tree lives on only while someone else
    // shares it.
    m_root = std::make_shared<NonRealTimeMetaElement>();
}

void NonRealTimeMetaManager::createChildElements()
{
    // A root is made only when there is none, so a parsed document keeps its own. Call createRoot
    // first to begin from a new one.
    if (!m_root)
        createRoot();
    modelGuard([&] { m_root->createChildElements(); });
}

// The reference is obtained from the root element, so a caller should copy the text before parse
// or createRoot replaces that root.
const std::wstring& NonRealTimeMetaManager::getXmlns() const
{
    if (!m_root)
        NRT_INTERNAL("no root element");
    return m_root->getXmlns();
}

const std::wstring& NonRealTimeMetaManager::getXmlnsTamo() const
{
    if (!m_root)
        NRT_INTERNAL("no root element");
    return m_root->getXmlnsTamo();
}

const std::wstring& NonRealTimeMetaManager::getXmlnsLib() const
{
    if (!m_root)
        NRT_INTERNAL("no root element");
    return m_root->getXmlnsLib();
}

// Needs both a root and a filled attribute. getMetadataLastUpdate checks for the root alone, so
// ask here first when the attribute may be empty.
bool NonRealTimeMetaManager::testMetadataLastUpdate() const
{
    return m_root && !m_root->emptyLastUpdateAttribute();
}

_OSKO_TIMESTAMP NonRealTimeMetaManager::getMetadataLastUpdate() const
{
    if (!m_root)
        NRT_INTERNAL("no root element");
    return modelGuard([&] { return m_root->getLastUpdateAttributeAsTimeStamp(); });
}

// Makes no root of its own: parse, createRoot or createChildElements has to come first.
void NonRealTimeMetaManager::setMetadataLastUpdate(const _OSKO_TIMESTAMP& stamp)
{
    if (!m_root)
        NRT_INTERNAL("no root element");
    modelGuard([&] { m_root->setLastUpdateAttribute(stamp); });
}

// Covers both conditions under which getUmidRef and getUmidRefAsString throw, so a true answer
// means that their own checks will pass.
bool NonRealTimeMetaManager::testUmidRef() const
{
    const auto element = m_root ? m_root->getTargetMaterial() : nullptr;
    return element && !element->emptyUmidRef();
}

UMID NonRealTimeMetaManager::getUmidRef() const
{
    const auto element = m_root ? m_root->getTargetMaterial() : nullptr;
    // The two failures carry different codes: a missing element is OSKO_ERROR_INTERNAL, while an
    // element without a UMID is OSKO_ERROR_NRTMETADATA. A caller can tell them apart by the code.
    if (!element)
        NRT_INTERNAL("no TargetMaterial element");
    assertionCheck(__FILE__, __LINE__, !element->emptyUmidRef(), OSKO_ERROR_NRTMETADATA, "no umid in TargetMaterial");
    return modelGuard([&] { return element->getUmidRefAsUmid(); });
}

std::wstring NonRealTimeMetaManager::getUmidRefAsString() const
{
    const auto element = m_root ? m_root->getTargetMaterial() : nullptr;
    if (!element)
        NRT_INTERNAL("no TargetMaterial element");
    assertionCheck(__FILE__, __LINE__, !element->emptyUmidRef(), OSKO_ERROR_NRTMETADATA, "no umid in TargetMaterial");
    return modelGuard([&] { return element->getUmidRefAsString(); });
}

void NonRealTimeMetaManager::setUmidRef(const UMID& umid)
{
    // The lambda's argument type picks the setUmidRef overload of the element; finding or making
    // the element is the same for both forms.
    setOnTargetMaterial(m_root, [&](TargetMaterialElement& element) { element.setUmidRef(umid); });
}

void NonRealTimeMetaManager::setUmidRef(const std::wstring& text)
{
    setOnTargetMaterial(m_root, [&](TargetMaterialElement& element) { element.setUmidRef(text); });
}

void NonRealTimeMetaManager::clearTargetMaterialStatus()
{
    // The pointer declared in the condition keeps the element alive for the call; a null one skips
    // it.
    if (const auto element = m_root ? m_root->getTargetMaterial() : nullptr)
        element->clearStatus();
}

bool NonRealTimeMetaManager::testDuration() const
{
    const auto element = m_root ? m_root->getDuration() : nullptr;
    return element && !element->emptyValue();
}

// Throws with OSKO_ERROR_INTERNAL for a missing element and OSKO_ERROR_NRTMETADATA for an empty
// one; testDuration rules out both.
unsigned int NonRealTimeMetaManager::getDuration() const
{
    const auto element = m_root ? m_root->getDuration() : nullptr;
    if (!element)
        NRT_INTERNAL("no Duration element");
    assertionCheck(__FILE__, __LINE__, !element->emptyValue(), OSKO_ERROR_NRTMETADATA, "no value in Duration");
    return modelGuard([&] { return element->getValueAsInteger(); });
}

void NonRealTimeMetaManager::setDuration(unsigned int frames)
{
    auto element = m_root ? m_root->getDuration() : nullptr;
    if (!element) {
        element = std::make_shared<DurationElement>();
        assertionCheck(__FILE__, __LINE__, element != nullptr, OSKO_ERROR_INTERNAL, "error on Duration element creation");
        // Guards the dereference on the next line. The root can be null here because a missing
        // root also leads to a null element above.
        assertionCheck(__FILE__, __LINE__, m_root != nullptr, OSKO_ERROR_INTERNAL, "cannot set Duration");
        m_root->setDuration(element);
    }
    element->setValue(frames);
}

void NonRealTimeMetaManager::clearLtcChangeTable()
{
    if (m_root)
        m_root->clearLtcChangeTable();
}

// A missing table throws, but a table without the rate attribute gives 0, so 0 has to be read as
// "not stated".
unsigned char NonRealTimeMetaManager::getTcFps() const
{
    const auto table = m_root ? m_root->getLtcChangeTable() : nullptr;
    if (!table)
        NRT_INTERNAL("no LtcChangeTable element");
    return table->emptyTcFps() ? 0 : modelGuard([&] { return table->getTcFpsAsInteger(); });
}

bool NonRealTimeMetaManager::getHalfStep() const
{
    const auto table = m_root ? m_root->getLtcChangeTable() : nullptr;
    if (!table)
        NRT_INTERNAL("no LtcChangeTable element");
    // The empty test comes first, so an absent attribute reads as false and is never converted.
    return !table->emptyHalfStep() && modelGuard([&] { return table->getHalfStepAsBool(); });
}

// The start timecode is that of frame 0. If the first change is at frame 10, there is none: this
// returns false and getStartTimecode throws.
bool NonRealTimeMetaManager::testStartTimecode() const
{
    return testTimecode(0);
}

unsigned int NonRealTimeMetaManager::getStartTimecode() const
{
    return getTimecode(0);
}

bool NonRealTimeMetaManager::isStartTimecodeDropFrame() const
{
    return isTimecodeDropFrame(0);
}

// Follows the same steps as getTimecode, but answers false where that one throws for a missing
// change or manager.
bool NonRealTimeMetaManager::testTimecode(unsigned int frame) const
{
    return modelGuard([&] {
        const auto change = getLtcChangeForSpecifiedFrame(m_root, frame);
        if (!change)
            return false;
        // A change can only have come from a table, so the missing-table throws in getTcFps and
        // getHalfStep are not reached from here.
        const auto manager = LtcChangeManager::create(change, getTcFps(), getHalfStep());
        return manager && manager->testTimecode(frame);
    });
}

unsigned int NonRealTimeMetaManager::getTimecode(unsigned int frame) const
{
    return modelGuard([&] {
        const auto change = getLtcChangeForSpecifiedFrame(m_root, frame);
        if (!change)
            NRT_INTERNAL("no LtcChange element for frame #" + std::to_string(frame));
        const auto manager = LtcChangeManager::create(change, getTcFps(), getHalfStep());
        assertionCheck(__FILE__, __LINE__, manager != nullptr, OSKO_ERROR_INTERNAL, "unable to create LtcChangeManager");
        // The manager gets the same frame number that was used for the lookup, not the distance
        // from the change. For frame 120 under a change at 100, it is passed 120.
        return manager->calcTimecode(frame);
    });
}

// Drop frame is decided by the change in force at the frame, so the answer can differ between
// frames of one document.
bool NonRealTimeMetaManager::isTimecodeDropFrame(unsigned int frame) const
{
    return modelGuard([&] {
        const auto change = getLtcChangeForSpecifiedFrame(m_root, frame);
        if (!change)
            NRT_INTERNAL("no LtcChange element for frame #" + std::to_string(frame));
        const auto manager = LtcChangeManager::create(change, getTcFps(), getHalfStep());
        assertionCheck(__FILE__, __LINE__, manager != nullptr, OSKO_ERROR_INTERNAL, "unable to create LtcChangeManager");
        return manager->isDropFrame();
    });
}

bool NonRealTimeMetaManager::testCreationDate() const
{
    const auto element = m_root ? m_root->getCreationDate() : nullptr;
    return element && !element->emptyValue();
}

// Only a missing element is caught here; an empty value goes on to the conversion.
// testCreationDate covers both cases.
_OSKO_TIMESTAMP NonRealTimeMetaManager::getCreationDate() const
{
    const auto element = m_root ? m_root->getCreationDate() : nullptr;
    if (!element)
        NRT_INTERNAL("no CreationDate element");
    return modelGuard([&] { return element->getValueAsTimeStamp(); });
}

bool NonRealTimeMetaManager::testEssenceLastUpdate() const
{
    const auto element = m_root ? m_root->getLastUpdate() : nullptr;
    return element && !element->emptyValue();
}

_OSKO_TIMESTAMP NonRealTimeMetaManager::getEssenceLastUpdate() const
{
    _OSKO_TIMESTAMP stamp;
    // Cleared before the test because this is the value handed back when there is no LastUpdate;
    // unlike getCreationDate, a missing element does not throw.
    NS_TIMESTAMP::clearTimeStamp(stamp);
    if (!testEssenceLastUpdate())
        return stamp;
    const auto element = m_root ? m_root->getLastUpdate() : nullptr;
    if (!element)
        NRT_INTERNAL("no LastUpdate element");
    assertionCheck(__FILE__, __LINE__, !element->emptyValue(), OSKO_ERROR_NRTMETADATA, "no value in LastUpdate");
    return modelGuard([&] { return element->getValueAsTimeStamp(); });
}

void NonRealTimeMetaManager::setEssenceLastUpdate(const _OSKO_TIMESTAMP& stamp)
{
    auto element = m_root ? m_root->getLastUpdate() : nullptr;
    // Remembered now because element is no longer null once it has been made, and only a new
    // element has to be attached at the end.
    const bool created = !element;
    if (created) {
        element = std::make_shared<LastUpdateElement>();
        assertionCheck(__FILE__, __LINE__, element != nullptr, OSKO_ERROR_INTERNAL, "error on LastUpdate element creation");
        assertionCheck(__FILE__, __LINE__, m_root != nullptr, OSKO_ERROR_INTERNAL, "cannot set LastUpdate");
    }
    // The value goes in before the element is attached, so if setValue throws, a new element never
    // reaches the root.
    modelGuard([&] { element->setValue(stamp); });
    if (created)
        m_root->setLastUpdate(element);
}

void NonRealTimeMetaManager::clearKeyFrame()
{
    if (m_root)
        m_root->clearKeyFrame();
}

void NonRealTimeMetaManager::clearBodyUmidBasicChangeTable()
{
    if (m_root)
        m_root->clearBodyUmidBasicChangeTable();
}

void NonRealTimeMetaManager::clearBodyUmidWhenChangeTable()
{
    if (m_root)
        m_root->clearBodyUmidWhenChangeTable();
}

void NonRealTimeMetaManager::clearBodyUmidWhereChangeTable()
{
    if (m_root)
        m_root->clearBodyUmidWhereChangeTable();
}

void NonRealTimeMetaManager::clearBodyUmidWhoChangeTable()
{
    if (m_root)
        m_root->clearBodyUmidWhoChangeTable();
}

void NonRealTimeMetaManager::clearKlvPacketTable()
{
    if (!m_root)
        return;
    m_root->clearKlvPacketTable();
    // The metadata table is emptied together with the packet table, so that it does not go on
    // describing packets that have left the tree.
    m_klvMetadataTable.clear();
}

NS_VIDEOCODEC::VideoCodecTypeValue NonRealTimeMetaManager::getVideoCodecAsValue() const
{
    const auto frame = getVideoFrameElement(m_root);
    // A missing element and an empty attribute both give VIDEOCODEC_NONE, so callers need no
    // separate test method.
    return frame && !frame->emptyVideoCodec() ? frame->getVideoCodecValue() : NS_VIDEOCODEC::VIDEOCODEC_NONE;
}

std::wstring NonRealTimeMetaManager::getVideoCodecAsString() const
{
    const auto frame = getVideoFrameElement(m_root);
    return frame && !frame->emptyVideoCodec() ? modelGuard([&] { return frame->getVideoCodecAsString(); })
                                               : std::wstring();
}

// The capture, recording and format rates are separate attributes of VideoFrame. None stands in
// for another: each getter returns an empty string when its own is absent.
std::wstring NonRealTimeMetaManager::getCaptureFpsAsString() const
{
    const auto frame = getVideoFrameElement(m_root);
    return frame && !frame->emptyCaptureFps() ? modelGuard([&] { return frame->getCaptureFpsAsString(); })
                                               : std::wstring();
}

std::wstring NonRealTimeMetaManager::getRecFpsAsString() const
{
    const auto frame = getVideoFrameElement(m_root);
    return frame && !frame->emptyRecFps() ? modelGuard([&] { return frame->getRecFpsAsString(); }) : std::wstring();
}

std::wstring NonRealTimeMetaManager::getFormatFpsAsString() const
{
    const auto frame = getVideoFrameElement(m_root);
    return frame && !frame->emptyFormatFps() ? modelGuard([&] { return frame->getFormatFpsAsString(); })
                                              : std::wstring();
}

unsigned short NonRealTimeMetaManager::getPixel() const
{
    const auto layout = getVideoLayoutElement(m_root);
    // Zero stands for a missing VideoLayout or an empty attribute, so check for it before using
    // the width in a calculation.
    return layout && !layout->emptyPixel() ? layout->getPixelAsInteger() : 0;
}

std::wstring NonRealTimeMetaManager::getPixelAsString() const
{
    const auto layout = getVideoLayoutElement(m_root);
    return layout && !layout->emptyPixel() ? layout->getPixelAsString() : std::wstring();
}

unsigned short NonRealTimeMetaManager::getNumOfVerticalLine() const
{
    const auto layout = getVideoLayoutElement(m_root);
    return layout && !layout->emptyNumOfVerticalLine() ? layout->getNumOfVerticalLineAsInteger() : 0;
}

std::wstring NonRealTimeMetaManager::getNumOfVerticalLineAsString() const
{
    const auto layout = getVideoLayoutElement(m_root);
    return layout && !layout->emptyNumOfVerticalLine() ? layout->getNumOfVerticalLineAsString() : std::wstring();
}

std::wstring NonRealTimeMetaManager::getAspectRatioAsString() const
{
    const auto layout = getVideoLayoutElement(m_root);
    return layout && !layout->emptyAspectRatio() ? modelGuard([&] { return layout->getAspectRatioAsString(); })
                                                  : std::wstring();
}

void NonRealTimeMetaManager::clearVideoClipBegin()
{
    if (const auto frame = getVideoFrameElement(m_root))
        frame->clearClipBegin();
}

void NonRealTimeMetaManager::clearPullDownSetting()
{
    if (const auto layout = getVideoLayoutElement(m_root))
        layout->clearPullDownSetting();
}

void NonRealTimeMetaManager::clearSubStreamClipBegin()
{
    // SubStream hangs directly on the root, so this does not go through VideoFormat as the two
    // methods above do.
    if (const auto subStream = m_root ? m_root->getSubStream() : nullptr)
        subStream->clearClipBegin();
}

bool NonRealTimeMetaManager::testTitle() const
{
    const auto title = m_root ? m_root->getTitle() : nullptr;
    // Only the UsAscii text counts: a Title element without it is reported as no title.
    return title && !title->emptyUsAscii();
}

std::wstring NonRealTimeMetaManager::getTitle() const
{
    if (!testTitle())
        return std::wstring();
    const auto title = m_root ? m_root->getTitle() : nullptr;
    // Repeats what testTitle has just established, so that the dereference below does not depend
    // on that method's inner workings.
    if (!title)
        NRT_INTERNAL("no Title element");
    return title->getUsAsciiAsString();
}

} // namespace RVXML
} // namespace OSKOCORE
