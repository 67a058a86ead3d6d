/*
 * Lays out one stream file through an AnnulusFileWriter: a header reserved early and filled late,
 * a body appended piece by piece, and a footer. m_bodyOffset is the running end of the body; place
 * advances it, and divide passes an offset up to which the body is divided to the writer.
 * closeBody pads the body and divides at its padded end. The video body also remembers where its
 * elements end, so that it can tell how many frames lie before a division, and it tries to stretch
 * the last fill item over the closing pad.
 */
#include "AnnulusStreamIO/AnnulusStreamBody.h"

#include <algorithm>

#include <AnnulusFileIO/AnnulusFileWriter.h>

#include "CommonLog.h"
#include "AnnulusStreamIO/AnnulusStreamWriter.h"
#include "AnnulusStreamIO/MXFWrapper.h"
#include "AnnulusStreamIO/Mutex.h"
#include "NALOKQE/PictureManager.h"

// Holds the header's mapping from reserveHeader until writeHeader, with the size it was made for,
// so that a header of another size is refused.
struct AnnulusStreamBody::Mapping {
    MappingDescriptor descriptor;
    long long size = 0;
};

AnnulusStreamBody::AnnulusStreamBody(AnnulusFileWriter* writer) : m_writer(writer), m_header(new Mapping) {}

AnnulusStreamBody::~AnnulusStreamBody() = default;

// Offsets and division state restart for the new file. The old header mapping is dropped too, so
// reserveHeader has to run again before writeHeader.
KQE_RESULT AnnulusStreamBody::createFile()
{
    m_bodyOffset = 0;
    m_previousDivision = 0;
    m_divided = false;
    *m_header = Mapping{};
    return m_writer->createFile();
}

// The producer is called with a null buffer, which only asks for the size. The memory is mapped
// now and stays mapped without its contents until writeHeader.
KQE_RESULT AnnulusStreamBody::reserveHeader(const Producer& produce)
{
    unsigned long long size = 0;
    KQE_RESULT result = produce(nullptr, size);
    // The header must not be empty and may take up at most one kAnnulusAlign.
    if (result == 0 && (size == 0 || size > kAnnulusAlign))
        result = KQE_ASW_HDRFTR;
    if (result != 0) {
        KQE_LOG_DEBUG(L"%d\n", result);
        return result;
    }
    result = m_writer->mapViewOfHeader(static_cast<long long>(size), m_header->descriptor);
    if (result != 0) {
        KQE_LOG_DEBUG(L"%d\n", result);
        return result;
    }
    m_header->size = static_cast<long long>(size);
    return 0;
}

// Asks for the size again and then produces the bytes into the reserved memory. Each step runs
// only while result is 0, so the first failure is the one returned.
KQE_RESULT AnnulusStreamBody::writeHeader(const Producer& produce, unsigned long long& size)
{
    size = 0;
    KQE_RESULT result = produce(nullptr, size);
    // The production must fit the memory reserved at create.
    if (result == 0 && (!m_header->descriptor.address || static_cast<long long>(size) != m_header->size))
        result = KQE_ASW_HDRFTR;
    if (result == 0)
        result = produce(m_header->descriptor.address, size);
    if (result == 0)
        result = m_writer->unmapViewOfHeader(m_header->descriptor);
    if (result != 0)
        KQE_LOG_DEBUG(L"%d\n", result);
    return result;
}

// Unlike the header, the footer is sized, mapped, produced and unmapped in one call, as nothing in
// it has to wait.
KQE_RESULT AnnulusStreamBody::writeFooter(const Producer& produce)
{
    unsigned long long size = 0;
    KQE_RESULT result = produce(nullptr, size);
    if (result == 0 && (size == 0 || size > kAnnulusAlign))
        result = KQE_ASW_HDRFTR;
    MappingDescriptor footer;
    if (result == 0) {
        // A warning (body data still held) is no failure.
        result = m_writer->mapViewOfFooter(static_cast<long long>(size), footer);
        // The top bit marks a failure: 0x80000001 is kept, while 1 is a warning and becomes 0.
        if ((result & 0x80000000u) == 0)
            result = 0;
    }
    // Since warnings were cleared above, the address has to be checked on its own before producing
    // into it.
    if (result == 0 && !footer.address)
        result = KQE_ASW_HDRFTR;
    if (result == 0)
        result = produce(footer.address, size);
    if (result == 0)
        result = m_writer->unmapViewOfFooter(footer);
    if (result != 0)
        KQE_LOG_DEBUG(L"%d\n", result);
    return result;
}

KQE_RESULT AnnulusStreamBody::closeFile() { return m_writer->closeFile(); }

// Maps size bytes at the end of the body and lets fill write them. The offset moves only when all
// steps succeed; if fill fails, the mapping is cancelled and the body keeps its old end.
KQE_RESULT AnnulusStreamBody::place(unsigned long long size, const Filler& fill)
{
    MappingDescriptor mapping;
    KQE_RESULT result = m_writer->mapViewOfBody(static_cast<long long>(size), mapping);
    if (result != 0) {
        KQE_LOG_DEBUG(L"%d\n", result);
        return result;
    }
    result = fill(mapping.address);
    if (result != 0) {
        (void)m_writer->cancelLastMappingOfBody(mapping);
        return result;
    }
    result = m_writer->unmapViewOfBody(mapping);
    if (result != 0) {
        KQE_LOG_DEBUG(L"%d\n", result);
        return result;
    }
    m_bodyOffset += size;
    return 0;
}

// The lock may be null and is held only around the writer's call. The division is remembered only
// when the writer accepted it.
KQE_RESULT AnnulusStreamBody::divide(unsigned long long offset, int& annulusIndex, Mutex* lock)
{
    if (lock)
        lock->wait();
    const KQE_RESULT result = m_writer->divideAllocationOfBody(static_cast<long long>(offset), annulusIndex);
    if (lock)
        lock->release();
    if (result != 0) {
        KQE_LOG_DEBUG(L"%d\n", result);
        return result;
    }
    m_previousDivision = offset;
    m_divided = true;
    return 0;
}

KQE_RESULT AnnulusStreamBody::closeBody(const std::function<KQE_RESULT(std::uint8_t*, unsigned long long)>& pad,
    int& annulusIndex)
{
    const unsigned long long padSize = MXFWrapper::getFillerLength(m_bodyOffset, kAnnulusAlign);
    if (padSize != 0) {
        const KQE_RESULT result = place(padSize, [&](std::uint8_t* out) { return pad(out, padSize); });
        if (result != 0)
            return result;
    }
    // place has already added the pad to m_bodyOffset, so this divides at the padded end.
    return divide(m_bodyOffset, annulusIndex);
}

VideoAnnulusBody::VideoAnnulusBody(AnnulusFileWriter* writer) : AnnulusStreamBody(writer) {}

KQE_RESULT VideoAnnulusBody::placeElement(unsigned long long klvLength, unsigned long long fillLength, const Filler& write)
{
    const unsigned long long size = klvLength + fillLength;
    const KQE_RESULT result = place(size, write);
    if (result != 0)
        return result;
    // Told only after the bytes are placed, so a failed element counts neither here nor in m_ends.
    pictureManager().setFrameVideo(static_cast<long long>(size), static_cast<long long>(klvLength));
    m_ends.push_back(bodyOffset());
    m_lastKlvLength = klvLength;
    m_lastFillLength = fillLength;
    ++m_elementCount;
    return 0;
}

bool VideoAnnulusBody::annulusBoundary(long long& frameIndex)
{
    if (m_framesPerAnnulus <= 0 || m_elementCount % static_cast<unsigned long long>(m_framesPerAnnulus) != 0)
        return false;
    // Rounds down, so the division never lies past the written body. With an alignment of 100,
    // say, a body of 250 divides at 200, and an element ending at 250 belongs to the next part.
    m_divisionOffset = bodyOffset() / kAnnulusAlign * kAnnulusAlign;
    frameIndex = static_cast<long long>(framesEndingBy(m_divisionOffset));
    return true;
}

// m_ends is ascending because elements are only appended, which the binary search needs. An end
// equal to offset counts: ends 100, 250 and 400 with offset 250 and m_endsBefore 30 give 32.
unsigned long long VideoAnnulusBody::framesEndingBy(unsigned long long offset) const
{
    return m_endsBefore + static_cast<unsigned long long>(std::upper_bound(m_ends.begin(), m_ends.end(), offset) - m_ends.begin());
}

KQE_RESULT VideoAnnulusBody::divideAtDivisionOffset(Mutex& lock, bool hdLog)
{
    const unsigned long long offset = m_divisionOffset;
    // Asked before divide, which then records this offset as the previous division.
    const bool repeat = isRepeat(offset);
    int annulusIndex = 0;
    const KQE_RESULT result = divide(offset, annulusIndex, &lock);
    if (result != 0)
        return result;
    pictureManager().notifyPictureDivideAllocationVideo(static_cast<long long>(offset));
    if (repeat) {
        if (hdLog)
            KQE_LOG_DEBUG(L"nAnnulusIndex:%d\n", annulusIndex);
        else
            KQE_LOG_DEBUG(L"m_nAnnulusOffsetPre:%d\n", static_cast<int>(offset));
    }
    // Frames ending before the division are only counted from now on.
    while (!m_ends.empty() && m_ends.front() <= offset) {
        // Moving an end from the queue to the counter keeps framesEndingBy right for this and
        // later offsets, but not for earlier ones.
        m_ends.pop_front();
        ++m_endsBefore;
    }
    return 0;
}

KQE_RESULT VideoAnnulusBody::closeVideo(unsigned long long& bodyLength)
{
    const unsigned long long end = bodyOffset();
    const unsigned long long padSize = MXFWrapper::getFillerLength(end, kAnnulusAlign);
    // Lengthen the last fill item over the pad; where there is none, or its length bytes are no
    // longer held, the pad is a fill item of its own.
    bool lengthened = false;
    // The last fill item must at least hold its own key and length, or there are no length bytes
    // to rewrite.
    if (padSize != 0 && m_lastFillLength >= kKlvHeadSize) {
        std::uint8_t ber[4];
        // The new length covers the old fill and the pad without the item's head. For example,
        // with a head of 20, a fill of 1000 and a pad of 500 give 1480.
        MXFWrapper::setBERLength(ber, m_lastFillLength + padSize - kKlvHeadSize, BERLEN_3);
        // end - m_lastFillLength is where the fill item starts; its length bytes follow the
        // 16-byte key.
        const long long berOffset = static_cast<long long>(end - m_lastFillLength + 16);
        lengthened = fileWriter()->rewriteCommittedBody(berOffset, ber, sizeof ber) == 0;
    }
    int annulusIndex = 0;
    const KQE_RESULT result = closeBody(
        [lengthened](std::uint8_t* out, unsigned long long size) {
            // The pad is now part of the previous item's value, so it must not get a key and
            // length of its own.
            if (lengthened) {
                MXFWrapper::setFillData(out, size);
                return KQE_RESULT(0);
            }
            return MXFWrapper::setFiller(size, out);
        },
        annulusIndex);
    if (result != 0)
        return result;
    pictureManager().notifyPictureDivideAllocationVideo(static_cast<long long>(bodyOffset()));
    m_ends.clear();
    // All elements now lie before the final division, so the count takes the place of the cleared
    // list.
    m_endsBefore = m_elementCount;
    bodyLength = bodyOffset();
    return 0;
}
