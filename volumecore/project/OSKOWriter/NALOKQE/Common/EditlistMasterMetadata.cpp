// The master metadata of an edit list from its SMIL record and the volume index.
#include "NALOKQE/CEditlistMasterMetadata.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include <klvmxf/UMID.h>
#include <nrt/nrt_tc_calc.h>

#include "CommonLog.h"
#include "NALOKQE/ClipTableInfo.h"
#include "NALOKQE/RecordingContext.h"
#include "NALOKQE/UmidGenerator.h"
#include "UtcTime.h"

namespace {

// Fills an edit list's master metadata from its SMIL record and the volume index, joining the two
// by the 22-byte short UMID. createEditMasterMeta borrows both for one call: formatCheck first
// checks the limits and gathers the distinct sources, time spans and frame rates, then the setters
// turn these into the fields. The LTC change table comes last, since it reads the duration, frame
// rates and SMIL time types set before it. The lookup built by ready holds pointers into the index
// and is dropped with it at the end of the call.
typedef std::array<unsigned char, 22> ShortUmid;

// Bytes 10 to 31 of a 32-byte UMID: the index's short form.
ShortUmid shortOf32(const unsigned char* umid32)
{
    ShortUmid key;
    std::memcpy(key.data(), umid32 + 10, key.size());
    return key;
}

// The index already stores the short form, so its key is the 22 bytes as they stand, comparable
// with one from shortOf32.
ShortUmid shortOf22(const unsigned char* umid22)
{
    ShortUmid key;
    std::memcpy(key.data(), umid22, key.size());
    return key;
}

// Rests on the numbering of the kinds: whatever is numbered above METASTREAM is no media.
bool isMediaKind(std::uint32_t kind) { return kind <= Editlist::BodyElement::METASTREAM; }

// Keeps the order of first appearance, which matters for the frame rates: the first one becomes
// the rate of the LTC table.
template <class T>
void appendOnce(std::vector<T>& list, const T& value)
{
    for (const T& present : list) {
        if (static_cast<std::int32_t>(present) == static_cast<std::int32_t>(value))
            return;
    }
    list.push_back(value);
}

// Stands alone in videoCodec when no codec was gathered, so that list is not left empty.
constexpr VideoCodecType kNoCodec = 29;

} // namespace

// Index entries by short UMID, so that large edit lists and indexes cost n log n.
struct CEditlistMasterMetadata::Lookup {
    // Pointers into the index's own tables, valid only while those are neither changed nor freed.
    // Several entries may share a short UMID, hence a list for each key.
    std::map<ShortUmid, std::vector<const Index::Clip*>> clips;
    std::map<ShortUmid, std::vector<const Index::Component*>> components;

    template <class Entry>
    const std::vector<const Entry*>& find(const std::map<ShortUmid, std::vector<const Entry*>>& table,
                                          const unsigned char* umid32) const
    {
        // A miss needs something that outlives the call to refer to, so all misses share this
        // empty list.
        static const std::vector<const Entry*> none;
        const auto it = table.find(shortOf32(umid32));
        return it == table.end() ? none : it->second;
    }
    const std::vector<const Index::Clip*>& clipsOf(const unsigned char* umid32) const { return find(clips, umid32); }
    const std::vector<const Index::Component*>& componentsOf(const unsigned char* umid32) const
    {
        return find(components, umid32);
    }
};

CEditlistMasterMetadata::CEditlistMasterMetadata()
{
    elistCreationDate = NALOKQE::utcTimestampNow();
}

KQE_RESULT CEditlistMasterMetadata::createEditMasterMeta(const Editlist::EditlistData& smil, const wchar_t* kestoPath,
                                                         const wchar_t* id, const _OSKO_UMID_MODE& mode)
{
    // Must stay in scope until the inner call returns, as the index pointer is obtained from it.
    ClipTableInfo table(kestoPath);
    Index::IndexData* index = table.getIndexData();
    if (index == nullptr) {
        KQE_LOG_ERROR(L"EDL:index load error 0x%08X", KQE_EMM_NO_INDEX);
        return KQE_EMM_NO_INDEX;
    }
    return createEditMasterMeta(smil, index, id, mode);
}

KQE_RESULT CEditlistMasterMetadata::createEditMasterMeta(const Editlist::EditlistData& smil, Index::IndexData* index,
                                                         const wchar_t* id, const _OSKO_UMID_MODE& mode)
{
    const KQE_RESULT indexResult = SetIndexData(nullptr, index);
    if (indexResult != 0) {
        KQE_LOG_ERROR(L"EDL:index load error 0x%08X", indexResult);
        return indexResult;
    }
    m_smil = &smil;
    m_umidMode = mode;
    m_id = id ? id : L"";

    KQE_RESULT result = 0;
    if (!formatCheck()) {
        KQE_LOG_ERROR(L"EDL:Dravik Format error.\n");
        result = KQE_EMM_FORMAT;
    } else {
        // The order counts: SetEdlLtcChangeTable reads dur from SetEdlDuration, and fps and
        // m_smiTypes from SetVideoCodecAndFps.
        SetEdlDuration();
        SetEdlId();
        SetEdlUmid();
        SetEdlCreationDate();
        SetEdlAudioChNum();
        SetEdlAspectRatio();
        SetVideoCodecAndFps();
        // Only a missing frame rate or time type fails the call. After an odd duration or a failed
        // LTC conversion the result is still 0 and ltcChangeTable is empty.
        const KQE_RESULT ltc = SetEdlLtcChangeTable();
        if (ltc == KQE_EMM_NO_RATE)
            result = ltc;
    }
    // The index and the SMIL record are the caller's: nothing is kept past the call.
    m_lookup.reset();
    m_index = nullptr;
    m_smil = nullptr;
    return result;
}

// The length of the unbroken stretch that holds the first element given, not of the whole list.
// For 100-200, 0-50 and 150-300 the sorted walk leaves 0-50 behind, as it does not hold 100-200,
// then joins the other two into 100-300 and returns 200. The list is taken by value because it is
// reordered here.
long long CEditlistMasterMetadata::durationOf(std::vector<TimeCode> timeCodes)
{
    if (timeCodes.empty())
        return 0;
    for (TimeCode& t : timeCodes) {
        if (t.end < t.begin)
            std::swap(t.begin, t.end);
    }
    // Taken after the swap, so that its ends are in order, and before the sort, which would lose
    // which element came first.
    const TimeCode first = timeCodes.front();
    std::sort(timeCodes.begin(), timeCodes.end(), [](const TimeCode& a, const TimeCode& b) { return a.begin < b.begin; });
    TimeCode span = timeCodes.front();
    for (std::size_t i = 1; i < timeCodes.size(); ++i) {
        // Spans that merely touch are joined as well: 0-50 and 50-80 make 0-80.
        if (timeCodes[i].begin <= span.end) {
            span.end = std::max(span.end, timeCodes[i].end);
            continue;
        }
        // A gap follows; if the stretch so far holds the first element it is the answer, and later
        // ones do not matter.
        if (span.begin <= first.begin && first.end <= span.end)
            break;
        span = timeCodes[i];
    }
    return span.end - span.begin;
}

void CEditlistMasterMetadata::SetEdlDuration() { dur = static_cast<unsigned long long>(m_edlDuration); }

KQE_RESULT CEditlistMasterMetadata::SetIndexData(const wchar_t*, Index::IndexData* index)
{
    if (index == nullptr)
        return KQE_EMM_NO_INDEX;
    m_index = index;
    // The old lookup points into the former index; ready builds a new one on its next call.
    m_lookup.reset();
    return 0;
}

// Builds the lookup on first use and keeps it for the later setters. False means that the SMIL
// record or the index is not set.
bool CEditlistMasterMetadata::ready()
{
    if (!m_smil || !m_index)
        return false;
    if (m_lookup)
        return true;
    auto lookup = std::make_shared<Lookup>();
    for (const Index::Clip& clip : m_index->clipTable.clip)
        lookup->clips[shortOf22(clip.umid)].push_back(&clip);
    for (const Index::Component& component : m_index->componentTable.component)
        lookup->components[shortOf22(component.umid)].push_back(&component);
    m_lookup = lookup;
    return true;
}

// The first pass only counts and may refuse; the second gathers what the setters need, starting
// from lists emptied here so that nothing of an earlier call remains.
bool CEditlistMasterMetadata::formatCheck()
{
    if (!ready())
        return false;
    m_clipCount = 0;
    m_componentCount = 0;
    m_umids.clear();
    m_timeCodes.clear();
    m_fpsTypes.clear();
    bool over = false;
    for (const Editlist::BodyElement& element : m_smil->bodyElements) {
        // Counted for each element, not each source: three elements using one clip count as three.
        // A REF element adds to both the clips and the components.
        if (element.kind == Editlist::BodyElement::REF || element.kind == Editlist::BodyElement::VIDEO)
            m_clipCount += static_cast<unsigned>(m_lookup->clipsOf(element.src).size());
        if (element.kind == Editlist::BodyElement::REF || element.kind == Editlist::BodyElement::AUDIO)
            m_componentCount += static_cast<unsigned>(m_lookup->componentsOf(element.src).size());
        // A count equal to its limit still passes.
        if (m_clipCount > kMaxClips || m_componentCount > kMaxComponents) {
            over = true;
            break;
        }
    }
    if (over) {
        KQE_LOG_INFO(L"Clip:%d, Component:%d\n", m_clipCount, m_componentCount);
        KQE_LOG_INFO(L"Number of Clip or Componet is over.\n");
        return false;
    }

    std::set<ShortUmid> seen;
    for (const Editlist::BodyElement& element : m_smil->bodyElements) {
        if (!isMediaKind(element.kind))
            continue;
        // Entries are looked up once for each distinct source, while the time span below is
        // recorded for every media element, repeated sources included.
        if (seen.insert(shortOf32(element.src)).second) {
            m_umids.emplace_back(element.src, element.src + 32);
            for (const Index::Clip* clip : m_lookup->clipsOf(element.src))
                appendOnce(m_fpsTypes, clip->fps);
            for (const Index::Component* component : m_lookup->componentsOf(element.src))
                appendOnce(m_fpsTypes, component->fps);
        }
        // The place on the edit list's time line plus the length cut from the source: begin 100
        // with clip frames 20 to 50 gives 100-130. Signed 64-bit values let a clip end before its
        // begin come out negative, which durationOf then swaps.
        const long long begin = element.begin.frame;
        m_timeCodes.push_back({begin, begin + static_cast<long long>(element.clipEnd.frame) -
                                          static_cast<long long>(element.clipBegin.frame)});
    }

    m_edlDuration = durationOf(m_timeCodes);
    return true;
}

// At most five characters are copied; a longer id is cut and a shorter one leaves the zeros behind
// it.
void CEditlistMasterMetadata::SetEdlId()
{
    std::fill(std::begin(editlistId), std::end(editlistId), L'\0');
    const std::size_t n = std::min<std::size_t>(m_id.size(), 5);
    std::copy_n(m_id.begin(), n, editlistId);
}

// Modes 0 and 1 make a new UMID and mode 2 takes the SMIL record's; with any other mode the field
// stays all zero.
void CEditlistMasterMetadata::SetEdlUmid()
{
    std::fill(std::begin(umid), std::end(umid), 0);
    if (m_umidMode == 0 || m_umidMode == 1) {
        // Made in a state of its own, unless a recording's is bound: edit lists written at once
        // (on other volumes, on other threads) never share the process's default UMID state.
        std::unique_ptr<RecordingContext> own;
        if (!Util::boundRecording())
            own = std::make_unique<RecordingContext>();
        // Declared after own, so the scope ends before the context it may refer to is destroyed.
        const Util::RecordingScope bound(own ? own.get() : Util::boundRecording());
        UmidGenerator generator;
        UMID created;
        created.kind = 0;  // basic form
        generator.createClipUMID(created);
        std::copy_n(created.bytes.begin(), std::min<std::size_t>(created.bytes.size(), sizeof umid), umid);
    } else if (m_umidMode == 2 && m_smil) {
        std::memcpy(umid, m_smil->umid, sizeof umid);
    }
}

void CEditlistMasterMetadata::SetEdlCreationDate() { elistCreationDate = NALOKQE::utcTimestampNow(); }

void CEditlistMasterMetadata::SetEdlAudioChNum()
{
    if (!ready())
        return;
    std::uint32_t clips = 0;
    std::uint32_t components = 0;
    // The distinct sources name the same entries as the elements.
    for (const std::vector<unsigned char>& source : m_umids) {
        for (const Index::Clip* clip : m_lookup->clipsOf(source.data()))
            clips = std::max(clips, clip->ch);
        for (const Index::Component* component : m_lookup->componentsOf(source.data()))
            components = std::max(components, component->ch);
    }
    // The highest channel count among the clips wins; components matter only if no clip has a
    // channel. Clips with 2 and 4 and a component with 8 give 4.
    ch = clips != 0 ? clips : components;
}

// Compares the clips of the REF and VIDEO elements: one shared ratio is taken over, differing ones
// give MIXED, and no clip at all gives NONE.
void CEditlistMasterMetadata::SetEdlAspectRatio()
{
    if (!ready())
        return;
    bool any = false;
    bool mixed = false;
    AspectRatioType found;
    for (const Editlist::BodyElement& element : m_smil->bodyElements) {
        if (element.kind != Editlist::BodyElement::REF && element.kind != Editlist::BodyElement::VIDEO)
            continue;
        for (const Index::Clip* clip : m_lookup->clipsOf(element.src)) {
            if (!any) {
                found = clip->aspectRatio;
                any = true;
            } else if (static_cast<std::int32_t>(clip->aspectRatio) != static_cast<std::int32_t>(found)) {
                mixed = true;
            }
        }
    }
    aspectRatio = !any ? AspectRatioType(AspectRatioType::NONE) : mixed ? AspectRatioType(AspectRatioType::MIXED) : found;
}

void CEditlistMasterMetadata::SetVideoCodecAndFps()
{
    if (!ready())
        return;
    const std::vector<Editlist::BodyElement>& elements = m_smil->bodyElements;
    // Groups by begin, ascending; each group's first element in SMIL order.
    std::map<std::uint32_t, std::size_t> firstOfGroup;
    // emplace leaves a key that is already there alone, which is what keeps the lowest index for
    // each begin.
    for (std::size_t i = 0; i < elements.size(); ++i)
        firstOfGroup.emplace(elements[i].begin.frame, i);
    m_smiTypes.clear();
    m_videoCodecs.clear();
    std::set<ShortUmid> done;  // a source's codecs are appended once
    std::size_t n = 0;
    for (const auto& group : firstOfGroup) {
        if (isMediaKind(elements[group.second].kind)) {
            const Editlist::BodyElement& element = elements[n];
            m_smiTypes.push_back(element.clipEnd.type);
            if (done.insert(shortOf32(element.src)).second) {
                for (const Index::Clip* clip : m_lookup->clipsOf(element.src))
                    appendOnce(m_videoCodecs, clip->video.type);
            }
        }
        ++n;
    }
    videoCodec = m_videoCodecs.empty() ? std::vector<VideoCodecType>{kNoCodec} : m_videoCodecs;
    // Gathered by formatCheck, from components as well as clips, so that must have run before.
    fps = m_fpsTypes;
}

// Writes two entries, for the first and the last frame. At 50P a duration of 100 gives 50 time
// codes: the last entry has frame count 99 and the LTC of time code frame 49.
KQE_RESULT CEditlistMasterMetadata::SetEdlLtcChangeTable()
{
    ltcChangeTable.clear();
    if (fps.empty() || m_smiTypes.empty())
        return KQE_EMM_NO_RATE;
    const std::int32_t rate = fps.front();
    const long long duration = static_cast<long long>(dur);
    // At these rates two frames share one time code, so an odd duration has no whole number of
    // them.
    const bool halfStep = rate == FpsType::FPS_50P || rate == FpsType::FPS_5994P;
    if (halfStep && duration % 2 != 0)
        return KQE_EMM_ODD_DURATION;
    const long long tcFrames = halfStep ? duration / 2 : duration;
    static const std::uint32_t kBase[] = {30, 25, 30, 24, 25, 30, 25, 30};
    // The range test also guards the array index; a rate outside 1 to 7 counts as 30.
    const std::uint32_t base = rate >= 1 && rate <= 7 ? kBase[rate] : 30;
    const _SmiTtype smiType = m_smiTypes.front();
    const std::int32_t drop = (smiType == 5 || smiType > 7) ? NRT_DF_MODE_DF : NRT_DF_MODE_NDF;

    std::uint32_t start = 0;
    std::uint32_t end = 0;
    // The bounds are tested before the casts: zero frames would make tcFrames - 1 wrap around, and
    // a larger count would lose its upper bits. Either case is logged and leaves the table empty.
    if (tcFrames <= 0 || tcFrames > 0xFFFFFFFFLL || nrtCnvAbsltFTC2Ltc(base, drop, 0, &start) != 0 ||
        nrtCnvAbsltFTC2Ltc(base, drop, static_cast<std::uint32_t>(tcFrames - 1), &end) != 0) {
        KQE_LOG_ERROR(L"EDL:no LTC for %lld frames at rate %d", duration, rate);
        return 0;
    }
    ClipNRTMeta::LtcChangeTable first;
    first.frameCount = 0;
    // Highest byte first: 0x01020304 is stored as 01, 02, 03, 04.
    for (int i = 0; i < 4; ++i)
        first.value[i] = static_cast<unsigned char>(start >> (24 - 8 * i));
    first.status = 1;
    ClipNRTMeta::LtcChangeTable last;
    last.frameCount = static_cast<std::uint64_t>(duration - 1);
    for (int i = 0; i < 4; ++i)
        last.value[i] = static_cast<unsigned char>(end >> (24 - 8 * i));
    last.status = 3;
    // With an even duration the last frame is the second of the two sharing its time code, as 99
    // is 2 * 49 + 1, and the top bit set here tells it from the first. Which byte carries the bit
    // depends on the rate.
    if (rate == FpsType::FPS_50P)
        last.value[3] |= 0x80;
    else if (rate == FpsType::FPS_5994P)
        last.value[1] |= 0x80;
    ltcChangeTable.push_back(first);
    ltcChangeTable.push_back(last);
    return 0;
}

// Returns the swapped value, 0x11223344 giving 0x44332211; the argument itself is not changed,
// although it is taken by reference.
unsigned CEditlistMasterMetadata::reverseEndian(unsigned& value)
{
    return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}

int numcmp_asc(const void* a, const void* b)
{
    return static_cast<int>(*static_cast<const std::uint32_t*>(a) - *static_cast<const std::uint32_t*>(b));
}

int numcmp_desc(const void* a, const void* b)
{
    return static_cast<int>(*static_cast<const std::uint32_t*>(b) - *static_cast<const std::uint32_t*>(a));
}

// Tells only equal (0) from different (-1), so it cannot serve for sorting.
int bytecompare(unsigned char* a, unsigned char* b, unsigned n)
{
    return std::memcmp(a, b, n) == 0 ? 0 : -1;
}
