/*
 * Builds the real-time metadata stream of a clip: one fixed-size block per frame, and the tables
 * that say where the time code, body UMID and KLV packets change. The facade forwards each call to
 * the implementation, whose create() must come first to set up the model, UMID generator and file
 * body. For each frame realTimeMetadata places the block and keeps a record for frames inside the
 * clip, then KLVPacketMetadata takes the packet and advances the frame count. After the last frame
 * createChangeTable turns the records into tables in the master metadata, while close() and
 * Header() store sizes there.
 */
#include "AnnulusStreamIO/RTMetaAnnulusStreamWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <AnnulusFileIO/AnnulusWriteManager.h>
#include <HdrFtrMod/HdrFtrGlue.h>
#include <NALOKQEAPI/NALODriver2.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>
#include <metalib/meta_time.h>
#include <mehf/merec_api_as.h>
#include <nrt/nrt_720p.h>
#include <nrt/nrt_del_chg.h>
#include <nrt/nrt_detect.h>
#include <nrt/nrt_edit.h>
#include <nrt/nrt_em.h>
#include <nrt/nrt_klv_rec.h>

#include "CommonLog.h"
#include "AnnulusStreamIO/RTMetaAnnulusStreamWriterImpl.h"
#include "NALOKQE/ConvertFunc.h"
#include "NALOKQE/NALOKQEMasterMetadata.h"
#include "NALOKQE/PictureManager.h"
#include "NALOKQE/UmidGenerator.h"

using MasterMetadata::NALOKQEMasterMetadataEx;

namespace {

constexpr unsigned short kRTMetaKind = 4;
// Longest caption accepted per frame; the limit itself still passes, so at half rate 2452 is taken
// and 2453 refused.
constexpr std::size_t kMaxCaptionHalfRate = 2452;
constexpr std::size_t kMaxCaption = 4900;
// Where a frame's block carries its time code and body UMID.
constexpr std::size_t kRTMetaBlockLtcOffset = 12;
constexpr std::size_t kRTMetaBlockLtcSize = 8;
constexpr std::size_t kRTMetaBlockUmidOffset = 24;
// With these offsets the time code fills bytes 12 to 19 and the UMID bytes 24 to 87, so the two
// fields never overlap.
constexpr std::size_t kRTMetaBlockUmidSize = 64;
constexpr unsigned long long kCameraBimSize = 33;
constexpr std::int32_t kLtcClosing = 3;
// Once the time-code table reaches this status, createChangeTable stops comparing time codes but
// goes on comparing UMIDs.
constexpr std::int32_t kLtcDone = 6;
constexpr std::int32_t kWhenDone = 8;
constexpr _MetaBool kKlvTakenOver = static_cast<_MetaBool>(1);
constexpr unsigned char kRecStartKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                                            0x03, 0x01, 0x02, 0x0A, 0x02, 0x00, 0x00, 0x00};
constexpr char kRecStartText[] = "_RecStart";

// Stores the error id and hands the code back unchanged, so a failing path can do both in its
// return statement.
KQE_RESULT fail(const util::uuid& id, KQE_RESULT code)
{
    tamo::vantrel::VNTErrorCache::setLastError(id);
    return code;
}

// The flag base of the time-code calculator for a time-code rate.
int flagBase(int rate)
{
    switch (rate) {
    case 24:
        return 2;
    case 25:
        return 1;
    case 30:
        return 0;
    // An unknown rate is not refused here: -1 goes on to the time-code calculator, and
    // createChangeTable is where such a rate fails.
    default:
        return -1;
    }
}

// Copies a change table's rows (linked by next) into the record's list.
template <class Change, class Row, class Copy>
void copyTable(const _NrtChgTable* table, std::vector<Row>& rows, Copy copy)
{
    // Clearing comes before the null test, so a missing table leaves an empty list and not the
    // rows of an earlier run.
    rows.clear();
    if (!table)
        return;
    // The cast is unchecked: the Change type named by the caller must be the one this table really
    // links.
    for (const Change* change = static_cast<const Change*>(table->change); change; change = change->next) {
        Row row;
        row.frameCount = change->frameCount;
        row.status = change->status;
        copy(*change, row);
        rows.push_back(row);
    }
}

} // namespace

RTMetaAnnulusStreamWriterImpl::RTMetaAnnulusStreamWriterImpl(AnnulusWriteManager& manager)
    : m_body(manager.createRTMetaFileWriter())
{
}

RTMetaAnnulusStreamWriterImpl::~RTMetaAnnulusStreamWriterImpl() { freeModel(); }

void RTMetaAnnulusStreamWriterImpl::freeModel()
{
    if (!m_model)
        return;
    // The packet status hangs off the model, so it has to go first, while the model can still be
    // read.
    if (m_model->klv_pack)
        (void)nrtFreeNrtKlvChgStatus(m_model->klv_pack);
    (void)nrtFreeNrtMeta(m_model);
    // The null makes a second call harmless and lets the frame methods recognise that there is no
    // model.
    m_model = nullptr;
}

// Keeps a pointer to the metadata, not a copy, so the metadata must outlive the writer's use.
// Counters and frame records are reset and the old model is freed, so the writer can be set up
// again for another clip.
KQE_RESULT RTMetaAnnulusStreamWriterImpl::create(NALOKQEMasterMetadataEx& metadata, Mutex&)
{
    m_metadata = &metadata;
    m_elementCount = 0;
    m_insideCount = 0;
    m_frames.clear();

    m_bodyUmid.reset(new UMID);
    // The kind is set before init(), which derives the UMID's length byte from it; the 64 bytes
    // are the extended form.
    m_bodyUmid->kind = 1;
    m_bodyUmid->bytes.assign(64, 0);
    m_bodyUmid->init(UMID::MATERIAL_NOT_IDENTIFIED);

    freeModel();
    // Each step runs only if the one before gave 0. The middle call signals failure by a negative
    // value, so its other results are turned into 0, and a model without a packet table counts as
    // a failure.
    int result = nrtCreateNrtMeta(&m_model, 1, metadata.getChNum());
    if (result == 0)
        result = merecAsInitDtctChgPoint(0, m_model, kChangeCapacity) < 0 ? -1 : 0;
    if (result == 0)
        result = m_model->klv_pack ? nrtAllocNrtKlvChgStatus(m_model->klv_pack) : -1;
    if (result != 0) {
        KQE_LOG_DEBUG(L"%d\n", result);
        // Drops a half-built model, so later frame calls find a null pointer and return
        // KQE_ASW_NO_WRAPPER.
        freeModel();
        return KQE_ASW_UMID_TABLE;
    }

    m_generator.reset(new UmidGenerator(&metadata));
    UmidOwnShip owner{};
    // Copies the full size of the owner words, so getOwnerInfo must point to at least that many
    // bytes.
    std::memcpy(owner.word, metadata.getOwnerInfo(), sizeof owner.word);
    m_generator->init(&owner);
    UMID origin = metadata.getBodyUmidOrigin();
    m_generator->createClipUMID(origin);
    metadata.setBodyUmidOrigin(origin);

    // The file must exist and the maker must be ready before the header is reserved, because the
    // reservation calls the maker back to produce the header.
    KQE_RESULT code = m_body.createFile();
    if (code == 0)
        code = m_maker.create(metadata);
    if (code != 0) {
        KQE_LOG_DEBUG(L"%d\n", code);
        return code;
    }
    CMakeHeaderFooter& maker = m_maker;
    code = m_body.reserveHeader(
        [&maker](std::uint8_t* buffer, unsigned long long& size) { return maker.header(kRTMetaKind, 0, buffer, size); });
    if (code != 0)
        return code;

    m_fps = metadata.getFps();
    m_halfRate = m_fps == FpsType::FPS_50P || m_fps == FpsType::FPS_5994P;
    m_elementSize = m_halfRate ? kHalfRateElementSize : kElementSize;
    // At half rate frames are handled in pairs, so the clip must begin on an even frame: 4 is
    // accepted, 3 is refused.
    if (m_halfRate && metadata.getVideoClipBegin() % 2 != 0) {
        KQE_LOG_DEBUG(L"begin:%d\n", static_cast<int>(metadata.getVideoClipBegin()));
        return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_DURATION_ASI_CREATE, KQE_ASW_DURATION);
    }
    return 0;
}

// Unpacks a stored entry: word 0 is the frame count, word 1 the eight time-code bytes, and the 64
// UMID bytes start at word 2. realTimeMetadata packs entries in the same layout, so both must
// change together.
_NrtFrameInfo RTMetaAnnulusStreamWriterImpl::expand(const FrameEntry& entry)
{
    _NrtFrameInfo record{};
    static_assert(sizeof record.ltc == 8 && sizeof record.umid == 64, "fields match the words");
    record.frame_count = static_cast<std::uint32_t>(entry[0]);
    std::memcpy(record.ltc, &entry[1], sizeof record.ltc);
    std::memcpy(record.umid, &entry[2], sizeof record.umid);
    return record;
}

// Tells whether the current frame belongs to the clip. With begin 10 and duration 5, element
// counts 10 to 14 are inside, while 9 and 15 are not. The answer follows m_elementCount, so both
// frame methods must ask before the count moves on.
bool RTMetaAnnulusStreamWriterImpl::insideClip() const
{
    const long long begin = m_metadata->getVideoClipBegin();
    const long long frame = static_cast<long long>(m_elementCount) + 1;
    return begin < frame && frame <= begin + m_metadata->getDuration();
}

// Takes the first half of a frame. It corrects the UMID and time code, checks the input, places
// the block and, inside the clip, keeps a record. It does not advance m_elementCount, so
// KLVPacketMetadata must follow for the same frame.
KQE_RESULT RTMetaAnnulusStreamWriterImpl::realTimeMetadata(SMPTE12MTimecode& timecode, UMID& umid,
    ClosedCaption& caption, std::shared_ptr<const NALOSourceBuffer> cameraData)
{
    if (!m_model || !m_generator) {
        KQE_LOG_DEBUG(L"m_ptMXFWrapper is NULL.\n");
        return KQE_ASW_NO_WRAPPER;
    }
    if (caption.length > (m_halfRate ? kMaxCaptionHalfRate : kMaxCaption)) {
        KQE_LOG_DEBUG(L"cCap.length:%d\n", static_cast<int>(caption.length));
        return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_IRR_VALUE_RTM, KQE_ASW_IRREGULAR_VALUE);
    }
    *m_bodyUmid = m_generator->correctBodyUMID(umid, m_elementCount);

    const int base = flagBase(ConvertFunc::Cnv_FpsType_InterFrameNum(m_fps));
    // The result goes back into the caller's time code, so the caller sees the corrected flag bits
    // too.
    timecode.value = tccChkFlgTc(base, timecode.value) | tccExtFldFlg(base, timecode.value);

    const DravikRTMetaType kind = m_metadata->getRTMetaType();
    if (kind == DravikRTMetaType::CAMERA_META || kind == DravikRTMetaType::CAMERA_META_S436M_ANC2560
        || kind == DravikRTMetaType::CAMERA_META_S436M_ANC5632) {
        // A missing buffer counts as size 0 and is refused like a wrong size; for other metadata
        // kinds the buffer is not looked at.
        const unsigned long long size = cameraData ? cameraData->size() : 0;
        if (size != kCameraBimSize) {
            KQE_LOG_INFO(L"bim size=%u not 33", static_cast<unsigned>(size));
            return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_PARAM_RTM, KQE_ASW_PARAM);
        }
    }
    // Refused before anything is placed. A duration of 0 passes, and then no frame lies inside the
    // clip.
    if (m_metadata->getDuration() < 0) {
        KQE_LOG_DEBUG(L"m_ptMasterMetadataEx->masterMeta.getDuration():%d\n", static_cast<int>(m_metadata->getDuration()));
        return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_DURATION_ASI_RTM, KQE_ASW_DURATION);
    }

    // The frame's time code (the stored bytes of an SMPTE 331M time code) and body UMID (extended form),
    // as its block carries them for the clip reader's system item and as its frame record keeps them
    // for the change tables: one set of bytes, so the clip's system items and M01.XML agree.
    std::uint8_t ltc[kRTMetaBlockLtcSize] = {};
    // Lowest byte first: a value of 0x01020304 is stored as 04 03 02 01, and the other four bytes
    // stay zero.
    for (std::size_t i = 0; i < 4; ++i)
        ltc[i] = static_cast<std::uint8_t>(timecode.value >> (8 * i));
    std::uint8_t bodyUmid[kRTMetaBlockUmidSize] = {};
    // A shorter UMID leaves zeros at the end and a longer one is cut at 64 bytes.
    std::copy_n(m_bodyUmid->bytes.begin(), std::min(sizeof bodyUmid, m_bodyUmid->bytes.size()), bodyUmid);

    // The rest of the block is cleared, never stale.
    static_assert(kRTMetaBlockUmidOffset + kRTMetaBlockUmidSize <= kHalfRateElementSize, "the fields fit a block");
    const std::uint32_t size = m_elementSize;
    const KQE_RESULT result = m_body.place(size, [size, &ltc, &bodyUmid](std::uint8_t* out) {
        std::memset(out, 0, size);
        std::memcpy(out + kRTMetaBlockLtcOffset, ltc, sizeof ltc);
        std::memcpy(out + kRTMetaBlockUmidOffset, bodyUmid, sizeof bodyUmid);
        return KQE_RESULT(0);
    });
    if (result != 0)
        return result;
    // Reported only once the block is placed, so a failed frame is not announced to the picture
    // manager.
    pictureManager().setFrameRTMeta(size);

    // Every frame gets a block, but only clip frames get a record, so the first record belongs to
    // the frame at the clip's begin.
    if (insideClip()) {
        ++m_insideCount;
        FrameEntry entry{};
        // Counts from the clip's begin: with begin 10, element 12 is stored as frame 2.
        entry[0] = static_cast<std::uint32_t>(static_cast<long long>(m_elementCount) - m_metadata->getVideoClipBegin());
        std::memcpy(&entry[1], ltc, sizeof ltc);
        std::memcpy(&entry[2], bodyUmid, sizeof bodyUmid);
        m_frames.push_back(entry);
    }
    return 0;
}

// Finishes a frame and must be called for each one, even without packets, because the frame count
// advances here. Packets are looked at only inside the clip; a failure returns before the count
// moves.
KQE_RESULT RTMetaAnnulusStreamWriterImpl::KLVPacketMetadata(std::vector<std::vector<std::uint8_t>>& packets)
{
    if (!m_model) {
        KQE_LOG_DEBUG(L"m_ptMXFWrapper is NULL.\n");
        return KQE_ASW_NO_WRAPPER;
    }
    if (m_metadata->getDuration() < 0) {
        KQE_LOG_DEBUG(L"m_ptMasterMetadataEx->masterMeta.getDuration():%d\n", static_cast<int>(m_metadata->getDuration()));
        return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_DURATION_ASI_KLV, KQE_ASW_DURATION);
    }
    if (insideClip()) {
        // An empty packet is no packet; one packet must fit the area.
        const std::vector<std::uint8_t>* packet = nullptr;
        std::size_t count = 0;
        for (const std::vector<std::uint8_t>& candidate : packets) {
            if (!candidate.empty()) {
                packet = &candidate;
                ++count;
            }
        }
        // With more than one non-empty packet the frame is refused whatever their sizes. The log
        // below shows the number of packets in that case, otherwise the size of the single one.
        if (count > 1 || (packet && packet->size() > kPacketArea)) {
            KQE_LOG_DEBUG(L"klv.size():%d\n", static_cast<int>(count > 1 ? count : packet->size()));
            return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_IRR_VALUE_KLV, KQE_ASW_IRREGULAR_VALUE);
        }
        // The area starts as zeros, so a short packet is padded and a frame without a packet
        // passes an empty area to the detector.
        unsigned char area[kPacketArea] = {};
        if (packet)
            std::memcpy(area, packet->data(), packet->size());
        // Once the detector reports this state, no more packets are handed to it, though the count
        // and size checks above still apply.
        if (m_model->klv_pack && m_model->klv_pack->klv_detect != kKlvTakenOver) {
            const std::uint32_t frame =
                static_cast<std::uint32_t>(static_cast<long long>(m_elementCount) - m_metadata->getVideoClipBegin());
            const int result = nrtTryKLVPacket(frame, area, m_model->klv_pack, 0);
            if (result != 0) {
                KQE_LOG_ERROR(L"nrtTryKLVPacket error:%d", result);
                return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_KLV_CHG, KQE_ASW_KLV_TABLE);
            }
        }
    }
    // Frames outside the clip count as well, since insideClip() measures from the start of the
    // stream.
    ++m_elementCount;
    return 0;
}

unsigned long long RTMetaAnnulusStreamWriterImpl::getBodyOffsetOfEditUnitBegin(const unsigned long long& frameIndex)
{
    // Plain multiplication is enough because all blocks of a stream have the size chosen in
    // create().
    return static_cast<unsigned long long>(m_elementSize) * frameIndex;
}

unsigned long long RTMetaAnnulusStreamWriterImpl::getDivideBodyOffset(const unsigned long long& frameIndex)
{
    const unsigned long long begin = getBodyOffsetOfEditUnitBegin(frameIndex);
    // Rounds up to the next multiple and leaves an exact multiple alone. If the alignment were
    // 512, for instance, offset 1000 would become 1024 and 1024 would stay.
    return (begin + kAnnulusAlign - 1) / kAnnulusAlign * kAnnulusAlign;
}

KQE_RESULT RTMetaAnnulusStreamWriterImpl::pictureDivideAllocation(const unsigned long long& frameIndex)
{
    const unsigned long long offset = getDivideBodyOffset(frameIndex);
    int annulusIndex = 0;
    const KQE_RESULT result = m_body.divide(offset, annulusIndex);
    if (result != 0)
        return result;
    // The picture manager gets the rounded offset, the same one the body was divided at, and only
    // after the division succeeded.
    pictureManager().notifyPictureDivideAllocationRTMeta(static_cast<long long>(offset));
    KQE_LOG_DEBUG(L"nAnnulusIndex:%d\n", annulusIndex);
    KQE_LOG_DEBUG(L"unOffset:%d\n", static_cast<int>(offset));
    return 0;
}

KQE_RESULT RTMetaAnnulusStreamWriterImpl::close()
{
    if (!m_metadata) {
        KQE_LOG_DEBUG(L"m_ptMXFWrapper is NULL.\n");
        return KQE_ASW_NO_WRAPPER;
    }
    int annulusIndex = 0;
    // The callback fills the space it is given with zeros, so the end of the body holds no
    // leftover data.
    const KQE_RESULT result = m_body.closeBody(
        [](std::uint8_t* out, unsigned long long size) {
            std::memset(out, 0, size);
            return KQE_RESULT(0);
        },
        annulusIndex);
    if (result != 0)
        return result;
    // Read only after the body is closed; the same length goes to the picture manager and into the
    // metadata's file size.
    const unsigned long long length = m_body.bodyOffset();
    pictureManager().notifyPictureDivideAllocationRTMeta(static_cast<long long>(length));
    KQE_LOG_DEBUG(L"annulusIndex:%d\n", annulusIndex);
    KQE_LOG_DEBUG(L"m_nBodyOffset:%d\n", static_cast<int>(length));
    m_metadata->fileSize[NALOKQEMasterMetadataEx::FILE_RTMETA] = static_cast<long long>(length);
    m_metadata->typicalUbit = ClipNRTMeta::TypicalUbit{};
    return 0;
}

KQE_RESULT RTMetaAnnulusStreamWriterImpl::Header()
{
    if (!m_metadata) {
        KQE_LOG_DEBUG(L"m_ptMXFWrapper is NULL.\n");
        return KQE_ASW_NO_WRAPPER;
    }
    CMakeHeaderFooter& maker = m_maker;
    unsigned long long size = 0;
    // Runs the same maker call as the reservation in create(), so kind and arguments must stay
    // equal in both places. The size is stored only on success.
    const KQE_RESULT result = m_body.writeHeader(
        [&maker](std::uint8_t* buffer, unsigned long long& s) { return maker.header(kRTMetaKind, 0, buffer, s); }, size);
    if (result != 0)
        return result;
    m_metadata->headerPartitionSize[NALOKQEMasterMetadataEx::FILE_RTMETA] = static_cast<long long>(size);
    return 0;
}

// This stream adds no footer; it returns success so the call fits the same sequence as for other
// streams.
KQE_RESULT RTMetaAnnulusStreamWriterImpl::Footer() { return 0; }

KQE_RESULT RTMetaAnnulusStreamWriterImpl::closeFile() { return m_body.closeFile(); }

// Turns the frame records into change tables, first in the model and then in the metadata.
// Neighbouring records are compared, the open tables are closed with the last record, and the rows
// are copied out. It must run after the last frame, and once per create(), since at half rate it
// replaces m_frames with a shorter list.
KQE_RESULT RTMetaAnnulusStreamWriterImpl::createChangeTable()
{
    std::lock_guard<std::mutex> guard(m_tableLock);
    if (!m_model || !m_metadata) {
        KQE_LOG_DEBUG(L"m_ptMXFWrapper is NULL.\n");
        return KQE_ASW_NO_WRAPPER;
    }
    const long long duration = m_metadata->getDuration();
    // Half the duration is used as the record count below, so an odd value has no whole number of
    // pairs.
    if (m_halfRate && duration % 2 != 0) {
        KQE_LOG_DEBUG(L"duration:%d\n", static_cast<int>(duration));
        return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_DURATION_ASI_LTC, KQE_ASW_DURATION);
    }
    // Stops a zero or negative duration before it becomes a huge unsigned count or makes n - 1
    // wrap around.
    if (duration < 1)
        throw std::out_of_range("no frame records for the duration");
    const std::size_t d = static_cast<std::size_t>(duration);
    if (m_halfRate) {
        // Positions 0, 2, ... below d - 2, then d - 1, kept; a short list throws unchanged.
        FrameWords<10>::Reader all(m_frames);
        const FrameEntry lastOfClip = all.at(d - 1);
        FrameWords<10> kept;
        // For d = 10 this keeps positions 0, 2, 4 and 6, and the line after the loop adds 9: five
        // records, which is d / 2. For d = 2 only position 1 remains.
        for (std::size_t i = 0; i + 2 < d; i += 2)
            kept.push_back(all.at(i));
        kept.push_back(lastOfClip);
        m_frames = std::move(kept);
    }

    const int rate = ConvertFunc::Cnv_FpsType_InterFrameNum(m_fps);
    m_model->ltc_table.tcfps = static_cast<std::uint32_t>(rate);
    // Kept whole at half rate: the frame-pair encoding at the end halves it once.
    m_model->duration = static_cast<std::uint32_t>(duration);
    const std::size_t n = m_halfRate ? d / 2 : d;
    nrtInitInputEmInfo();
    // Created after the thinning, so positions 0 to n - 1 refer to the kept records.
    FrameWords<10>::Reader frames(m_frames);
    const _NrtFrameInfo first = expand(frames.at(0));
    const _NrtFrameInfo last = expand(frames.at(n - 1));

    const bool limit = n != 1;
    // Status 0 means the tables have not been started, so they are seeded from the first record
    // before any pair is compared.
    if (m_model->ltc_table.cur_status == 0) {
        if (rate != 24 && rate != 25 && rate != 30) {
            KQE_LOG_DEBUG(L"fps_of_page:%d\n", rate);
            return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_NOT_SUPPORTED_FPS, KQE_ASW_NO_KEY);
        }
        (void)nrtSetNrtFirstFrameValue(m_model, first.frame_count);
        const int result = nrtInitUmidData(&first, m_model);
        if (result != 0) {
            KQE_LOG_DEBUG(L"nrtInitUmidData error:%d", result);
            return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_UMID_BASIC_WHO_CHG, KQE_ASW_UMID_TABLE);
        }
        (void)nrtCreateTypicalUbit(m_model, first.ltc);
    }

    // Only the pair in hand is expanded: record i and record i + 1 take turns in the two slots.
    _NrtFrameInfo pair[2] = {first, _NrtFrameInfo{}};
    // For i = 0 slot 0 holds record 0 and slot 1 receives record 1; for i = 1 slot 1 is the
    // current one and slot 0 is overwritten with record 2. A single record skips the loop.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const _NrtFrameInfo& record = pair[i % 2];
        _NrtFrameInfo& next = pair[(i + 1) % 2];
        next = expand(frames.at(i + 1));
        if (m_model->ltc_table.cur_status != kLtcDone) {
            const int result = nrtChkLTCPro(&record, &next, static_cast<std::uint32_t>(rate), &m_model->ltc_table);
            if (result != 0) {
                KQE_LOG_DEBUG(L"nrtChkLTCPro error:%d", result);
                return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_LTC_CHG, KQE_ASW_LTC_TABLE);
            }
        }
        int result = nrtTryUmidPro(&record, &next, m_model);
        if (result != 0) {
            KQE_LOG_DEBUG(L"nrtTryUmidPro error:%d", result);
            return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_UMID_BASIC_WHO_CHG, KQE_ASW_UMID_TABLE);
        }
        const std::uint32_t whereBase = m_model->umid_where ? m_model->umid_where->base_frame : 0;
        // The location part is compared only when the frame count lies a whole number of seconds'
        // worth of frames from the base: with rate 25 and base 0, at 25, 50 and so on. Testing
        // rate first avoids a division by zero.
        if (rate > 0 && (next.frame_count - whereBase) % static_cast<std::uint32_t>(rate) == 0) {
            result = nrtTryUmidWherePro(&record, &next, m_model->umid_where);
            if (result != 0) {
                KQE_LOG_DEBUG(L"nrtTryUmidWherePro error:%d", result);
                return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_UMID_WHERE_CHG, KQE_ASW_UMID_WHERE);
            }
        }
    }

    // The status has to be set before the last record is written, since the writing call works on
    // this same table.
    nrtSetNrtLtcCurStatus(&m_model->ltc_table, kLtcClosing);
    int result = nrtWriteLTCData(&last, &m_model->ltc_table);
    if (result != 0) {
        KQE_LOG_DEBUG(L"nrtWriteLTCData error:%d", result);
        return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_LTC_CHG, KQE_ASW_LTC_TABLE);
    }
    if (m_model->umid_when && nrtGetNrtWhenCurStatus(m_model->umid_when) != kWhenDone) {
        // Byte 12 is the UMID's length byte, so the closing status depends on whether the last
        // record has an extended UMID.
        nrtSetNrtWhenCurStatus(m_model->umid_when, last.umid[12] == NRT_UMID_LEN_EXTENDED ? 4 : 1);
        result = nrtWriteUmidWhenData(&last, m_model->umid_when);
        if (result != 0) {
            KQE_LOG_DEBUG(L"nrtWriteUmidWhenData error:%d", result);
            return fail(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_UMID_WHEN_CHG, KQE_ASW_UMID_WHEN);
        }
    }

    (void)nrtDelEmptyChgTbls(m_model);
    if (limit)
        (void)nrtDelExcessChgPoint(m_model, kChangeLimit);
    // Keeps the key frame inside the record list: with n = 5 a value of 7 becomes 4.
    if (m_model->keyframe && *m_model->keyframe >= n)
        *m_model->keyframe = static_cast<std::uint32_t>(n - 1);
    (void)nrtSetNumOfEm(m_model);

    MasterMetadata::BodyUmidMetadata& body = m_metadata->bodyUmid;
    // These copies come after the clean-up above, so the metadata receives the trimmed tables. A
    // null table gives an empty list.
    copyTable<_NrtBasicChange>(m_model->umid_basic, body.bodyUmidBasicChangeTable,
        [](const _NrtBasicChange& c, ClipNRTMeta::BodyUmidBasicChangeTable& row) { std::memcpy(row.value, c.value, sizeof row.value); });
    copyTable<_NrtWhenChange>(m_model->umid_when, body.bodyUmidWhenChangeTable,
        [](const _NrtWhenChange& c, ClipNRTMeta::BodyUmidWhenChangeTable& row) { std::memcpy(row.value, c.value, sizeof row.value); });
    copyTable<_NrtWreWhoChange>(m_model->umid_where, body.bodyUmidWhereChangeTable,
        [](const _NrtWreWhoChange& c, ClipNRTMeta::BodyUmidWhereChangeTable& row) { std::memcpy(row.value, c.value, sizeof row.value); });
    copyTable<_NrtWreWhoChange>(m_model->umid_who, body.bodyUmidWhoChangeTable,
        [](const _NrtWreWhoChange& c, ClipNRTMeta::BodyUmidWhoChangeTable& row) { std::memcpy(row.value, c.value, sizeof row.value); });
    if (m_model->klv_pack) {
        copyTable<_NrtKlvChange>(m_model->klv_pack, m_metadata->klvPacketTable,
            [](const _NrtKlvChange& c, ClipNRTMeta::KlvPacketTable& row) {
                std::memcpy(row.key, c.key, sizeof row.key);
                if (c.len_val) {
                    // The first byte of lengthValue holds the length itself, so the data is cut to
                    // one byte less than the array.
                    const std::size_t length = std::min<std::size_t>(c.len_val[0], sizeof row.lengthValue - 1);
                    row.lengthValue[0] = static_cast<unsigned char>(length);
                    std::memcpy(row.lengthValue + 1, c.len_val + 1, length);
                }
            });
    } else {
        ClipNRTMeta::KlvPacketTable row;
        std::memcpy(row.key, kRecStartKey, sizeof row.key);
        // The length is 9, the characters of the text without its terminating zero, which is not
        // copied either.
        row.lengthValue[0] = sizeof kRecStartText - 1;
        std::memcpy(row.lengthValue + 1, kRecStartText, sizeof kRecStartText - 1);
        row.status = 3;
        m_metadata->klvPacketTable.assign(1, row);
    }
    m_metadata->ltcChangeTable.clear();
    for (const _NrtLtcChange* change = m_model->ltc_table.ltc; change; change = change->next) {
        ClipNRTMeta::LtcChangeTable row;
        row.frameCount = change->frameCount;
        row.status = change->status;
        // Highest byte first, the reverse of the order in the frame's block: 0x01020304 becomes 01
        // 02 03 04.
        for (int i = 0; i < 4; ++i)
            row.value[i] = static_cast<unsigned char>(change->tc >> (24 - 8 * i));
        m_metadata->ltcChangeTable.push_back(row);
    }
    // Marks only the last row of the metadata's copy, in byte 1 at 59.94P and byte 3 at 50P; the
    // model's own row is untouched.
    if (m_halfRate && !m_metadata->ltcChangeTable.empty())
        m_metadata->ltcChangeTable.back().value[m_fps == FpsType::FPS_5994P ? 1 : 3] |= 0x80;

    (void)nrt720pEncodeFrame(m_model, ConvertFunc::Cnv_FpsType_MetaFps(m_fps));
    // The encoding comes last, after the rows were copied, so the metadata holds the values from
    // before it.
    return 0;
}

// Writes a 32-bit value half a byte out of step across pack[4] to pack[8], keeping the outer
// halves of the first and last byte. 0x12345678 puts 1 in the low half of byte 4, then 23, 45, 67,
// and 8 in the high half of byte 8.
void RTMetaAnnulusStreamWriterImpl::SetPosCode(std::uint8_t* pack, unsigned value)
{
    pack[4] = static_cast<std::uint8_t>((pack[4] & 0xF0) | (value >> 28));
    pack[5] = static_cast<std::uint8_t>(value >> 20);
    pack[6] = static_cast<std::uint8_t>(value >> 12);
    pack[7] = static_cast<std::uint8_t>(value >> 4);
    pack[8] = static_cast<std::uint8_t>((pack[8] & 0x0F) | ((value & 0x0F) << 4));
}

RTMetaAnnulusStreamWriter::RTMetaAnnulusStreamWriter(AnnulusWriteManager& manager)
    : m_impl(new RTMetaAnnulusStreamWriterImpl(manager))
{
}

RTMetaAnnulusStreamWriter::~RTMetaAnnulusStreamWriter() = default;

KQE_RESULT RTMetaAnnulusStreamWriter::create(NALOKQEMasterMetadataEx& metadata, Mutex& lock) { return m_impl->create(metadata, lock); }
KQE_RESULT RTMetaAnnulusStreamWriter::close() { return m_impl->close(); }
KQE_RESULT RTMetaAnnulusStreamWriter::pictureDivideAllocation(const unsigned long long& frameIndex)
{
    return m_impl->pictureDivideAllocation(frameIndex);
}
KQE_RESULT RTMetaAnnulusStreamWriter::Footer() { return m_impl->Footer(); }
KQE_RESULT RTMetaAnnulusStreamWriter::Header() { return m_impl->Header(); }
KQE_RESULT RTMetaAnnulusStreamWriter::closeFile() { return m_impl->closeFile(); }
KQE_RESULT RTMetaAnnulusStreamWriter::realTimeMetadata(SMPTE12MTimecode& timecode, UMID& umid, ClosedCaption& caption,
    std::shared_ptr<const NALOSourceBuffer> cameraData)
{
    // Moves the shared pointer on, which passes the caller's reference along without another count
    // update.
    return m_impl->realTimeMetadata(timecode, umid, caption, std::move(cameraData));
}
KQE_RESULT RTMetaAnnulusStreamWriter::KLVPacketMetadata(std::vector<std::vector<std::uint8_t>>& packets)
{
    return m_impl->KLVPacketMetadata(packets);
}
KQE_RESULT RTMetaAnnulusStreamWriter::createChangeTable() { return m_impl->createChangeTable(); }
