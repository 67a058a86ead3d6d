// Sample groups (sbgp, sgpd with their seig and tele descriptions) of a track's sample table, and the
// moof queries over the DECE tables of a track's current traf. Every query needs a DECE-mode reader.
#include "qb4_bytes.h"

using namespace qb4;

namespace {

// The first three are handler types, compared with a track's hdlr box; kTele and kSeig are
// grouping types, compared with the grouping_type of an sgpd.
constexpr uint32_t kVide = QB4_FOURCC('v', 'i', 'd', 'e');
constexpr uint32_t kSoun = QB4_FOURCC('s', 'o', 'u', 'n');
constexpr uint32_t kSubt = QB4_FOURCC('s', 'u', 'b', 't');
constexpr uint32_t kTele = QB4_FOURCC('t', 'e', 'l', 'e');
constexpr uint32_t kSeig = QB4_FOURCC('s', 'e', 'i', 'g');

// Hands a finished result to the caller through the reader's own memory routines. Callers build
// the value in a local and come here last, so a query that fails before this point leaves the
// caller's struct as it was.
template <typename R>
qb4_retcode give(qb4_com_t* com, R* out, const R& value)
{
    qb4_l_memset(com, out, 0, sizeof(R));
    // The second argument is the room at the destination and the last is the number of bytes to
    // copy; here both are the size of R.
    qb4_l_memcpy(com, out, sizeof(R), &value, sizeof(R));
    return QB4_OK;
}

// The reader of a query: 1 for a null reader or track 0, 2 unless it was opened in DECE mode.
qb4_retcode deceReader(void* play, uint32_t track, qb4_play_t** out)
{
    qb4_play_t* p = toPlay(play);
    if (!p || track == 0)
        return QB4_ERR_ARG;
    // The option must equal 1 exactly; any other value is refused. On failure *out is not written,
    // which is why callers start with a null pointer.
    if (p->dece_option != 1)
        return QB4_ERR_KIND;
    *out = p;
    return QB4_OK;
}

// The track's handler must be `handler`: 4096 without an hdlr box, 2 for another handler.
qb4_retcode handlerTest(qb4_play_t* p, uint32_t track, uint32_t handler)
{
    qb4_trak_hdgrp* t = nullptr;
    // The handler is looked up in the list of all moov tracks, while sampleTable searches the used
    // tracks, so a track can pass this test and still fail that one.
    const qb4_retcode rc = qb4_l_play_search_trak_hdgrp_by_index(p->top.moov.trak_first, track, &t);
    if (rc != QB4_OK)
        return rc;
    if (!t)
        return QB4_ERR_INTERNAL;
    if (!t->hdlr.offset)
        return QB4_ERR_MALFORMED;
    return t->handler_type == handler ? QB4_OK : QB4_ERR_KIND;
}

// The sample-table record of a used track (2 when the track is not in use).
qb4_retcode sampleTable(qb4_play_t* p, uint32_t track, qb4_trak_smplgrp** out)
{
    *out = nullptr;
    const qb4_retcode rc = qb4_l_play_search_trak_smplgrp_by_index(p->top.used_first, track, out);
    if (rc != QB4_OK)
        return rc;
    // A search that reports success without a record becomes an internal error, so callers may use
    // *out without a null test once they have QB4_OK.
    return *out ? QB4_OK : QB4_ERR_INTERNAL;
}

// The sample-table record of a movie query: the DECE test, the argument test (`valid`), then the
// sample-table test.
qb4_retcode movieTable(void* play, uint32_t track, bool valid, qb4_play_t** p, qb4_trak_smplgrp** t)
{
    const qb4_retcode rc = deceReader(play, track, p);
    if (rc != QB4_OK)
        return rc;
    // `valid` is computed by the caller before the call but judged after the reader test, so a
    // reader not in DECE mode is reported even when the other arguments are bad too.
    return valid ? sampleTable(*p, track, t) : QB4_ERR_ARG;
}

// Counts a linked list into the signed type of the public interface. It has no failing path, and
// count must be non-null: callers ensure that by passing the pointer itself as the `valid` flag of
// movieTable or moofView.
template <typename T>
qb4_retcode countOf(const T* first, int32_t* count)
{
    uint32_t n = 0;
    countList(first, &n);
    *count = static_cast<int32_t>(n);
    return QB4_OK;
}

// Looks up one group description in the movie's sample table. The order of the tests decides the
// code returned when several things are wrong: reader, arguments, handler, used track, then the
// entry itself. A track with another handler is thus reported as such even if it is also not in
// use.
qb4_retcode movieGroupEntry(void* play, uint32_t track, uint32_t sgpd, uint32_t entry, uint32_t handler,
                            qb4_play_sample_group_entry_info* out)
{
    qb4_play_t* p = nullptr;
    qb4_retcode rc = deceReader(play, track, &p);
    if (rc != QB4_OK)
        return rc;
    if (sgpd == 0 || entry == 0 || !out)
        return QB4_ERR_ARG;
    if ((rc = handlerTest(p, track, handler)) != QB4_OK)
        return rc;
    qb4_trak_smplgrp* t = nullptr;
    if ((rc = sampleTable(p, track, &t)) != QB4_OK)
        return rc;
    return qb4_l_play_get_visual_sample_group_entry_info(p->com, t->sgpd_first, sgpd, entry, out);
}


// The used-track test: 2 when the track is not in use.
qb4_retcode usedTest(qb4_play_t* p, uint32_t track)
{
    // The record is dropped; what counts is whether the search succeeds.
    qb4_trak_smplgrp* t = nullptr;
    return sampleTable(p, track, &t);
}

// The current traf of a moof query: the DECE and argument (`valid`) tests, then in order the used-track,
// handler (when given), fragment and cursor (when asked) tests.
qb4_retcode moofView(void* play, uint32_t track, bool valid, bool handlerFirst, uint32_t handler, bool cursor,
                     qb4_frgmnt_dece_view* view, qb4_play_t** out)
{
    qb4_retcode rc = deceReader(play, track, out);
    if (rc != QB4_OK)
        return rc;
    if (!valid)
        return QB4_ERR_ARG;
    qb4_play_t* p = *out;
    // A handler of 0 means no handler test. Otherwise it runs once, before or after the used-track
    // test as handlerFirst says; the choice affects which error wins when both tests would fail.
    if (handler && handlerFirst && (rc = handlerTest(p, track, handler)) != QB4_OK)
        return rc;
    if ((rc = usedTest(p, track)) != QB4_OK)
        return rc;
    if (handler && !handlerFirst && (rc = handlerTest(p, track, handler)) != QB4_OK)
        return rc;
    *view = qb4_frgmnt_dece_view{};
    // The view is emptied first, so it holds nothing left over from the caller. After success its
    // list heads and pointers serve as the tables of the current traf.
    if ((rc = qb4_l_play_frgmnt_get_dece_view(p, track, view)) != QB4_OK)
        return rc;
    // A sample number of 0 means the cursor is on no sample. Queries whose answer depends on the
    // current sample ask for this test; counts, sgpd, group description and avcn queries do not.
    return cursor && view->sample == 0 ? QB4_ERR_KIND : QB4_OK;
}

// The fragment counterpart of movieGroupEntry. It tests the handler before the used track, as that
// function does, so both report the same error for the same bad track, and it needs no current
// sample because the caller names the entry.
qb4_retcode moofGroupEntry(void* play, uint32_t track, uint32_t sgpd, uint32_t entry, uint32_t handler,
                           qb4_play_sample_group_entry_info* out)
{
    qb4_play_t* p = nullptr;
    qb4_frgmnt_dece_view v{};
    const qb4_retcode rc = moofView(play, track, sgpd && entry && out, true, handler, false, &v, &p);
    return rc != QB4_OK ? rc : qb4_l_play_get_visual_sample_group_entry_info(p->com, v.sgpd_first, sgpd, entry, out);
}

// A parameter set of the traf's avcn record: its size, or its bytes copied into a cleared buffer.
qb4_retcode avcnSet(void* play, uint32_t track, uint32_t list, uint32_t set, int32_t* size, uint32_t capacity,
                    void* buffer)
{
    qb4_frgmnt_dece_view v{};
    qb4_play_t* p = nullptr;
    // Either size or buffer must be given. The callers below pass one of them and null or 0 for
    // the rest, so a null pointer from the user fails here as a bad argument.
    qb4_retcode rc = moofView(play, track, set && (size || buffer), false, kVide, false, &v, &p);
    if (rc != QB4_OK)
        return rc;
    if (!v.avcn)
        return QB4_ERR_ABSENT;
    uint32_t n = 0;
    const uint8_t* data = nullptr;
    // `list` selects the kind of set: 0 for sps, 1 for pps, 2 for sps_ext, as the callers below
    // pass it.
    if ((rc = qb4_l_play_get_avcn_set(v.avcn, list, set, &n, &data)) != QB4_OK)
        return rc;
    // A non-null size selects the size query, which returns before the buffer is looked at. A set
    // of length 0 gives size 0 with QB4_OK here, whereas asking for its bytes gives
    // QB4_ERR_ABSENT.
    if (size) {
        *size = static_cast<int32_t>(n);
        return QB4_OK;
    }
    if (n == 0)
        return QB4_ERR_ABSENT;
    // Tested before the buffer is touched, so a buffer that is too small keeps its content and
    // never receives a partial set.
    if (capacity < n)
        return QB4_ERR_ARG;
    // The whole capacity is cleared, not just the part to be filled: with capacity 64 and a set of
    // 24 bytes, the last 40 bytes end up zero.
    qb4_l_memset(p->com, buffer, 0, capacity);
    qb4_l_memcpy(p->com, buffer, capacity, data, n);
    return QB4_OK;
}

} // namespace

extern "C" {

qb4_retcode qb4_l_play_get_sbgp_info(qb4_com_t* com, qb4_sbgp* first, uint32_t index, qb4_play_sbgp_info* out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    qb4_sbgp* s = nullptr;
    const qb4_retcode rc = nodeAt(first, index, &s);
    if (rc != QB4_OK)
        return rc;
    // The version is the top byte of the combined field, so 0x01000000 gives 1. The last member is
    // 0 because no sample is looked up here; the moof query passes its current sample to a
    // different helper.
    return give(com, out, qb4_play_sbgp_info{s->version_flags >> 24, s->grouping_type, s->grouping_type_parameter, 0});
}

qb4_retcode qb4_l_play_get_sgpd_info(qb4_com_t* com, qb4_sgpd* first, uint32_t index, qb4_play_sgpd_info* out)
{
    if (!com || !out)
        return QB4_ERR_ARG;
    qb4_sgpd* s = nullptr;
    const qb4_retcode rc = nodeAt(first, index, &s);
    if (rc != QB4_OK)
        return rc;
    // The count reported is the number of entries read, the same bound that the entry lookup below
    // applies to its index.
    return give(com, out, qb4_play_sgpd_info{s->grouping_type, s->entries_read});
}

// Decodes a seig description: bytes 0 to 2 are IsEncrypted, byte 3 is IV_size and bytes 4 to 19
// are the KID. A description starting 00 00 01 08 gives IsEncrypted 1 and IV_size 8.
qb4_retcode qb4_l_play_get_seig_info(qb4_com_t* com, const qb4_sgpd_entry* description, qb4_play_seig_info* out)
{
    // Null data is accepted here when the length is 0; such a description then fails the length
    // test as malformed.
    if (!com || !out || !description || (description->length && !description->data))
        return QB4_ERR_ARG;
    // 3 + 1 + 16 = 20 bytes are read below, so anything shorter must stop here. Longer
    // descriptions pass and their extra bytes are ignored.
    if (description->length < 20)
        return QB4_ERR_MALFORMED;
    const uint8_t* d = description->data;
    qb4_play_seig_info seig{};
    seig.IsEncrypted = be24(d);
    seig.IV_size = d[3];
    for (int i = 0; i < 16; ++i)
        seig.KID[i] = d[4 + i];
    return give(com, out, seig);
}

qb4_retcode qb4_l_play_get_tele_info(qb4_com_t* com, const qb4_sgpd_entry* description, qb4_play_tele_info* out)
{
    if (!com || !out || !description || (description->length && !description->data))
        return QB4_ERR_ARG;
    if (description->length < 1)
        return QB4_ERR_MALFORMED;
    // The flag is the top bit of the first byte: 0x80 gives 1, 0x7F gives 0. The other seven bits
    // are dropped.
    return give(com, out, qb4_play_tele_info{static_cast<uint8_t>(description->data[0] >> 7)});
}

// Finds the sgpd, then the entry in it, and decodes the entry by grouping type. Despite its name
// it tests no handler, which lets the audio and subtitle variants share it; the handler test
// belongs to movieGroupEntry and moofGroupEntry.
qb4_retcode qb4_l_play_get_visual_sample_group_entry_info(qb4_com_t* com, qb4_sgpd* first, uint32_t sgpd,
                                                          uint32_t entry, qb4_play_sample_group_entry_info* out)
{
    if (!com || entry == 0 || !out)
        return QB4_ERR_ARG;
    qb4_sgpd* s = nullptr;
    qb4_retcode rc = nodeAt(first, sgpd, &s);
    if (rc != QB4_OK)
        return rc;
    if (!s)
        return QB4_ERR_INTERNAL;
    // Entries are numbered from 1. With 3 entries read, entry 3 uses entries[2] and entry 4 is
    // absent. Entry 0 was refused above, so the subtraction below cannot wrap.
    if (entry > s->entries_read)
        return QB4_ERR_ABSENT;
    // Descriptions of length 0 are not stored: their bytes are missing.
    static const qb4_sgpd_entry kMissing{0, nullptr};
    const qb4_sgpd_entry* d = s->entries ? &s->entries[entry - 1] : &kMissing;
    // The decoders write into this local, and it is copied out after they succeed, so a malformed
    // description does not leave a half-filled result with the caller.
    qb4_play_sample_group_entry_info info{};
    info.grouping_type = s->grouping_type;
    if (s->grouping_type == kTele) {
        if (!d->data)
            return QB4_ERR_ARG;
        rc = qb4_l_play_get_tele_info(com, d, &info.tele);
    } else if (s->grouping_type == kSeig) {
        if (!d->data)
            return QB4_ERR_ARG;
        rc = qb4_l_play_get_seig_info(com, d, &info.seig);
    } else {
        // Grouping types other than tele and seig have no decoder here and are reported as
        // malformed, whatever their bytes.
        rc = QB4_ERR_MALFORMED;
    }
    return rc != QB4_OK ? rc : give(com, out, info);
}

qb4_retcode qb4_l_play_get_audio_sample_group_entry_info(qb4_com_t* com, qb4_sgpd* first, uint32_t sgpd,
                                                         uint32_t entry, qb4_play_sample_group_entry_info* out)
{
    return qb4_l_play_get_visual_sample_group_entry_info(com, first, sgpd, entry, out);
}

qb4_retcode qb4_l_play_get_cff_subtitle_sample_group_entry_info(qb4_com_t* com, qb4_sgpd* first, uint32_t sgpd,
                                                                uint32_t entry, qb4_play_sample_group_entry_info* out)
{
    return qb4_l_play_get_visual_sample_group_entry_info(com, first, sgpd, entry, out);
}

// The count pointer doubles as the `valid` flag: it converts to false when null, which gives
// QB4_ERR_ARG before anything is written through it.
qb4_retcode qb4_play_get_sbgp_num(void* play, uint32_t track, int32_t* count)
{
    qb4_play_t* p = nullptr;
    qb4_trak_smplgrp* t = nullptr;
    const qb4_retcode rc = movieTable(play, track, count, &p, &t);
    return rc != QB4_OK ? rc : countOf(t->sbgp_first, count);
}

qb4_retcode qb4_play_get_sbgp_info(void* play, uint32_t track, uint32_t sbgp, qb4_play_sbgp_info* out)
{
    qb4_play_t* p = nullptr;
    qb4_trak_smplgrp* t = nullptr;
    const qb4_retcode rc = movieTable(play, track, sbgp && out, &p, &t);
    return rc != QB4_OK ? rc : qb4_l_play_get_sbgp_info(p->com, t->sbgp_first, sbgp, out);
}

qb4_retcode qb4_play_get_sgpd_num(void* play, uint32_t track, int32_t* count)
{
    qb4_play_t* p = nullptr;
    qb4_trak_smplgrp* t = nullptr;
    const qb4_retcode rc = movieTable(play, track, count, &p, &t);
    return rc != QB4_OK ? rc : countOf(t->sgpd_first, count);
}

qb4_retcode qb4_play_get_sgpd_info(void* play, uint32_t track, uint32_t sgpd, qb4_play_sgpd_info* out)
{
    qb4_play_t* p = nullptr;
    qb4_trak_smplgrp* t = nullptr;
    const qb4_retcode rc = movieTable(play, track, sgpd && out, &p, &t);
    return rc != QB4_OK ? rc : qb4_l_play_get_sgpd_info(p->com, t->sgpd_first, sgpd, out);
}

qb4_retcode qb4_play_get_visual_sample_group_entry_info(void* play, uint32_t track, uint32_t sgpd, uint32_t entry,
                                                        qb4_play_sample_group_entry_info* out)
{
    return movieGroupEntry(play, track, sgpd, entry, kVide, out);
}

qb4_retcode qb4_play_get_audio_sample_group_entry_info(void* play, uint32_t track, uint32_t sgpd, uint32_t entry,
                                                       qb4_play_sample_group_entry_info* out)
{
    return movieGroupEntry(play, track, sgpd, entry, kSoun, out);
}

qb4_retcode qb4_play_get_cff_subtitle_sample_group_entry_info(void* play, uint32_t track, uint32_t sgpd,
                                                              uint32_t entry, qb4_play_sample_group_entry_info* out)
{
    return movieGroupEntry(play, track, sgpd, entry, kSubt, out);
}

qb4_retcode qb4_play_get_moof_sbgp_num(void* play, uint32_t track, int32_t* count)
{
    qb4_frgmnt_dece_view v{};
    qb4_play_t* p = nullptr;
    const qb4_retcode rc = moofView(play, track, count, false, 0, false, &v, &p);
    return rc != QB4_OK ? rc : countOf(v.sbgp_first, count);
}

qb4_retcode qb4_play_get_moof_sbgp_info(void* play, uint32_t track, uint32_t sbgp, qb4_play_sbgp_info* out)
{
    qb4_frgmnt_dece_view v{};
    qb4_play_t* p = nullptr;
    const qb4_retcode rc = moofView(play, track, sbgp && out, false, 0, true, &v, &p);
    if (rc != QB4_OK)
        return rc;
    // This helper also takes the file and the current sample, unlike the movie query, which is why
    // moofView was asked for the cursor test.
    return qb4_l_play_get_moof_sbgp_info(p->com, p->file, v.sbgp_first, sbgp, v.sample, out);
}

qb4_retcode qb4_play_get_moof_sgpd_num(void* play, uint32_t track, int32_t* count)
{
    qb4_frgmnt_dece_view v{};
    qb4_play_t* p = nullptr;
    const qb4_retcode rc = moofView(play, track, count, false, 0, false, &v, &p);
    return rc != QB4_OK ? rc : countOf(v.sgpd_first, count);
}

qb4_retcode qb4_play_get_moof_sgpd_info(void* play, uint32_t track, uint32_t sgpd, qb4_play_sgpd_info* out)
{
    qb4_frgmnt_dece_view v{};
    qb4_play_t* p = nullptr;
    const qb4_retcode rc = moofView(play, track, sgpd && out, false, 0, false, &v, &p);
    if (rc != QB4_OK)
        return rc;
    // The sgpd list of a traf is made of the same nodes as that of the movie, so the movie helper
    // serves both.
    return qb4_l_play_get_sgpd_info(p->com, v.sgpd_first, sgpd, out);
}

qb4_retcode qb4_play_get_moof_visual_sample_group_entry_info(void* play, uint32_t track, uint32_t sgpd, uint32_t entry,
                                                             qb4_play_sample_group_entry_info* out)
{
    return moofGroupEntry(play, track, sgpd, entry, kVide, out);
}

qb4_retcode qb4_play_get_moof_audio_sample_group_entry_info(void* play, uint32_t track, uint32_t sgpd, uint32_t entry,
                                                            qb4_play_sample_group_entry_info* out)
{
    return moofGroupEntry(play, track, sgpd, entry, kSoun, out);
}

qb4_retcode qb4_play_get_moof_cff_subtitle_sample_group_entry_info(void* play, uint32_t track, uint32_t sgpd,
                                                                   uint32_t entry,
                                                                   qb4_play_sample_group_entry_info* out)
{
    return moofGroupEntry(play, track, sgpd, entry, kSubt, out);
}

qb4_retcode qb4_play_get_moof_subs_info(void* play, uint32_t track, int32_t* count)
{
    qb4_frgmnt_dece_view v{};
    qb4_play_t* p = nullptr;
    const qb4_retcode rc = moofView(play, track, count, false, 0, true, &v, &p);
    // The subs pointer is handed on even when the traf has none, leaving that case to the helper;
    // the two queries below answer QB4_ERR_ABSENT themselves.
    return rc != QB4_OK ? rc : qb4_l_play_get_subs_info(p->com, v.subs, count);
}

qb4_retcode qb4_play_get_moof_subs_entry_info(void* play, uint32_t track, uint32_t entry, qb4_play_subs_entry_info* out)
{
    qb4_frgmnt_dece_view v{};
    qb4_play_t* p = nullptr;
    const qb4_retcode rc = moofView(play, track, entry && out, false, 0, true, &v, &p);
    if (rc != QB4_OK)
        return rc;
    return v.subs ? qb4_l_play_get_subs_entry_info(p->com, p->file, v.subs, entry, out) : QB4_ERR_ABSENT;
}

qb4_retcode qb4_play_get_moof_subs_subsample_info(void* play, uint32_t track, uint32_t entry, uint32_t subsample,
                                                  qb4_play_subs_subsample_info* out)
{
    qb4_frgmnt_dece_view v{};
    qb4_play_t* p = nullptr;
    const qb4_retcode rc = moofView(play, track, entry && subsample && out, false, 0, true, &v, &p);
    if (rc != QB4_OK)
        return rc;
    return v.subs ? qb4_l_play_get_subs_subsample_info(p->com, p->file, v.subs, entry, subsample, out)
                  : QB4_ERR_ABSENT;
}

qb4_retcode qb4_play_get_moof_avcn_info(void* play, uint32_t track, qb4_play_avcc_info* out)
{
    qb4_frgmnt_dece_view v{};
    qb4_play_t* p = nullptr;
    // Requires a video track, with the used-track test coming before the handler test, the same
    // order as avcnSet. No current sample is needed, since the record is taken from the traf as a
    // whole.
    const qb4_retcode rc = moofView(play, track, out, false, kVide, false, &v, &p);
    if (rc != QB4_OK)
        return rc;
    if (!v.avcn)
        return QB4_ERR_ABSENT;
    qb4_play_avcc_info info{};
    qb4_l_play_get_avcn_info(v.avcn, &info);
    return give(p->com, out, info);
}

qb4_retcode qb4_play_get_moof_avcn_sps_size(void* play, uint32_t track, uint32_t set, int32_t* size)
{
    // Capacity 0 and a null buffer go with the size query; neither is read when size is non-null.
    return avcnSet(play, track, 0, set, size, 0, nullptr);
}

qb4_retcode qb4_play_get_moof_avcn_pps_size(void* play, uint32_t track, uint32_t set, int32_t* size)
{
    return avcnSet(play, track, 1, set, size, 0, nullptr);
}

qb4_retcode qb4_play_get_moof_avcn_sps_ext_size(void* play, uint32_t track, uint32_t set, int32_t* size)
{
    return avcnSet(play, track, 2, set, size, 0, nullptr);
}

qb4_retcode qb4_play_get_moof_avcn_sps_body(void* play, uint32_t track, uint32_t set, uint32_t capacity, void* buffer)
{
    // The null size selects the copy. Capacity must be at least the value the size query returns
    // for the same set.
    return avcnSet(play, track, 0, set, nullptr, capacity, buffer);
}

qb4_retcode qb4_play_get_moof_avcn_pps_body(void* play, uint32_t track, uint32_t set, uint32_t capacity, void* buffer)
{
    return avcnSet(play, track, 1, set, nullptr, capacity, buffer);
}

qb4_retcode qb4_play_get_moof_avcn_sps_ext_body(void* play, uint32_t track, uint32_t set, uint32_t capacity,
                                                void* buffer)
{
    return avcnSet(play, track, 2, set, nullptr, capacity, buffer);
}

} // extern "C"
