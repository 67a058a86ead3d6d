// The clip master metadata record.
#include "NALOKQE/NALOKQEMasterMetadata.h"
#include "NALOKQE/WriterUtil.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <metaxml/Parser.h>
#include <nrt/nrt_del_chg.h>
#include <nrt/nrt_em.h>
#include <nrt/nrt_meta.h>
#include <nrt/nrt_parse.h>
#include <platform/forkguard.h>

#include "UtcTime.h"

namespace MasterMetadata {

namespace {

// Guards every record's duration: the driver updates it while the caller's thread reads it. A fork
// takes it, so that a child's own records find it free.
platform::ForkKeptMutex& durationMutex()
{
    // Allocated once and never deleted, so records that are still used during program exit find
    // the mutex alive. It serves all records together, so code that holds it must not call another
    // method that locks it.
    static platform::ForkKeptMutex* const mutex = new platform::ForkKeptMutex(platform::ForkRank::ProcessTables);
    return *mutex;
}

// Change-table entry limit of a parse.
constexpr int kNrtEntryLimit = 11100;

// Duration reported while none (0 or -1) is known.
constexpr long long kUnknownDuration = 0xFFFFFFFFLL;

// Indexes of the set flags that nothing reads.
enum OtherFlag {
    // F_META0, F_META1 and F_META2 must stay adjacent and in this order, because setMetaType adds
    // its index to F_META0. F_COUNT has to stay last to give the number of flags, 40 with this
    // list.
    F_MAJOR, F_MINOR, F_DROPFRAME, F_MPUID, F_COMPANY, F_PRODUCT, F_VERSION, F_CREATION, F_MODIFIED,
    F_PLAYABLE, F_VIDEOUMID, F_TYPE, F_FPS, F_ASPECT, F_CLIPBEGIN, F_CLIPEND, F_BNUM, F_SINGLESEQ,
    F_CONSTB, F_LOWDELAY, F_CLOSEDGOP, F_IDENTGOP, F_MAXGOP, F_BPICT, F_PROFILE, F_HALFVERT,
    F_SAMPLING, F_CHNUM, F_QBITS, F_FIXEDCS, F_AUDIOUMID, F_SUBUMID, F_SUBBEGIN, F_METANUM, F_META0,
    F_META1, F_META2, F_RTMETA, F_STARTTC, F_DILENGTH, F_COUNT
};
static_assert(F_COUNT <= 48, "room for every set flag");

// Replaces an owned area with a copy of the given bytes. Null data or a size of 0 or less leaves
// it empty. The old buffer is freed first, so data must not point into it.
void copyArea(std::unique_ptr<unsigned char[]>& out, std::int32_t& outSize, const unsigned char* data,
              std::int32_t size)
{
    out.reset();
    outSize = 0;
    if (data == nullptr || size <= 0)
        return;
    out.reset(new unsigned char[static_cast<std::size_t>(size)]);
    std::memcpy(out.get(), data, static_cast<std::size_t>(size));
    // Set last: if the allocation throws, the area stays empty with size 0, and pointer and size
    // still agree.
    outSize = size;
}

// Parses one text as the metadata writers do: the parse with the entry limit, then the trimming of
// the change tables to the duration and the recount of essence marks. Null when it does not parse.
_NrtMeta* parseNrtMeta(const XmlText& entry)
{
    // The upper limit keeps the later cast of the size to int from overflowing.
    if (entry.text == nullptr || entry.size == 0 || entry.size > 0x7FFFFFFFu)
        return nullptr;
    _XmlParserHandler* handle = xmlCreateParserHandler();
    if (handle == nullptr)
        return nullptr;
    _NrtMeta* model = nullptr;
    _NrtErrInfo err{};
    const int result = nrtParseNrtMeta(entry.text, static_cast<int>(entry.size), &model, kNrtEntryLimit, handle, &err);
    // The handler is needed only for the parse. Deleting it before the result is judged covers the
    // success and failure paths alike.
    xmlDltParserHandler(handle);
    // These three negative results are accepted like 0, provided that the parser delivered a
    // model.
    const bool usable = result == 0 || result == -30004 || result == -30005 || result == -30006;
    if (model == nullptr || !usable) {
        // A failed parse can still hand back a model, which has to be freed here because the
        // caller only sees null.
        if (model != nullptr)
            nrtFreeNrtMeta(model);
        return nullptr;
    }
    (void)nrtDelExcessChgPoint(model, kNrtEntryLimit);
    (void)nrtSetNumOfEm(model);
    // The caller owns the model and must release it with nrtFreeNrtMeta.
    return model;
}

} // namespace

// Sets the defaults, clears the set flags and then fills the clip parameters. These defaults do
// not count as set: m_clipParamValid stays 0 until setClipParam is called.
NALOKQEMasterMetadata::NALOKQEMasterMetadata()
    : m_mehfInfo(nullptr), m_headerMehfInfo{}, m_headerDataSize(0), m_gmDataSize(0)
{
    initBase();
    initValid();
    m_clipParam = _Clip_Param{};
    m_clipParam.namingMode = 1;
    std::fill(std::begin(m_clipParam.audioMode), std::end(m_clipParam.audioMode), 1);
    m_clipParam.tcMode = 1;
    m_clipParam.dfndfMode = 1;
    m_clipParam.dataItemMode = 0x80000000u;
    m_clipParam.kestoHdnMode = 1;
    m_clipParam.umidMode = 1;
    m_bodyUmidOrigin.kind = 0;
    m_bodyUmidOrigin.bytes.assign(32, 0);
}

// Skips initBase and initValid because copyFrom assigns every field that they would set.
NALOKQEMasterMetadata::NALOKQEMasterMetadata(const NALOKQEMasterMetadata& other)
    : m_mehfInfo(nullptr), m_headerMehfInfo{}, m_headerDataSize(0), m_gmDataSize(0)
{
    copyFrom(other);
}

NALOKQEMasterMetadata& NALOKQEMasterMetadata::operator=(const NALOKQEMasterMetadata& other)
{
    // Assigning a record to itself would only duplicate its areas and copy its arrays onto
    // themselves.
    if (this != &other)
        copyFrom(other);
    return *this;
}

NALOKQEMasterMetadata::~NALOKQEMasterMetadata() = default;

// Gives this record its own header and gm areas, but shares the parsed metadata model and the
// object behind m_mehfInfo with the source. The fields are listed by hand, so a new field must be
// added here too or copies will lose it.
void NALOKQEMasterMetadata::copyFrom(const NALOKQEMasterMetadata& other)
{
    // Duplicate the owned areas first: a failed allocation leaves this record unchanged.
    std::unique_ptr<unsigned char[]> header;
    std::int32_t headerSize = 0;
    copyArea(header, headerSize, other.m_headerData.get(), other.m_headerDataSize);
    std::unique_ptr<unsigned char[]> gm;
    std::int32_t gmSize = 0;
    copyArea(gm, gmSize, other.m_gmData.get(), other.m_gmDataSize);

    std::memcpy(m_major, other.m_major, sizeof m_major);
    std::memcpy(m_minor, other.m_minor, sizeof m_minor);
    m_dropFrame = other.m_dropFrame;
    std::memcpy(m_materialPackageUID, other.m_materialPackageUID, sizeof m_materialPackageUID);
    std::memcpy(m_companyName, other.m_companyName, sizeof m_companyName);
    std::memcpy(m_productName, other.m_productName, sizeof m_productName);
    std::memcpy(m_versionString, other.m_versionString, sizeof m_versionString);
    m_creationDate = other.m_creationDate;
    m_modifiedDate = other.m_modifiedDate;
    {
        // One lock covers both the read from the source and the write here, since all records use
        // the same mutex. Taking a lock for each record would block on itself.
        std::lock_guard<platform::ForkKeptMutex> guard(durationMutex());
        m_duration = other.m_duration;
    }
    m_playable = other.m_playable;
    std::memcpy(m_videoUmid, other.m_videoUmid, sizeof m_videoUmid);
    m_type = other.m_type;
    m_fps = other.m_fps;
    m_aspectRatio = other.m_aspectRatio;
    m_videoClipBegin = other.m_videoClipBegin;
    m_videoClipEnd = other.m_videoClipEnd;
    m_bNumBeforeI = other.m_bNumBeforeI;
    m_singleSequence = other.m_singleSequence;
    m_constantBFrames = other.m_constantBFrames;
    m_lowDelay = other.m_lowDelay;
    m_closedGOP = other.m_closedGOP;
    m_identicalGOP = other.m_identicalGOP;
    m_maxGOP = other.m_maxGOP;
    m_bPictureCount = other.m_bPictureCount;
    m_profileAndLevel = other.m_profileAndLevel;
    m_halfVerticalResolution = other.m_halfVerticalResolution;
    m_audioSamplingRate = other.m_audioSamplingRate;
    m_chNum = other.m_chNum;
    m_quantizationBits = other.m_quantizationBits;
    std::memcpy(m_fixedChannelStatusData, other.m_fixedChannelStatusData, sizeof m_fixedChannelStatusData);
    std::memcpy(m_audioUmid, other.m_audioUmid, sizeof m_audioUmid);
    std::memcpy(m_subStreamUmid, other.m_subStreamUmid, sizeof m_subStreamUmid);
    m_subStreamClipBegin = other.m_subStreamClipBegin;
    m_metaNumber = other.m_metaNumber;
    std::copy(std::begin(other.m_meta), std::end(other.m_meta), std::begin(m_meta));
    m_rtMeta = other.m_rtMeta;
    m_startTimecode = other.m_startTimecode;
    // Copies the pointer alone, so both records refer to the same object.
    m_mehfInfo = other.m_mehfInfo;
    m_headerMehfInfo = other.m_headerMehfInfo;
    // Both records hold the same parsed model afterwards, and it is freed when the last holder
    // lets go.
    m_nrtMeta = other.m_nrtMeta;
    m_diLength = other.m_diLength;
    // Moving the prepared buffers cannot throw, so each buffer and its size change together.
    m_headerData = std::move(header);
    m_headerDataSize = headerSize;
    m_gmData = std::move(gm);
    m_gmDataSize = gmSize;
    m_clipParam = other.m_clipParam;
    m_bodyUmidOrigin = other.m_bodyUmidOrigin;
    m_durationValid = other.m_durationValid;
    m_nrtMetaValid = other.m_nrtMetaValid;
    m_headerDataValid = other.m_headerDataValid;
    m_gmDataValid = other.m_gmDataValid;
    m_clipParamValid = other.m_clipParamValid;
    std::copy(std::begin(other.m_otherValid), std::end(other.m_otherValid), std::begin(m_otherValid));
}

// Resets the descriptive fields to their defaults. It leaves the set flags, clip parameters,
// parsed metadata, header and gm areas and both mehf infos as they are, so init on a used record
// is not the same as a new record.
void NALOKQEMasterMetadata::initBase()
{
    m_major[0] = m_major[1] = 1;
    m_minor[0] = m_minor[1] = 2;
    m_dropFrame = false;
    std::memset(m_materialPackageUID, 0, sizeof m_materialPackageUID);
    std::memset(m_companyName, 0, sizeof m_companyName);
    std::memset(m_productName, 0, sizeof m_productName);
    std::memset(m_versionString, 0, sizeof m_versionString);
    m_creationDate = MXFTimestamp{};
    // Starts as the time of this reset, while the creation date stays zeroed until it is set.
    m_modifiedDate = NALOKQE::utcTimestampNow();
    {
        std::lock_guard<platform::ForkKeptMutex> guard(durationMutex());
        // 0 means not known yet, and getDuration reports it as kUnknownDuration.
        m_duration = 0;
    }
    m_playable = true;
    std::memset(m_videoUmid, 0, sizeof m_videoUmid);
    m_type = 0;
    m_fps = 0;
    m_aspectRatio = MXFRational{};
    m_videoClipBegin = 0;
    m_videoClipEnd = 0;
    m_bNumBeforeI = 0;
    m_singleSequence = false;
    m_constantBFrames = false;
    m_lowDelay = false;
    m_closedGOP = true;
    m_identicalGOP = false;
    m_maxGOP = 0;
    m_bPictureCount = 2;
    m_profileAndLevel = 0;
    m_halfVerticalResolution = false;
    m_audioSamplingRate = MXFRational{};
    m_chNum = 0;
    m_quantizationBits = 0;
    std::memset(m_fixedChannelStatusData, 0, sizeof m_fixedChannelStatusData);
    std::memset(m_audioUmid, 0, sizeof m_audioUmid);
    std::memset(m_subStreamUmid, 0, sizeof m_subStreamUmid);
    m_subStreamClipBegin = 0;
    m_metaNumber = 0;
    for (MetadataType& meta : m_meta)
        meta = MetadataType{};
    m_rtMeta = RTMetaType{};
    m_startTimecode = 0;
    m_diLength = 0;
    m_bodyUmidOrigin.kind = 0;
    m_bodyUmidOrigin.bytes.assign(32, 0);
}

void NALOKQEMasterMetadata::init()
{
    initBase();
}

// Clears only the flags and keeps the values. Afterwards setNRTMetaData parses again instead of
// keeping the model it has, and setUmidMode is ignored until the next setClipParam.
void NALOKQEMasterMetadata::initValid()
{
    {
        std::lock_guard<platform::ForkKeptMutex> guard(durationMutex());
        m_durationValid = 0;
    }
    m_nrtMetaValid = 0;
    m_headerDataValid = 0;
    m_gmDataValid = 0;
    m_clipParamValid = 0;
    std::fill(std::begin(m_otherValid), std::end(m_otherValid), 0);
}

// Generates a setter that stores the value unchecked, marks it as set and always reports success.
#define VNT_MM_SETTER(name, type, member, flag)                   \
    KQE_RESULT NALOKQEMasterMetadata::name(type value)            \
    {                                                             \
        member = value;                                           \
        m_otherValid[flag] = 1;                                   \
        return KQE_SUCCESS;                                       \
    }
// The array form copies as many bytes as the member holds, whatever the source's length. The
// caller must supply a full-sized, non-null array, even for a short name. The member must be a
// real array, since sizeof a pointer would give the wrong length.
#define VNT_MM_BYTES(name, type, member, flag)                    \
    KQE_RESULT NALOKQEMasterMetadata::name(const type* value)     \
    {                                                             \
        std::memcpy(member, value, sizeof member);                \
        m_otherValid[flag] = 1;                                   \
        return KQE_SUCCESS;                                       \
    }

// The fields below need no more than store and mark. Setters that lock, convert, index or touch
// other fields are written out after the macros.
VNT_MM_BYTES(setMajor, unsigned char, m_major, F_MAJOR)
VNT_MM_BYTES(setMinor, unsigned char, m_minor, F_MINOR)
VNT_MM_SETTER(setDropFrame, bool, m_dropFrame, F_DROPFRAME)
VNT_MM_BYTES(setMaterialPackageUID, unsigned char, m_materialPackageUID, F_MPUID)
VNT_MM_BYTES(setCompanyName, unsigned short, m_companyName, F_COMPANY)
VNT_MM_BYTES(setProductName, unsigned short, m_productName, F_PRODUCT)
VNT_MM_BYTES(setVersionString, unsigned short, m_versionString, F_VERSION)
VNT_MM_SETTER(setCreationDate, const MXFTimestamp&, m_creationDate, F_CREATION)
VNT_MM_SETTER(setModifiedDate, const MXFTimestamp&, m_modifiedDate, F_MODIFIED)
VNT_MM_SETTER(setPlayable, bool, m_playable, F_PLAYABLE)
VNT_MM_BYTES(setVideoUmid, unsigned char, m_videoUmid, F_VIDEOUMID)
VNT_MM_SETTER(setFps, FpsType, m_fps, F_FPS)
VNT_MM_SETTER(setAspectRatio, const MXFRational&, m_aspectRatio, F_ASPECT)
VNT_MM_SETTER(setVideoClipBegin, const long long&, m_videoClipBegin, F_CLIPBEGIN)
VNT_MM_SETTER(setVideoClipEnd, const long long&, m_videoClipEnd, F_CLIPEND)
VNT_MM_SETTER(setBNumBeforeI, const long long&, m_bNumBeforeI, F_BNUM)
VNT_MM_SETTER(setSingleSequence, bool, m_singleSequence, F_SINGLESEQ)
VNT_MM_SETTER(setConstantBFrames, bool, m_constantBFrames, F_CONSTB)
VNT_MM_SETTER(setLowDelay, bool, m_lowDelay, F_LOWDELAY)
VNT_MM_SETTER(setClosedGOP, bool, m_closedGOP, F_CLOSEDGOP)
VNT_MM_SETTER(setIdenticalGOP, bool, m_identicalGOP, F_IDENTGOP)
VNT_MM_SETTER(setMaxGOP, unsigned short, m_maxGOP, F_MAXGOP)
VNT_MM_SETTER(setBPictureCount, unsigned short, m_bPictureCount, F_BPICT)
VNT_MM_SETTER(setProfileAndLevel, unsigned char, m_profileAndLevel, F_PROFILE)
VNT_MM_SETTER(setHalfVerticalResolution, bool, m_halfVerticalResolution, F_HALFVERT)
VNT_MM_SETTER(setAudioSamplingRate, const MXFRational&, m_audioSamplingRate, F_SAMPLING)
VNT_MM_SETTER(setChNum, const unsigned&, m_chNum, F_CHNUM)
VNT_MM_SETTER(setQuantizationBits, const unsigned&, m_quantizationBits, F_QBITS)
VNT_MM_BYTES(setSubStreamUmid, unsigned char, m_subStreamUmid, F_SUBUMID)
VNT_MM_SETTER(setSubStreamClipBegin, const long long&, m_subStreamClipBegin, F_SUBBEGIN)
VNT_MM_SETTER(setMetaNumber, const unsigned&, m_metaNumber, F_METANUM)
VNT_MM_SETTER(setRTMetaType, const RTMetaType&, m_rtMeta, F_RTMETA)
VNT_MM_SETTER(setDiLength, const unsigned long long&, m_diLength, F_DILENGTH)
#undef VNT_MM_SETTER
#undef VNT_MM_BYTES

KQE_RESULT NALOKQEMasterMetadata::setDuration(const long long& duration)
{
    // The value and its flag change under one lock, so a reader in another thread never sees the
    // duration half updated.
    std::lock_guard<platform::ForkKeptMutex> guard(durationMutex());
    m_duration = duration;
    m_durationValid = 1;
    // The value is stored and marked before it is judged. -1 is accepted as unknown, while -5
    // returns KQE_MM_DURATION_INVALID but stays stored, and getDuration then answers -1.
    return duration < -1 ? KQE_MM_DURATION_INVALID : KQE_SUCCESS;
}

// Returns a positive duration as it is, replaces 0 or -1 with kUnknownDuration and answers -1 for
// anything lower.
long long NALOKQEMasterMetadata::getDuration() const
{
    std::lock_guard<platform::ForkKeptMutex> guard(durationMutex());
    if (m_duration > 0)
        return m_duration;
    if (m_duration == 0 || m_duration == -1) {
        // The placeholder is written back although the method is const, so the lock guards a write
        // here as well. After a first read of 0, the record itself holds 4294967295, and later
        // reads return it through the positive branch. m_durationValid does not change.
        m_duration = kUnknownDuration;
        return m_duration;
    }
    return -1;
}

std::int32_t NALOKQEMasterMetadata::getDuration_valid() const
{
    std::lock_guard<platform::ForkKeptMutex> guard(durationMutex());
    return m_durationValid;
}

// Stores the codec and derives the metadata slots from it. It overwrites slots 0 and 1 and their
// count, so call setMetaType and setMetaNumber after it if they should differ.
KQE_RESULT NALOKQEMasterMetadata::setType(VideoCodecType type)
{
    m_type = type;
    m_otherValid[F_TYPE] = 1;
    // A type outside 1 to 28 is still stored and reported as success, but the metadata slots keep
    // their earlier content.
    if (type < 1 || type > 28)
        return KQE_SUCCESS;
    const bool mpeg2hd = type >= 6 && type <= 24;
    m_meta[0].value = DravikMetadataType::NRT_META;
    // Slot 1 is filled in both cases, but counted only for types 6 to 24. Type 8 gives
    // PICTURE_POINTER and a count of 2, while type 26 gives CUSTOM and a count of 1.
    m_meta[1].value = mpeg2hd ? DravikMetadataType::PICTURE_POINTER : DravikMetadataType::CUSTOM;
    m_metaNumber = mpeg2hd ? 2 : 1;
    m_otherValid[F_METANUM] = 1;
    m_otherValid[F_META0] = 1;
    m_otherValid[F_META1] = 1;
    return KQE_SUCCESS;
}

// Copies one channel's row, whose size sets the length, so data must hold a full row and ch must
// be an existing row. One flag stands for all channels: it tells that some row was set, not which
// one.
KQE_RESULT NALOKQEMasterMetadata::setFixedChannelStatusData(const unsigned char* data, int ch)
{
    std::memcpy(m_fixedChannelStatusData[ch], data, sizeof m_fixedChannelStatusData[ch]);
    m_otherValid[F_FIXEDCS] = 1;
    return KQE_SUCCESS;
}

// Works by row like setFixedChannelStatusData, again with a single flag for all channels.
KQE_RESULT NALOKQEMasterMetadata::setAudioUmid(unsigned char* umid, int ch)
{
    std::memcpy(m_audioUmid[ch], umid, sizeof m_audioUmid[ch]);
    m_otherValid[F_AUDIOUMID] = 1;
    return KQE_SUCCESS;
}

KQE_RESULT NALOKQEMasterMetadata::setMetaType(const DravikMetadataType& type, int i)
{
    m_meta[i].value = type;
    // The flag index is computed, so i must be 0 to 2. A value of 3 would reach F_RTMETA, the flag
    // of another field.
    m_otherValid[F_META0 + i] = 1;
    return KQE_SUCCESS;
}

KQE_RESULT NALOKQEMasterMetadata::setStartTimecode(const unsigned long long& timecode)
{
    // The field holds the converted value, not the one passed in, so code that reads
    // m_startTimecode must expect the result of reverseBytes64.
    m_startTimecode = Util::reverseBytes64(timecode);
    m_otherValid[F_STARTTC] = 1;
    return KQE_SUCCESS;
}

KQE_RESULT NALOKQEMasterMetadata::setMehfInfo(_MehfInfo* info)
{
    // Keeps the bare pointer and never frees it, so the caller's object must outlive this record
    // and its copies. No set flag is involved.
    m_mehfInfo = info;
    return KQE_SUCCESS;
}

KQE_RESULT NALOKQEMasterMetadata::setHeaderMehfInfo(const _MehfInfo& info)
{
    // Unlike setMehfInfo, this keeps its own copy of the structure, so the argument need not
    // outlive the call.
    m_headerMehfInfo = info;
    return KQE_SUCCESS;
}

// Keeps the first text that parses and ignores the rest. With an empty first entry and a valid
// second one, the second is kept and a third is never parsed.
KQE_RESULT NALOKQEMasterMetadata::setNRTMetaData(const XmlTextData& texts)
{
    // Once a model is held, later calls succeed without looking at their texts, until initValid
    // clears the flag.
    if (m_nrtMetaValid != 0)
        return KQE_SUCCESS;
    if (texts.count == 0 || texts.entries == nullptr)
        return KQE_MM_NO_NRTMETA;
    for (std::uint32_t i = 0; i < texts.count; ++i) {
        _NrtMeta* model = parseNrtMeta(texts.entries[i]);
        if (model == nullptr)
            continue;
        // The model comes from the nrt library, so the shared pointer needs its free function
        // instead of the default delete.
        m_nrtMeta.meta = std::shared_ptr<_NrtMeta>(model, [](_NrtMeta* m) { nrtFreeNrtMeta(m); });
        // This is the size of the source text, not of the parsed model.
        m_nrtMeta.size = texts.entries[i].size;
        m_nrtMetaValid = 1;
        return KQE_SUCCESS;
    }
    // No entry parsed. The flag is still 0, so a later call with other texts can succeed.
    return KQE_MM_NO_NRTMETA;
}

KQE_RESULT NALOKQEMasterMetadata::setHeaderData(const DataArea& area)
{
    // Cleared before the copy, so if the allocation throws, the emptied area is not marked as set.
    m_headerDataValid = 0;
    copyArea(m_headerData, m_headerDataSize, area.data, area.size);
    // An empty or null area also ends here: the header data then counts as set, with size 0.
    m_headerDataValid = 1;
    return KQE_SUCCESS;
}

// Returns a view of the record's own buffer, not a copy. It holds only until the next
// setHeaderData, an assignment to this record or its destruction, and the caller must not free it.
DataArea NALOKQEMasterMetadata::getHeaderData() const
{
    return DataArea{m_headerData.get(), m_headerDataSize};
}

// Follows the same order as setHeaderData: flag off, copy, flag on, so a failed allocation leaves
// the area empty and unset.
KQE_RESULT NALOKQEMasterMetadata::setGmData(const DataArea& area)
{
    m_gmDataValid = 0;
    copyArea(m_gmData, m_gmDataSize, area.data, area.size);
    m_gmDataValid = 1;
    return KQE_SUCCESS;
}

// As with getHeaderData, the pointer stays owned by the record and ends with the next setGmData or
// assignment.
DataArea NALOKQEMasterMetadata::getGmData() const
{
    return DataArea{m_gmData.get(), m_gmDataSize};
}

// Replaces the whole parameter set, including a mode stored by setUmidMode, so that method has to
// be called after this one.
KQE_RESULT NALOKQEMasterMetadata::setClipParam(const _Clip_Param& param)
{
    m_clipParam = param;
    m_clipParamValid = 1;
    return KQE_SUCCESS;
}

KQE_RESULT NALOKQEMasterMetadata::setUmidMode(_OSKO_UMID_MODE mode)
{
    // Without parameters from setClipParam the mode is dropped, yet the call still returns
    // success.
    if (m_clipParamValid != 0)
        m_clipParam.umidMode = mode;
    return KQE_SUCCESS;
}

void NALOKQEMasterMetadata::setBodyUmidOrigin(UMID& origin)
{
    // Replaces both the kind and the 32 zero bytes of the default. No flag records this, so the
    // change cannot be told from the set flags.
    m_bodyUmidOrigin = origin;
}

NALOKQEMasterMetadataEx::NALOKQEMasterMetadataEx()
    : fileSize{}, headerPartitionSize{}, clipId{}, m_discChNum(0), m_discQuantizationBits(0),
      m_discFixedChannelStatusData{}, m_discAudioUmid{}, m_discValid{}
{
}

// Clears the sizes and the clip id, but for the disc audio values only the flags. The old values
// stay in place, so m_discValid must be checked before they are used.
void NALOKQEMasterMetadataEx::init()
{
    std::fill(std::begin(fileSize), std::end(fileSize), 0);
    std::fill(std::begin(headerPartitionSize), std::end(headerPartitionSize), 0);
    std::fill(std::begin(clipId), std::end(clipId), L'\0');
    std::fill(std::begin(m_discValid), std::end(m_discValid), 0);
    picturePointerData.header = 1;
}

KQE_RESULT NALOKQEMasterMetadataEx::setDiscAudioSamplingRate(const MXFRational& rate)
{
    m_discAudioSamplingRate = rate;
    // The indexes of m_discValid are plain numbers: 0 sampling rate, 1 channel count, 2
    // quantization bits, 3 channel status, 4 audio UMID. Each setter must keep its own.
    m_discValid[0] = 1;
    return KQE_SUCCESS;
}

KQE_RESULT NALOKQEMasterMetadataEx::setDiscChNum(const unsigned& channels)
{
    m_discChNum = channels;
    m_discValid[1] = 1;
    return KQE_SUCCESS;
}

KQE_RESULT NALOKQEMasterMetadataEx::setDiscQuantizationBits(const unsigned& bits)
{
    m_discQuantizationBits = bits;
    m_discValid[2] = 1;
    return KQE_SUCCESS;
}

// Copies a full row for channel ch, which must exist. Flag 3 is shared by all channels, so it does
// not show which rows are filled.
KQE_RESULT NALOKQEMasterMetadataEx::setDiscFixedChannelStatusData(const unsigned char* data, int ch)
{
    std::memcpy(m_discFixedChannelStatusData[ch], data, sizeof m_discFixedChannelStatusData[ch]);
    m_discValid[3] = 1;
    return KQE_SUCCESS;
}

// The row size sets the number of bytes read from umid, and flag 4 is shared by all channels.
KQE_RESULT NALOKQEMasterMetadataEx::setDiscAudioUmid(unsigned char* umid, int ch)
{
    std::memcpy(m_discAudioUmid[ch], umid, sizeof m_discAudioUmid[ch]);
    m_discValid[4] = 1;
    return KQE_SUCCESS;
}

} // namespace MasterMetadata
