// The reference checkers of replaced metadata files.
#include "NALOKQE/RefChecker.h"

#include <algorithm>
#include <iterator>
#include <map>

#include <NRTFileIO/ClipNRTMetaStreamWriter.h>
#include <NRTFileIO/DiscMetaStreamWriter.h>
#include <NRTFileIO/EditlistNRTMetaStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>

#include "NALOKQE/ConvertFunc.h"
#include "NALOKQE/MixedCheck.h"
#include "NALOKQE/WriterUtil.h"

namespace {

// The file's UMID and duration against the index entry with the id, among entries.
template <typename Writer, typename Entry, std::size_t N>
KQE_RESULT checkNrtMetaAgainst(Writer& writer, const std::vector<Entry>* entries, wchar_t (Entry::*idMember)[N],
                               const std::wstring& id, KQE_RESULT notFound)
{
    // Errors from the two reads are returned unchanged and come before any look at the index, so a
    // file that can't be read is never reported as notFound.
    unsigned char umid[32] = {};
    if (const KQE_RESULT result = writer.getUmidRef(umid))
        return result;
    long long duration = 0;
    if (const KQE_RESULT result = writer.getDuration(duration))
        return result;
    // A null list counts as a list without the id.
    if (entries == nullptr)
        return notFound;
    for (const Entry& entry : *entries) {
        if (id != entry.*idMember)
            continue;
        // Only the first entry with the id is judged, so a later duplicate of the id has no effect
        // on the result.
        if (!Util::equalUmid22_32p(entry.umid, umid))
            return KQE_REF_UMID_DIFFERS;
        // The sign test has to come before the cast: -1 would turn into the largest unsigned value
        // and could equal an entry's dur.
        if (duration < 0 || entry.dur != static_cast<unsigned long long>(duration))
            return KQE_REF_DURATION_DIFFERS;
        return 0;
    }
    return notFound;
}

// Channel numbers of a list up to its first 0.
std::size_t channelCount(const std::uint32_t (&list)[8])
{
    // The list {1, 2, 0, 4, ...} gives 2, since whatever follows the first 0 is ignored. A full
    // list gives 8, and testing n first keeps the loop inside the array.
    std::size_t n = 0;
    while (n < 8 && list[n] != 0)
        ++n;
    return n;
}

// Two audio items belong together when they place the same source range at the same position. The
// track lists are left out on purpose of this test, because mixCheck compares them within a group.
bool sameAudioGroup(const EditlistRefChecker::EditlistItem& a, const EditlistRefChecker::EditlistItem& b)
{
    return a.begin == b.begin && a.clipBegin == b.clipBegin && a.clipEnd == b.clipEnd &&
           std::equal(a.element->src, a.element->src + 32, b.element->src);
}

} // namespace

// The index may be null; the checks in this file test for that before they use it.
RefCheckerBase::RefCheckerBase(std::shared_ptr<IndexStreamWriter> indexWriter, const Index::IndexData* index)
    : m_indexWriter(std::move(indexWriter)), m_index(index)
{
}

RefCheckerBase::~RefCheckerBase() = default;

// Copies the first clip with the id into out. On false, which also covers a null index, out is
// left as it was.
bool RefCheckerBase::findClip(const std::wstring& id, Index::Clip& out) const
{
    if (m_index == nullptr)
        return false;
    for (const Index::Clip& clip : m_index->clipTable.clip) {
        if (id == clip.clipId) {
            out = clip;
            return true;
        }
    }
    return false;
}

ClipNRTMetaRefChecker::ClipNRTMetaRefChecker(std::shared_ptr<IndexStreamWriter> indexWriter,
                                             const Index::IndexData* index,
                                             std::shared_ptr<ClipNRTMetaStreamWriter> writer)
    : NRTMetaRefCheckerBase(std::move(indexWriter), index), m_writer(std::move(writer))
{
}

KQE_RESULT ClipNRTMetaRefChecker::doCheck()
{
    // A checker without a writer gives the same code as an id missing from the index, so a caller
    // can't tell the two apart.
    if (!m_writer)
        return KQE_REF_CLIP_NOT_FOUND;
    return checkNrtMetaAgainst(*m_writer, m_index ? &m_index->clipTable.clip : nullptr, &Index::Clip::clipId, m_id,
                               KQE_REF_CLIP_NOT_FOUND);
}

EditlistNRTMetaRefChecker::EditlistNRTMetaRefChecker(std::shared_ptr<IndexStreamWriter> indexWriter,
                                                     const Index::IndexData* index,
                                                     std::shared_ptr<EditlistNRTMetaStreamWriter> writer)
    : NRTMetaRefCheckerBase(std::move(indexWriter), index), m_writer(std::move(writer))
{
}

KQE_RESULT EditlistNRTMetaRefChecker::doCheck()
{
    if (!m_writer)
        return KQE_REF_EDITLIST_NOT_FOUND;
    // A null index is passed on as a null list, which the helper turns into
    // KQE_REF_EDITLIST_NOT_FOUND once the file's own values were read.
    return checkNrtMetaAgainst(*m_writer, m_index ? &m_index->editlistTable.editlist : nullptr,
                               &Index::Editlist::editlistId, m_id, KQE_REF_EDITLIST_NOT_FOUND);
}

DiscMetaRefChecker::DiscMetaRefChecker(std::shared_ptr<IndexStreamWriter> indexWriter, const Index::IndexData* index,
                                       std::shared_ptr<DiscMetaStreamWriter> writer)
    : RefCheckerBase(std::move(indexWriter), index), m_writer(std::move(writer))
{
}

KQE_RESULT DiscMetaRefChecker::doCheck()
{
    // There is no separate code for a missing writer or a missing index; both count as a differing
    // id.
    if (!m_writer)
        return KQE_REF_KESTO_ID_DIFFERS;
    unsigned char kestoIdRef[16] = {};
    if (const KQE_RESULT result = m_writer->getKestoIdRef(kestoIdRef))
        return result;
    // The null test must stay first, since the comparison reads through m_index. All 16 bytes have
    // to match.
    if (m_index == nullptr || !std::equal(std::begin(kestoIdRef), std::end(kestoIdRef), std::begin(m_index->kestoId)))
        return KQE_REF_KESTO_ID_DIFFERS;
    return 0;
}

EditlistRefChecker::EditlistRefChecker(std::shared_ptr<IndexStreamWriter> indexWriter, const Index::IndexData* index,
                                       const Editlist::EditlistData* data, const std::wstring& id,
                                       OBase::WriteMode writeMode, _OSKO_UMID_MODE umidMode)
    : RefCheckerBase(std::move(indexWriter), index), m_data(data), m_id(id), m_writeMode(writeMode),
      m_umidMode(umidMode)
{
}

// Runs the UMID repetition check in mode 2 only; in other modes having the data is enough.
// checkCut and mixedCheck are not run from here, so a caller that wants them has to call them
// itself.
KQE_RESULT EditlistRefChecker::doCheck()
{
    if (m_data == nullptr)
        return KQE_REF_NO_EDITLIST;
    return m_umidMode == 2 ? checkRepetitionUmid() : 0;
}

// The result points into the index's clip table, so it holds only as long as that table is neither
// changed nor freed. The first clip with a matching UMID wins.
const Index::Clip* EditlistRefChecker::findClip(const Index::IndexData* index, const unsigned char* umid32)
{
    if (index == nullptr)
        return nullptr;
    for (const Index::Clip& clip : index->clipTable.clip)
        if (Util::equalUmid22_32p(clip.umid, umid32))
            return &clip;
    return nullptr;
}

// Tests that a, the start of an item, equals the end of the one before, which began at c and shows
// its clip from b to d. With c 100, b 20 and d 50 the next item must begin at 130. Unsigned
// arithmetic wraps, so an overflow in c + d is undone by the subtraction.
bool EditlistRefChecker::checkBeginEnd(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    return static_cast<std::uint32_t>(c + d - b) == a;
}

// An empty or reversed range fails. The range 10 to 40 needs a duration of at least 30, and the
// length is worked out in 64 bits so that it can't wrap.
bool EditlistRefChecker::checkClipBeginEnd(unsigned clipBegin, unsigned clipEnd, long long duration)
{
    return clipBegin < clipEnd && duration >= static_cast<long long>(clipEnd) - clipBegin;
}

KQE_RESULT EditlistRefChecker::checkCut(const Index::IndexData* index, const Editlist::EditlistData* editlist)
{
    if (editlist == nullptr)
        return KQE_REF_NO_EDITLIST;
    // One list for each kind, indexed by the kind itself. The test against METASTREAM below
    // therefore has to precede the push_back.
    std::vector<EditlistItem> holders[4];
    for (const Editlist::BodyElement& element : editlist->bodyElements) {
        if (element.kind > Editlist::BodyElement::METASTREAM)
            return KQE_REF_UNKNOWN_KIND;
        EditlistItem item;
        // The item keeps a pointer into bodyElements, so the editlist must not change while the
        // holders are in use.
        item.element = &element;
        item.clipBegin = element.clipBegin.frame;
        item.clipEnd = element.clipEnd.frame;
        item.begin = element.begin.frame;
        if (element.kind == Editlist::BodyElement::AUDIO) {
            std::copy(element.fields.audio.trackSrc, element.fields.audio.trackSrc + 8, item.trackSrc);
            std::copy(element.fields.audio.trackDst, element.fields.audio.trackDst + 8, item.trackDst);
        }
        holders[element.kind].push_back(item);
    }
    for (std::vector<EditlistItem>& items : holders) {
        for (EditlistItem& item : items) {
            // Every item has a clip once this loop is through, which is why the range check
            // further down reads item.clip without a null test.
            item.clip = findClip(index, item.element->src);
            if (item.clip == nullptr)
                return KQE_REF_ITEM_CLIP_NOT_FOUND;
        }
        // The elements may come in any order. The contiguity check needs them by ascending begin,
        // and mixCheck only groups neighbours, so items with equal ranges have to end up side by
        // side.
        std::stable_sort(items.begin(), items.end(), [](const EditlistItem& a, const EditlistItem& b) {
            if (a.begin != b.begin)
                return a.begin < b.begin;
            if (a.clipBegin != b.clipBegin)
                return a.clipBegin < b.clipBegin;
            return a.clipEnd < b.clipEnd;
        });
    }
    // Audio has to be merged before the contiguity check. Two elements that both cover frames 0 to
    // 30 with different tracks would otherwise fail, as the second would be expected at 30.
    if (!holders[Editlist::BodyElement::AUDIO].empty() && !mixCheck(holders[Editlist::BodyElement::AUDIO]))
        return KQE_REF_AUDIO_MAPPING;
    for (const std::vector<EditlistItem>& items : holders) {
        if (items.empty())
            continue;
        // Each kind is a timeline of its own and must start at frame 0; a kind without items is
        // skipped.
        if (items.front().begin != 0)
            return KQE_REF_FIRST_NOT_AT_ZERO;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const EditlistItem& item = items[i];
            if (!checkClipBeginEnd(item.clipBegin, item.clipEnd, static_cast<long long>(item.clip->dur)))
                return KQE_REF_CLIP_RANGE;
            if (i > 0) {
                const EditlistItem& previous = items[i - 1];
                if (!checkBeginEnd(item.begin, previous.clipBegin, previous.begin, previous.clipEnd))
                    return KQE_REF_NOT_CONTIGUOUS;
            }
        }
    }
    return 0;
}

// Fills in missing track lists, refuses contradictory ones and reduces each group of parallel
// items to one. When it returns false, the lists are filled in but nothing has been merged.
bool EditlistRefChecker::mixCheck(std::vector<EditlistItem>& items)
{
    for (EditlistItem& item : items) {
        if (channelCount(item.trackSrc) == 0) {
            // Without source tracks the clip's channels map to themselves, so a clip with ch 2
            // gets 1 to 1 and 2 to 2. The limit of 8 is the size of the track arrays.
            const std::uint32_t channels = item.clip ? std::min<std::uint32_t>(item.clip->ch, 8) : 0;
            for (std::uint32_t c = 0; c < channels; ++c)
                item.trackSrc[c] = item.trackDst[c] = c + 1;
        } else if (channelCount(item.trackDst) == 0) {
            std::copy(item.trackSrc, item.trackSrc + 8, item.trackDst);
        }
    }
    std::vector<EditlistItem> merged;
    for (std::size_t first = 0; first < items.size();) {
        std::size_t end = first + 1;
        while (end < items.size() && sameAudioGroup(items[first], items[end]))
            ++end;
        std::map<std::uint32_t, std::uint32_t> sourceOf;
        for (std::size_t i = first; i < end; ++i) {
            // Tracks are paired by position, and a longer list's surplus is ignored.
            const std::size_t n = std::min(channelCount(items[i].trackSrc), channelCount(items[i].trackDst));
            for (std::size_t c = 0; c < n; ++c) {
                // emplace keeps an existing entry. Target 2 fed twice from source 1 is accepted,
                // but target 2 fed from sources 1 and 2 is a contradiction.
                const auto found = sourceOf.emplace(items[i].trackDst[c], items[i].trackSrc[c]);
                if (!found.second && found.first->second != items[i].trackSrc[c])
                    return false;
            }
        }
        // The first item stands for its group with its own track lists only; checkCut reads just
        // the range and the clip from it afterwards.
        merged.push_back(items[first]);
        first = end;
    }
    items.swap(merged);
    return true;
}

// Takes the first clip found in the index as the reference and compares the frequency group and
// resolution of the others with it.
KQE_RESULT EditlistRefChecker::mixedCheck() const
{
    if (m_data == nullptr)
        return KQE_REF_NO_EDITLIST;
    const Index::Clip* first = nullptr;
    std::int32_t group = 0;
    int resolution = 0;
    for (const Editlist::BodyElement& element : m_data->bodyElements) {
        if (element.kind > Editlist::BodyElement::METASTREAM)
            return KQE_REF_UNKNOWN_KIND;
        const Index::Clip* clip = findClip(m_index, element.src);
        // Elements whose clip is not in the index are passed over here, while checkCut refuses
        // them. Comparing pointers works because findClip returns addresses within the same table.
        if (clip == nullptr || clip == first)
            continue;
        const std::int32_t clipGroup = MixedCheck::getFrequencyGroup(clip->fps);
        const int clipResolution = ConvertFunc::Cnv_VideoResolution(clip->video.type, clip->fps);
        // Zero is tested for the reference only. A later clip with a zero differs from the nonzero
        // reference and ends as KQE_REF_MIXED.
        if (first == nullptr) {
            if (clipGroup == 0)
                return KQE_REF_NO_FREQUENCY_GROUP;
            if (clipResolution == 0)
                return KQE_REF_NO_RESOLUTION;
            first = clip;
            group = clipGroup;
            resolution = clipResolution;
        } else if (clipGroup != group || clipResolution != resolution) {
            return KQE_REF_MIXED;
        }
    }
    return 0;
}

KQE_RESULT EditlistRefChecker::checkRepetitionUmid() const
{
    if (m_data == nullptr)
        return KQE_REF_NO_EDITLIST;
    if (m_index == nullptr)
        return 0;
    for (const Index::Editlist& entry : m_index->editlistTable.editlist) {
        if (!Util::equalUmid22_32p(entry.umid, m_data->umid))
            continue;
        // The UMID may already be in the index only if write mode is 3 and the entry carries this
        // editlist's own id. The first entry with the UMID decides.
        return m_writeMode == 3 && m_id == entry.editlistId ? 0 : KQE_REF_UMID_REPEATED;
    }
    return 0;
}
