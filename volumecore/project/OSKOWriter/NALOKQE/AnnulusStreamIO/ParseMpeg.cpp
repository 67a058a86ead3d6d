// MPEG-2 picture analysis of the HD video writer: GOP rules and picture pointer data.
#include "AnnulusStreamIO/ParseMpeg.h"

#include <NALOKQE/Event.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

#include "CommonLog.h"

namespace {

// Start codes (ISO/IEC 13818-2 6.2.1).
constexpr int kPictureStart = 0x00;
constexpr int kSequenceHeader = 0xB3;
constexpr int kSequenceEnd = 0xB7;
constexpr int kGroupStart = 0xB8;

constexpr unsigned long long kSequenceHeaderBase = 12;  // start code and 64 bits of fields
constexpr unsigned long long kQuantiserMatrix = 64;
constexpr unsigned long long kGopHeader = 8;
constexpr unsigned long long kPictureHeaderRead = 6;  // start code, temporal reference, coding type
// The scan tests this result for its sign alone, since it stops at the picture header instead of
// stepping over it.
constexpr long long kPictureHeaderStep = 8;

constexpr unsigned char kTypeI = 0;
constexpr unsigned char kTypeClosedB = 1;
constexpr unsigned char kTypeP = 2;
constexpr unsigned char kTypeB = 3;

} // namespace

CParseMpeg::CParseMpeg() { Init(); }

void CParseMpeg::Init()
{
    m_sequence = videoMpegEssenceSequenceData();
    m_gop = videoMpegEssenceGopData();
    m_picture = PicturePointer::FrameParameter();
}

// Marks the scan as failed without ending it; the caller decides whether to break. A query leaves
// the shared error cache untouched.
void CParseMpeg::raise(const util::uuid& id, Mode mode, bool& failed)
{
    if (mode == Mode::Record)
        tamo::vantrel::VNTErrorCache::setLastError(id);
    failed = true;
}

// Gives the code byte, 0 to 255, or -1 when fewer than four bytes are left or the first two are
// not zero.
int CParseMpeg::GetStartCode(const unsigned char* at, unsigned long long left)
{
    if (left < 4 || at[0] != 0 || at[1] != 0)
        return -1;
    return at[3];
}

long long CParseMpeg::SearchNextStartCode(const unsigned char* frame, unsigned long long from,
                                          unsigned long long length)
{
    // A prefix found must leave room for its code byte.
    if (length < 4)
        return -1;
    // With a length of 10 the last position tried is 6, whose code byte is the frame's last. The
    // check above also keeps length - 4 from wrapping round, as it is unsigned.
    for (unsigned long long p = from; p <= length - 4; ++p) {
        if (frame[p] == 0 && frame[p + 1] == 0 && frame[p + 2] == 1)
            return static_cast<long long>(p);
    }
    return -1;
}

// Returns the header's size: 12 bytes, 76 with one matrix or 140 with both, or -1 if the frame
// ends sooner. Fields are stored after the last length check, so a header cut short leaves the
// previous values in place.
long long CParseMpeg::GetSequenceHeader(const unsigned char* at, unsigned long long left)
{
    if (left < kSequenceHeaderBase)
        return -1;
    unsigned long long size = kSequenceHeaderBase;
    // load_intra_quantiser_matrix is the last bit of the fixed fields but one; load_non_intra
    // follows the intra matrix when there is one.
    const bool intra = (at[11] >> 1) & 1;
    // The intra matrix pushes the second flag back by 64 bytes, from the last bit of byte 11 to
    // the last bit of byte 75.
    unsigned long long nonIntraByte = 11;
    if (intra) {
        size += kQuantiserMatrix;
        nonIntraByte += kQuantiserMatrix;
        if (left < size)
            return -1;
    }
    if (at[nonIntraByte] & 1)
        size += kQuantiserMatrix;
    if (left < size)
        return -1;
    // Two 12-bit sizes share the middle byte: 78 04 38 gives 0x780 = 1920 across and 0x438 = 1080
    // down.
    m_sequence.horizontalSize = (at[4] << 4) | (at[5] >> 4);
    m_sequence.verticalSize = ((at[5] & 0x0F) << 8) | at[6];
    m_sequence.aspectRatio = at[7] >> 4;
    m_sequence.frameRate = at[7] & 0x0F;
    m_sequence.bitRate = (at[8] << 10) | (at[9] << 2) | (at[10] >> 6);
    m_sequence.read = true;
    return static_cast<long long>(size);
}

// Closes the previous GOP before opening the new one. The order matters: FlushSub needs the old
// closedGop, which the lines below overwrite. At the first GOP the slots are empty and nothing is
// added.
long long CParseMpeg::GetMpegGopData(const unsigned char* at, unsigned long long left)
{
    if (left < kGopHeader)
        return -1;
    // The previous GOP's result does not stop the scan: its rules were checked picture by picture.
    (void)FlushSub(*m_list, &m_gop, m_gop.closedGop);
    m_gop.hours = (at[4] >> 2) & 0x1F;
    m_gop.minutes = ((at[4] & 0x03) << 4) | (at[5] >> 4);
    // The mask 0x07 skips the marker bit that stands between the minutes and the seconds.
    m_gop.seconds = ((at[5] & 0x07) << 3) | (at[6] >> 5);
    m_gop.pictures = ((at[6] & 0x1F) << 1) | (at[7] >> 7);
    m_gop.closedGop = (at[7] >> 6) & 1;
    m_gop.brokenLink = (at[7] >> 5) & 1;
    m_gop.read = true;
    m_gop.pictureCount = 0;
    m_gop.contiguousB = 0;
    m_gop.iCount = 0;
    m_gop.pCount = 0;
    return static_cast<long long>(kGopHeader);
}

long long CParseMpeg::GetMpegPictureData(const unsigned char* at, unsigned long long left)
{
    if (left < kPictureHeaderRead)
        return -1;
    m_temporalReference = (at[4] << 2) | (at[5] >> 6);
    m_codingType = (at[5] >> 3) & 0x07;
    return kPictureHeaderStep;
}

void CParseMpeg::setMaxP(FpsType fps)
{
    if (m_maxP >= 0)
        return;
    // Until a rate with a rule is seen the maximum stays -1, which refuses every P picture.
    if (fps == FpsType::FPS_50P || fps == FpsType::FPS_5994P)
        m_maxP = 3;
    else if (fps == FpsType::FPS_50I || fps == FpsType::FPS_5994I || fps == FpsType::FPS_2398P ||
             fps == FpsType::FPS_25P || fps == FpsType::FPS_2997P)
        m_maxP = 4;
}

bool CParseMpeg::GopEndCheck() const { return !m_gopSeen || m_gop.iCount == 1; }

// Walks the start codes up to the first picture header, so a call records at most one picture. A
// broken GOP rule makes the result false but the walk goes on, which keeps the counters in step
// with the stream; an unreadable start code or a header cut short ends it.
bool CParseMpeg::scan(const unsigned char* frame, unsigned long long length,
                      MasterMetadata::NALOKQEMasterMetadataEx& metadata, Mode mode, Util::Event* event)
{
    using namespace tamo::vantrel;
    bool failed = false;
    m_pictureFound = false;
    // A query collects into a list of its own, so the clip's picture pointers stay as they are.
    m_list = mode == Mode::Record ? &metadata.picturePointerData : &m_queried;
    unsigned long long pos = 0;
    while (pos < length) {
        const unsigned char* at = frame + pos;
        const unsigned long long left = length - pos;
        const int code = GetStartCode(at, left);
        if (code < 0) {
            raise(E_OSKO_PARSEMPEG_ABNORMAL_STARTCODE, mode, failed);
            break;
        }
        bool stop = false;
        if (code == kSequenceHeader) {
            const long long size = GetSequenceHeader(at, left);
            // A header that the frame's end cuts short is refused like a broken start code.
            if (size < 0) {
                raise(E_OSKO_PARSEMPEG_ABNORMAL_STARTCODE, mode, failed);
                break;
            }
            pos += static_cast<unsigned long long>(size);
        } else if (code == kSequenceEnd) {
            stop = true;
        } else if (code == kGroupStart) {
            // Tested here because byte 7 is read below, and because a -1 from GetMpegGopData, cast
            // to unsigned, would throw pos far off.
            if (left < kGopHeader) {
                raise(E_OSKO_PARSEMPEG_ABNORMAL_STARTCODE, mode, failed);
                break;
            }
            // Whether the first GOP is closed is remembered apart from m_gop, which the next
            // header overwrites; determineBNum still needs it then.
            if (!m_gopSeen) {
                m_firstGopClosed = (at[7] >> 6) & 1;
                if (m_firstGopMessage && mode == Mode::Record) {
                    KQE_LOG_INFO(L"First GOP is %hs.", m_firstGopClosed ? "closed" : "opened");
                    m_firstGopMessage = false;
                }
            } else if (!GopEndCheck()) {
                raise(E_OSKO_PARSEMPEG_I_PICTURE_COUNT, mode, failed);
            }
            pos += static_cast<unsigned long long>(GetMpegGopData(at, left));
            m_gopSeen = true;
        } else if (code == kPictureStart) {
            if (GetMpegPictureData(at, left) < 0) {
                raise(E_OSKO_PARSEMPEG_ABNORMAL_STARTCODE, mode, failed);
                break;
            }
            switch (m_codingType) {
            case 1:
                ++m_gop.pictureCount;
                m_picture.pictureType = kTypeI;
                m_gop.contiguousB = 0;
                if (++m_gop.iCount > 1)
                    raise(E_OSKO_PARSEMPEG_I_PICTURE_GOP, mode, failed);
                break;
            case 2:
                ++m_gop.pictureCount;
                m_picture.pictureType = kTypeP;
                m_gop.contiguousB = 0;
                // With a maximum of 4 the fifth P picture is refused; with -1 the first one
                // already is.
                if (++m_gop.pCount > m_maxP)
                    raise(E_OSKO_PARSEMPEG_P_PICTURE_COUNT, mode, failed);
                break;
            case 3:
                ++m_gop.pictureCount;
                m_picture.pictureType = kTypeB;
                if (++m_gop.contiguousB >= 3)
                    raise(E_OSKO_PARSEMPEG_CONTIGUOUS_B_PICTURE, mode, failed);
                break;
            case 0:
                raise(E_OSKO_PARSEMPEG_PICTURE_CODING_TYPE, mode, failed);
                break;
            case 4:
                raise(E_OSKO_PARSEMPEG_D_PICTURE_NOT_SUPPORTED, mode, failed);
                break;
            default:
                raise(E_OSKO_PARSEMPEG_UNKNOWN_PICTURE_CODING_TYPE, mode, failed);
                break;
            }
            // A GOP has 15 slots.
            if (m_gop.pictureCount > kGopSlots) {
                // This break leaves the scan loop, not the switch above, before a sixteenth
                // picture could be written past the slots.
                raise(E_OSKO_PARSEMPEG_FRAMES_IN_GOP, mode, failed);
                break;
            }
            // The count is still 0 when a refused coding type comes first in a GOP; the slot index
            // would then be -1.
            if (m_gop.pictureCount < 1)
                return false;
            m_slots[m_gop.pictureCount - 1].picture = m_picture;
            m_slots[m_gop.pictureCount - 1].present = true;
            m_pictureFound = true;
            stop = true;
        } else {
            // Other codes, such as extensions and user data, are passed over. The search starts
            // behind this code's own four bytes, or it would find the same prefix again. Finding
            // no further code ends the scan without an error.
            const long long next = SearchNextStartCode(frame, pos + 4, length);
            if (next < 0)
                stop = true;
            else
                pos = static_cast<unsigned long long>(next);
        }
        // The list gets its first entries when the second GOP header closes the first GOP, so the
        // number is normally settled there. A clip with a single GOP leaves it to Flush.
        if (mode == Mode::Record && event && m_bNumPending && !m_list->pictures.empty()) {
            if (!determineBNum(metadata, *event, false))
                return false;
        }
        if (stop)
            break;
    }
    return !failed;
}

bool CParseMpeg::determineBNum(MasterMetadata::NALOKQEMasterMetadataEx& metadata, Util::Event& event,
                               bool atFlush)
{
    const auto& list = m_list->pictures;
    int count = 0;
    if (!m_firstGopClosed && list.front().pictureType == kTypeB) {
        // An open GOP that starts with B pictures needs a lead-in before the clip. Without one the
        // number stays pending and the event is not set; during a scan the precise error is left
        // unset, so the HD writer supplies its general one.
        if (metadata.getVideoClipBegin() == 0) {
            if (atFlush)
                tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_PARSEMPEG_FLUSH_B_PICTURE_FIRST);
            return false;
        }
        count = 1;
        if (list.size() > 1 && list[1].pictureType == kTypeB)
            count = 2;
    }
    m_bNumBeforeI = count;
    (void)metadata.setBNumBeforeI(count);
    m_bNumPending = false;
    // Set last, once the number is in the metadata, so that a thread woken by the event can read
    // it.
    event.setEvent();
    return true;
}

bool CParseMpeg::SetPicturePointerData(unsigned char* frame, unsigned long long length,
                                       MasterMetadata::NALOKQEMasterMetadataEx& metadata,
                                       unsigned long long essenceBodyOffset, Util::Event& event)
{
    // The size and offset have to be filled in before the scan, which copies m_picture into the
    // GOP's slot as soon as it finds the picture.
    m_picture.flag = 0;
    m_picture.size = static_cast<std::uint32_t>(length);
    m_picture.offset = essenceBodyOffset + 65536;  // behind the 64 KiB header partition
    setMaxP(metadata.getFps());
    return scan(frame, length, metadata, Mode::Record, &event);
}

// Reports one picture without touching the clip's list or the error cache. It still advances the
// same GOP counters and slots as SetPicturePointerData, so passing a frame to both on one parser
// counts it twice.
bool CParseMpeg::GetPicturePointerData(unsigned char* frame, unsigned long long length,
                                       MasterMetadata::NALOKQEMasterMetadataEx& metadata, unsigned char& type,
                                       int& temporalReference, bool& firstInGop)
{
    m_picture.flag = 0;
    m_picture.size = static_cast<std::uint32_t>(length);
    setMaxP(metadata.getFps());
    const bool ok = scan(frame, length, metadata, Mode::Query, nullptr);
    m_queried.pictures.clear();
    // The outputs are written when a picture was found, even if a rule failed, and are otherwise
    // left as the caller set them.
    if (m_pictureFound) {
        type = m_picture.pictureType;
        temporalReference = m_temporalReference;
        firstInGop = m_gop.pictureCount == 1;
    }
    return ok;
}

bool CParseMpeg::FlushSub(PicturePointer::PicturePointerData& list, videoMpegEssenceGopData* gop, bool closed)
{
    // Coded order to display order: the B pictures that follow an anchor in coded order are shown
    // before it, so each new P picture releases the B pictures and the anchor before it.
    const PicturePointer::FrameParameter* w[kGopSlots];
    int wn = 0;
    int out = 0;
    auto emit = [&](const PicturePointer::FrameParameter* p) { m_output[out++] = *p; };
    for (Slot& slot : m_slots) {
        if (!slot.present)
            continue;
        // The window w holds the current anchor at index 0, then the pictures that followed it in
        // coded order.
        w[wn++] = &slot.picture;
        if (slot.picture.pictureType != kTypeP)
            continue;
        if (wn == 2) {
            emit(w[0]);
        } else if (wn == 3) {
            emit(w[1]);
            emit(w[0]);
        } else if (wn == 4) {
            emit(w[1]);
            emit(w[2]);
            emit(w[0]);
        } else {
            // A P picture that opens the GOP simply waits as the first anchor. After three or more
            // B pictures, as in I B B B P, the window keeps growing and ends in the refusal below.
            continue;
        }
        w[0] = w[wn - 1];
        wn = 1;
    }
    bool ok = true;
    if (wn == 1) {
        emit(w[0]);
    } else if (wn == 2) {
        emit(w[1]);
        emit(w[0]);
    } else if (wn == 3) {
        emit(w[1]);
        emit(w[2]);
        emit(w[0]);
    } else if (wn > 3) {
        ok = false;
    }
    if (ok && out > 0) {
        // Marks the first picture shown in the GOP; the others keep the 0 set when they were
        // recorded.
        m_output[0].flag = 1;
        if (closed) {
            for (int i = 0; i < out && i < 3 && m_output[i].pictureType != kTypeI; ++i) {
                if (m_output[i].pictureType == kTypeB)
                    m_output[i].pictureType = kTypeClosedB;
            }
        }
        list.pictures.insert(list.pictures.end(), m_output, m_output + out);
    }
    // Slots are cleared even when the GOP is left out, so that none of its pictures leaks into the
    // next one.
    for (Slot& slot : m_slots)
        slot.present = false;
    if (gop) {
        gop->pictureCount = 0;
        gop->contiguousB = 0;
    }
    return ok;
}

// Ends the clip: checks the last GOP, which no further header will close, and then appends it.
bool CParseMpeg::Flush(PicturePointer::PicturePointerData& list, MasterMetadata::NALOKQEMasterMetadataEx& metadata,
                       Util::Event& event)
{
    if (!GopEndCheck()) {
        tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_PARSEMPEG_FLUSH_I_PICTURE_COUNT);
        return false;
    }
    const bool ok = FlushSub(list, &m_gop, m_gop.closedGop);
    // determineBNum reads through m_list, so it has to point at the caller's list before the call
    // below.
    m_list = &list;
    if (!list.pictures.empty() && m_bNumPending) {
        if (!determineBNum(metadata, event, true))
            return false;
    }
    return ok;
}
