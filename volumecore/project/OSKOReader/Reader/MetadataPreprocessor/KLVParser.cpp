// KlvParser: the Preface Version and EssenceContainers of a clip's cached KLV header metadata.
#include <Reader/KLVParser.h>

#include <algorithm>

#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/Locator.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <util/assertion.h>

namespace OSKOCORE {

namespace {

constexpr unsigned int kPrefaceVersionTag = 0x3B05;
constexpr unsigned int kPrefaceEssenceContainersTag = 0x3B0A;
// A batch: a 4-byte count and a 4-byte element size before the elements.
constexpr std::size_t kKlvParserBatchHeaderSize = 8;

} // namespace

KlvParser::KlvParser() : m_hasStreamSize(false), m_streamSize(0) {}

KlvParser::KlvParser(unsigned long long streamSize) : m_hasStreamSize(true), m_streamSize(streamSize) {}

KlvParser::~KlvParser() = default;

// Only the address is kept, so the locator must stay alive until endStream, which lets go of it.
void KlvParser::setLocator(const Locator& locator) { m_locator = &locator; }

void KlvParser::startStream(bool) {}

// The position has to be read before the pointer is cleared. If no locator was set,
// m_endStreamPosition keeps the value it had.
void KlvParser::endStream(bool)
{
    if (m_locator != nullptr)
        m_endStreamPosition = m_locator->streampos();
    m_locator = nullptr;
}

void KlvParser::changeBERLengthForm(unsigned char) {}

bool KlvParser::startIndividualItem(const KLVKey& key, unsigned long long length)
{
    if (!m_captureSwitch || key == FILL_ITEM)
        return false;
    capture(length);
    return true;
}

void KlvParser::endIndividualItem(const KLVKey&) {}

bool KlvParser::startLabel(const KLVKey&) { return false; }

void KlvParser::endLabel(const KLVKey&) {}

bool KlvParser::startUniversalSet(const KLVKey&, unsigned long long) { return false; }

void KlvParser::endUniversalSet(const KLVKey&) {}

bool KlvParser::startLocalSet(const KLVKey& key, unsigned long long, klvutil::TagType, klvutil::LengthType)
{
    if (key != PREFACE)
        return false;
    m_inPreface = true;
    // endLocalSet clears m_inPreface but leaves this switch on, so items, packs and wrappers that
    // follow the first Preface are still captured.
    m_captureSwitch = true;
    return true;
}

void KlvParser::endLocalSet(const KLVKey&) { m_inPreface = false; }

// The two flags set here tell endLocalItem how to read the finished value, because the tag is only
// examined at the start of the item.
bool KlvParser::startLocalItem(unsigned int tag, unsigned long long length)
{
    if (m_inPreface) {
        if (tag == kPrefaceVersionTag)
            m_versionItem = true;
        else if (tag == kPrefaceEssenceContainersTag)
            m_essenceContainersItem = true;
    }
    // Items come only inside a set this parser asked for, that is inside a Preface.
    if (m_captureSwitch)
        capture(length);
    return m_captureSwitch;
}

void KlvParser::endLocalItem(unsigned int)
{
    // The number of labels comes from the value's size, not from the count in the batch header.
    // With 16-byte keys, 40 bytes give labels at offsets 8 and 24, while 39 bytes give only the
    // one at 8. The test of size against KLVKey::SIZE must come first, because the unsigned
    // subtraction would wrap for a shorter value. Labels are appended, so a second Preface adds to
    // the list, whereas the version below is replaced.
    if (m_essenceContainersItem) {
        m_essenceContainersItem = false;
        const unsigned char* bytes = m_capture.get();
        const std::size_t size = m_capture.size();
        // Whole labels only: a last label cut short by the value's end is dropped.
        for (std::size_t i = kKlvParserBatchHeaderSize; size >= KLVKey::SIZE && i <= size - KLVKey::SIZE;
             i += KLVKey::SIZE)
            m_essenceContainers.emplace_back(bytes + i);
    } else if (m_versionItem) {
        m_versionItem = false;
        m_prefaceSetVersion.assign(m_capture.get(), m_capture.get() + m_capture.size());
    }
}

bool KlvParser::startFixedLengthPack(const KLVKey& key, unsigned long long length)
{
    // PRIMER is the one pack accepted before a Preface has been seen.
    if (!m_captureSwitch && key != PRIMER)
        return false;
    capture(length);
    return true;
}

void KlvParser::endFixedLengthPack(const KLVKey&) {}

// Accepted without a capture: the pack's items arrive through startVariableLengthItem, which
// decides on each of them.
bool KlvParser::startVariableLengthPack(const KLVKey&, unsigned long long, klvutil::LengthType) { return true; }

void KlvParser::endVariableLengthPack(const KLVKey&) {}

bool KlvParser::startVariableLengthItem(unsigned long long length)
{
    if (!m_captureSwitch)
        return false;
    capture(length);
    return true;
}

void KlvParser::endVariableLengthItem() {}

bool KlvParser::startWrapper(const KLVKey&, unsigned long long length, bool)
{
    if (!m_captureSwitch)
        return false;
    capture(length);
    return true;
}

void KlvParser::endWrapper(const KLVKey&) {}

// Hands out the memory that capture() reserved when the element started. The value must come as
// one piece, from offset 0 and at its full length.
bool KlvParser::wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                           unsigned char*& buffer)
{
    util::assertion_check(offset == 0 && size == length && m_capture.capacity() >= length, "valid klv chunk");
    buffer = m_capture.get();
    return true;
}

// The bytes already lie in the buffer given out by wantsValue, right behind the captured part, so
// growing the size is enough to take them in.
void KlvParser::value(const unsigned char* data, unsigned long long length)
{
    util::assertion_check(data == m_capture.get() + m_capture.size(), "valid buffer");
    util::assertion_check(m_capture.capacity() - m_capture.size() >= length, "valid essence buffer size");
    m_capture.resize(m_capture.size() + static_cast<std::size_t>(length));
}

std::vector<KLVKey> KlvParser::getEssenceContainers() { return m_essenceContainers; }

std::vector<unsigned char> KlvParser::getPrefaceSetVersion() { return m_prefaceSetVersion; }

std::streampos KlvParser::getEndStreamPosition() const { return m_endStreamPosition; }

void KlvParser::capture(unsigned long long length)
{
    // With a known stream size the limit is what remains after the locator's position: size 1000
    // at position 900 leaves 100. A negative position counts as 0, and one past the end leaves 0
    // instead of wrapping.
    unsigned long long limit = KLV_PARSER_LONGEST_ELEMENT;
    if (m_hasStreamSize) {
        const std::streamoff position = m_locator != nullptr ? std::streamoff(m_locator->streampos()) : 0;
        const auto done = static_cast<unsigned long long>(std::max<std::streamoff>(position, 0));
        limit = m_streamSize - std::min(done, m_streamSize);
    }
    // The length comes from the stream, so it is checked before it is used to reserve memory.
    util::assertion_check(length <= limit, "klv element within the stream");
    // Drops the previous value, so that the end callbacks see the bytes of the latest element
    // alone.
    m_capture.resize(0);
    m_capture.reserve(static_cast<std::size_t>(length));
}

} // namespace OSKOCORE
